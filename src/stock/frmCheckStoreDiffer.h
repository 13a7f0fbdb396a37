#pragma once
// "盘点单与库存对比": one stock-count sheet against the book stock of its store at a cut-off date, the
// difference (counted minus book) per goods code, colour and size as a read-only size matrix, computed by the
// service. Exported as a DAT file it becomes the lines of a gain/loss bill.
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <memory>

#include "core/DataSet.h"
#include "documents/StockDocKinds.h"
#include "ui/DumoForm.h"

class QAction;
class QCheckBox;
class QPushButton;
class QToolBar;
class TDumoGrid;
class TfrmStockBillList;

class TfrmCheckStoreDiffer : public TDumoForm {
    Q_OBJECT
public:
    explicit TfrmCheckStoreDiffer(QWidget* parent = nullptr);
    ~TfrmCheckStoreDiffer() override;

    QComboBox *cmbStore, *cmbBrand, *cmbInvC;
    QLineEdit *edtInvC, *edtCCode;
    QDateEdit* dtpEnd;
    QPushButton* btnOpenCheckStore;
    QCheckBox* cbOnlyThisBill;
    TDumoGrid* DBGridEh1;
    QLabel* StatusPanel;
    QToolBar* ToolBar;
    QAction *acQuery, *acExport, *acExportDat, *acPrint, *acClose;
    TDataSet cdsDetail;
    TfrmStockBillList* Picker() const { return picker_.get(); }
    int CheckStoreId() const { return choice_.Sheet(); }

    // The sheet chosen from outside (the count sheet's 对比库存): its store, id, date and number.
    void SetCheckStore(int storeId, int checkStoreId, TDateTime endDate, const std::string& code);
    void acQueryExecute();
    void acExportDatExecute(const std::string& fileName);   // the DAT file the gain/loss bill imports
    void btnOpenCheckStoreClick();

private:
    void SelectStore(int storeId);
    void ShowPosition();
    TCountChoice choice_;
    std::unique_ptr<TfrmStockBillList> picker_;
};

// The comparison window, made once and brought to the front when it is open.
TfrmCheckStoreDiffer* ShowCheckStoreDiffer();
