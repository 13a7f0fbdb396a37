/*
 * Builds the refund dialog of a sales return on the shared receipt dialog. The constructor lays
 * out the amount, refund way, note and due lines plus two remembered options, loads the return's
 * refund rows into adsRecieve and then calls Open. NewRecord fills a fresh row with the return,
 * the customer and the whole due amount as a bank refund. BeforePost settles the amount, refuses a
 * negative one and hands the row on through PostReceiptRow.
 */
#include "sales/frmRecieveSellBack.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include "dal/DalWeb.h"
#include "dal/DataHelper.h"
#include "gateway/TextConfig.h"
#include "gateway/UserInfo.h"

// The return's id is bound as the @sellbackid parameter, and the result replaces whatever data
// held before.
void SelectRefundReceipt(int sellBackId, TDataPacket& data) {
    data = DalSelectSql("select * from recieve where sbid=@sellbackid", {{"@sellbackid", std::to_string(sellBackId)}});
}

TfrmRecieveSellBack::TfrmRecieveSellBack(QWidget* owner, int sellBackId, int customerId, double amount)
    : TReceiptDialog(owner, "销售退款", amount), FSellBackId(sellBackId), FCustomerId(customerId) {
    setObjectName("frmRecieveSellBack");
    edtBankMoney = Box("IBankMoney");
    AddLine("退款金额", edtBankMoney);
    AddLine("退款方式", cmbBank);
    dbedtMemo = Box("CMemo");
    dbedtMemo->setAlignment(Qt::AlignLeft);
    AddLine("退款说明", dbedtMemo);
    AddLine("应退金额", edtTotalMoney);
    cbAutoPopup = new QCheckBox("保存销售退货单后自动弹出本窗口", this);
    cbOnlyRecieveBackThisBill = new QCheckBox("只退本单金额(重新打开退款单才能生效)", this);
    grid_->addWidget(cbAutoPopup, row_++, 0, 1, 3);
    grid_->addWidget(cbOnlyRecieveBackThisBill, row_++, 0, 1, 3);
    AddButtons();
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    TDataPacket rows;
    SelectRefundReceipt(FSellBackId, rows);
    adsRecieve.SetData(rows);
    Open();
    // Each option is kept in the text config under its own key as "1" or "0"; it is read once here
    // and written again on every click, so a later dialog starts from the last choice.
    cbAutoPopup->setChecked(TTextConfig::GetStr("AutoPopupRecieveOnSellBack") == "1");
    cbOnlyRecieveBackThisBill->setChecked(TTextConfig::GetStr("OnlyRecieveBackThisBill") == "1");
    connect(cbAutoPopup, &QCheckBox::clicked, this,
            [this] { TTextConfig::SetStr("AutoPopupRecieveOnSellBack", cbAutoPopup->isChecked() ? "1" : "0"); });
    connect(cbOnlyRecieveBackThisBill, &QCheckBox::clicked, this, [this] {
        TTextConfig::SetStr("OnlyRecieveBackThisBill", cbOnlyRecieveBackThisBill->isChecked() ? "1" : "0");
    });
}

void TfrmRecieveSellBack::NewRecord() {
    // The due amount goes in full to both IBankMoney and IMoney, with no cash part; a return that
    // owes 120 starts as a bank refund of 120.
    NewReceiptRow("退款", "退货退款");
    auto set = [this](const char* f, const Value& v) { adsRecieve.FieldByName(f).SetValue(v); };
    set("SBID", Value(FSellBackId));
    set("CustomerId", Value(FCustomerId));
    set("ICashMoney", Value(0));
    set("IBankMoney", Value(FAmount));
    set("IMoney", Value(FAmount));
}

void TfrmRecieveSellBack::BeforePost() {
    // The sign check runs after SettleOneAmount, so it sees the settled IMoney; a refund of 0
    // passes, and only an amount below zero is refused.
    SettleOneAmount();
    if (Num("IMoney") < 0) throw EDumoError("退款只能输入正数！");
    PostReceiptRow(adsRecieve, cdsTemp);
}

void TfrmRecieveSellBack::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus moves to the amount only when its box is enabled; otherwise the default focus is left
    // as it is.
    if (edtBankMoney->isEnabled()) edtBankMoney->setFocus();
}

#include "moc_frmRecieveSellBack.cpp"
