#pragma once
// "收款单": money received from a wholesale customer or refunded to one, split into tenders; the total is
// their sum. New receipts are born audited; a receipt dated on or before the customers' closing date is
// locked. Also shows (and edits like its own) the receipts the sale and return windows write.
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "core/DataSet.h"
#include "dal/DalRecieve.h"
#include "customers/frmRecieveList.h"
#include "ui/DumoForm.h"

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class TDalFrxReport;
class TEntryBoxes;

class TfrmRecieve : public TDumoForm {
    Q_OBJECT
public:
    static constexpr const char* kReportClass = "收款单";

    explicit TfrmRecieve(QWidget* parent = nullptr);
    ~TfrmRecieve() override;

    void LoadBill(int id);
    void SetEditState(int state);
    // false after telling the user that the receipt is being edited
    bool CheckSaved();
    void acOpenExecute();
    void acAddExecute();
    void acEditExecute();
    void acDeleteExecute();
    void acSaveExecute();
    void acCancelExecute();
    void acCheckExecute();
    void acUnCheckExecute();
    void btnCustomerClick();
    void NewBankAccountClick();
    // What an editor hands to its field; false when refused.
    bool SetFieldText(const std::string& field, const std::string& text);
    bool SetDate(TDateTime date);
    int EditState = 1;
    TfrmRecieveList* Picker() const { return picker_; }
    // A print job of the receipt voucher with the receipt shown: its words and its row ("M").
    void FillPrintJob(TDalFrxReport& job);

    TDataSet adsMain;
    QComboBox *dbcmbCustomer, *dbcmbType, *dbcmbBank;
    QDateEdit* dbdtDate;
    QLineEdit *dbedtSummary, *dbedtCode, *dbedtCash, *dbedtUser, *dbedtBankMoney, *dbedtTicketNum, *dbedtTicketMoney,
        *dbedtCardId, *dbedtCardMoney, *dbedtVipCard, *dbedtPileMoney, *dbedtPile, *dbedtCheckNo;
    QPlainTextEdit* dbmmMemo;
    QLabel* lblTotal;
    QToolButton* btnCustomer;
    QAction *acOpen, *acAdd, *acEdit, *acDelete, *acSave, *acCancel, *acCheck, *acUnCheck, *acExit;
    QToolButton* btnPrint;
    QMenu* PrintMenu;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void RecalcMoney(TField& field);
    void SetHeaderReadOnly(bool readOnly);
    void ShowRow();
    void FillBanks();
    void BuildPrintMenu();
    void PrintItemClick(QAction* item);
    void PrepareAndRun(int reportId, int tag);
    int CurrentId();
    void StartEdit();

    TRecieveDal dal_;
    QPointer<TfrmRecieveList> picker_;
    TDataPacket saved_;   // the receipt as loaded or last saved, for 放弃
    TEntryBoxes* entries_;
    std::vector<QWidget*> headerControls_;
    bool showing_ = false;
};

extern QPointer<TfrmRecieve> frmRecieve;
