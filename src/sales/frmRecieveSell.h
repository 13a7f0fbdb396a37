#pragma once
// "收款": the payment of a retail sale in five tenders (bank card, stored value, cash, voucher, points),
// the cash handed over and the change; on OK one receipt row for the sale goes to the service. A sale with
// a receipt shows it read-only: a sale is paid once.
#include <QDialog>
#include <string>

#include "core/Currency.h"
#include "core/DataSet.h"
#include "ui/WedgeScan.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QWidget;
class TEntryBoxes;

class TfrmRecieveSell : public QDialog, public IWedgeScanTarget {
    Q_OBJECT
public:
    TfrmRecieveSell(QWidget* owner, int sellId, int customerId, double amount);
    ~TfrmRecieveSell() override;

    // What an edit box hands to its field: the field's checks first; false when the value was refused.
    bool SetFieldText(const std::string& fieldName, const QString& text);
    void CardIdValidate();
    void btnOKClick();
    void EnableEditing(bool enabled);
    // A card swiped while the focus is in another box goes to the card box (the password's keys are the
    // member's own; the voucher's box takes its voucher's number).
    bool MovesScanFrom(const QWidget& field) const override;
    void ScanTypedElsewhere(const QString& text) override;
    bool EditingEnabled() const { return editing_; }

    TDataSet adsRecieve;
    TDataSet cdsTemp;

    QLineEdit* edtTotalMoney;
    QLineEdit* edtBankMoney;
    QLineEdit* edtCardId;
    QLineEdit* edtCardMoney;
    QLineEdit* edtCashMoney;
    QLineEdit* edtTicketNum;
    QLineEdit* edtTicketMoney;
    QLineEdit* edtVipCardId;
    QLineEdit* edtPile;
    QLineEdit* edtPileMoney;
    QLabel* dbtxtIMoney;
    QLineEdit* dbedtRealMoney;
    QLineEdit* dbedtRemnant;
    QComboBox* cmbBank;
    QLineEdit* dbedtMemo;
    QLabel* lbVipMoney;
    QWidget* PanelPwd;
    QLineEdit* edtVipPwd;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QSpinBox* edtCopies;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QTimer* Timer1;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The box an Enter was typed in, while the key is on its way to the window.
    QWidget* enterFrom_ = nullptr;
    void adsRecieveNewRecord();
    void adsRecieveBeforePost();
    void TenderChange();
    void RealMoneyChange();
    void TenderValidate(const std::string& fieldName, double value);
    void ShowFields();
    double Num(const char* fieldName);
    Currency MoneyOf(const char* fieldName);
    QLineEdit* BoxOf(const std::string& fieldName) const;

    int FSellId;
    int FCustomerId;
    double FAmount;
    double FCardBalance = 0;
    std::string FNewBillNo;   // taken with the receipt rows when there are none, for the new row
    bool editing_ = false;
    TEntryBoxes* entries_;
};

// The receipt rows of a sale.
void SelectReceipt(int sellId, TDataPacket& data);
