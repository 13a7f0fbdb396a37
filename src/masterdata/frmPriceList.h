#pragma once
// "价格清单": a price list's header and lines (goods code, discount, sale price, remark), browsed (mode 1) or
// edited (mode 0), saved whole in one call; "打开单据" finds lists by date.
#include <QDialog>
#include <optional>

#include "core/DataSet.h"
#include "imports/ImportData.h"
#include "ui/DumoForm.h"

class QAction;
class QLineEdit;
class QDateEdit;
class TDumoGrid;

class TfrmPriceList : public TDumoForm, public IImportData {
    Q_OBJECT
public:
    explicit TfrmPriceList(QWidget* parent = nullptr);
    ~TfrmPriceList() override;

    TDataSet adsMain;     // the header
    TDataSet cdsDetail;   // the lines
    int Mode = 1;         // 1 browsing, 0 editing
    QLineEdit *edtCode, *edtTitle, *edtDate, *edtUser, *edtMemo;
    TDumoGrid* grid;
    QAction* Action(const char* caption) const;

    void SetMode(int mode);
    void LoadList(int id);          // -1: the empty structures
    void NewList();                 // "新建"
    void OpenList(int id);          // "打开" with the picker's choice
    void EditList();                // "修改"
    void DeleteList();              // "删除"
    void SaveList();                // "保存"
    void CancelEdits();             // "放弃"
    void DeleteLine();              // "删除一行"
    void PickLineGoods();           // the code column's button: the goods picker, edit mode only
    void ExportLines();
    void CheckUnsaved();            // raises EAbort after its box while something is unsaved
    TImportReport ImportData(const TDataPacket& sheet) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void HeaderToControls();
    void ControlsToHeader();
    std::vector<std::pair<const char*, QAction*>> actions_;
    bool layoutShown_ = false;
};

// "打开单据": the price lists of a date range.
class TfrmPriceListList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPriceListList(QWidget* parent = nullptr);
    ~TfrmPriceListList() override;
    QDateEdit *dtFrom, *dtTo;
    TDumoGrid* grid;
    TDataSet Rows;
    void Query();
    std::optional<int> GetSelectedId();
};
