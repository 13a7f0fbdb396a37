/*
 * Builds the wholesale receipt dialog on the shared receipt dialog: one amount, the way of payment
 * and the amount due, with Enter moving the focus from box to box. The sale's receipt rows are
 * loaded and opened in the constructor. NewRecord starts a row for the sale and customer at zero,
 * and BeforePost settles that row and sends it on.
 */
#include "sales/frmRecieveSellPifa.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "bills/Receipts.h"
#include "core/Rights.h"
#include "dal/DataHelper.h"
#include "gateway/UserInfo.h"
#include "sales/frmRecieveSell.h"

TfrmRecieveSellPifa::TfrmRecieveSellPifa(QWidget* owner, int sellId, int customerId, double amount)
    : TReceiptDialog(owner, "收款（批发模式）", amount), FSellId(sellId), FCustomerId(customerId) {
    setObjectName("frmRecieveSellPifa");
    SetEnterMovesFocus(true);
    edtIBankMoney = Box("IBankMoney");
    AddLine("收款金额", edtIBankMoney);
    cmbBank->setToolTip("收款方式或银行");
    AddLine("收款方式", cmbBank);
    AddLine("应收金额", edtTotalMoney);
    AddButtons();
    TDataPacket rows;
    SelectReceipt(FSellId, rows);
    adsRecieve.SetData(rows);
    Open();
}

void TfrmRecieveSellPifa::NewRecord() {
    NewReceiptRow("收款", "销售收款");
    auto set = [this](const char* f, const Value& v) { adsRecieve.FieldByName(f).SetValue(v); };
    set("SID", Value(FSellId));
    set("CustomerId", Value(FCustomerId));
    set("ICashMoney", Value(0));
    set("IMoney", Value(0));
    set("IRealMoney", Value(0));
}

void TfrmRecieveSellPifa::BeforePost() {
    SettleOneAmount();
    // A negative receipt is refused unless the current user holds the Receipt right, while zero
    // and positive amounts pass for every user.
    if (Num("IMoney") < 0 && !CurrentUser.HasRight(rights::Receipt)) throw EDumoError(bills::kNegativeReceiptNeedsRight);
    PostReceiptRow(adsRecieve, cdsTemp);
}

void TfrmRecieveSellPifa::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (edtIBankMoney->isEnabled()) edtIBankMoney->setFocus();
    else btnCancel->setFocus();
}

#include "moc_frmRecieveSellPifa.cpp"
