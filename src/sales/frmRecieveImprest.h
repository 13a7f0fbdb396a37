#pragma once
// "收款": the receipt of a stored-value top-up, split into bank card and cash. The window only completes the
// row: the top-up window sends it together with the top-up (DALURL_VipImprest_InsertOrUpdate, "ds1"), and
// the service links it to the new top-up.
//
//     TfrmRecieveImprest receipt(nullptr, 0, topUpAmount);
//     if (ExecDialog(receipt) == QDialog::Accepted) packets = {topUp.Data(), receipt.adsRecieve.Data()};
#include "sales/ReceiptDialog.h"

class QLabel;

class TfrmRecieveImprest : public TReceiptDialog {
    Q_OBJECT
public:
    TfrmRecieveImprest(QWidget* owner, int imprestId, double amount);

    void btnOKClick() override;

    QLineEdit* edtBankMoney;
    QLineEdit* edtCashMoney;
    QLabel* dbtxtIMoney;
    QLineEdit* dbedtMemo;

protected:
    void NewRecord() override;
    void BeforePost() override;
    void ShowExtras() override;
    void showEvent(QShowEvent* event) override;

private:
    void TenderChange();
    int FImprestId;
};

// The receipt rows of a top-up.
void SelectTopUpReceipt(int imprestId, TDataPacket& data);
