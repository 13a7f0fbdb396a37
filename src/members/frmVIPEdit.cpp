/*
 * The member editor's window. It builds three tabbed pages of boxes bound through a field binder
 * to adsMain, plus a navigator and save buttons, and then hooks the data set's events so that each
 * post is checked and sent to the service before the row is stored locally. Setup fills the lookup
 * lists and loads the rows, and after every scroll the points and stored-value labels are read
 * again by card number. The discount box is not bound: it is written on leaving the box, or just
 * before a save by key. The window's shortcuts are claimed in every focusable child through an
 * event filter.
 */
#include "members/frmVIPEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/Errors.h"
#include "core/TextUtil.h"
#include "dal/DalGlobals.h"
#include "dal/StringList.h"
#include "domain/MemberRules.h"
#include "domain/Pinyin.h"
#include "gateway/TextConfig.h"
#include "gateway/UserInfo.h"
#include "dal/DalVip.h"
#include "members/VipData.h"
#include "members/VipDialogs.h"
#include "sales/VipLookup.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/FieldBinder.h"
#include "ui/GridHelpers.h"
#include "ui/Messages.h"

namespace {

// Item text comes from names and item data from keys turned into ints by std::stoi, which throws
// on a key that is not a number. The loop stops at the shorter list, and signals are blocked so
// that clearing and refilling fire no change handlers.
void FillKeyed(QComboBox* box, const TStringList& keys, const TStringList& names) {
    const QSignalBlocker block(box);
    box->clear();
    for (int i = 0; i < names.Count() && i < keys.Count(); ++i)
        box->addItem(QString::fromStdString(names.Strings(i)), std::stoi(keys.Strings(i)));
}

}  // namespace

// Widgets are built and bound first and the data set hooks are set afterwards; Setup runs last, so
// the first load already goes through every hook.
TfrmVIPEdit::TfrmVIPEdit(QWidget* parent) : QDialog(parent) {
    setObjectName("frmVIPEdit");
    setWindowTitle("会员编辑");
    resize(520, 420);
    binder_ = std::make_unique<TFieldBinder>(adsMain);

    pages_ = new QTabWidget(this);
    auto* basic = new QWidget;
    auto* basicForm = new QFormLayout(basic);
    card_ = new QLineEdit;
    card_->setObjectName("VIPCardID");
    auto* name = new QLineEdit;
    name->setObjectName("VIPName");
    auto* mobile = new QLineEdit;
    auto* birthday = new QDateEdit;
    birthday->setObjectName("dBirthDay");
    birthday->setDisplayFormat("yyyy-MM-dd");
    birthday->setCalendarPopup(true);
    auto* closed = new QCheckBox("停用");
    closed->setToolTip("选中时，表示此会员卡不能再用！");
    // The discount box is not given to the binder; WriteDiscount and ShowBalances move its value
    // in both directions.
    discount_ = new QLineEdit;
    discount_->setObjectName("iDiscount");
    discount_->setToolTip("请输入小数，如：9折，请输入：0.9");
    auto* cardNo = new QLineEdit;
    type_ = new QComboBox;
    type_->setObjectName("viptypeid");
    // These labels are not bound: ShowBalances fills them from TVipLookup by card number, not from
    // the row.
    lbPile = new QLabel("0");
    lbPile->setObjectName("lbPile");
    lbMoney = new QLabel("0.00");
    lbMoney->setObjectName("lbMoney");
    basicForm->addRow("会员卡号", card_);
    basicForm->addRow("姓名", name);
    basicForm->addRow("手机", mobile);
    basicForm->addRow("会员生日", birthday);
    basicForm->addRow("", closed);
    basicForm->addRow("折扣", discount_);
    basicForm->addRow("卡片印刷号", cardNo);
    basicForm->addRow("会员类型", type_);
    basicForm->addRow("积分", lbPile);
    basicForm->addRow("储值余额", lbMoney);
    pages_->addTab(basic, "基本信息");

    auto* other = new QWidget;
    auto* otherForm = new QFormLayout(other);
    auto* begin = new QDateEdit;
    begin->setObjectName("dBeginDate");
    begin->setDisplayFormat("yyyy-MM-dd");
    begin->setCalendarPopup(true);
    group_ = new QComboBox;
    group_->setEditable(true);
    auto* address = new QLineEdit;
    store_ = new QComboBox;
    store_->setToolTip("会员所属商场");
    customer_ = new QComboBox;
    customer_->setToolTip("会员所属客户，用来管理加盟商的会员时使用");
    auto* sex = new QComboBox;
    sex->addItems({"男", "女"});
    auto* opName = new QLineEdit;
    opName->setEnabled(false);
    auto* opDate = new QLineEdit;
    opDate->setEnabled(false);
    otherForm->addRow("办卡日期", begin);
    otherForm->addRow("会员分组", group_);
    otherForm->addRow("家庭住址", address);
    otherForm->addRow("所属商场", store_);
    otherForm->addRow("所属客户", customer_);
    otherForm->addRow("性别", sex);
    otherForm->addRow("录入人", opName);
    otherForm->addRow("录入时间", opDate);
    pages_->addTab(other, "其他信息");

    auto* ledger = new QWidget;
    auto* ledgerLayout = new QVBoxLayout(ledger);
    auto* ledgerBar = new QToolBar;
    QAction* adjust = ledgerBar->addAction("积分调整");
    QAction* redeem = ledgerBar->addAction("积分兑换");
    connect(adjust, &QAction::triggered, this, [this] { RunGuarded([this] { AdjustPoints(false); }); });
    connect(redeem, &QAction::triggered, this, [this] { RunGuarded([this] { AdjustPoints(true); }); });
    pileGrid_ = new TDumoGrid;
    pileGrid_->setObjectName("gridPile");
    ledgerLayout->addWidget(ledgerBar);
    ledgerLayout->addWidget(pileGrid_, 1);
    pages_->addTab(ledger, "积分记录");

    binder_->Bind(card_, "VIPCardID");
    binder_->Bind(name, "VIPName");
    binder_->Bind(mobile, "Mobile");
    binder_->Bind(birthday, "dBirthDay");
    binder_->Bind(closed, "IsClose");
    binder_->Bind(cardNo, "cardno");
    // The third argument is true for the boxes filled with keys by FillKeyed and false for the
    // group and sex boxes, which hold plain text.
    binder_->Bind(type_, "viptypeid", true);
    binder_->Bind(begin, "dBeginDate");
    binder_->Bind(group_, "GroupType", false);
    binder_->Bind(address, "VIPAdress");
    binder_->Bind(store_, "StoreId", true);
    binder_->Bind(customer_, "CustomerId", true);
    binder_->Bind(sex, "Sex", false);
    binder_->Bind(opName, "opname");
    binder_->Bind(opDate, "opdate");
    // The discount is written when the box is left, so a half-typed number is never refused.
    connect(discount_, &QLineEdit::editingFinished, this, [this] { RunGuarded([this] { WriteDiscount(); }); });

    navigator_ = new QWidget;
    auto* nav = new QHBoxLayout(navigator_);
    nav->setContentsMargins(0, 0, 0, 0);
    // Each navigator button calls one TDataSet move through a member-function pointer.
    for (const auto& [caption, move] : std::vector<std::pair<const char*, void (TDataSet::*)()>>{
             {"|<", &TDataSet::First}, {"<", &TDataSet::Prior}, {">", &TDataSet::Next}, {">|", &TDataSet::Last}}) {
        auto* b = new QPushButton(caption);
        // Buttons are not auto-default, so Return never clicks one; keyPressEvent turns Return
        // into a move to the next box.
        b->setAutoDefault(false);
        // The init-capture copies the structured binding into the lambda, because C++17 lambdas
        // cannot capture a structured binding directly.
        connect(b, &QPushButton::clicked, this, [this, move = move] {
            RunGuarded([this, move] {
                // CheckBrowseMode runs before the move so that a row being edited or inserted is
                // settled before the cursor leaves it.
                adsMain.CheckBrowseMode();
                (adsMain.*move)();
            });
        });
        nav->addWidget(b);
    }
    auto* saveAdd = new QPushButton("保存并增加");
    auto* save = new QPushButton("保存");
    save->setObjectName("btnSave");
    auto* cancel = new QPushButton("取消(&C)");
    for (QPushButton* b : {saveAdd, save, cancel}) b->setAutoDefault(false);
    connect(saveAdd, &QPushButton::clicked, this, [this] { RunGuarded([this] { SaveAndAdd(); }); });
    connect(save, &QPushButton::clicked, this, [this] { RunGuarded([this] { SaveAndReturn(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        // A pending insert or edit is dropped before the dialog is rejected, so nothing unsaved
        // stays in adsMain.
        if (adsMain.State() != DataSetState::Browse) adsMain.Cancel();
        reject();
    });
    // keys_ keeps each sequence so that eventFilter can recognise the window's own keys in every
    // child.
    for (const auto& [keys, button] : {std::pair{"Ctrl+A", saveAdd}, std::pair{"Ctrl+S", save}, std::pair{"Ctrl+Q", cancel}}) {
        auto* key = new QShortcut(QKeySequence(keys), this);
        connect(key, &QShortcut::activated, button, &QPushButton::click);
        keys_.push_back(key->key());
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(navigator_);
    buttons->addStretch(1);
    buttons->addWidget(saveAdd);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_, 1);
    layout->addLayout(buttons);

    adsMain.BeforePost = [this](TDataSet& ds) { BeforePost(ds); };
    adsMain.OnNewRecord = [this](TDataSet& ds) { NewRecord(ds); };
    // The service delete is run by the row's vipid before the local row is removed.
    adsMain.BeforeDelete = [](TDataSet& ds) {
        DalDeleteById("DALURL_Vip_DeleteById", static_cast<int>(ds.FieldByName("vipid").AsInteger()));
    };
    // The card can be typed only while inserting. Balances are skipped while the window is hidden,
    // and showEvent fills them on first display.
    adsMain.AfterScroll = [this](TDataSet&) {
        card_->setReadOnly(adsMain.State() != DataSetState::Insert);
        if (isVisible()) RunGuarded([this] { ShowBalances(); });
    };
    adsMain.AfterInsert = [this](TDataSet&) { card_->setReadOnly(false); };
    adsMain.AfterPost = [this](TDataSet&) { card_->setReadOnly(true); };
    connect(pages_, &QTabWidget::currentChanged, this, [this](int page) { RunGuarded([this, page] { PageChanged(page); }); });
    // The window's keys are its own in every box: a text box would take Ctrl+A as "select all".
    for (QWidget* box : findChildren<QWidget*>())
        if (box->focusPolicy() != Qt::NoFocus) box->installEventFilter(this);
    // Setup is called last so that the lists and rows load into boxes that are already bound.
    Setup();
}

TfrmVIPEdit::~TfrmVIPEdit() {
    // The binder is released in the destructor body, before the members and the child widgets are
    // destroyed.
    binder_.reset();
}

TfrmVIPEdit* TfrmVIPEdit::CreateForCard(QWidget* parent, const std::string& vipCardId) {
    auto* form = new TfrmVIPEdit(parent);
    // The match options are read by the header as case-blind. When no loaded row carries the card
    // the first row is used, and the form is returned without being shown.
    if (!form->adsMain.Locate("VipCardId", Value(vipCardId), {true, false})) form->adsMain.First();
    return form;
}

void TfrmVIPEdit::Setup() {
    // When the text setting "ReCalcVipPileOnOpen" is "1", every member's points are recalculated
    // before the rows load.
    if (TTextConfig::GetStr("ReCalcVipPileOnOpen") == "1") TDalVip::UpdatePileAll();
    FillLists();
    // Only rows with IsDeleted set to "0" are loaded.
    LoadMembers({{"IsDeleted", "0"}});
}

void TfrmVIPEdit::FillLists() {
    TStringList keys, names;
    TDalStore::LoadKeyItems(keys, names);
    FillKeyed(store_, keys, names);
    vipdata::FillTypeLists(keys, names);
    FillKeyed(type_, keys, names);
    {
        const QSignalBlocker block(customer_);
        customer_->clear();
        // Without DalCustomer the customer box stays empty.
        if (DalCustomer) {
            TStringList ckeys, cnames;
            DalCustomer->GetKeyItems(ckeys, cnames);
            FillKeyed(customer_, ckeys, cnames);
        }
    }
    TDataSet groups;
    TDataPacket data;
    TDalVip::SelectGroupTypes(data);
    groups.SetData(data);
    const QSignalBlocker block(group_);
    group_->clear();
    // Checking Active keeps an empty packet from being read; the first field of each row becomes a
    // group item.
    for (groups.First(); groups.Active() && !groups.Eof(); groups.Next())
        group_->addItem(QString::fromStdString(groups.Fields(0).AsString()));
}

void TfrmVIPEdit::LoadMembers(const std::vector<std::pair<std::string, std::string>>& filters) {
    // Controls are re-enabled before a failed load's exception is rethrown, so a load error cannot
    // leave them disabled.
    adsMain.DisableControls();
    try {
        adsMain.SetData(vipdata::LoadMembers(filters));
    } catch (...) {
        adsMain.EnableControls();
        throw;
    }
    adsMain.EnableControls();
    // cdsTemp takes the loaded structure so that BeforePost can copy one row into it.
    cdsTemp.CopyStructure(adsMain);
    binder_->Refresh();
}

void TfrmVIPEdit::NewRecord(TDataSet& ds) {
    const TDateTime today = Today();
    // vipid 0 marks a row that is not saved yet; BeforePost replaces it with the id returned by
    // SaveMembers.
    ds.FieldByName("vipid").SetAsInteger(0);
    ds.FieldByName("dBeginDate").SetAsDateTime(today);
    ds.FieldByName("dBirthDay").SetAsDateTime(today);
    ds.FieldByName("IsClose").SetAsBoolean(false);
    // 1 means no discount: the box's tooltip asks for 0.9 for ninety percent.
    ds.FieldByName("iDiscount").SetAsFloat(1);
    ds.FieldByName("Sex").SetAsString("女");
    ds.FieldByName("StoreId").SetAsInteger(CurrentUser.StoreId);
    ds.FieldByName("cCardType").SetAsString("积分卡");
    ds.FieldByName("viptypeid").SetAsInteger(0);
    ds.FieldByName("opname").SetAsString(CurrentUser.UserName);
    ds.FieldByName("opdate").SetAsString(FormatDateTime("yyyy-MM-dd hh:nn:ss", Now()));
}

void TfrmVIPEdit::BeforePost(TDataSet& ds) {
    const std::string card = ds.FieldByName("VIPCardID").AsString();
    // A non-empty problem text from CardProblem is shown and the post is stopped with EAbort, so
    // the row stays in its edit state.
    if (const std::string problem = members::CardProblem(card); !problem.empty()) {
        MsgPrompt(problem);
        throw EAbort();
    }
    TField& discount = ds.FieldByName("iDiscount");
    // A null discount is treated as 1 before it is normalised.
    discount.SetAsFloat(members::NormaliseDiscount(discount.IsNull() ? 1 : discount.AsFloat()));
    ds.FieldByName("py").SetAsString(LowerAscii(GetPinyinCode(ds.FieldByName("vipname").AsString())));
    // During an import the post stops here: no duplicate check and no save to the service.
    if (Importing) return;
    // New rows and edited ones alike: another member's card is refused before anything is sent.
    const int vipId = static_cast<int>(ds.FieldByName("vipid").AsInteger());
    TDataSet holder;
    // The lookup takes the row's own vipid along with the card, so editing a member does not match
    // that member itself.
    holder.SetData(vipdata::CardHolder(card, vipId));
    if (holder.Active() && !holder.IsEmpty()) {
        holder.First();
        std::string store;
        // Without DalStore the store name stays empty and the brackets show nothing.
        if (DalStore) DalStore->GetNameById(static_cast<int>(holder.FieldByName("storeid").AsInteger()), store);
        MsgInfo("该会员已存在！会员编号：" + holder.FieldByName("vipcardid").AsString() + "，姓名：" +
                holder.FieldByName("vipname").AsString() + "，所属商场【" + store + "】");
        throw EAbort();
    }
    // Only the current row goes into cdsTemp, its change log is merged, and its data is sent. The
    // returned id is written into the row before the local post finishes.
    cdsTemp.CopyStructure(ds);
    cdsTemp.AppendFromCurrent(ds);
    cdsTemp.MergeChangeLog();
    ds.FieldByName("vipid").SetAsInteger(vipdata::SaveMembers(cdsTemp.Data(false)));
}

void TfrmVIPEdit::ShowBalances() {
    // With no row the labels read zero instead of querying an empty card.
    if (!adsMain.Active() || adsMain.IsEmpty()) {
        lbPile->setText("0");
        lbMoney->setText("0.00");
        return;
    }
    const std::string card = adsMain.FieldByName("vipcardid").AsString();
    lbPile->setText(QString::number(TVipLookup::GetVipPile(card)));
    // The balance is always shown with two decimals, e.g. 12.5 becomes "12.50".
    lbMoney->setText(QString::asprintf("%.2f", TVipLookup::GetVipMoney(card)));
    const TField& d = adsMain.FieldByName("iDiscount");
    // Resetting the box from the row is also how WriteDiscount undoes text that does not parse.
    discount_->setText(d.IsNull() ? QString() : QString::fromStdString(d.AsString()));
}

void TfrmVIPEdit::SelectPileRecords() {
    // With no current row the ledger is selected for vipid 0.
    const int vipId = adsMain.Active() && !adsMain.IsEmpty() ? static_cast<int>(adsMain.FieldByName("vipid").AsInteger()) : 0;
    // The grid is detached while adsDetail is replaced and attached again afterwards.
    pileGrid_->SetDataSet(nullptr);
    adsDetail.SetData(vipdata::SelectPileRecords(vipId));
    pileGrid_->SetDataSet(&adsDetail);
    for (int c = 0; c < pileGrid_->ColumnCount(); ++c) {
        // Field names are lower-cased before matching, so "OpDate" still gets "日期". Every other
        // column is hidden and all columns are read-only.
        const std::string f = LowerAscii(pileGrid_->FieldNameOf(c));
        const char* title = f == "opdate" ? "日期" : f == "imoney" ? "金额" : f == "pile" ? "积分" : f == "summary" ? "说明"
                            : f == "opname" ? "操作员" : nullptr;
        pileGrid_->SetColumnVisible(c, title != nullptr);
        if (title) pileGrid_->ColumnInfo(c).Title = title;
        pileGrid_->ColumnInfo(c).ReadOnly = true;
    }
    // One footer row: "合计" under the date column and the sum of the pile column.
    pileGrid_->SetFooterRowCount(1);
    pileGrid_->SetFooterText(pileGrid_->ColumnOfField("opdate"), 0, "合计");
    pileGrid_->Footer(pileGrid_->ColumnOfField("pile"), 0).Kind = TFooterKind::Sum;
    pileGrid_->UpdateFooters();
}

void TfrmVIPEdit::PageChanged(int page) {
    if (page == 0) ShowBalances();
    if (page == 2) SelectPileRecords();
    // The ledger loads only when its page is entered, so moving to another member while on it
    // would leave the previous member's ledger showing; the navigator is disabled there for that
    // reason.
    navigator_->setEnabled(page != 2);
}

void TfrmVIPEdit::AdjustPoints(bool redeem) {
    if (!adsMain.Active() || adsMain.IsEmpty()) return;
    // Balances and the ledger reload only when the dialog reports a saved ledger row.
    if (ShowPointsDialog(this, static_cast<int>(adsMain.FieldByName("vipid").AsInteger()), redeem)) {
        ShowBalances();
        SelectPileRecords();
    }
}

// The discount box's text, when it reads as a number; otherwise the box shows the row's value again.
void TfrmVIPEdit::WriteDiscount() {
    // The modified flag is cleared first so that WriteTypedDiscount does not write the same text a
    // second time.
    discount_->setModified(false);
    // Nothing is written when there is no current row and none is being inserted.
    if (!adsMain.Active() || (adsMain.IsEmpty() && adsMain.State() != DataSetState::Insert)) return;
    double d = 0;
    // Text that does not parse, e.g. "0.9x", is not written; ShowBalances puts the row's value
    // back.
    if (!ParseDouble(discount_->text().toStdString(), d)) return ShowBalances();
    if (adsMain.State() == DataSetState::Browse) adsMain.Edit();
    adsMain.FieldByName("iDiscount").SetAsFloat(d);
}

// A save by key leaves the focus where it is: a discount typed and not yet left is saved with the row.
void TfrmVIPEdit::WriteTypedDiscount() {
    if (discount_->isModified()) WriteDiscount();
}

void TfrmVIPEdit::SaveAndAdd() {
    WriteTypedDiscount();
    // A post is attempted only while editing or inserting; if it fails, the dialog stays on that
    // row and no new row is appended.
    if (adsMain.State() != DataSetState::Browse && !PostDataSet(adsMain)) return;
    // The new row goes through NewRecord's defaults and AfterInsert, which makes the card box
    // editable again.
    adsMain.Append();
    pages_->setCurrentIndex(0);
    card_->setFocus();
}

void TfrmVIPEdit::SaveAndReturn() {
    WriteTypedDiscount();
    // The dialog closes only after a successful post, or when there was nothing to post.
    if (adsMain.State() != DataSetState::Browse && !PostDataSet(adsMain)) return;
    accept();
}

void TfrmVIPEdit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each showing starts on the basic page.
    pages_->setCurrentIndex(0);
    card_->setReadOnly(adsMain.State() != DataSetState::Insert);
    RunGuarded([this] { ShowBalances(); });
}

bool TfrmVIPEdit::eventFilter(QObject* watched, QEvent* event) {
    // Returning true hides the override request from the box, so the box cannot claim the key,
    // e.g. Ctrl+A for select-all, and the window's QShortcut fires instead.
    if (event->type() == QEvent::ShortcutOverride &&
        keys_.contains(QKeySequence(static_cast<QKeyEvent*>(event)->keyCombination())))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TfrmVIPEdit::keyPressEvent(QKeyEvent* event) {
    // Return and Enter move the focus to the next box instead of closing or saving the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

#include "moc_frmVIPEdit.cpp"
