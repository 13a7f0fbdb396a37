/*
 * Lets an administrator list, add, edit and delete operators, set their rights and change a
 * password, with every change going to the data service. The users window shows the editor
 * dialog's dataset in a read-only grid. Add and Edit open the editor, whose OK writes the boxes
 * into the row and posts it. The dataset's BeforePost then sends a one-row copy to the service and
 * takes back the id, and its BeforeDelete removes the operator on the service. The rights window
 * builds a local table of functions ticked from the user's rights string and merges the ticks back
 * when saved.
 */
#include "admin/frmUsers.h"
#include "core/Rights.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "admin/AdminWidgets.h"
#include "dal/DalGlobals.h"
#include "dal/DalWeb.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "core/Errors.h"
#include "dal/FuncDb.h"
#include "ui/GridExport.h"
#include "masterdata/GridColumns.h"
#include "ui/GridHelpers.h"
#include "ui/MdiForms.h"
#include "ui/Messages.h"
#include "gateway/UserInfo.h"
#include "admin/UserRights.h"

namespace {

// Names handed to the Dal calls below to pick the service operation for reading, saving and
// deleting operators and for running server scripts.
const char* const kOperatorGetAll = "DALURL_Operator_GetAll";
const char* const kOperatorSave = "DALURL_Operator_InsertOrUpdate";
const char* const kOperatorDelete = "DALURL_Operator_DeleteById";
const char* const kExecuteSql = "DALURL_ServerScript_ExecuteSql";

// True while a row is being inserted or edited, that is, while Post or Cancel has something to act
// on.
bool Editing(const TDataSet& ds)
{
    return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A warning with a single Yes button, used where the action is simply refused.
void WarnYes(const std::string& text) { MessageDlg(text, TMsgDlgType::Warning, mbYes); }

}  // namespace

// ---- the user editor

TfrmUsersEdit::TfrmUsersEdit(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmUsersEdit");
    auto* form = new QFormLayout(this);
    edtcUseName = new QLineEdit(this);
    edtcUseName->setObjectName("edtcUseName");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setEchoMode(QLineEdit::Password);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    Edit2->setEchoMode(QLineEdit::Password);
    dbcmbCType = new QComboBox(this);
    dbcmbCType->setObjectName("dbcmbCType");
    // The row's cType must equal one of these two texts for ShowRow's setCurrentText to select it.
    dbcmbCType->addItems({QString::fromUtf8(kBackOfficeType), QString::fromUtf8(kClerkType)});
    dbcmbStoreName = new QComboBox(this);
    dbcmbStoreName->setObjectName("dbcmbStoreName");
    form->addRow(QStringLiteral("用户名"), edtcUseName);
    form->addRow(QStringLiteral("密  码"), Edit1);
    form->addRow(QStringLiteral("再次输入密码"), Edit2);
    form->addRow(QStringLiteral("用户类型"), dbcmbCType);
    form->addRow(QStringLiteral("所属仓库（商场）"), dbcmbStoreName);
    auto* buttons = new QHBoxLayout;
    btnResetPwd = new QPushButton(QStringLiteral("清空密码"), this);
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnOk->setDefault(true);
    buttons->addWidget(btnResetPwd);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    form->addRow(buttons);

    // btnOkClick reports bad input by throwing before anything is posted, so the row keeps its
    // edit state and the user can correct it and press OK again.
    connect(btnOk, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOkClick(); }); });
    connect(btnResetPwd, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnResetPwdClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The type and the store follow the boxes at once, as data-bound boxes would.
    connect(dbcmbCType, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // ShowRow sets showing_ while it fills the boxes, so its own setCurrentText calls do not
        // write back into the row; while browsing nothing is written either.
        if (showing_ || !Editing(adsMain)) return;
        RunGuarded([&] { adsMain.FieldByName("cType").SetAsString(S(text)); });
    });
    connect(dbcmbStoreName, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (showing_ || !Editing(adsMain)) return;
        RunGuarded([&] { adsMain.FieldByName("cClass").SetAsString(S(text)); });
    });

    // The store list is read once: names in Strings, ids in Objects. With no DalStore the store
    // box stays empty and new rows get an empty cClass.
    if (DalStore)
        DalStore->GetItems(stores_);
    for (int i = 0; i < stores_.Count(); ++i)
        dbcmbStoreName->addItem(Q(stores_.Strings(i)));
    // The dataset's hooks are where the service is reached: posting saves the row there and
    // deleting removes it there.
    adsMain.BeforePost = [this](TDataSet& ds) { BeforePost(ds); };
    adsMain.OnNewRecord = [this](TDataSet& ds) { NewRecord(ds); };
    adsMain.BeforeDelete = [](TDataSet& ds) {
        // The operator is deleted on the service by its id.
        DalDeleteById(kOperatorDelete, static_cast<int>(ds.FieldByName("OperatorID").AsInteger()));
    };
    LoadOperators();
}

TfrmUsersEdit::~TfrmUsersEdit() { adsMain.Close(); }

void TfrmUsersEdit::LoadOperators()
{
    // The whole operator list replaces the dataset. Read-only flags are cleared so the editor can
    // set every field, and cdsTemp copies the structure to carry the one-row payload in
    // BeforePost.
    adsMain.SetData(DalSelectData(kOperatorGetAll));
    for (auto& def : adsMain.FieldDefs()) def.ReadOnly = false;
    cdsTemp.CopyStructure(adsMain);
    // The store's id goes with its name; a new user's rights start from the type's defaults.
    adsMain.FieldByName("cClass").OnChange = [this](TField& f) {
        const std::string name = f.AsString();
        if (name.empty()) return;
        const int i = stores_.IndexOf(name);
        adsMain.FieldByName("cWhCode").SetAsString(i >= 0 ? std::to_string(stores_.Objects(i)) : std::string());
    };
    adsMain.FieldByName("cType").OnChange = [this](TField& f) {
        // Only a new user's rights follow the type; changing the type of an existing user keeps
        // the rights it has.
        if (adsMain.State() != DataSetState::Insert) return;
        TField& rights = adsMain.FieldByName("cRight");
        rights.SetAsString(DefaultRightsOfType(f.AsString(), rights.AsString()));
    };
}

void TfrmUsersEdit::NewRecord(TDataSet& ds)
{
    // Id 0 marks the row as new for the service's insert-or-update call. The rights start as
    // rights::kCount zeros, the type as back office and the store as the first one known.
    ds.FieldByName("OperatorID").SetAsInteger(0);
    ds.FieldByName("cRight").SetAsString(std::string(rights::kCount, '0'));
    ds.FieldByName("bSuper").SetAsBoolean(false);
    ds.FieldByName("cType").SetAsString(kBackOfficeType);
    ds.FieldByName("cClass").SetAsString(stores_.Count() > 0 ? stores_.Strings(0) : std::string());
}

void TfrmUsersEdit::BeforePost(TDataSet& ds)
{
    // A clerk must have a store code. Throwing here stops the post, and the exception reaches
    // btnOkClick, so the dialog stays open.
    if (ds.FieldByName("cType").AsString() == kClerkType && TrimBlanks(ds.FieldByName("cWhCode").AsString()).empty())
        throw EDumoError(kClerkNeedsStoreText);
    // The service is sent exactly the current row: cdsTemp is emptied and then refilled with this
    // one record.
    cdsTemp.EmptyDataSet();
    cdsTemp.Append();
    CopyFieldValues(ds, cdsTemp);
    cdsTemp.Post();
    // The service returns the row's id. For a new row this replaces the 0, so later edits, resets
    // and deletes name the right operator.
    const int id = DalPostData(kOperatorSave, cdsTemp.Data());
    ds.FieldByName("OperatorID").SetAsInteger(id);
    // The password typed went to the service; the list keeps none.
    ds.FieldByName("cPassword").SetAsString("");
}

int TfrmUsersEdit::ShowEditor()
{
    // The boxes are filled from the current row before the modal run; the return value is the
    // dialog's result code.
    ShowRow();
    return detail::ExecModal(this);
}

void TfrmUsersEdit::ShowRow()
{
    showing_ = true;
    const bool inserting = adsMain.State() == DataSetState::Insert;
    setWindowTitle(inserting ? QStringLiteral("新增用户") : QStringLiteral("编辑用户"));
    // The user name can be set only when adding, and the password boxes are used only then; an
    // existing password is changed through the reset button.
    edtcUseName->setReadOnly(!inserting);
    Edit1->setEnabled(inserting);
    Edit2->setEnabled(inserting);
    Edit1->clear();
    Edit2->clear();
    // Active with Eof and Bof both true means there are no rows, so there is nothing to show
    // unless a row is being inserted.
    if (adsMain.Active() && !(adsMain.Eof() && adsMain.Bof() && !inserting)) {
        edtcUseName->setText(Q(adsMain.FieldByName("cUserName").AsString()));
        dbcmbCType->setCurrentText(Q(adsMain.FieldByName("cType").AsString()));
        // findText gives -1 for a store name that is not in the list, which leaves the box with
        // nothing selected.
        dbcmbStoreName->setCurrentIndex(dbcmbStoreName->findText(Q(adsMain.FieldByName("cClass").AsString())));
    }
    showing_ = false;
}

void TfrmUsersEdit::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (adsMain.State() == DataSetState::Insert)
        edtcUseName->setFocus();
}

void TfrmUsersEdit::btnOkClick()
{
    // The checks come before any field is touched. On an existing row a browsing dataset is first
    // put into Edit so the fields can be set.
    const bool inserting = adsMain.State() == DataSetState::Insert;
    if (inserting) {
        if (!PasswordsAgree(S(Edit1->text()), S(Edit2->text())))
            throw EDumoError(kPasswordsDifferText);
        if (TrimBlanks(S(edtcUseName->text())).empty())
            throw EDumoError(kEmptyUserNameText);
    } else if (!Editing(adsMain)) {
        adsMain.Edit();
    }
    if (inserting) {
        adsMain.FieldByName("cUserName").SetAsString(S(edtcUseName->text()));
        // The login sends the password without its outer blanks: the stored one is the same.
        adsMain.FieldByName("cPassword").SetAsString(TrimBlanks(S(Edit1->text())));
    }
    // Fields are written only when the box differs, so the OnChange hooks fire only on a real
    // change. For example, pressing OK on a new row with its type unchanged does not reset its
    // rights again.
    if (adsMain.FieldByName("cType").AsString() != S(dbcmbCType->currentText()))
        adsMain.FieldByName("cType").SetAsString(S(dbcmbCType->currentText()));
    if (adsMain.FieldByName("cClass").AsString() != S(dbcmbStoreName->currentText()))
        adsMain.FieldByName("cClass").SetAsString(S(dbcmbStoreName->currentText()));
    // Post runs BeforePost, which saves on the service. If that throws, the boxes are not cleared
    // and accept is not reached.
    adsMain.Post();
    Edit1->clear();
    Edit2->clear();
    accept();
}

void TfrmUsersEdit::btnResetPwdClick()
{
    // A new row, or an empty list, has no stored password, so only the two boxes are cleared.
    if (adsMain.State() == DataSetState::Insert || adsMain.RecordCount() == 0) {
        Edit1->clear();
        Edit2->clear();
        return;
    }
    // Sent at once, without a question.
    DalExecute(kExecuteSql, {{"cmdname", "operator-reset-password"},
                             {"@operatorid", adsMain.FieldByName("OperatorID").AsString()}});
}

// done handles OK, Cancel, Esc and the close button alike, so any way out but an accepted OK
// cancels a pending insert or edit.
void TfrmUsersEdit::done(int result)
{
    // Closing without OK discards what was typed.
    if (result != QDialog::Accepted && Editing(adsMain))
        adsMain.Cancel();
    QDialog::done(result);
}

// ---- the users list

TfrmUsers::TfrmUsers(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmUsers");
    setWindowTitle(QString::fromUtf8(kUsersCaption));
    // The editor is a child of this window and owns adsMain, the dataset that the grid below
    // shows.
    frmUsersEdit = new TfrmUsersEdit(this);
    const TListFrame frame = MakeListFrame(this);
    ToolBar1 = frame.ToolBar;
    DBGridEh1 = frame.Grid;
    StatusBar1 = frame.Status;
    AddToolButtons(ToolBar1, {{"新增", [this] { AddClick(); }},    {"编辑", [this] { EditClick(); }},
                              {"保存", [this] { SaveClick(); }},   {"取消", [this] { CancelClick(); }},
                              {"删除", [this] { DeleteClick(); }}, {"授权", [this] { RightsClick(); }},
                              {"退出", [this] { reject(); }}});
    connect(DBGridEh1->View(), &QTableView::doubleClicked, this, [this] { RunGuarded([this] { EditClick(); }); });

    // Only three columns are shown and all are read-only, so every change to a row passes through
    // the editor or the rights window.
    DBGridEh1->SetDataSet(&frmUsersEdit->adsMain);
    ShowOnlyColumns(*DBGridEh1, {{"cUserName", "用户名", 151}, {"cType", "用户类型", 70}, {"cClass", "所属仓库（商场）", 268}});
    for (int c = 0; c < DBGridEh1->ColumnCount(); ++c) DBGridEh1->ColumnInfo(c).ReadOnly = true;
    DBGridEh1->View()->setSelectionBehavior(QAbstractItemView::SelectRows);
    EnableTitleButtons(*DBGridEh1);
    EnableGridSorting(*DBGridEh1, true);
    StretchColumn(*DBGridEh1, "cClass");
    resize(560, 420);
}

TfrmUsers::~TfrmUsers() = default;

QAction* TfrmUsers::Action(const QString& caption) const { return ToolAction(ToolBar1, caption); }

void TfrmUsers::AddClick()
{
    // Any pending change is settled before a new row is appended.
    frmUsersEdit->adsMain.CheckBrowseMode();
    frmUsersEdit->adsMain.Append();
    frmUsersEdit->ShowEditor();
}

void TfrmUsers::EditClick()
{
    if (frmUsersEdit->adsMain.RecordCount() == 0) return;
    frmUsersEdit->ShowEditor();
}

// Posting runs the editor's BeforePost, which sends the row to the service.
void TfrmUsers::SaveClick() { PostDataSet(frmUsersEdit->adsMain); }

void TfrmUsers::CancelClick()
{
    if (Editing(frmUsersEdit->adsMain)) frmUsersEdit->adsMain.Cancel();
}

void TfrmUsers::DeleteClick()
{
    TDataSet& ds = frmUsersEdit->adsMain;
    if (ds.RecordCount() == 0) return;
    // The administrator is recognised by user name alone and cannot be deleted.
    if (ds.FieldByName("cUserName").AsString() == kAdministrator) {
        WarnYes(kNoDeleteAdminText);
        return;
    }
    DeleteCurrentRecord(ds);
}

void TfrmUsers::RightsClick()
{
    TDataSet& ds = frmUsersEdit->adsMain;
    if (ds.RecordCount() == 0) return;
    const std::string name = ds.FieldByName("cUserName").AsString();
    if (name == kAdministrator) {
        WarnYes(kNoAdminRightsText);
        return;
    }
    std::string rights = ds.FieldByName("cRight").AsString();
    // When the rights window is left without saving, nothing changes. Otherwise the row is posted,
    // which sends it to the service.
    if (!EditUserRights(name, rights)) return;
    ds.Edit();
    ds.FieldByName("cRight").SetAsString(rights);
    ds.Post();
    // When users edit their own rights, the running session takes them at once.
    if (name == CurrentUser.UserName) CurrentUser.SetRights(rights);
}

// ---- the rights window

TfrmPurview::TfrmPurview(const std::string& userName, QWidget* parent) : QDialog(parent)
{
    setObjectName("frmPurview");
    setWindowTitle(Q("设置权限【" + userName + "】"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("权限分组："), this));
    lbGroup = new QListWidget(this);
    lbGroup->setObjectName("lbGroup");
    lbGroup->setFixedWidth(140);
    left->addWidget(lbGroup, 1);
    layout->addLayout(left);
    auto* right = new QVBoxLayout;
    DBGridEh1 = new TDumoGrid(this);
    DBGridEh1->setObjectName("DBGridEh1");
    right->addWidget(DBGridEh1, 1);
    auto* buttons = new QHBoxLayout;
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnExit = new QPushButton(QStringLiteral("退出"), this);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);
    right->addLayout(buttons);
    layout->addLayout(right, 1);
    connect(btnSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(lbGroup, &QListWidget::currentRowChanged, this, [this](int row) { RunGuarded([&] { ChooseGroup(row); }); });

    auto* menu = new QMenu(this);
    connect(menu->addAction(QStringLiteral("导出到Excel")), &QAction::triggered, this,
            [this] { RunGuarded([this] { ExportGridToExcel(*DBGridEh1); }); });
    DBGridEh1->View()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridEh1->View(), &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& p) { menu->popup(DBGridEh1->View()->viewport()->mapToGlobal(p)); });
    resize(520, 560);
}

TfrmPurview::~TfrmPurview() = default;

void TfrmPurview::LoadRights(const std::string& rights)
{
    // The table is rebuilt on every call, with one row per function from the server script and its
    // tick taken from RightGranted on the given rights string. When the script returns no active
    // data, the table stays empty.
    cdsRights.Close();
    cdsRights.FieldDefs().clear();
    cdsRights.AddFieldDef("PurviewID", FieldType::Integer, 0, true);
    cdsRights.AddFieldDef("cPurviewName", FieldType::String, 50, true);
    cdsRights.AddFieldDef("bRight", FieldType::Boolean);
    cdsRights.AddFieldDef("cGroupName", FieldType::String, 40);
    cdsRights.CreateDataSet();
    TDataSet list;
    list.SetData(DalSelectScript("purview-get-list"));
    if (list.Active()) {
        for (list.First(); !list.Eof(); list.Next()) {
            const int id = static_cast<int>(list.FieldByName("PurviewID").AsInteger());
            cdsRights.Append();
            cdsRights.FieldByName("PurviewID").SetAsInteger(id);
            cdsRights.FieldByName("cPurviewName").SetAsString(list.FieldByName("cPurviewName").AsString());
            cdsRights.FieldByName("bRight").SetAsBoolean(RightGranted(rights, id));
            cdsRights.FieldByName("cGroupName").SetAsString(list.FieldByName("cGroupName").AsString());
            cdsRights.Post();
        }
    }
    cdsRights.MergeChangeLog();
    cdsRights.First();
    DBGridEh1->SetDataSet(&cdsRights);
    ShowOnlyColumns(*DBGridEh1, {{"PurviewID", "编号", 40}, {"cPurviewName", "功能名称", 263}, {"bRight", "允许", 44}});
    // Only the bRight column can be edited.
    DBGridEh1->ColumnInfo(DBGridEh1->ColumnOfField("PurviewID")).ReadOnly = true;
    DBGridEh1->ColumnInfo(DBGridEh1->ColumnOfField("cPurviewName")).ReadOnly = true;
    EnableTitleButtons(*DBGridEh1);
    EnableGridSorting(*DBGridEh1, true);
    DBGridEh1->MultiSortMarking = true;
    StretchColumn(*DBGridEh1, "cPurviewName");
}

void TfrmPurview::LoadGroups()
{
    lbGroup->clear();
    // Row 0 stands for all groups. Selecting it below runs ChooseGroup(0), which clears the
    // filter; EditUserRights loads the rights first so that cdsRights is already active by then.
    lbGroup->addItem(QString::fromUtf8(kAllGroups));
    TDataSet groups;
    groups.SetData(DalSelectScript("purviewg-get-cgroupname"));
    if (groups.Active())
        for (groups.First(); !groups.Eof(); groups.Next())
            lbGroup->addItem(Q(groups.FieldByName("cgroupname").AsString()));
    lbGroup->setCurrentRow(0);
}

void TfrmPurview::ChooseGroup(int index)
{
    // A negative index comes from clearing the list.
    if (!cdsRights.Active() || index < 0) return;
    cdsRights.CheckBrowseMode();
    cdsRights.SetFiltered(false);
    if (index == 0) return;
    // The group name is data of the service: its apostrophes stay inside the quoted text.
    cdsRights.SetFilter(" cGroupName like " + QuotedFilterText(S(lbGroup->item(index)->text()) + "%"));
    cdsRights.SetFiltered(true);
}

std::string TfrmPurview::GetRights(const std::string& given)
{
    // Settling the current row first makes sure a tick still being edited is counted.
    cdsRights.CheckBrowseMode();
    // Ticks made under another group than the one on screen are the user's too: the filter only narrows the view.
    const bool filtered = cdsRights.Filtered();
    cdsRights.SetFiltered(false);
    // Every row's id and tick are gathered with the filter off, and the filter the user chose is
    // then restored. MergeRights combines them with the rights string the window started from.
    std::vector<TRightTick> ticks;
    for (cdsRights.First(); !cdsRights.Eof(); cdsRights.Next())
        ticks.push_back({static_cast<int>(cdsRights.FieldByName("PurviewID").AsInteger()),
                         cdsRights.FieldByName("bRight").AsBoolean()});
    cdsRights.SetFiltered(filtered);
    return MergeRights(given, ticks);
}

// ---- the password change

TfrmEditPass::TfrmEditPass(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmEditPass");
    setWindowTitle(QStringLiteral("修改密码"));
    auto* form = new QFormLayout(this);
    for (QLineEdit** edit : {&EdtOldPass, &EdtNewPass1, &EdtNewPass2}) {
        *edit = new QLineEdit(this);
        (*edit)->setEchoMode(QLineEdit::Password);
    }
    EdtOldPass->setObjectName("EdtOldPass");
    EdtNewPass1->setObjectName("EdtNewPass1");
    EdtNewPass2->setObjectName("EdtNewPass2");
    form->addRow(QStringLiteral("旧密码："), EdtOldPass);
    form->addRow(QStringLiteral("新密码："), EdtNewPass1);
    form->addRow(QStringLiteral("再次输入新密码："), EdtNewPass2);
    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    form->addRow(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmEditPass::btnOKClick()
{
    // The untrimmed texts are compared, but the trimmed ones are sent, so "ab " and "ab" count as
    // different here.
    if (EdtNewPass1->text() != EdtNewPass2->text()) {
        WarnYes(kNewPasswordsDifferText);
        return;
    }
    // The service verifies the old password itself and keeps only the new one's digest.
    try {
        DalExecute(kExecuteSql, {{"cmdname", "operator-change-password"},
                                 {"@oldpassword", TrimBlanks(S(EdtOldPass->text()))},
                                 {"@newpassword", TrimBlanks(S(EdtNewPass1->text()))}});
    } catch (const EAbort&) {
        throw;
    } catch (const EDumoError& e) {
        MessageDlg(e.what(), TMsgDlgType::Warning, mbOK);
        return;
    }
    MsgInfo(kPasswordChangedText);
    accept();
}

// ---- entry points

void ShowUsersWindow()
{
    // Each entry point runs its window modally as a local object, so nothing of it outlives the
    // call.
    TfrmUsers users;
    detail::ExecModal(&users);
}

bool EditUserRights(const std::string& userName, std::string& rights)
{
    TfrmPurview window(userName);
    window.LoadRights(rights);
    window.LoadGroups();
    // When the window is left with Exit, rights is left untouched and false tells the caller
    // nothing changed.
    if (detail::ExecModal(&window) != QDialog::Accepted) return false;
    rights = window.GetRights(rights);
    return true;
}

void ShowChangePasswordWindow()
{
    TfrmEditPass window;
    detail::ExecModal(&window);
}

#include "moc_frmUsers.cpp"
