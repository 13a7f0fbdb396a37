/*
 * Holds the clerk list of the signed-in user's store, edited in a record editor with a store
 * choice and a rights button. The rights string of each clerk is edited as a grid of check boxes
 * in TfrmEmployPermision. New clerks get fixed defaults and a configured or standard starting
 * password, and the built-in "root" user cannot be deleted. Deletions go to the server at once,
 * and closing reloads the clerk cache for the store.
 */
#include "masterdata/frmEmploy.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/DateTime.h"
#include "core/Errors.h"
#include "core/TextUtil.h"
#include "dal/DalGlobals.h"
#include "dal/DalKind.h"
#include "domain/EmployRights.h"
#include "gateway/TextConfig.h"
#include "gateway/UserInfo.h"
#include "masterdata/ActionGuard.h"
#include "ui/GridHelpers.h"
#include "ui/MdiForms.h"

std::string NewRowPassword(const char* setting, const char* standard)
{
    const std::string configured = TTextConfig::GetStr(setting);
    // An empty or unset setting falls back to the standard value.
    return configured.empty() ? standard : configured;
}

TfrmEmployPermision::TfrmEmployPermision(const std::string& rights, QWidget* parent)
    : QDialog(parent), rights_(PaddedEmployRights(rights))
{
    setWindowTitle("营业员操作授权");
    setObjectName("frmEmployPermision");
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("软件功能", this);
    auto* grid = new QGridLayout(group);
    int i = 0;
    for (const auto& [character, caption] : EmployRightBoxes()) {
        auto* box = new QCheckBox(QString::fromStdString(caption), group);
        box->setChecked(EmployRightOn(rights_, character));
        // Eleven boxes per column, filled top to bottom: i=11 opens the second column at row 0.
        grid->addWidget(box, i % 11, i / 11);
        Boxes[character] = box;
        ++i;
    }
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("确定", QDialogButtonBox::AcceptRole);
    buttons->addButton("取消", QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::string TfrmEmployPermision::Rights() const
{
    std::map<int, bool> on;
    // Every box's state is collected by its rights character and written over the padded starting
    // string, so characters without a box stay as they were.
    for (const auto& [character, box] : Boxes) on[character] = box->isChecked();
    return WithEmployRights(rights_, on);
}

bool EditEmployRights(const std::string&, std::string& rights, QWidget* parent)
{
    TfrmEmployPermision dialog(rights, parent);
    // Anything but 确定 leaves rights untouched and returns false.
    if (detail::ExecModal(&dialog) != QDialog::Accepted) return false;
    rights = dialog.Rights();
    return true;
}

namespace {

// Today some years back; 29 February falls on the 28th in a year without it.
TDateTime YearsAgo(int years)
{
    const DateParts d = DecodeDate(Today());
    TDateTime out;
    // Only when the date does not exist in the target year is the day taken one back.
    if (!TryEncodeDate(d.year - years, d.month, d.day, out)) out = EncodeDate(d.year - years, d.month, d.day - 1);
    return out;
}

std::vector<std::pair<std::string, std::string>> StoreChoices()
{
    TStringList keys, names;
    if (DalStore) DalStore->GetKeyItems(keys, names);
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < keys.Count(); ++i) out.emplace_back(keys.Strings(i), names.Strings(i));
    return out;
}

TDataPacket RowsOfTheUsersStore()
{
    TDataPacket data;
    // Only the clerks of the user's own store are fetched.
    TDalEmploy::SelectByStore(CurrentUser.StoreId, data);
    return data;
}

TListMember EmployListMember()
{
    TListMember m;
    m.Kind = "Employ";
    m.Caption = "营业员资料";
    m.IdField = "EmployId";
    m.NameField = "Name";
    m.Columns = {{"EmployNo", "编号"}, {"StoreId", "所属商场"}, {"StoreCode", "所管商场"}, {"Name", "姓名"},
                 {"Mobile", "手机"},    {"Birthday", "生日"},    {"IdCard", "身份证号"},    {"Culture", "学历"},
                 {"Telephone", "家庭电话"}, {"PostCode", "邮编"}, {"Address", "住址"},      {"Nplace", "籍贯"}};
    m.Toolbar = {"新增", "编辑", "删除", "保存", "取消", "导入", "导出", "退出"};
    m.EmptyNameMessage = "姓名不能为空！";
    m.DeleteQuestion = kDeleteQuestion;
    // With GridEditable false, clerks are changed only through the editor.
    m.GridEditable = false;
    m.ImportClassId = "109";
    m.FetchRows = [](bool) { return RowsOfTheUsersStore(); };
    return m;
}

TRecordShape EmployEditor()
{
    TRecordShape s;
    s.Caption = "营业员资料编辑";
    s.ObjectName = "frmEmployEdit";
    s.Fields = {{"EmployNo", "编号[*]"},
                {"Name", "姓名[*]"},
                {"StoreId", "所属商场", "", TEditKind::Choice},
                {"StoreCode", "所管商场 (仅Vip分析用户需要设置)"},
                {"Birthday", "生日", "", TEditKind::Date},
                {"Telephone", "家庭电话"},
                {"Mobile", "手机"},
                {"IdCard", "身份证号"},
                {"Address", "住址"},
                {"PostCode", "邮编"},
                {"CMemo", "备注", "", TEditKind::Memo}};
    s.Required = {{"EmployNo", "编号不能为空！"}, {"Name", "姓名不能为空！"}, {"StoreId", "所属商场不能为空！"}};
    s.Buttons = {"确定", "取消", "保存继续"};
    return s;
}

}  // namespace

TfrmEmploy::TfrmEmploy(QWidget* parent) : TRecordListWindow(EmployListMember(), EmployEditor(), parent)
{
    NewCodeField = "EmployNo";
    NewRowDefaults = [](TDataSet& ds) {
        ds.FieldByName("isOperate").SetAsInteger(1);
        ds.FieldByName("Sex").SetAsString("男");
        ds.FieldByName("Nplace").SetAsString("");
        ds.FieldByName("Culture").SetAsString("大专");
        ds.FieldByName("Birthday").SetAsDateTime(YearsAgo(25));
        ds.FieldByName("IsAllowLogin").SetAsBoolean(false);
        ds.FieldByName("Password").SetAsString(NewRowPassword("EmployPassword", "4173"));
        // A new clerk starts with every rights character "0", full length.
        ds.FieldByName("cLic").SetAsString(std::string(kEmployRightsLength, '0'));
    };
    CaptionImport.ClassId = "109";
    CaptionImport.KeyField = "EmployNo";
    // Appended import rows start with StoreId -1.
    CaptionImport.OnAppend = [](TDataSet& ds) { ds.FieldByName("StoreId").SetAsInteger(-1); };
    // the import matches the rows the list holds: a clerk's store
    AllRows = [] { return RowsOfTheUsersStore(); };
    const auto stores = StoreChoices();
    Editor()->SetChoices("StoreId", stores);
    auto* rights = new QPushButton("设置操作权限", Editor());
    Editor()->layout()->addWidget(rights);
    connect(rights, &QPushButton::clicked, this, [this] { RunGuarded([this] { EditRights(); }); });
    adsMain.BeforeDelete = [](TDataSet& ds) {
        // "root" is refused in any letter case, before anything reaches the server.
        if (LowerAscii(ds.FieldByName("EmployNo").AsString()) == "root")
            throw EDumoError("内置远程管理员用户，不能删除！");
        // The server row is deleted here, inside BeforeDelete, so a server failure throws and the
        // grid keeps the row.
        dalkind::DeleteById("Employ", static_cast<int>(ds.FieldByName("EmployId").AsInteger()));
    };
    LoadRows(false);
    // The grid shows store names in place of StoreId, from the same choices as the editor.
    SetChoiceColumn(*Grid(), "StoreId", stores);
    OnClosed = [] {
        if (DalEmploy) DalEmploy->LoadData(CurrentUser.StoreId);
    };
}

void TfrmEmploy::EditRights()
{
    // Without a current clerk there is nothing to edit.
    if (!adsMain.Active() || adsMain.IsEmpty()) return;
    std::string rights = adsMain.FieldByName("cLic").AsString();
    if (!EditEmployRights(adsMain.FieldByName("EmployNo").AsString(), rights, this)) return;
    // The row is posted straight away, so a rights change is saved without pressing 保存.
    if (adsMain.State() == DataSetState::Browse) adsMain.Edit();
    adsMain.FieldByName("cLic").SetAsString(rights);
    adsMain.Post();
}

#include "moc_frmEmploy.cpp"
