/*
 * Payment dialog for a till sale, split over cash, bank card, stored-value card, voucher and
 * member points. The constructor loads the sale's receipt rows and the new receipt number in one
 * call. It then either starts a new row or leaves the stored one read-only. Entry boxes hand
 * committed text to SetFieldText, which checks it and writes adsRecieve. Field OnChange handlers
 * then recompute the cash, totals and change, and ShowFields redraws the boxes. A card number,
 * scanned or typed, goes through CardIdValidate, which reads the balance and books a share. OK
 * commits typed text, checks the password and posts. adsRecieveBeforePost runs the checks and
 * hands the row to PostReceiptRow. eventFilter and keyPressEvent share enterFrom_ to decide what
 * an Enter does.
 */
#include "sales/frmRecieveSell.h"

#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <cmath>
#include <cstdio>

#include "bills/Receipts.h"
#include "dal/DalGlobals.h"
#include "dal/DalRecieve.h"
#include "dal/DalVip.h"
#include "dal/DalWeb.h"
#include "dal/DataHelper.h"
#include "ui/Messages.h"
#include "dal/MySet.h"
#include "domain/PaymentMath.h"
#include "ui/DumoApplication.h"
#include "ui/EntryBoxes.h"
#include "gateway/TextConfig.h"
#include "core/TextUtil.h"
#include "gateway/UserInfo.h"
#include "sales/ReceiptDialog.h"
#include "sales/TillCalls.h"
#include "sales/VipLookup.h"
#include "gateway/WebHelper.h"

namespace {

std::string Trimmed(const std::string& s) { return std::string(TrimBlanks(s)); }

// Reads an item of settings section "101"; with no settings loaded it yields an empty string, so
// every test against "1" is false.
std::string Setting101(const char* item) { return MySettings ? MySettings->ItemValue("101", item) : std::string(); }

// Only an explicit Yes returns true, since No is the default button.
bool AskYes(QWidget*, const char* text) {
    return ShowMsgBox({"提示", text, TMsgIcon::Warning, mbYes | mbNo, mbNo}) == mbYes;
}

// A null field shows blank instead of 0.
QString MoneyText(const TField& f) {
    if (f.IsNull()) return {};
    return QString::fromStdString(FormatDouble(f.AsFloat()));
}

}  // namespace

void SelectReceipt(int sellId, TDataPacket& data) {
    data = DalSelectSql("select * from recieve where sid=@sellid", {{"@sellid", std::to_string(sellId)}});
}

TfrmRecieveSell::TfrmRecieveSell(QWidget* owner, int sellId, int customerId, double amount)
    : QDialog(owner), FSellId(sellId), FCustomerId(customerId), FAmount(amount),
      entries_(new TEntryBoxes(this, [this](const std::string& field, const QString& text) {
          // The result tells the entry box whether its text was taken.
          return SetFieldText(field, text);
      })) {
    setWindowTitle("收款");
    auto* grid = new QGridLayout(this);
    // A box with a field name is registered with entries_ and follows the row; an empty name makes
    // a display-only box, as for the amount due and the change.
    auto edit = [this](const std::string& field) {
        auto* e = new QLineEdit(this);
        e->setAlignment(Qt::AlignRight);
        if (!field.empty()) entries_->Add(field, e);
        return e;
    };
    int row = 0;
    // Puts the caption in column 0, the box in column 1 and an optional second box in column 2;
    // each call takes one grid row.
    auto line = [&](const char* caption, QWidget* a, QWidget* b = nullptr) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(a, row, 1);
        if (b) grid->addWidget(b, row, 2);
        ++row;
    };
    edtTotalMoney = edit({});
    edtTotalMoney->setReadOnly(true);
    edtTotalMoney->setText(QString::fromStdString(FormatDouble(FAmount)));
    line("应收金额", edtTotalMoney);
    edtBankMoney = edit("IBankMoney");
    cmbBank = new QComboBox(this);
    cmbBank->setToolTip("收款方式或银行");
    line("刷银行卡", edtBankMoney, cmbBank);
    edtCardId = edit("CardId");
    edtCardId->setAlignment(Qt::AlignLeft);
    edtCardId->setToolTip("储值卡号");
    // Together with eventFilter swallowing copy, cut and paste keys, this leaves typing or a scan
    // as the only way into the card box.
    edtCardId->setContextMenuPolicy(Qt::NoContextMenu);
    edtCardId->installEventFilter(this);
    edtCardId->setProperty(kTakesScans, true);
    edtCardMoney = edit("ICardMoney");
    line("储值支付", edtCardId, edtCardMoney);
    lbVipMoney = new QLabel(this);
    grid->addWidget(lbVipMoney, row++, 1, 1, 2);
    edtCashMoney = edit("ICashMoney");
    edtCashMoney->setToolTip("无需修改，有代金券、刷卡等时，现金额会自动计算！");
    line("现金支付", edtCashMoney);
    edtTicketNum = edit("TicketNum");
    edtTicketNum->setAlignment(Qt::AlignLeft);
    edtTicketNum->setToolTip("代金卷号码");
    edtTicketNum->setProperty(kTakesScans, true);   // a voucher scanned into it is the voucher's number
    edtTicketMoney = edit("ITicketMoney");
    line("代金券", edtTicketNum, edtTicketMoney);
    edtVipCardId = edit("VipCardId");
    edtVipCardId->setAlignment(Qt::AlignLeft);
    edtVipCardId->setToolTip("会员卡号");
    edtVipCardId->setProperty(kTakesScans, true);
    edtPile = edit("IPile");
    edtPile->setToolTip("核减积分");
    edtPile->setPlaceholderText("核减积分");
    edtVipCardId->setPlaceholderText("会员卡号");
    edtCardId->setPlaceholderText("储值卡号");
    edtTicketNum->setPlaceholderText("代金卷号码");
    edtPileMoney = edit("IPileMoney");
    line("积分折现", edtVipCardId, edtPile);
    grid->addWidget(edtPileMoney, row++, 2);
    dbtxtIMoney = NewTotalLabel(this);
    const QFont big = dbtxtIMoney->font();
    line("合计", dbtxtIMoney);
    dbedtRealMoney = edit("IRealMoney");
    // The handed-over cash and the change share the total label's font, so the three main figures
    // match.
    dbedtRealMoney->setFont(big);
    line("手收现金", dbedtRealMoney);
    dbedtRemnant = edit({});
    dbedtRemnant->setReadOnly(true);
    dbedtRemnant->setFocusPolicy(Qt::NoFocus);
    dbedtRemnant->setFont(big);
    line("找零", dbedtRemnant);
    dbedtMemo = edit("CMemo");
    dbedtMemo->setAlignment(Qt::AlignLeft);
    dbedtMemo->setToolTip("备注");
    line("备注", dbedtMemo);
    PanelPwd = new QWidget(this);
    auto* pwdLayout = new QHBoxLayout(PanelPwd);
    pwdLayout->setContentsMargins(0, 0, 0, 0);
    pwdLayout->addWidget(new QLabel("储值卡消费密码", PanelPwd));
    edtVipPwd = new QLineEdit(PanelPwd);
    edtVipPwd->setEchoMode(QLineEdit::Password);
    pwdLayout->addWidget(edtVipPwd);
    grid->addWidget(PanelPwd, row++, 0, 1, 3);
    CheckBox1 = new QCheckBox("保存销售单后自动弹出收款窗口", this);
    CheckBox2 = new QCheckBox("收款后自动打印小票", this);
    grid->addWidget(CheckBox1, row++, 0, 1, 3);
    grid->addWidget(CheckBox2, row, 0, 1, 2);
    auto* copies = new QHBoxLayout;
    copies->addWidget(new QLabel("份数：", this));
    edtCopies = new QSpinBox(this);
    edtCopies->setRange(1, 5);
    edtCopies->setValue(1);
    copies->addWidget(edtCopies);
    grid->addLayout(copies, row++, 2);
    btnOK = new QPushButton("确定", this);
    btnCancel = new QPushButton("取消", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, row, 0, 1, 3);
    Timer1 = new QTimer(this);
    // The timer repeats, but the timeout handler stops it, so each start gives one run.
    Timer1->setSingleShot(false);

    // 1. the password panel; 2. the receipt rows and the empty carrier
    PanelPwd->setVisible(Setting101("recieve_need_pwd") == "1");
    // the rows and, for a sale not paid yet, the new receipt's number: one call
    TTillSaleReceipt receipt = ReadTillSaleReceipt(FSellId);
    FNewBillNo = std::move(receipt.NewBillNo);
    adsRecieve.SetData(receipt.Rows);
    // cdsTemp gets the same columns but no rows, and goes to PostReceiptRow together with the row.
    cdsTemp.CopyStructure(adsRecieve);
    // 3. field handlers
    for (const char* f : {"ICashMoney", "IBankMoney", "ICardMoney", "ITicketMoney", "IPileMoney"})
        adsRecieve.FieldByName(f).OnChange = [this](TField&) { TenderChange(); };
    // Setting IRealMoney, whether typed or written by TenderChange, recomputes the change.
    adsRecieve.FieldByName("IRealMoney").OnChange = [this](TField&) { RealMoneyChange(); };
    TRecieveDal::SetPointsMoneyOnChange(adsRecieve);
    adsRecieve.OnNewRecord = [this](TDataSet&) { adsRecieveNewRecord(); };
    adsRecieve.BeforePost = [this](TDataSet&) { adsRecieveBeforePost(); };
    // 4. a new row, or the stored one read-only
    EnableEditing(StartReceiptRow(adsRecieve));
    // 5. banks
    FillBankCombo(cmbBank, adsRecieve.FieldByName("CBankName").AsString());
    // 6. the settings, attached after loading so that loading writes nothing back
    CheckBox1->setChecked(TTextConfig::GetStr("AutoPopupRecieveOnSell") == "1");
    CheckBox2->setChecked(TTextConfig::GetStr("AfterRecieveAutoPrint") == "1");
    bool isInt = false;
    const int copiesValue = QString::fromStdString(Trimmed(TTextConfig::GetStr("SPrintCopies"))).toInt(&isInt);
    // The saved copy count is used only when it parses as an integer; the spin box clamps it to
    // 1..5.
    if (isInt) edtCopies->setValue(copiesValue);
    connect(CheckBox1, &QCheckBox::clicked, this,
            [this] { TTextConfig::SetStr("AutoPopupRecieveOnSell", CheckBox1->isChecked() ? "1" : "0"); });
    connect(CheckBox2, &QCheckBox::clicked, this,
            [this] { TTextConfig::SetStr("AfterRecieveAutoPrint", CheckBox2->isChecked() ? "1" : "0"); });
    connect(edtCopies, &QSpinBox::textChanged, this,
            [this](const QString& text) { TTextConfig::SetStr("SPrintCopies", text.trimmed().toStdString()); });
    // 7.
    lbVipMoney->clear();

    connect(cmbBank, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // While the row is only browsed, picking a bank changes nothing in it.
        if (adsRecieve.State() != DataSetState::Browse) adsRecieve.FieldByName("CBankName").SetAsString(text.toStdString());
    });
    connect(edtCardId, &QLineEdit::textEdited, this, [this] {
        // With allow_input_cardid "1", a hand-typed number is taken only when the box commits.
        // Otherwise the first edit starts a 500 ms wait, and edits during it only lengthen the
        // text, so a reader's burst of keys is looked up once as a whole.
        if (Setting101("allow_input_cardid") == "1" || Timer1->isActive()) return;
        Timer1->start(500);
    });
    connect(Timer1, &QTimer::timeout, this, [this] {
        Timer1->stop();
        RunGuarded([this] {
            // The text goes into CardId directly rather than through SetFieldText, and then the
            // card is checked.
            adsRecieve.FieldByName("CardId").SetAsString(edtCardId->text().toStdString());
            CardIdValidate();
        });
    });
    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    entries_->LeaveFreelyTo(btnCancel);
    // Every line edit reports its Enter key to eventFilter, which records the source for
    // keyPressEvent.
    for (QLineEdit* box : findChildren<QLineEdit*>()) box->installEventFilter(this);
    InstallWedgeScanRouter();
    ShowFields();
}

// Every box except the password box gives up scans; the password keeps whatever it receives.
bool TfrmRecieveSell::MovesScanFrom(const QWidget& field) const { return &field != edtVipPwd; }

void TfrmRecieveSell::ScanTypedElsewhere(const QString& text)
{
    // A read-only receipt ignores scans; otherwise the scan becomes the stored-value card number
    // and is checked through SetFieldText as if typed.
    if (!editing_) return;
    edtCardId->setText(text);
    SetFieldText("CardId", text);
}

TfrmRecieveSell::~TfrmRecieveSell() {
    // The handler is removed first, so closing cannot run the checks, which read this dialog's
    // widgets.
    adsRecieve.BeforePost = nullptr;
    adsRecieve.Close();
}

void TfrmRecieveSell::EnableEditing(bool enabled) {
    editing_ = enabled;
    // Only registered boxes are switched, and Cancel stays enabled, so a read-only receipt can
    // still be closed.
    for (auto& [_, box] : entries_->Boxes()) box->setEnabled(enabled);
    cmbBank->setEnabled(enabled);
    btnOK->setEnabled(enabled);
    PanelPwd->setEnabled(enabled);
}

double TfrmRecieveSell::Num(const char* fieldName) {
    const TField& f = adsRecieve.FieldByName(fieldName);
    // A null field counts as 0.
    return f.IsNull() ? 0 : f.AsFloat();
}

Currency TfrmRecieveSell::MoneyOf(const char* fieldName) {
    const TField& f = adsRecieve.FieldByName(fieldName);
    return f.IsNull() ? Currency() : f.AsCurrency();
}

QLineEdit* TfrmRecieveSell::BoxOf(const std::string& fieldName) const {
    for (const auto& [f, box] : entries_->Boxes())
        if (EqualsNoCase(f, fieldName)) return box;
    return nullptr;
}

void TfrmRecieveSell::ShowFields() {
    // Before the dataset is open there is nothing to show.
    if (!adsRecieve.Active()) return;
    for (auto& [field, box] : entries_->Boxes()) {
        const TField& f = adsRecieve.FieldByName(field);
        // Every field other than text, wide text or memo is shown as formatted money; text fields
        // are shown verbatim.
        const bool money = f.DataType() != FieldType::String && f.DataType() != FieldType::WideString &&
                           f.DataType() != FieldType::Memo;
        // A box whose text stays keeps its selection: a refresh after the card took its share must not turn
        // the selected rest due into text the clerk's typing is added to.
        entries_->Show(box, money ? MoneyText(f) : QString::fromStdString(f.AsString()));
    }
    dbtxtIMoney->setText(MoneyText(adsRecieve.FieldByName("IMoney")));
    // The change has no registered box, so it is written here from IRemnantMoney.
    dbedtRemnant->setText(MoneyText(adsRecieve.FieldByName("IRemnantMoney")));
}

void TfrmRecieveSell::adsRecieveNewRecord() {
    auto set = [this](const char* f, const Value& v) { adsRecieve.FieldByName(f).SetValue(v); };
    set("RecieveId", Value(0));
    set("SID", Value(FSellId));
    set("CustomerId", Value(FCustomerId));
    set("RecieveType", Value("收款"));
    set("DDate", Value::FromDateTime(Today()));
    set("CCode", Value(FNewBillNo));
    set("CUserName", Value(CurrentUser.UserName));
    set("IFlag", Value(0));
    set("IAuditing", Value(1));
    set("CSummary", Value("销售收款"));
    set("CBankName", Value("现金"));
    set("ICashMoney", Value(FAmount));
    set("IMoney", Value(FAmount));
    set("IRealMoney", Value(FAmount));
}

void TfrmRecieveSell::TenderChange() {
    TTenders t{MoneyOf("ICashMoney"), MoneyOf("IBankMoney"), MoneyOf("ICardMoney"), MoneyOf("ITicketMoney"),
               MoneyOf("IPileMoney")};
    const Currency cash = SettledCash(Currency::FromDouble(FAmount), t);
    if (cash != t.Cash) {
        adsRecieve.FieldByName("ICashMoney").SetAsFloat(cash.ToDouble());   // runs this again; that run changes nothing
        t.Cash = cash;
    }
    // IMoney sums every tender. IRealMoney is reset to the cash share, which fires
    // RealMoneyChange, so the handed-over amount starts from the cash due.
    adsRecieve.FieldByName("IMoney").SetAsFloat(TenderTotal(t).ToDouble());
    adsRecieve.FieldByName("IRealMoney").SetAsFloat(t.Cash.ToDouble());
}

void TfrmRecieveSell::RealMoneyChange() {
    TField& remnant = adsRecieve.FieldByName("IRemnantMoney");
    // The change is cleared first, so that when ChangeFor gives no value the box shows blank
    // rather than the previous change.
    remnant.Clear();
    const std::optional<Currency> change = ChangeFor(MoneyOf("IRealMoney"), MoneyOf("ICashMoney"));
    if (!change) return;
    remnant.SetAsFloat(change->ToDouble());
    // Focus jumps to OK once the change is known; keyPressEvent then swallows the Enter that
    // committed the amount.
    if (isVisible()) btnOK->setFocus();
}

void TfrmRecieveSell::TenderValidate(const std::string& fieldName, double value) {
    // Any field that is neither card nor voucher is checked as a bank tender.
    TTenderKind kind = TTenderKind::Bank;
    if (EqualsNoCase(fieldName, "icardmoney")) kind = TTenderKind::Card;
    else if (EqualsNoCase(fieldName, "iticketmoney")) kind = TTenderKind::Ticket;
    // Card amounts are judged against FCardBalance, the balance CardIdValidate last read.
    const std::string refusal = TenderRefusal(kind, Currency::FromDouble(value), Currency::FromDouble(FCardBalance),
                                              Currency::FromDouble(FAmount));
    if (!refusal.empty()) throw EDumoError(refusal);
}

bool TfrmRecieveSell::SetFieldText(const std::string& fieldName, const QString& text) {
    // Returning false without touching the row tells the box its text was not taken.
    if (!editing_ || adsRecieve.State() == DataSetState::Browse) return false;
    TField& f = adsRecieve.FieldByName(fieldName);
    const bool ok = RunGuarded([&] {
        const std::string t = text.trimmed().toStdString();
        const bool isText = f.DataType() == FieldType::String || f.DataType() == FieldType::WideString ||
                            f.DataType() == FieldType::Memo;
        if (isText) {
            // Text fields keep the untrimmed text, while numbers use the trimmed copy; a new card
            // number is looked up at once.
            f.SetAsString(text.toStdString());
            if (EqualsNoCase(fieldName, "CardId")) CardIdValidate();
            return;
        }
        double v = 0;
        // Blank is accepted and clears the field; "abc" is refused with a message quoting 'abc'.
        if (!t.empty() && !ParseDouble(t, v)) throw EDumoError("'" + t + "' 不是有效的数值");
        // Bank, card and voucher amounts are checked before the field is written, so a refused
        // amount never reaches the row or its OnChange.
        for (const char* tender : {"IBankMoney", "ICardMoney", "ITicketMoney"})
            if (EqualsNoCase(fieldName, tender)) TenderValidate(fieldName, v);
        if (t.empty()) f.Clear();
        else f.SetAsFloat(v);
    });
    // Boxes are redrawn even after a refusal, so they show what the row really holds.
    ShowFields();
    return ok;
}

void TfrmRecieveSell::CardIdValidate() {
    // The fields below are written, so a browsed row is first put into edit.
    if (adsRecieve.State() == DataSetState::Browse) adsRecieve.Edit();
    const std::string card = Trimmed(adsRecieve.FieldByName("CardId").AsString());
    // An empty card clears the label and sets the card share to 0, whose OnChange hands that share
    // back to cash.
    if (card.empty()) {
        lbVipMoney->clear();
        adsRecieve.FieldByName("ICardMoney").SetAsFloat(0);
        ShowFields();
        return;
    }
    // A card refused across stores aborts without a message from this method.
    if (!TVipLookup::CheckCrossStore(card)) throw EAbort();
    FCardBalance = TVipLookup::GetVipMoney(card);
    char text[64];
    // Two decimals are shown, so a balance of 58.5 reads "￥58.50".
    std::snprintf(text, sizeof text, "￥%.2f", FCardBalance);
    lbVipMoney->setText(QString::fromUtf8(text));
    const TTenders tenders{MoneyOf("ICashMoney"), MoneyOf("IBankMoney"), MoneyOf("ICardMoney"), MoneyOf("ITicketMoney"),
                           MoneyOf("IPileMoney")};
    const std::optional<Currency> proposal =
        CardProposal(Currency::FromDouble(FCardBalance), Currency::FromDouble(FAmount), tenders);
    // With no proposal the card number is erased, and the card share keeps its previous value.
    if (!proposal) {
        adsRecieve.FieldByName("CardId").SetAsString("");
        ShowFields();
        throw EAbort();
    }
    // Writing the share fires TenderChange, so the cash and totals follow.
    adsRecieve.FieldByName("ICardMoney").SetAsFloat(proposal->ToDouble());
    ShowFields();
    // Selected whole, as a box entered by Tab is: the clerk types the cash handed over in place of the rest due,
    // not after it.
    dbedtRealMoney->setFocus();
    dbedtRealMoney->selectAll();
}

void TfrmRecieveSell::adsRecieveBeforePost() {
    // Amounts within 0.0001 of zero count as none; a voucher amount needs the voucher's number,
    // and a card amount needs the card.
    if (std::fabs(Num("ITicketMoney")) > 0.0001 && Trimmed(adsRecieve.FieldByName("TicketNum").AsString()).empty())
        throw EDumoError(kTicketNumMissing);
    if (std::fabs(Num("ICardMoney")) > 0.0001 && Trimmed(adsRecieve.FieldByName("CardId").AsString()).empty())
        throw EDumoError(kCardIdMissing);
    // Money taken by card goes under the kind the bank box shows: the row starts under 现金, which the box does not
    // show when the shop keeps no account of that name (a new shop's 银行卡).
    if (std::fabs(Num("IBankMoney")) > 0.0001 && !cmbBank->currentText().isEmpty())
        adsRecieve.FieldByName("CBankName").SetAsString(cmbBank->currentText().toStdString());
    // Once the kind is taken from the box, a bank amount still without a bank is refused.
    if (bills::BankTenderWithoutBank(Num("IBankMoney"), adsRecieve.FieldByName("CBankName").AsString()))
        throw EDumoError(bills::kBankTenderNeedsBank);
    const std::string vipCard = Trimmed(adsRecieve.FieldByName("VipCardId").AsString());
    // Points money needs a known member card whose points cover IPile. For example, 300 points
    // against an IPile of 500 is refused with kPileShort, naming the card and its 300 points.
    if (std::fabs(Num("IPileMoney")) > 0.0001) {
        if (vipCard.empty() || !TDalVip::CardExists(vipCard)) throw EDumoError(kVipCardWrong);
        const int pile = TVipLookup::GetVipPile(vipCard);
        if (pile < Num("IPile")) {
            char text[256];
            std::snprintf(text, sizeof text, kPileShort, vipCard.c_str(), pile);
            throw EDumoError(text);
        }
    }
    // Blank handed-over cash is refused before it is compared with the cash share.
    if (adsRecieve.FieldByName("IRealMoney").IsNull()) throw EDumoError(kRealMoneyBlank);
    // Both shortfalls only warn, and No, the default, aborts the post.
    if (Num("ICashMoney") > Num("IRealMoney") && !AskYes(this, kRealBelowCash)) throw EAbort();
    if (Num("IMoney") < FAmount && !AskYes(this, kTotalBelowDue)) throw EAbort();
    const std::string cardId = Trimmed(adsRecieve.FieldByName("CardId").AsString());
    // The member card wins over the stored-value card when both are given; the id found for it
    // goes into vipmainid.
    if (!vipCard.empty() || !cardId.empty()) {
        const int id = TVipLookup::GetVipIdByCard(!vipCard.empty() ? vipCard : cardId);
        if (id <= 0) {
            ShowMsgBox({"提示", kCardInvalid, TMsgIcon::Warning, mbOK, mbOK});
            throw EAbort();
        }
        adsRecieve.FieldByName("vipmainid").SetAsInteger(id);
    }
    // The trimmed password travels with the row and the empty cdsTemp.
    PostReceiptRow(adsRecieve, cdsTemp, Trimmed(edtVipPwd->text().toStdString()));
}

void TfrmRecieveSell::btnOKClick() {
    // Text still typed in a box is committed first; a refusal stops the OK here.
    if (!entries_->TakeTyped()) throw EAbort();
    std::string card = Trimmed(adsRecieve.FieldByName("VipCardId").AsString());
    if (card.empty()) card = Trimmed(adsRecieve.FieldByName("CardId").AsString());
    // The member card, or else the stored-value card, is checked against the password, but only
    // while the password panel is visible.
    if (!card.empty() && PanelPwd->isVisible() &&
        !TVipLookup::ValidatePwd(card, Trimmed(edtVipPwd->text().toStdString()))) {
        ShowMsgBox({"提示", kPwdWrong, TMsgIcon::Information, mbOK, mbOK});
        edtVipPwd->setFocus();
        throw EAbort();
    }
    // A read-only stored receipt is not posted. Posting runs adsRecieveBeforePost, and any
    // exception it throws skips accept, so the dialog stays open.
    if (adsRecieve.State() != DataSetState::Browse) adsRecieve.Post();
    accept();
}

void TfrmRecieveSell::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Reads and clears the source eventFilter recorded, so it counts for one Enter only.
        QWidget* from = std::exchange(enterFrom_, nullptr);
        // The box's message answered this Enter; the box stays selected for the clerk to mend.
        if (entries_->HoldsRefusal(focusWidget())) return;
        // The amount typed moved the focus on by itself (to 确定 once the change is shown): this Enter was the
        // amount's; the clerk sees the change and presses Enter again to close.
        if (from && from != focusWidget()) return;
        // Enter presses a focused button, and otherwise moves to the next box. Trace: typing 100
        // in 手收现金 and pressing Enter makes RealMoneyChange focus 确定, so from differs from the
        // focus and the Enter is swallowed. A second Enter has no recorded source, since buttons
        // are not filtered, and clicks 确定.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
        else focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmRecieveSell::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The handed-over cash box is focused and selected, so the first digits typed replace the
    // preset amount.
    if (dbedtRealMoney->isVisible() && dbedtRealMoney->isEnabled()) {
        dbedtRealMoney->setFocus();
        dbedtRealMoney->selectAll();
    }
}

// The card box takes what the reader types, never the clipboard.
bool TfrmRecieveSell::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The source is recorded for keyPressEvent, which uses it to tell whether the focus
            // moved during this Enter.
            enterFrom_ = qobject_cast<QWidget*>(watched);
            // A box that keeps the key to itself never hands it on: forget it once the key is done.
            QTimer::singleShot(0, this, [this] { enterFrom_ = nullptr; });
        }
    }
    // Both the shortcut override and the key press are eaten, so the box's own copy, cut and paste
    // never act.
    if (watched == edtCardId && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Copy)) {
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

#include "moc_frmRecieveSell.cpp"
