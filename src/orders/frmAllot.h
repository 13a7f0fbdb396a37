#pragma once
// "采购订单分配": a purchase order's lines above, below how the current line is divided among the stores (size
// by size, with the allocated total and what is left unallocated in the footer). A line's allocation is saved as
// the user leaves it (for another line, 保存, closing, another order, the export); lines whose save was refused
// stay in the window and are saved together with the next, in one transaction of the service. "分配情况导出" then
// turns the order into one purchase receipt into a receiving store and the allocation into one transfer from
// there to each store, all or nothing.
#include <QDialog>
#include <functional>
#include <map>
#include <string>

#include "core/DataSet.h"
#include "documents/OrderDocKinds.h"

class QAction;
class QComboBox;
class QLabel;
class QToolBar;
class TDumoGrid;

class TfrmAllot : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAllot(QWidget* parent = nullptr);
    ~TfrmAllot() override;

    int OrderId = 0;
    TDataSet cdsBill, cdsAllot;
    TDumoGrid *DBGridEh1, *DBGridEh2;
    QToolBar* ToolBar1;
    QAction *acOpen, *acInsert, *acDelete, *acSave, *acHide, *acExport, *acClose;
    QLabel* StatusBar1;
    // Runs the export dialog; tests answer it without a screen.
    std::function<int(QDialog&)> RunModal;

    // Shows the order's lines and the allocation of the first.
    void SetOrder(int orderId);
    void acOpenExecute();
    void acInsertExecute();
    void acDeleteExecute();
    void acSaveExecute();
    void acHideExecute();
    bool acExportExecute();
    // The unallocated quantities of the current line under the allocation grid.
    void ShowUnallotted();
    // Saves every line whose allocation was changed in the window, the shown one included, in one call (another
    // line, 保存, closing, another order, the export).
    void SaveIfChanged();
    // Lines changed and not saved yet.
    int UnsavedLines() const { return static_cast<int>(unsaved_.size()); }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Leaving the window saves the changed lines. When they cannot be saved (the service refuses, the network is
    // down) the user chooses: save again, leave them unsaved and close, or stay in the window.
    bool MayLeave();
    void BuildAllotDataSet();
    void LoadAllotment();
    // The shown line's changes kept with the window's other unsaved lines.
    void KeepShownLine();
    void ShowStatus();
    void AllotSizeChanged(TField& field);
    void UpdateActions();
    std::string shownCode_, orderCode_;
    int shownColor_ = 0;
    // Goods code and colour -> the allocation changed in the window, shown again when the line is.
    std::map<std::pair<std::string, int>, std::vector<TAllotCell>> unsaved_;
    bool exported_ = false;
    bool loading_ = false;
};

// "分配情况导出": the receiving store, then "开始导出".
class TfrmExportToPurchase : public QDialog {
    Q_OBJECT
public:
    TfrmExportToPurchase(int orderId, int billType, QWidget* parent = nullptr);
    QComboBox* ComboBox1;
    // "开始导出": the export with the chosen store; the dialog ends with OK when it succeeded.
    void btnStartClick();

private:
    int orderId_;
};
