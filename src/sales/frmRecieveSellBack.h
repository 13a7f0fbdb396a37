#pragma once
// "销售退款": the refund of a sales return, the amount paid back, the way and a note; the row goes to the
// service on OK, which pays back no more than the return leaves owed to the customer.
#include "sales/ReceiptDialog.h"

class QCheckBox;

class TfrmRecieveSellBack : public TReceiptDialog {
    Q_OBJECT
public:
    TfrmRecieveSellBack(QWidget* owner, int sellBackId, int customerId, double amount);

    QLineEdit* edtBankMoney;
    QLineEdit* dbedtMemo;
    QCheckBox* cbAutoPopup;
    QCheckBox* cbOnlyRecieveBackThisBill;

protected:
    void NewRecord() override;
    void BeforePost() override;
    void showEvent(QShowEvent* event) override;

private:
    int FSellBackId, FCustomerId;
};

// The refund rows of a sales return.
void SelectRefundReceipt(int sellBackId, TDataPacket& data);
