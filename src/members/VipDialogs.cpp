/*
 * Builds the modal member dialogs and the member type window. The points, card-change and top-up
 * dialogs each load one member by id into cdsVip, show it read-only, validate through the members
 * rules, fill a one-row dataset built from the service's table structure and post it through
 * vipdata. The type window edits adsMain through TfrmVipTypeEdit, while its BeforePost hook
 * validates and saves one row at a time and writes the service's id back. An OK handler that
 * throws skips accept(), so its dialog stays open.
 */
#include "members/VipDialogs.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/Errors.h"
#include "core/TextUtil.h"
#include "dal/DalVip.h"
#include "dal/DalWeb.h"
#include "domain/MemberRules.h"
#include "gateway/UserInfo.h"
#include "masterdata/GridColumns.h"
#include "members/VipData.h"
#include "sales/ModalSeam.h"
#include "sales/VipLookup.h"
#include "sales/frmRecieveImprest.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/GridHelpers.h"
#include "ui/Messages.h"

// QPointer, so it reads as null once the type window is destroyed.
QPointer<TfrmVipType> frmVipType;

namespace {

const QColor kStripeColor(0xDA, 0xDE, 0xEB);   // $EBDEDA

// Any text ParseDouble rejects, including an empty field, reads as 0, so amount fields never throw
// here.
double Number(const QLineEdit* edit) {
    double d = 0;
    return ParseDouble(edit->text().toStdString(), d) ? d : 0;
}

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

// A disabled line edit that shows a value the user cannot change.
QLineEdit* Shown(QWidget* parent, const std::string& text) {
    auto* e = new QLineEdit(QString::fromStdString(text), parent);
    e->setEnabled(false);
    return e;
}

// OK and Cancel under a dialog, OK running confirm.
QHBoxLayout* OkCancel(QDialog* d, const std::function<void()>& confirm, QPushButton** ok = nullptr) {
    auto* row = new QHBoxLayout;
    auto* okButton = new QPushButton("确定(&O)", d);
    okButton->setObjectName("btnOK");
    auto* cancel = new QPushButton("取消(&C)", d);
    // Neither button is an auto default, so Enter in a field does not press them unless a caller
    // sets a default, as the password dialog does.
    okButton->setAutoDefault(false);
    cancel->setAutoDefault(false);
    // confirm runs under RunGuarded and closes the dialog itself through accept(), so a throw
    // leaves the dialog open; Cancel rejects directly.
    QObject::connect(okButton, &QPushButton::clicked, d, [confirm] { RunGuarded(confirm); });
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    row->addStretch(1);
    row->addWidget(okButton);
    row->addWidget(cancel);
    // ok hands the OK button back to callers that make it default or disable it after saving.
    if (ok) *ok = okButton;
    return row;
}

// The member a dialog works on: vipid, vipcardid, vipname, imoney.
void LoadMember(TDataSet& cdsVip, int vipId) {
    cdsVip.SetData(vipdata::SelectMember(vipId));
    // First makes the single row current; when the id matched nothing, MemberText yields empty
    // text and MemberId yields 0.
    cdsVip.First();
}

std::string MemberText(TDataSet& cdsVip, const char* field) {
    return cdsVip.Active() && !cdsVip.IsEmpty() ? cdsVip.FieldByName(field).AsString() : std::string();
}

int MemberId(TDataSet& cdsVip) {
    return cdsVip.Active() && !cdsVip.IsEmpty() ? static_cast<int>(cdsVip.FieldByName("vipid").AsInteger()) : 0;
}

// Fields absent from the service's table structure are skipped without error, so a row holds only
// the columns that structure has.
void SetIfPresent(TDataSet& ds, const char* field, const Value& v) {
    if (TField* f = ds.FindField(field)) f->SetValue(v);
}

}  // namespace

// ---- points

TfrmVipPileAdjust::TfrmVipPileAdjust(QWidget* parent, int vipId, bool redeem) : QDialog(parent), redeem_(redeem) {
    // redeem selects the object name, title, labels and default note here, and the points source
    // kind in Confirm.
    setObjectName(redeem ? "frmVipPileDuihuan" : "frmVipPileAdjust");
    setWindowTitle(redeem ? "积分兑换" : "积分调整");
    LoadMember(cdsVip, vipId);
    const std::string card = MemberText(cdsVip, "vipcardid");
    auto* member = new QGroupBox("会员信息", this);
    auto* mf = new QFormLayout(member);
    mf->addRow("卡号", Shown(member, card));
    mf->addRow("姓名", Shown(member, MemberText(cdsVip, "vipname")));
    // The points shown come from TVipLookup by card, not from the loaded member row.
    balance_ = Shown(member, std::to_string(TVipLookup::GetVipPile(card)));
    mf->addRow("积分", balance_);
    auto* detail = new QGroupBox(redeem ? "兑换详情" : "调整详情", this);
    auto* df = new QFormLayout(detail);
    pile_ = new QLineEdit(detail);
    note_ = new QTextEdit(detail);
    note_->setPlainText(redeem ? "积分兑换" : "积分调整");
    note_->setFixedHeight(60);
    df->addRow(redeem ? "使用积分" : "增/减分数", pile_);
    df->addRow(redeem ? "兑换说明" : "调整原因", note_);
    df->addRow("日期", Shown(detail, DateToStr(Today())));
    // ads gets the VipPile table structure from the service; Confirm fills one row of it.
    ads.SetData(DalGetTableStruct("VipPile"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(member);
    layout->addWidget(detail);
    layout->addLayout(OkCancel(this, [this] { Confirm(); }));
}

void TfrmVipPileAdjust::Confirm() {
    const int vipId = MemberId(cdsVip);
    const double pile = Number(pile_);
    const std::string note = note_->toPlainText().toStdString();
    // PointsProblem checks the kind, the member id (0 when no member loaded), the points and the
    // note; any non-empty message aborts before anything is written.
    const std::string problem =
        members::PointsProblem(redeem_ ? members::TPointsKind::Redeem : members::TPointsKind::Adjust, vipId, pile, note);
    if (!problem.empty()) throw EDumoError(problem);
    const TDateTime today = Today();
    // Emptied first so the posted packet holds only this row, even after an earlier attempt left
    // rows behind.
    ads.EmptyDataSet();
    ads.Append();
    SetIfPresent(ads, "vippileid", Value(0));
    SetIfPresent(ads, "vipmainid", Value(vipId));
    SetIfPresent(ads, "cardid", Value(MemberText(cdsVip, "vipcardid")));
    SetIfPresent(ads, "sourcetype", Value(redeem_ ? members::kRedeemSource : members::kAdjustSource));
    SetIfPresent(ads, "sourceid", Value(0));
    SetIfPresent(ads, "imoney", Value(0.0));
    SetIfPresent(ads, "pile", Value(pile));
    SetIfPresent(ads, "summary", Value(note));
    // opdate and optime both receive the same Today() value.
    SetIfPresent(ads, "opdate", Value::FromDateTime(today));
    SetIfPresent(ads, "optime", Value::FromDateTime(today));
    SetIfPresent(ads, "opname", Value(CurrentUser.UserName));
    ads.Post();
    try {
        vipdata::SavePoints(ads.Data(false));
    } catch (...) {
        ads.EmptyDataSet();
        throw;
    }
    accept();
}

// True only when Confirm saved the points and accepted the dialog.
bool ShowPointsDialog(QWidget* parent, int vipId, bool redeem) {
    TfrmVipPileAdjust dialog(parent, vipId, redeem);
    return ExecDialog(dialog) == QDialog::Accepted;
}

// ---- member types

TfrmVipTypeEdit::TfrmVipTypeEdit(QWidget* parent, TDataSet& types) : QDialog(parent), types_(types) {
    setObjectName("frmVipTypeEdit");
    setWindowTitle("会员类型");
    // Each edit starts from the current row of the caller's types set; a null field starts blank.
    const auto text = [&](const char* field) {
        const TField& f = types_.FieldByName(field);
        return new QLineEdit(f.IsNull() ? QString() : QString::fromStdString(f.AsString()), this);
    };
    name_ = text("typename");
    pile_ = text("pile");
    pile2_ = text("pile2");
    discount_ = text("idiscount");
    memo_ = text("memotext");
    auto* range = new QHBoxLayout;
    range->addWidget(pile_);
    range->addWidget(new QLabel("至", this));
    range->addWidget(pile2_);
    auto* form = new QFormLayout;
    form->addRow("类型名称", name_);
    form->addRow("积分区间", range);
    form->addRow("消费折扣", discount_);
    form->addRow("说明", memo_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(OkCancel(this, [this] { Confirm(); }));
    // Rejecting cancels any pending insert or edit of the shared set, so an appended row from
    // AddRow does not stay behind.
    connect(this, &QDialog::rejected, this, [this] {
        if (types_.State() != DataSetState::Browse) types_.Cancel();
    });
}

void TfrmVipTypeEdit::Confirm() {
    // A row already in insert or edit state, as after AddRow's Append, is kept; a browsed row is
    // put into edit. When types is the type window's adsMain, Post runs its BeforePost, which may
    // throw EAbort and keep the editor open.
    if (types_.State() == DataSetState::Browse) types_.Edit();
    types_.FieldByName("typename").SetAsString(Text(name_));
    // Blank or unparsable numbers are stored as 0 and then judged by the type rules at post time.
    types_.FieldByName("pile").SetAsFloat(Number(pile_));
    types_.FieldByName("pile2").SetAsFloat(Number(pile2_));
    types_.FieldByName("idiscount").SetAsFloat(Number(discount_));
    types_.FieldByName("memotext").SetAsString(Text(memo_));
    types_.Post();
    accept();
}

TfrmVipType::TfrmVipType(QWidget* parent) : TDumoForm(parent) {
    setObjectName("frmVipType");
    setWindowTitle("会员类型");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    grid_ = new TDumoGrid(this);
    auto* status = new QStatusBar(this);
    layout->addWidget(bar);
    layout->addWidget(grid_, 1);
    layout->addWidget(status);
    // A null caption marks a toolbar separator instead of an action.
    const std::vector<std::pair<const char*, std::function<void()>>> actions = {
        {"新增", [this] { AddRow(); }},
        {"编辑", [this] { EditRow(); }},
        {"删除", [this] { DeleteRow(); }},
        {"保存", [this] { PostDataSet(adsMain); }},
        {"取消", [this] { if (adsMain.State() != DataSetState::Browse) adsMain.Cancel(); }},
        {nullptr, {}},
        {"退出", [this] { close(); }}};
    for (const auto& [caption, run] : actions) {
        if (!caption) {
            bar->addSeparator();
            continue;
        }
        // run is copied into the lambda because actions is a local vector that is gone once the
        // constructor returns.
        connect(bar->addAction(caption), &QAction::triggered, this, [run = run] { RunGuarded(run); });
    }
    connect(grid_, &TDumoGrid::statusTextChanged, status, [status](const QString& t) { status->showMessage(t); });
    // Double-clicking a row opens the same editor as the edit button.
    connect(grid_->View(), &QTableView::doubleClicked, this, [this] { RunGuarded([this] { EditRow(); }); });
    // BeforePost saves each row to the service before it is posted locally, and BeforeDelete
    // removes the type on the service by its id before the local delete.
    adsMain.BeforePost = [this](TDataSet& ds) { BeforePost(ds); };
    adsMain.BeforeDelete = [](TDataSet& ds) {
        DalDeleteById("DALURL_VipType_DeleteById", static_cast<int>(ds.FieldByName("viptypeid").AsInteger()));
    };
    // A new row starts with id 0 and discount 1; BeforePost replaces the id with SaveType's
    // result.
    adsMain.OnNewRecord = [](TDataSet& ds) {
        ds.FieldByName("viptypeid").SetAsInteger(0);
        ds.FieldByName("idiscount").SetAsFloat(1);
    };
    Load();
}

TfrmVipType::~TfrmVipType() = default;

void TfrmVipType::Load() {
    // The grid is detached while the data is replaced, then reattached and its columns set up
    // again.
    grid_->SetDataSet(nullptr);
    adsMain.SetData(vipdata::SelectTypes());
    grid_->SetDataSet(&adsMain);
    ShowOnlyColumns(*grid_, {{"typename", "类型名称", 120}, {"pile", "最低积分", 80}, {"pile2", "最高积分", 80},
                             {"idiscount", "消费折扣", 80}, {"memotext", "说明", 200}});
    // Every shown column is read-only, so changes go only through the editor dialog.
    for (int c = 0; c < grid_->ColumnCount(); ++c) grid_->ColumnInfo(c).ReadOnly = true;
    EnableTitleButtons(*grid_);
    EnableGridSorting(*grid_, true);
    SetStripedRows(*grid_, kStripeColor);
}

void TfrmVipType::BeforePost(TDataSet& ds) {
    // TypeProblem checks the name, the point range and the discount; a problem is shown to the
    // user and EAbort stops the post.
    const std::string problem =
        members::TypeProblem(ds.FieldByName("typename").AsString(), ds.FieldByName("pile").AsFloat(),
                             ds.FieldByName("pile2").AsFloat(), ds.FieldByName("idiscount").AsFloat());
    if (!problem.empty()) {
        MsgPrompt(problem);
        throw EAbort();
    }
    // Copies only the current row into a separate set and merges its change log, so the saved
    // packet holds just this row.
    TDataSet one;
    one.CopyStructure(ds);
    one.AppendFromCurrent(ds);
    one.MergeChangeLog();
    // The service's return value becomes the row's id before the local post completes, so a new
    // row with id 0 leaves with the id SaveType returned.
    ds.FieldByName("viptypeid").SetAsInteger(vipdata::SaveType(one.Data(false)));
}

int TfrmVipType::RunEditor() {
    TfrmVipTypeEdit editor(this, adsMain);
    const int result = ExecDialog(editor);
    // However the editor closes, adsMain is back in browse mode afterwards.
    if (adsMain.State() != DataSetState::Browse) adsMain.Cancel();
    return result;
}

void TfrmVipType::AddRow() {
    // CheckBrowseMode settles any pending edit before the new row is appended for the editor.
    adsMain.CheckBrowseMode();
    adsMain.Append();
    RunEditor();
}

void TfrmVipType::EditRow() {
    // An inactive or empty set has no row to edit or delete, so nothing happens.
    if (!adsMain.Active() || adsMain.IsEmpty()) return;
    RunEditor();
}

void TfrmVipType::DeleteRow() {
    if (!adsMain.Active() || adsMain.IsEmpty()) return;
    if (!MsgConfirm("确实要删除当前记录吗？")) return;
    // Delete runs BeforeDelete first, so the service row is removed before the local one.
    adsMain.Delete();
}

// ---- card change

TfrmVipRenewalEdit::TfrmVipRenewalEdit(QWidget* parent, int vipId) : QDialog(parent) {
    setObjectName("frmVipRenewalEdit");
    setWindowTitle("换新卡");
    LoadMember(cdsVip, vipId);
    auto* old = new QGroupBox("原会员信息", this);
    auto* of = new QFormLayout(old);
    of->addRow("原卡号", Shown(old, MemberText(cdsVip, "vipcardid")));
    of->addRow("姓名", Shown(old, MemberText(cdsVip, "vipname")));
    auto* fresh = new QGroupBox("新会员卡信息", this);
    auto* nf = new QFormLayout(fresh);
    newCard_ = new QLineEdit(fresh);
    deposit_ = new QLineEdit("0", fresh);
    memo_ = new QLineEdit(fresh);
    nf->addRow("新卡号", newCard_);
    auto* money = new QHBoxLayout;
    money->addWidget(deposit_);
    money->addWidget(new QLabel("元", fresh));
    nf->addRow("押金", money);
    nf->addRow("备注", memo_);
    // ads gets the VipRenewal table structure from the service; Confirm fills one row of it.
    ads.SetData(DalGetTableStruct("VipRenewal"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(old);
    layout->addWidget(fresh);
    layout->addLayout(OkCancel(this, [this] { Confirm(); }));
    newCard_->setFocus();
}

void TfrmVipRenewalEdit::Confirm() {
    // The new card is trimmed, must not be empty, and must not already exist according to
    // TDalVip::CardExists.
    const std::string card(TrimBlanks(Text(newCard_)));
    if (card.empty()) throw EDumoError("新卡号不能为空!");
    if (TDalVip::CardExists(card)) throw EDumoError("新会员卡号已存在，会员卡号不能重复！");
    ads.EmptyDataSet();
    ads.Append();
    SetIfPresent(ads, "id", Value(0));
    SetIfPresent(ads, "VipMainId", Value(MemberId(cdsVip)));
    SetIfPresent(ads, "oldcardid", Value(MemberText(cdsVip, "vipcardid")));
    SetIfPresent(ads, "newcardid", Value(card));
    SetIfPresent(ads, "imoney", Value(Number(deposit_)));
    SetIfPresent(ads, "memotext", Value(Text(memo_)));
    SetIfPresent(ads, "opdate", Value::FromDateTime(Today()));
    SetIfPresent(ads, "opname", Value(CurrentUser.UserName));
    ads.Post();
    // SaveCardChange also writes the trimmed new card into NewCard for the caller; the returned id
    // is then stored in the local row.
    const int id = vipdata::SaveCardChange(ads.Data(false), NewCard);
    ads.Edit();
    ads.FieldByName("id").SetAsInteger(id);
    ads.Post();
    accept();
}

// ---- consumption password

TfrmVipChangePwd::TfrmVipChangePwd(QWidget* parent, int vipId) : QDialog(parent), vipId_(vipId) {
    setObjectName("frmVipChangePwd");
    setWindowTitle("修改会员消费密码");
    auto* form = new QFormLayout;
    // All three fields mask what is typed.
    for (QLineEdit** e : {&edtNew, &edtRepeat, &edtOld}) {
        *e = new QLineEdit(this);
        (*e)->setEchoMode(QLineEdit::Password);
    }
    form->addRow("新密码", edtNew);
    form->addRow("重复新密码", edtRepeat);
    form->addRow("旧密码", edtOld);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    QPushButton* ok = nullptr;
    layout->addLayout(OkCancel(this, [this] { Confirm(); }, &ok));
    // OK is the default here, so Enter in any field confirms.
    ok->setDefault(true);
}

void TfrmVipChangePwd::Confirm() {
    // A mismatch only warns and returns, keeping the dialog open without throwing.
    if (!members::SamePasswords(Text(edtNew), Text(edtRepeat))) {
        MessageDlg("两次输入的新密码不一致！", TMsgDlgType::Warning, mbOK);
        return;
    }
    // Both passwords are trimmed before sending; ChangePassword throws first when the data host is
    // plain http and not allowed.
    const int result = vipdata::ChangePassword(vipId_, std::string(TrimBlanks(Text(edtOld))),
                                               std::string(TrimBlanks(Text(edtNew))));
    // Any non-zero result is reported as a wrong old password, and focus returns to that field for
    // another try.
    if (result != 0) {
        MsgInfo("旧密码错误，请重新输入！");
        edtOld->setFocus();
        return;
    }
    MsgInfo("密码修改成功！");
    accept();
}

void ShowChangeVipPwd(QWidget* parent, int vipId) {
    TfrmVipChangePwd dialog(parent, vipId);
    ExecDialog(dialog);
}

// ---- top-up

TfrmVipImprestEdit::TfrmVipImprestEdit(QWidget* parent, int vipId) : QDialog(parent) {
    setObjectName("frmVipImprestEdit");
    setWindowTitle("储值充值");
    LoadMember(cdsVip, vipId);
    auto* member = new QGroupBox("会员信息", this);
    auto* mf = new QFormLayout(member);
    mf->addRow("卡号", Shown(member, MemberText(cdsVip, "vipcardid")));
    mf->addRow("姓名", Shown(member, MemberText(cdsVip, "vipname")));
    // A member who never had stored value has no balance stored yet: that is a balance of 0.
    const std::string balance = MemberText(cdsVip, "imoney");
    mf->addRow("储值余额", Shown(member, (balance.empty() ? "0" : balance) + " 元"));
    auto* detail = new QGroupBox("充值详情", this);
    auto* df = new QFormLayout(detail);
    edtReal = new QLineEdit("0", detail);
    edtRebate = new QLineEdit("0", detail);
    edtMoney = new QLineEdit("0", detail);
    edtMoney->setEnabled(false);
    memo_ = new QLineEdit(detail);
    df->addRow("实收金额", edtReal);
    df->addRow("赠送金额", edtRebate);
    df->addRow("充值金额", edtMoney);
    df->addRow("备注", memo_);
    // A change to either amount recomputes the disabled credit field, shown with two decimals.
    connect(edtReal, &QLineEdit::textChanged, this, [this] { CalcImprestMoney(); });
    connect(edtRebate, &QLineEdit::textChanged, this, [this] { CalcImprestMoney(); });
    ads.SetData(DalGetTableStruct("VipImprest"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(member);
    layout->addWidget(detail);
    layout->addLayout(OkCancel(this, [this] { Confirm(); }, &btnOK));
    edtReal->setFocus();
}

void TfrmVipImprestEdit::CalcImprestMoney() {
    edtMoney->setText(QString::number(members::TopUpCredit(Number(edtReal), Number(edtRebate)), 'f', 2));
}

void TfrmVipImprestEdit::Confirm() {
    const double real = Number(edtReal), rebate = Number(edtRebate);
    // TopUpProblem checks the member id (0 when none loaded) and both amounts before anything is
    // written.
    const std::string problem = members::TopUpProblem(MemberId(cdsVip), real, rebate);
    if (!problem.empty()) {
        // Focus moves to the received amount only when it is 0; the error is thrown either way.
        if (real == 0) edtReal->setFocus();
        throw EDumoError(problem);
    }
    const std::string card(TrimBlanks(MemberText(cdsVip, "vipcardid")));
    // The member's card is checked on the service again right before writing.
    if (!TDalVip::CardExists(card)) throw EDumoError("会员不存在！卡号：" + card);
    ads.EmptyDataSet();
    ads.Append();
    SetIfPresent(ads, "vipimprestid", Value(0));
    SetIfPresent(ads, "vipmainid", Value(MemberId(cdsVip)));
    SetIfPresent(ads, "cardid", Value(card));
    SetIfPresent(ads, "realmoney", Value(real));
    SetIfPresent(ads, "rebatemoney", Value(rebate));
    SetIfPresent(ads, "imoney", Value(members::TopUpCredit(real, rebate)));
    SetIfPresent(ads, "memotext", Value(Text(memo_)));
    SetIfPresent(ads, "opdate", Value::FromDateTime(Today()));
    SetIfPresent(ads, "opname", Value(CurrentUser.UserName));
    SetIfPresent(ads, "storeid", Value(CurrentUser.StoreId));
    ads.Post();
    // The receipt is for the money the customer hands over; the bonus is credited to the card but never
    // received, so it stays out of the takings. The service links the receipt to the new top-up.
    TfrmRecieveImprest receipt(nullptr, 0, real);
    // Cancelling the receipt dialog leaves the top-up unsaved and this dialog open; the prepared
    // row is rebuilt on the next OK.
    if (ExecDialog(receipt) != QDialog::Accepted) return;
    // A result of 0 or less leaves the dialog open with no message; only a positive result goes
    // on.
    if (vipdata::SaveTopUp(ads.Data(false), receipt.adsRecieve.Data(false)) <= 0) return;
    // OK is disabled once the top-up is saved, so the same top-up cannot be posted twice while the
    // message box is open.
    btnOK->setEnabled(false);
    ShowMsgBox({"提示", "充值成功！", TMsgIcon::Information, mbOK, mbOK});
    accept();
}

#include "moc_VipDialogs.cpp"
