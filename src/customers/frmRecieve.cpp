/*
 * A receipt window: a toolbar of actions works on one receipt header row held in adsMain. Its line
 * edits, combos, date and memo write to that row's fields through TEntryBoxes and SetFieldText.
 * LoadBill fetches a row from the web service, keeps a copy in saved_ for cancelling, attaches the
 * money recalculation and redraws the controls. SetEditState then enables the actions and editors
 * that ReceiptActionsFor allows. Writes only go through while EditState is 0, and ShowRow sets
 * showing_ so the controls' own change signals do not write back while it fills them. Saving
 * checks the row, posts it and reloads what the service returns; auditing and printing work on the
 * saved row.
 */
#include "customers/frmRecieve.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Errors.h"
#include "customers/CustomerForms.h"
#include "core/TextUtil.h"
#include "customers/frmRecieveList.h"
#include "dal/DalBank.h"
#include "dal/DalBillHelper.h"
#include "dal/DalCustomer.h"
#include "dal/DalGlobals.h"
#include "dal/DalWeb.h"
#include "dal/DataHelper.h"
#include "dal/StringList.h"
#include "domain/AmountWords.h"
#include "domain/CustomerAccounts.h"
#include "gateway/UserInfo.h"
#include "gateway/WebHelper.h"
#include "masterdata/frmSelCustomer.h"
#include "printclient/DalFrxReport.h"
#include "printclient/DalReportMenu.h"
#include "ui/DumoApplication.h"
#include "ui/EntryBoxes.h"
#include "ui/Messages.h"
#include "ui/UiUtils.h"
#include "ui/WindowRegistry.h"

// A QPointer, so it becomes null by itself once the window is destroyed.
QPointer<TfrmRecieve> frmRecieve;

namespace {

// Only string, wide string and memo fields take text as it is. Every other field is parsed as a
// number in SetFieldText.
bool IsText(const TField& f) {
    return f.DataType() == FieldType::String || f.DataType() == FieldType::WideString || f.DataType() == FieldType::Memo;
}

// Empty, or a number: what a money box's keystroke hands on while the clerk types.
bool IsNumberText(const QString& text) {
    double v = 0;
    const std::string t = text.trimmed().toStdString();
    // Text that is empty or only blanks counts as acceptable, so clearing a money box clears its
    // field.
    return t.empty() || ParseDouble(t, v);
}

QString FieldText(TDataSet& ds, const char* name) {
    // Returns empty text when there is no row, the field does not exist or its value is null.
    TField* f = ds.Active() && !ds.IsEmpty() ? ds.FindField(name) : nullptr;
    if (!f || f->IsNull()) return {};
    return QString::fromStdString(IsText(*f) ? f->AsString() : FormatDouble(f->AsFloat()));
}

}  // namespace

TfrmRecieve::TfrmRecieve(QWidget* parent)
    : TDumoForm(parent), entries_(new TEntryBoxes(this, [this](const std::string& field, const QString& text) {
          return SetFieldText(field, text.toStdString());
      })) {
    setObjectName("frmRecieve");
    setProperty("layoutName", "TfrmRecieve");
    setWindowTitle("收款单");
    picker_ = new TfrmRecieveList(this);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Helper for the toolbar buttons: each action runs its member handler inside RunGuarded, so an
    // error from the handler is reported instead of escaping the slot.
    const auto add = [&](const char* name, const char* caption, const char* key, void (TfrmRecieve::*run)()) {
        QAction* a = bar->addAction(caption);
        a->setObjectName(name);
        if (key) a->setShortcut(QKeySequence(QString::fromLatin1(key)));
        connect(a, &QAction::triggered, this, [this, run] { RunGuarded([this, run] { (this->*run)(); }); });
        return a;
    };
    acOpen = add("acOpen", "打开", "Ctrl+O", &TfrmRecieve::acOpenExecute);
    bar->addSeparator();
    acAdd = add("acAdd", "新单", "Ctrl+N", &TfrmRecieve::acAddExecute);
    acEdit = add("acEdit", "修改", "Ctrl+E", &TfrmRecieve::acEditExecute);
    acDelete = add("acDelete", "删除", "Ctrl+D", &TfrmRecieve::acDeleteExecute);
    acSave = add("acSave", "保存", "Ctrl+S", &TfrmRecieve::acSaveExecute);
    acCancel = add("acCancel", "放弃", nullptr, &TfrmRecieve::acCancelExecute);
    bar->addSeparator();
    acCheck = add("acCheck", "审核", nullptr, &TfrmRecieve::acCheckExecute);
    acUnCheck = add("acUnCheck", "弃审", nullptr, &TfrmRecieve::acUnCheckExecute);
    bar->addSeparator();
    btnPrint = new QToolButton(bar);
    btnPrint->setObjectName("btnPrint");
    btnPrint->setText("打印");
    btnPrint->setPopupMode(QToolButton::InstantPopup);
    PrintMenu = new QMenu(btnPrint);
    btnPrint->setMenu(PrintMenu);
    bar->addWidget(btnPrint);
    bar->addSeparator();
    // Closing goes through closeEvent, so an unsaved receipt keeps the window open.
    acExit = bar->addAction("退出");
    acExit->setObjectName("acExit");
    connect(acExit, &QAction::triggered, this, [this] { close(); });
    layout->addWidget(bar);

    auto* title = new QLabel("收款单", this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet("font-size: 16pt; font-weight: bold");
    layout->addWidget(title);

    auto* grid = new QGridLayout;
    int row = 0;
    const auto label = [&](const char* text, int r, int c) { grid->addWidget(new QLabel(text, this), r, c, Qt::AlignRight); };
    // Each box is registered with entries_ for showing and writing back, and with headerControls_
    // so SetHeaderReadOnly can enable or disable it.
    const auto box = [&](const char* name, const char* field, bool money) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        if (money) e->setAlignment(Qt::AlignRight);
        entries_->Add(field, e);
        headerControls_.push_back(e);
        // Money follows every keystroke that makes a number, so the total does too; a box's text is judged
        // when the box is left.
        if (money)
            connect(e, &QLineEdit::textEdited, this, [this, field](const QString& t) {
                // Text that does not parse as a number yet is not written here; it is judged when
                // the box is left.
                if (IsNumberText(t)) SetFieldText(field, t.toStdString());
            });
        return e;
    };

    // 客户 ... 日期
    label("客户", row, 0);
    auto* customerRow = new QHBoxLayout;
    dbcmbCustomer = new QComboBox(this);
    dbcmbCustomer->setObjectName("dbcmbCustomer");
    dbcmbCustomer->setMaxVisibleItems(30);
    {
        TStringList keys, names;
        // With no DalCustomer, the customer list stays empty.
        if (DalCustomer) DalCustomer->GetKeyItems(keys, names);
        // Keys and names are paired up to the shorter of the two lists. Each item's data is the
        // key turned into a number with atoi.
        for (int i = 0; i < names.Count() && i < keys.Count(); ++i)
            dbcmbCustomer->addItem(QString::fromStdString(names.Strings(i)), std::atoi(keys.Strings(i).c_str()));
    }
    connect(dbcmbCustomer, &QComboBox::activated, this, [this](int index) {
        // activated fires only when the user makes a choice, not when ShowRow sets the index, so
        // no showing_ check is needed here.
        SetFieldText("CustomerID", std::to_string(dbcmbCustomer->itemData(index).toInt()));
    });
    btnCustomer = new QToolButton(this);
    btnCustomer->setObjectName("btnCustomer");
    btnCustomer->setText("...");
    connect(btnCustomer, &QToolButton::clicked, this, [this] { RunGuarded([this] { btnCustomerClick(); }); });
    customerRow->addWidget(dbcmbCustomer, 1);
    customerRow->addWidget(btnCustomer);
    grid->addLayout(customerRow, row, 1);
    headerControls_.push_back(dbcmbCustomer);
    label("日期", row, 2);
    dbdtDate = new QDateEdit(this);
    dbdtDate->setObjectName("dbdtDate");
    dbdtDate->setCalendarPopup(true);
    dbdtDate->setDisplayFormat(kShortDateFormat);
    connect(dbdtDate, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        // dateChanged also fires when ShowRow calls setDate, hence the showing_ check. A refused
        // date redraws the row, which puts the stored date back.
        if (!showing_ && !SetDate(FromQDate(d))) ShowRow();
    });
    grid->addWidget(dbdtDate, row, 3);
    headerControls_.push_back(dbdtDate);
    ++row;
    // 摘要 ... 单号
    label("摘要", row, 0);
    dbedtSummary = box("dbedtSummary", "CSummary", false);
    grid->addWidget(dbedtSummary, row, 1);
    label("单  号", row, 2);
    dbedtCode = box("dbedtCode", "cCode", false);
    grid->addWidget(dbedtCode, row, 3);
    ++row;
    // 收现金 ... 操作员
    label("收现金", row, 0);
    dbedtCash = box("dbedtCash", "ICashMoney", true);
    grid->addWidget(dbedtCash, row, 1);
    label("操作员", row, 2);
    dbedtUser = new QLineEdit(this);
    dbedtUser->setObjectName("dbedtUser");
    // The operator box is never editable; SetHeaderReadOnly disables it again.
    dbedtUser->setEnabled(false);
    grid->addWidget(dbedtUser, row, 3);
    ++row;
    // 银行收款: account and amount ... 单据类型
    label("银行收款", row, 0);
    auto* bankRow = new QHBoxLayout;
    dbcmbBank = new QComboBox(this);
    dbcmbBank->setObjectName("dbcmbBank");
    connect(dbcmbBank, &QComboBox::activated, this, [this](int index) {
        // The bank account is stored by its display text, and ShowRow finds it again by that text.
        SetFieldText("cBankName", dbcmbBank->itemText(index).toStdString());
    });
    headerControls_.push_back(dbcmbBank);
    dbedtBankMoney = box("dbedtBankMoney", "IBankMoney", true);
    bankRow->addWidget(dbcmbBank, 1);
    bankRow->addWidget(new QLabel("金额", this));
    bankRow->addWidget(dbedtBankMoney, 1);
    grid->addLayout(bankRow, row, 1);
    label("单据类型", row, 2);
    dbcmbType = new QComboBox(this);
    dbcmbType->setObjectName("dbcmbType");
    // These two texts are what RecieveType stores and what ShowRow looks up with findText.
    dbcmbType->addItems({"收款", "退款"});
    connect(dbcmbType, &QComboBox::activated, this, [this](int index) {
        SetFieldText("RecieveType", dbcmbType->itemText(index).toStdString());
    });
    headerControls_.push_back(dbcmbType);
    grid->addWidget(dbcmbType, row, 3);
    ++row;
    // 代金卷号 ... 金额; 储值卡号 ... 金额
    const auto pair = [&](const char* caption, QLineEdit* number, QLineEdit* money) {
        label(caption, row, 0);
        grid->addWidget(number, row, 1);
        label("金额", row, 2);
        grid->addWidget(money, row, 3);
        ++row;
    };
    dbedtTicketNum = box("dbedtTicketNum", "TicketNum", false);
    dbedtTicketMoney = box("dbedtTicketMoney", "ITicketMoney", true);
    pair("代金卷号", dbedtTicketNum, dbedtTicketMoney);
    dbedtCardId = box("dbedtCardId", "CardId", false);
    dbedtCardMoney = box("dbedtCardMoney", "ICardMoney", true);
    pair("储值卡号", dbedtCardId, dbedtCardMoney);
    // 会员卡号, 金额 (points' money) and 核减积分
    label("会员卡号", row, 0);
    dbedtVipCard = box("dbedtVipCard", "VipCardId", false);
    grid->addWidget(dbedtVipCard, row, 1);
    label("金额", row, 2);
    auto* pileRow = new QHBoxLayout;
    dbedtPileMoney = box("dbedtPileMoney", "IPileMoney", true);
    // The deducted points are registered as a non-money box, so they are not written on each
    // keystroke. They are only right-aligned by hand.
    dbedtPile = box("dbedtPile", "IPile", false);
    dbedtPile->setAlignment(Qt::AlignRight);
    pileRow->addWidget(dbedtPileMoney, 1);
    pileRow->addWidget(new QLabel("核减积分", this));
    pileRow->addWidget(dbedtPile, 1);
    grid->addLayout(pileRow, row, 3);
    ++row;
    label("支 票 号", row, 0);
    dbedtCheckNo = box("dbedtCheckNo", "CheckNo", false);
    grid->addWidget(dbedtCheckNo, row, 1);
    ++row;
    label("备    注", row, 0);
    dbmmMemo = new QPlainTextEdit(this);
    dbmmMemo->setObjectName("dbmmMemo");
    dbmmMemo->setMaximumHeight(70);
    connect(dbmmMemo, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged also fires on setPlainText, so both the showing_ check and the editing check
        // are needed.
        if (!showing_ && EditState == 0) SetFieldText("CMemo", dbmmMemo->toPlainText().toStdString());
    });
    headerControls_.push_back(dbmmMemo);
    grid->addWidget(dbmmMemo, row, 1, 1, 3);
    ++row;
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);

    auto* bottom = new QHBoxLayout;
    auto* newBank = new QPushButton("新增收款帐号", this);
    newBank->setObjectName("btnNewBank");
    connect(newBank, &QPushButton::clicked, this, [this] { RunGuarded([this] { NewBankAccountClick(); }); });
    bottom->addWidget(newBank);
    bottom->addStretch(1);
    bottom->addWidget(new QLabel("合计金额:", this));
    lblTotal = new QLabel(this);
    lblTotal->setObjectName("lblTotal");
    lblTotal->setMinimumWidth(120);
    lblTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont big = lblTotal->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    lblTotal->setFont(big);
    bottom->addWidget(lblTotal);
    layout->addLayout(bottom);
    layout->addStretch(1);

    // The banks are filled before the first LoadBill, so ShowRow can find the receipt's bank name
    // in the combo.
    FillBanks();
    // Starts from the row the service gives for id -1. acAddExecute and acDeleteExecute use the
    // same call.
    LoadBill(-1);
    BuildPrintMenu();
    resize(680, 480);
}

TfrmRecieve::~TfrmRecieve() {
    // The dataset is closed before the picker is deleted.
    adsMain.Close();
    delete picker_;
}

void TfrmRecieve::FillBanks() {
    // The displayed account is remembered and set again after the list is refilled.
    const QString current = dbcmbBank->currentText();
    dbcmbBank->clear();
    TStringList banks;
    if (DalBank) DalBank->GetItems(banks);
    for (int i = 0; i < banks.Count(); ++i) dbcmbBank->addItem(QString::fromStdString(banks.Strings(i)));
    dbcmbBank->setCurrentText(current);
}

void TfrmRecieve::LoadBill(int id) {
    adsMain.SetData(TWebHelper::GetById("DALURL_Recieve_GetById", id));
    // saved_ keeps the fetched packet, and acCancelExecute restores it. acCancelExecute also
    // repeats the two handler calls that follow.
    saved_ = adsMain.Data();
    // On every receipt shown the total follows its tenders.
    TRecieveDal::SetMoneyOnChange(adsMain, [this](TField& f) { RecalcMoney(f); });
    TRecieveDal::SetPointsMoneyOnChange(adsMain);
    ShowRow();
    // State 1 is browsing; SetEditState reads the fresh row's flag, audit and date.
    SetEditState(1);
}

int TfrmRecieve::CurrentId() {
    TField* key = adsMain.Active() && !adsMain.IsEmpty() ? adsMain.FindField("RecieveID") : nullptr;
    // The result is 0 when there is no row or the key is null. It is also 0 for a new receipt,
    // because acAddExecute sets RecieveID to 0.
    return key && !key->IsNull() ? static_cast<int>(key->AsInteger()) : 0;
}

void TfrmRecieve::RecalcMoney(TField&) {
    // RecalcReceiptMoney writes money fields whose change handlers call back here. The static flag
    // stops that recursion, and it is shared by every instance of the window.
    static bool running = false;
    if (running || !adsMain.Active() || adsMain.IsEmpty()) return;
    running = true;
    RecalcReceiptMoney(adsMain);
    running = false;
    lblTotal->setText(FieldText(adsMain, "IMoney"));
}

void TfrmRecieve::ShowRow() {
    showing_ = true;
    entries_->Forget();
    for (auto& [field, e] : entries_->Boxes()) entries_->Show(e, FieldText(adsMain, field.c_str()));
    const bool row = adsMain.Active() && !adsMain.IsEmpty();
    // The customer is looked up by its numeric id. An id that is not in the list gives -1 and an
    // empty combo.
    dbcmbCustomer->setCurrentIndex(row ? dbcmbCustomer->findData(FieldText(adsMain, "CustomerID").toInt()) : -1);
    dbcmbType->setCurrentIndex(row ? dbcmbType->findText(FieldText(adsMain, "RecieveType")) : -1);
    dbcmbBank->setCurrentIndex(row ? dbcmbBank->findText(FieldText(adsMain, "cBankName")) : -1);
    TField* date = row ? adsMain.FindField("dDate") : nullptr;
    // A row without a date shows today. This is not written to the row, because showing_ is set.
    dbdtDate->setDate(ToQDate(date && !date->IsNull() ? date->AsDateTime() : Today()));
    dbedtUser->setText(FieldText(adsMain, "cUserName"));
    dbmmMemo->setPlainText(FieldText(adsMain, "CMemo"));
    lblTotal->setText(FieldText(adsMain, "IMoney"));
    showing_ = false;
}

void TfrmRecieve::StartEdit() {
    // Only a browsing row is put into edit. A row already in edit or insert is left as it is.
    if (adsMain.State() == DataSetState::Browse) adsMain.Edit();
}

bool TfrmRecieve::SetFieldText(const std::string& field, const std::string& text) {
    // Returns false when not editing or when there is no row. Otherwise it returns what RunGuarded
    // reports after handling any error raised inside.
    if (EditState != 0 || !adsMain.Active() || adsMain.IsEmpty()) return false;
    return RunGuarded([&] {
        StartEdit();
        TField& f = adsMain.FieldByName(field);
        if (IsText(f)) {
            f.SetAsString(text);
        } else {
            const std::string t(TrimBlanks(text));
            double v = 0;
            // Text such as "12a" is refused with a message. Blank text clears the field to null
            // instead.
            if (!t.empty() && !ParseDouble(t, v)) throw EDumoError("'" + t + "' 不是有效的数值");
            if (t.empty()) f.Clear();
            else f.SetAsFloat(v);
        }
        // The total is redrawn because money changes may have recalculated IMoney.
        lblTotal->setText(FieldText(adsMain, "IMoney"));
    });
}

// The date is taken only after the customers' closing date.
bool TfrmRecieve::SetDate(TDateTime date) {
    if (EditState != 0 || !adsMain.Active() || adsMain.IsEmpty()) return false;
    const TDateTime closing = dal_.GetClosingDate();
    // The date must fall after the closing date. On refusal, false makes the date box's handler
    // redraw the stored date.
    if (!AfterClosingDate(date, closing)) {
        MsgInfo(ClosingDateRefusal(closing));
        return false;
    }
    StartEdit();
    adsMain.FieldByName("dDate").SetAsDateTime(date);
    return true;
}

void TfrmRecieve::SetHeaderReadOnly(bool readOnly) {
    for (QWidget* w : headerControls_) w->setEnabled(!readOnly);
    btnCustomer->setEnabled(!readOnly);
    // The operator box stays disabled even though it is not in headerControls_.
    dbedtUser->setEnabled(false);
}

void TfrmRecieve::SetEditState(int state) {
    // Collects the row's flag, audit value and date. Missing or null values count as 0.
    TReceiptState r;
    r.HasRow = adsMain.Active() && !adsMain.IsEmpty();
    if (r.HasRow) {
        const auto n = [&](const char* name) {
            TField* f = adsMain.FindField(name);
            return f && !f->IsNull() ? static_cast<int>(f->AsInteger()) : 0;
        };
        r.Flag = n("iFlag");
        r.Auditing = n("IAuditing");
        TField* date = adsMain.FindField("dDate");
        r.Date = date && !date->IsNull() ? date->AsDateTime() : 0;
    }
    // The closing date is only looked up when not editing; while editing, 0 is passed.
    const TReceiptActions a = ReceiptActionsFor(state, r, state == 0 ? 0 : dal_.GetClosingDate());
    acAdd->setEnabled(a.Add);
    acEdit->setEnabled(a.Edit);
    acDelete->setEnabled(a.Delete);
    acSave->setEnabled(a.Save);
    acCancel->setEnabled(a.Cancel);
    acCheck->setEnabled(a.Check);
    acUnCheck->setEnabled(a.UnCheck);
    SetHeaderReadOnly(!a.Editors);
    EditState = state;
}

bool TfrmRecieve::CheckSaved() {
    // Only a row in edit or insert state blocks the action. After acAddExecute, the appended row
    // blocks open, add and close until it is saved or cancelled.
    if (!adsMain.Active() || adsMain.State() == DataSetState::Browse) return true;
    MsgInfo(kUnsavedText);
    return false;
}

void TfrmRecieve::acOpenExecute() {
    if (!CheckSaved()) return;
    int id = 0;
    // Loads only when the picker was accepted and still had a selection.
    if (picker_->exec() == QDialog::Accepted && picker_->GetSelected(id)) LoadBill(id);
}

void TfrmRecieve::acAddExecute() {
    if (!CheckSaved()) return;
    LoadBill(-1);
    // The -1 load gives the fields; the rows are then emptied and one new row is appended for the
    // receipt.
    adsMain.EmptyDataSet();
    adsMain.Append();
    const auto set = [&](const char* name, const Value& v) {
        if (TField* f = adsMain.FindField(name)) f->SetValue(v);
    };
    set("RecieveID", Value(0));
    set("RecieveType", Value("收款"));
    std::string code;
    // The number is asked for with the receipt prefix and today's date formatted as yymmdd-.
    TDataHelper::GetBillNo(billprefix::Receipt, FormatDateTime("yymmdd-", Today()), code);
    set("cCode", Value(code));
    set("dDate", Value::FromDateTime(Today()));
    set("cUserName", Value(CurrentUser.UserName));
    set("cBankName", Value("现金"));
    set("IMoney", Value(0.0));
    set("iFlag", Value(0));
    set("IAuditing", Value(1));
    // The editors are enabled first and then filled from the new row.
    SetEditState(0);
    ShowRow();
    dbcmbCustomer->setFocus();
}

// Editing only changes the state. The dataset itself enters edit on the first write, through
// StartEdit.
void TfrmRecieve::acEditExecute() { SetEditState(0); }

void TfrmRecieve::acDeleteExecute() {
    const int id = CurrentId();
    // Nothing happens for a receipt that was never saved, or when the user does not confirm.
    if (id == 0 || !MsgConfirm(kDeleteText)) return;
    TWebHelper::DeleteById("DALURL_Recieve_DeleteById", id);
    LoadBill(-1);
}

void TfrmRecieve::acSaveExecute() {
    if (EditState != 0 || !adsMain.Active() || adsMain.IsEmpty()) return;
    // Text still pending in the boxes is taken first. If that fails, the save stops there.
    if (!entries_->TakeTyped()) return;
    StartEdit();
    const std::string missing = MissingReceiptField(adsMain);
    if (!missing.empty()) {
        MsgInfo(missing);
        return;
    }
    // The total is recalculated before the amount check, so the check sees the current IMoney.
    RecalcReceiptMoney(adsMain);
    if (const std::string none = NoReceiptAmount(adsMain); !none.empty()) {
        MsgInfo(none);
        return;
    }
    adsMain.Post();
    // What the service stored (its total, its audit flag, its operator) is what the window shows.
    LoadBill(TWebHelper::PostData("DALURL_Recieve_InsertOrUpdate", adsMain.Data()));
}

void TfrmRecieve::acCancelExecute() {
    // Pending changes are cancelled and then replaced by the copy from the last load or audit.
    if (adsMain.State() != DataSetState::Browse) adsMain.Cancel();
    adsMain.SetData(saved_);
    TRecieveDal::SetMoneyOnChange(adsMain, [this](TField& f) { RecalcMoney(f); });
    TRecieveDal::SetPointsMoneyOnChange(adsMain);
    ShowRow();
    SetEditState(1);
}

void TfrmRecieve::acCheckExecute() {
    // The destructor calls SetEditState(1) even if CheckBill throws. saved_ is only updated when
    // the audit succeeded.
    struct Refresh {
        TfrmRecieve* w;
        ~Refresh() { w->SetEditState(1); }
    } refresh{this};
    TDalBillHelper::CheckBill("recieve", adsMain);
    saved_ = adsMain.Data();
}

void TfrmRecieve::acUnCheckExecute() {
    struct Refresh {
        TfrmRecieve* w;
        ~Refresh() { w->SetEditState(1); }
    } refresh{this};
    TDalBillHelper::UnCheckBill("recieve", adsMain);
    saved_ = adsMain.Data();
}

void TfrmRecieve::btnCustomerClick() {
    if (EditState != 0) return;
    int id = 0;
    if (!PickCustomer(id)) return;
    // ShowRow moves the combo to the picked customer once the field has taken it.
    if (SetFieldText("CustomerID", std::to_string(id))) ShowRow();
}

void TfrmRecieve::NewBankAccountClick() {
    // The bank list is reloaded whether or not the window opened.
    if (!OpenWindow("TfrmBank")) MsgInfo("帐号管理窗口尚未实现！");
    if (DalBank) DalBank->LoadData();
    FillBanks();
    // ShowRow selects the row's stored bank name again in the refilled combo.
    ShowRow();
}

void TfrmRecieve::BuildPrintMenu() {
    TDalReportMenu menu(kReportClass, 0);
    // A failure while building the menu is reported, and the window is still made.
    RunGuarded([&] {
        menu.Build(PrintMenu, false);
        menu.AssignHandlers(
            PrintMenu, [this](QAction* item) { RunGuarded([&] { PrintItemClick(item); }); }, nullptr);
    });
}

void TfrmRecieve::PrintItemClick(QAction* item) {
    const int tag = TDalReportMenu::Tag(item);
    // Tag 0 is ignored. The report id is the tag's absolute value and the signed tag goes to Run;
    // for example, tag -5 runs report 5 with Run(-5).
    if (tag == 0) return;
    PrepareAndRun(std::abs(tag), tag);
}

void TfrmRecieve::PrepareAndRun(int reportId, int tag) {
    // Printing is refused while editing and when there is no saved id.
    if (EditState == 0) throw EDumoError("数据未存盘,请存盘后再打印!");
    if (CurrentId() == 0) throw EDumoError("没有打开单据，无法打印！");
    auto job = TDalFrxReport::Create(reportId);
    FillPrintJob(*job);
    job->Run(tag);
}

void TfrmRecieve::FillPrintJob(TDalFrxReport& job) {
    // The words of the fen the voucher's "0.00" figures print: half a fen up, never a third decimal cut off.
    TField* money = adsMain.Active() ? adsMain.FindField("iMoney") : nullptr;
    // The amount in words is empty when the field is missing or null.
    job.AddVariables("大写金额=" + (money && !money->IsNull() ? PrintedAmount(money->AsFloat()).Words : std::string()));
    TDataSet header;
    // The header is read again from the database by id, so what is printed is the saved receipt.
    // The left join keeps a receipt that has no matching customer.
    header.SetData(DalSelectSql("select a.*, b.CCusName from Recieve a  left join Customer b on a.CustomerId = "
                                "b.CustomerId  where RecieveId=@p1 ",
                                {{"@p1", std::to_string(CurrentId())}}));
    std::string aliases;
    TDalFrxReport::GetFieldAliases(header, false, aliases);
    job.AddData(header.Data(), "M", "", "", aliases);
}

void TfrmRecieve::closeEvent(QCloseEvent* event) {
    // An unsaved receipt keeps the window open.
    if (!CheckSaved()) {
        event->ignore();
        return;
    }
    TDumoForm::closeEvent(event);
}

#include "moc_frmRecieve.cpp"
