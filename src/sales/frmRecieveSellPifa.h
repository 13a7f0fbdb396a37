#pragma once
// "收款（批发模式）": the receipt of a wholesale sale, one amount and one way of payment; the row goes to the
// service on OK. A sale with a receipt shows it read-only.
#include "sales/ReceiptDialog.h"

class TfrmRecieveSellPifa : public TReceiptDialog {
    Q_OBJECT
public:
    TfrmRecieveSellPifa(QWidget* owner, int sellId, int customerId, double amount);

    QLineEdit* edtIBankMoney;

protected:
    void NewRecord() override;
    void BeforePost() override;
    void showEvent(QShowEvent* event) override;

private:
    int FSellId, FCustomerId;
};
