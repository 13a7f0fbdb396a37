#pragma once
// The voucher windows: a supplier payment ("付款单") or a cash-book entry ("现金帐"), one voucher on the
// entry page and the vouchers of a period on the list page.
#include <string>
#include <vector>

#include "core/DataSet.h"
#include "ui/DumoForm.h"
#include "reports/VoucherRules.h"

class QAction;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TDumoGrid;

struct TVoucherDef {
    std::string ClassName, Caption, Route, Key, Prefix, ListProc;
    int Right = 0;
    bool Payment = true;                 // a payment has a supplier and a flag; a cash entry a summary and a direction
    std::vector<TVoucherRequired> Required;
};
const TVoucherDef& PaymentVoucher();
const TVoucherDef& CashVoucher();

class TfrmVoucher : public TDumoForm {
    Q_OBJECT
public:
    explicit TfrmVoucher(const TVoucherDef& reportDef, QWidget* parent = nullptr);
    ~TfrmVoucher() override;

    const TVoucherDef& Def;
    void LoadBill(int id);
    void SetEditState(int state);
    bool CheckSaved();   // false after telling the user that the voucher is not saved
    void acAddExecute();
    void acEditExecute();
    void acSaveExecute();
    void acCancelExecute();
    void acDeleteExecute();
    void acQueryExecute();
    void ListDblClick();
    int EditState() const { return state_; }

    TDataSet adsMain, cdsList;
    QComboBox* cmbVendor = nullptr;      // the list filter
    QLineEdit* edtSummary = nullptr;     // the list filter
    QDateEdit *dtpBegin = nullptr, *dtpEnd = nullptr;
    // the entry page
    QComboBox* dbVendor = nullptr;
    QLineEdit* dbSummary = nullptr;
    QComboBox* dbOpType = nullptr;
    QLineEdit *dbMoney = nullptr, *dbCode = nullptr, *dbCheckNo = nullptr, *dbUser = nullptr;
    QDateEdit* dbDate = nullptr;
    QComboBox* dbBank = nullptr;
    QPlainTextEdit* dbMemo = nullptr;
    QTabWidget* Pages = nullptr;
    TDumoGrid* ListGrid = nullptr;
    QAction *acAdd, *acEdit, *acDelete, *acSave, *acCancel;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowRow();          // the row's values into the editors
    void ReadRow();          // the editors into the row
    void FillBanks();
    int state_ = 1;
};

void ShowVoucher(const std::string& className);
