/*
 * Receipt dialog for a stored-value top-up, paid by bank card and cash only, built on
 * TReceiptDialog. The constructor lays out the boxes and loads the top-up's receipt rows. It also
 * hooks the two tender fields so that each change runs TenderChange, which recomputes the cash and
 * copies the totals. NewRecord fills a fresh row tied to the top-up by paytypeid 3 and ireferid.
 * BeforePost settles the bank account and asks before saving a short total. btnOKClick commits
 * typed text and confirms before the base save.
 */
#include "sales/frmRecieveImprest.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

#include "bills/Receipts.h"
#include "core/TextUtil.h"
#include "dal/DalWeb.h"
#include "dal/DataHelper.h"
#include "gateway/UserInfo.h"
#include "ui/Messages.h"

void SelectTopUpReceipt(int imprestId, TDataPacket& data) {
    // The id is bound as a parameter, and data is overwritten rather than appended to.
    data = DalSelectSql("select * from Recieve where paytypeid = 3 and ireferid = @imprestid",
                        {{"@imprestid", std::to_string(imprestId)}});
}

TfrmRecieveImprest::TfrmRecieveImprest(QWidget* owner, int imprestId, double amount)
    : TReceiptDialog(owner, "收款", amount), FImprestId(imprestId) {
    setObjectName("frmRecieveImprest");
    SetEnterMovesFocus(true);
    AddLine("应收金额", edtTotalMoney);
    edtBankMoney = Box("IBankMoney");
    cmbBank->setToolTip("收款方式或银行");
    AddLine("刷银行卡", edtBankMoney, cmbBank);
    edtCashMoney = Box("ICashMoney");
    edtCashMoney->setToolTip("无需修改，有代金券、刷卡等时，现金额会自动计算！");
    AddLine("现金支付", edtCashMoney);
    dbtxtIMoney = NewTotalLabel(this);
    AddLine("合计", dbtxtIMoney);
    dbedtMemo = Box("CMemo");
    dbedtMemo->setAlignment(Qt::AlignLeft);
    AddLine("备注", dbedtMemo);
    AddButtons();

    TDataPacket rows;
    SelectTopUpReceipt(FImprestId, rows);
    adsRecieve.SetData(rows);
    // Only the two tenders are watched, so the totals that TenderChange writes never call it back.
    for (const char* f : {"ICashMoney", "IBankMoney"})
        adsRecieve.FieldByName(f).OnChange = [this](TField&) { TenderChange(); };
    Open();
}

void TfrmRecieveImprest::NewRecord() {
    NewReceiptRow("收款", "储值收款");
    auto set = [this](const char* f, const Value& v) { adsRecieve.FieldByName(f).SetValue(v); };
    set("SID", Value(0));
    set("CustomerId", Value(0));
    set("ICashMoney", Value(FAmount));
    set("IMoney", Value(FAmount));
    set("IRealMoney", Value(FAmount));
    set("paytypeid", Value(3));
    set("ireferid", Value(FImprestId));
}

// Cash makes up what the bank card leaves of the amount.
void TfrmRecieveImprest::TenderChange() {
    bills::TReceiptAmounts a;
    a.Bank = Currency::FromDouble(Num("IBankMoney"));
    const Currency due = bills::CashDue(Currency::FromDouble(FAmount), a);
    // Writing the cash fires TenderChange again through its OnChange; the 0.001 tolerance makes
    // that second run change nothing, so the recursion stops after one level.
    if (std::fabs(Num("ICashMoney") - due.ToDouble()) > 0.001)
        adsRecieve.FieldByName("ICashMoney").SetAsFloat(due.ToDouble());
    a.Cash = Currency::FromDouble(Num("ICashMoney"));
    adsRecieve.FieldByName("IMoney").SetAsFloat(a.Total().ToDouble());
    // IRealMoney follows the cash share alone; the bank share is left out.
    adsRecieve.FieldByName("IRealMoney").SetAsFloat(a.Cash.ToDouble());
}

void TfrmRecieveImprest::ShowExtras() {
    const TField& f = adsRecieve.FieldByName("IMoney");
    dbtxtIMoney->setText(f.IsNull() ? QString() : QString::fromStdString(FormatDouble(f.AsFloat())));
}

void TfrmRecieveImprest::BeforePost() {
    if (bills::BankTenderWithoutBank(Num("IBankMoney"), adsRecieve.FieldByName("CBankName").AsString()))
        throw EDumoError(bills::kBankTenderNeedsBank);
    // The box shows a bank even when all is paid in cash (a shop without an account named 现金 shows its first bank).
    const std::string account = bills::TopUpAccount(Num("IBankMoney"), adsRecieve.FieldByName("CBankName").AsString());
    // The account is written back only when it differs, so a save that changes nothing leaves the
    // field untouched.
    if (adsRecieve.FieldByName("CBankName").AsString() != account) adsRecieve.FieldByName("CBankName").SetAsString(account);
    // A short total only warns: Yes saves it, and No, the default, aborts the post.
    if (Num("IMoney") < FAmount &&
        ShowMsgBox({"提示", "收款合计小于应收金额, 您确实要保存吗？", TMsgIcon::Warning, mbYes | mbNo, mbNo}) != mbYes)
        throw EAbort();
}

void TfrmRecieveImprest::btnOKClick() {
    // Text a box refuses stops the OK here, before the confirmation is asked.
    if (!TakeTyped()) throw EAbort();
    if (ShowMsgBox({"确认提示", "收款信息已确认无误，确实保存收款单？", TMsgIcon::Information, mbYes | mbNo, mbNo}) != mbYes)
        return;
    TReceiptDialog::btnOKClick();
}

void TfrmRecieveImprest::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // While cash is editable, OK takes the focus so that Enter saves at once.
    if (edtCashMoney->isEnabled()) btnOK->setFocus();
}

#include "moc_frmRecieveImprest.cpp"
