#pragma once
// "客户期初账目": the customers' account periods, each an end date, a remark and one balance per customer.
// Every period saved is closed; the latest end date of the closed periods locks the receipts dated on or
// before it, and a customer's balance runs on from its latest period.
#include <QDialog>
#include <QPointer>

#include "core/DataSet.h"
#include "ui/DumoForm.h"

class QAction;
class QDateEdit;
class QLabel;
class QLineEdit;
class TDumoGrid;

// "客户期初账目" picker: the periods as the service listed them when the window was made.
class TfrmCusAccountList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCusAccountList(QWidget* parent = nullptr);
    ~TfrmCusAccountList() override;
    // The chosen period's id; false when the list is empty or was closed without a choice.
    bool GetSelected(int& id);

    TDumoGrid* DBGridEh1;
    QLabel* lblStatus;
    TDataSet cdsList;
};

class TfrmCusAccount : public TDumoForm {
    Q_OBJECT
public:
    explicit TfrmCusAccount(QWidget* parent = nullptr);
    ~TfrmCusAccount() override;

    void LoadBill(int id);
    void SetEditState(int state);
    bool CheckSaved();   // false after telling the user that the period is not saved
    // false when a line does not post: nothing is sent then
    bool SaveBill();
    void acOpenExecute();
    void acAddExecute();
    void acEditExecute();
    void acDeleteExecute();
    void acSaveExecute();
    void acCancelExecute();
    void acAppendLineExecute();
    void acDeleteLineExecute();
    void CustomerCodeButtonClick();
    int EditState = 1;

    TDataSet adsMain, cdsDetail, CustomerData;
    QDateEdit* dtpEndDate;
    QLineEdit* edtMemo;
    TDumoGrid* DBGridEh1;
    QLabel* lblStatus;
    QAction *acOpen, *acAdd, *acEdit, *acDelete, *acSave, *acCancel, *acAppendLine, *acDeleteLine, *acExit;
    TfrmCusAccountList* Picker() const { return picker_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadDetail(const TDataPacket& lines);
    void SetHeaderReadOnly(bool readOnly);
    void ShowHeader();
    void CustomerCodeValidate(TField& field);
    void TakeCustomer();   // the line takes CustomerData's current customer
    int CurrentId();

    QPointer<TfrmCusAccountList> picker_;
    TDataPacket savedHeader_, savedLines_;
    bool showing_ = false;
};

extern QPointer<TfrmCusAccount> frmCusAccount;
