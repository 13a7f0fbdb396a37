/*
 * Shows the customers in a grid, with a splitter pane on the left that groups them either by
 * customer type or by price policy. Picking a group reloads the rows through FetchRows, which
 * reads group_ and the grouping combo. The record editor gets a type box with a plain-name echo, a
 * button to add types and a read-only sales-plan tab loaded on demand. Toolbar actions open the
 * target report and the SMS window with the shown customers. TfrmArea is the small type list,
 * which numbers each new type from the server.
 */
#include "masterdata/frmCustomer.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/DateTime.h"
#include "dal/DalGlobals.h"
#include "dal/DalKind.h"
#include "dal/DalWeb.h"
#include "domain/SmsFill.h"
#include "gateway/UserInfo.h"
#include "masterdata/ActionGuard.h"
#include "masterdata/frmEmploy.h"
#include "ui/WindowRegistry.h"
#include "ui/DumoGrid.h"
#include "ui/LayoutStore.h"
#include "ui/MdiForms.h"
#include "ui/SmsBridge.h"
#include "core/Rights.h"

namespace {

// The group object of "停用客户"; it switches FetchRows to stopped customers with no filter.
constexpr int kStoppedGroup = 10000000;

TListMember CustomerListMember()
{
    TListMember m;
    m.Kind = "Customer";
    m.LayoutSection = "Customer";
    m.Caption = "客户资料";
    m.IdField = "CustomerId";
    m.NameField = "cCusShortName";
    m.ClosedField = "IsClosed";
    m.Columns = {{"cCusCode", "客户代码"},        {"cCusShortName", "简称"},      {"cCusName", "全称"},
                 {"cCusPerson", "联系人"},        {"cCusBP", "手机"},             {"cCusPhone", "电话"},
                 {"iCusDiscount", "折扣"},        {"IsClosed", "停用"},           {"iPricePolicy", "价格策略"},
                 {"ICusFMoney", "信用额度"},      {"ICanBackRate", "可退换货比例"}, {"ITaxRate", "税率"},
                 {"cCusPostCode", "邮编"},        {"cCusAddress", "地址"},        {"cCusFax", "传真"},
                 {"cCusEmail", "Email"},          {"IsAllowLogin", "远程登录"}};
    m.Toolbar = {"新增", "编辑", "删除", "保存", "取消", "导入", "导出", "退出"};
    m.EmptyNameMessage = "客户简称不能为空！";
    m.ImportClassId = "104";
    return m;
}

std::vector<std::pair<std::string, std::string>> AreaChoices()
{
    TStringList items, ids;
    if (DalArea) {
        DalArea->LoadData();
        DalArea->GetTreeItems(items, ids);
    }
    // The leading empty choice lets the editor leave a customer without a type.
    std::vector<std::pair<std::string, std::string>> out = {{"", ""}};
    // ids and items run in parallel, so entry i pairs a type id with its tree text.
    for (int i = 0; i < ids.Count(); ++i) out.emplace_back(ids.Strings(i), items.Strings(i));
    return out;
}

TRecordShape CustomerEditor()
{
    const std::string memo = "备注", login = "远程登录";
    TRecordShape s;
    s.Caption = "客户资料编辑";
    s.ObjectName = "frmCustomerEdit";
    // Entries carrying memo or login as their third value share that section of the editor.
    s.Fields = {{"cCusCode", "客户代码"},
                {"cCusShortName", "简称"},
                {"cCusName", "全称"},
                {"cCusPerson", "联系人"},
                {"cCusPhone", "电话"},
                {"cCusFax", "传真"},
                {"iPricePolicy", "价格", "", TEditKind::Choice, CustomerPricePolicies()},
                {"iCusDiscount", "折扣 (八折：0.8)", "", TEditKind::Number},
                {"cCusBP", "手机"},
                {"cCusAddress", "地址"},
                {"CCusPostCode", "邮编"},
                {"cCusEmail", "Email"},
                {"AreaID", "客户类型", "", TEditKind::Choice},
                {"ICanBackRate", "可退货比例 (如：10%，则输入：0.1)", "", TEditKind::Number},
                {"ICusFMoney", "信用额度", "", TEditKind::Number},
                {"IsClosed", "停用 (停用客户可以通过左侧的\"停用客户\"来查看)", "", TEditKind::Check},
                {"CCusMemo", "备注", memo, TEditKind::Memo},
                {"Password", "导购密码", login, TEditKind::Secret},
                {"IsAllowLogin", "允许远程登录", login, TEditKind::Check},
                {"StockDate", "期初库存截止日期", login, TEditKind::Date},
                {"Password2", "经理密码", login, TEditKind::Secret}};
    // Only the short name is required; the full name is filled from it before the post.
    s.Required = {{"cCusShortName", "客户简称不能为空！"}};
    s.Buttons = {"保存返回", "退出", "保存并增加"};
    s.Shortcuts = {{"保存返回", "Ctrl+S"}, {"退出", "Ctrl+Q"}, {"保存并增加", "Ctrl+A"}};
    s.Navigator = true;
    // the full name follows the short name as it is typed, and takes it at the save while it is empty (a row typed
    // into the list, an import)
    s.FollowsAsTyped = {{"cCusName", "cCusShortName"}};
    s.BeforePost = [](TDataSet& ds) {
        TField& full = ds.FieldByName("cCusName");
        // Either a null or an empty full name counts as missing; for example short name "东门店" with
        // no full name posts both as "东门店".
        if (full.IsNull() || full.AsString().empty()) full.SetAsString(ds.FieldByName("cCusShortName").AsString());
    };
    return s;
}

// The list grid's texts of the price policies: policy 2 reads "预售价一" there, where the editor and the group
// pane read "预价价一".
const std::vector<std::pair<std::string, std::string>>& ListPricePolicies()
{
    static const std::vector<std::pair<std::string, std::string>> policies = {
        {"1", "吊牌价"}, {"2", "预售价一"}, {"3", "预售价二"}, {"4", "预售价三"}, {"5", "预售价四"}, {"6", "吊牌价*默认折扣"}};
    return policies;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& CustomerPricePolicies()
{
    // Built once on the first call from the SMS price policies, then shared by the editor and the
    // group pane.
    static const std::vector<std::pair<std::string, std::string>> policies(SmsPricePolicies().begin(),
                                                                           SmsPricePolicies().end());
    return policies;
}

TfrmCustomer::TfrmCustomer(QWidget* parent) : TRecordListWindow(CustomerListMember(), CustomerEditor(), parent)
{
    // Each new customer starts without remote login and with the 0.17 tax rate.
    NewRowDefaults = [](TDataSet& ds) {
        ds.FieldByName("IsAllowLogin").SetAsBoolean(false);
        // the shop's own starting passwords where it set them; they are stored as digests and never shown
        ds.FieldByName("Password").SetAsString(NewRowPassword("CustomerPassword", "4173"));
        ds.FieldByName("Password2").SetAsString(NewRowPassword("CustomerPassword2", "2951"));
        ds.FieldByName("ITaxRate").SetAsFloat(0.17);
    };
    NewCodeField = "cCusCode";
    CaptionImport.ClassId = "104";
    CaptionImport.KeyField = "cCusCode";
    // A type name in an imported sheet becomes its id: empty gives a null value, and an unknown
    // name is added as a new type by GetIdOrAdd.
    CaptionImport.Converters["AreaID"] = [](const std::string& name) {
        return name.empty() || !DalArea ? Value() : Value(static_cast<int64_t>(DalArea->GetIdOrAdd(name)));
    };
    // The bool argument is ignored; group_ alone picks stopped or open rows and the filter.
    member_.FetchRows = [this](bool) {
        TNameValues filter;
        // Groups 0 ("全部在用客户") and kStoppedGroup send no filter; any other group filters by type id
        // under index 0 of cmbCustomerType and by price-policy key under index 1.
        if (group_ != 0 && group_ != kStoppedGroup)
            filter.emplace_back(cmbCustomerType->currentIndex() == 0 ? "areaid" : "IPricePolicy", std::to_string(group_));
        return dalkind::GetAll("Customer", group_ == kStoppedGroup, filter);
    };

    // the group pane left of the grid
    auto* pane = new QWidget(this);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    cmbCustomerType = new QComboBox(pane);
    cmbCustomerType->addItems({"按类型分组", "按价格策略分组"});
    lbLeft = new QListWidget(pane);
    paneLayout->addWidget(cmbCustomerType);
    paneLayout->addWidget(lbLeft, 1);
    auto* split = new QSplitter(this);
    // replaceWidget hands back the grid's old layout item, which the window owns and deletes; the
    // splitter takes the grid's place.
    delete layout()->replaceWidget(Grid(), split);   // the grid's old place in the layout
    split->addWidget(pane);
    split->addWidget(Grid());
    split->setStretchFactor(1, 1);
    split_ = split;
    // The pane width saved by closeEvent under "Group" comes back here.
    split->restoreState(LayoutStore().ReadState(Member().LayoutSection, "Group"));
    connect(cmbCustomerType, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Switching the grouping only refills the pane; FillTypeGroups and FillPolicyGroups block
        // the list's signals, so no reload happens until a group is picked.
        RunGuarded([this, i] { i == 0 ? FillTypeGroups() : FillPolicyGroups(); });
    });
    connect(lbLeft, &QListWidget::currentRowChanged, this, [this](int row) { RunGuarded([this, row] { ShowGroup(row); }); });

    // "销售任务" and "发短信" before "退出"
    if (auto* bar = findChild<QToolBar*>()) {
        QAction* exit = Action("退出");
        QAction* task = new QAction("销售任务", bar);
        QAction* sms = new QAction("发短信", bar);
        // Both actions land before "退出", in the order task, SMS.
        bar->insertAction(exit, task);
        bar->insertAction(exit, sms);
        connect(task, &QAction::triggered, this, [this] { RunGuarded([this] { OpenTaskReport(); }); });
        connect(sms, &QAction::triggered, this, [this] { RunGuarded([this] { SendSms(); }); });
    }

    // the editor: customer types from the tree, the type list, and the plans (entered outside this program)
    Editor()->SetChoices("AreaID", AreaChoices());
    // This is done only when the editor's type combo sits in a parent layout.
    if (QComboBox* type = Editor()->Combo("AreaID"); type && type->parentWidget() && type->parentWidget()->layout()) {
        auto* pair = new QWidget;
        // The combo moves into a row with a read-only field that mirrors its text trimmed, which
        // drops the tree's leading indent.
        delete type->parentWidget()->layout()->replaceWidget(type, pair);
        auto* row = new QHBoxLayout(pair);
        row->setContentsMargins(0, 0, 0, 0);
        edtAreaName = new QLineEdit(pair);
        edtAreaName->setObjectName("edtAreaName");
        edtAreaName->setReadOnly(true);
        edtAreaName->setFrame(false);
        row->addWidget(type, 1);
        row->addWidget(edtAreaName, 1);
        connect(type, &QComboBox::currentTextChanged, edtAreaName,
                [this](const QString& text) { edtAreaName->setText(text.trimmed()); });
    }
    auto* newType = new QPushButton("新增客户类型", Editor());
    Editor()->layout()->addWidget(newType);
    connect(newType, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            // The customer-types right is checked each time the button is pressed.
            if (!CurrentUser.CheckRight(rights::CustomerTypes)) return;
            TfrmArea types(this);
            types.setWindowFlag(Qt::Window);
            detail::ExecModal(&types);
            // After the type dialog closes, the choices are rebuilt and the current row
            // redisplayed, so a type added there can be chosen at once.
            Editor()->SetChoices("AreaID", AreaChoices());
            Editor()->ShowRow();
        });
    });
    planGrid_ = new TDumoGrid(Editor());
    Editor()->Pages()->addTab(planGrid_, "销售计划");
    // Every tab change calls LoadPlans, which does nothing unless the plan tab became current.
    connect(Editor()->Pages(), &QTabWidget::currentChanged, this, [this](int) { RunGuarded([this] { LoadPlans(); }); });

    FillTypeGroups();
    LoadRows(false);
    // The price column shows the list texts of ListPricePolicies, not the editor's.
    SetChoiceColumn(*Grid(), "iPricePolicy", ListPricePolicies());
}

void TfrmCustomer::FillTypeGroups()
{
    // Blocking signals keeps clear() and the new items from firing currentRowChanged and reloading
    // rows mid-fill.
    lbLeft->blockSignals(true);
    lbLeft->clear();
    auto add = [this](const std::string& text, int object) {
        auto* item = new QListWidgetItem(QString::fromStdString(text), lbLeft);
        item->setData(Qt::UserRole, object);
    };
    add("全部在用客户", 0);
    add("停用客户", kStoppedGroup);
    // The types come from a fresh load of the area cache; each item stores its AreaId as the group
    // object.
    if (DalArea) {
        DalArea->LoadData();
        TDataSet& areas = DalArea->AreaData;
        for (areas.First(); !areas.Eof(); areas.Next())
            add(areas.FieldByName("CArName").AsString(), static_cast<int>(areas.FieldByName("AreaId").AsInteger()));
    }
    lbLeft->blockSignals(false);
}

void TfrmCustomer::FillPolicyGroups()
{
    lbLeft->blockSignals(true);
    lbLeft->clear();
    auto* all = new QListWidgetItem("全部在用客户", lbLeft);
    all->setData(Qt::UserRole, 0);
    for (const auto& [key, text] : CustomerPricePolicies()) {
        auto* item = new QListWidgetItem(QString::fromStdString(text), lbLeft);
        // The policy keys are numeric strings such as "2", stored as ints so FetchRows can send
        // them as the filter.
        item->setData(Qt::UserRole, std::stoi(key));
    }
    lbLeft->blockSignals(false);
}

void TfrmCustomer::closeEvent(QCloseEvent* event)
{
    TRecordListWindow::closeEvent(event);
    // The splitter state is saved only when the base class let the window close.
    if (event->isAccepted()) LayoutStore().SaveState(Member().LayoutSection, "Group", split_->saveState());
}

void TfrmCustomer::ShowGroup(int row)
{
    // Out-of-range rows, such as -1 from an emptied list, are ignored.
    if (row < 0 || row >= lbLeft->count()) return;
    group_ = lbLeft->item(row)->data(Qt::UserRole).toInt();
    LoadRows(group_ == kStoppedGroup);
}

void TfrmCustomer::LoadPlans()
{
    if (Editor()->Pages()->currentWidget() != planGrid_) return;
    // With no customer row, id 0 is queried.
    const int id = adsMain.Active() && !adsMain.IsEmpty() ? static_cast<int>(adsMain.FieldByName("CustomerId").AsInteger()) : 0;
    // The grid is detached while cdsPlan is refilled and reattached afterwards; every plan column
    // is then made read-only.
    planGrid_->SetDataSet(nullptr);
    cdsPlan.SetData(DalSelectSql("select PlanYear, PlanMonth, PlanNum, PlanMoney, MemoText from customerplan "
                                 "where CustomerId=@p1 order by PlanYear, PlanMonth",
                                 {{"@p1", std::to_string(id)}}));
    planGrid_->SetDataSet(&cdsPlan);
    for (int c = 0; c < planGrid_->ColumnCount(); ++c) planGrid_->ColumnInfo(c).ReadOnly = true;
}

void TfrmCustomer::SendSms()
{
    TIdNameList areas;
    if (DalArea) {
        TDataSet& a = DalArea->AreaData;
        // The type names come from the cached AreaData, which is not reloaded here.
        for (a.First(); !a.Eof(); a.Next()) areas.emplace_back(a.FieldByName("AreaId").AsString(), a.FieldByName("CArName").AsString());
    }
    SendSmsFromList(this, [this, areas](TDataSet& contacts, TDataSet& groups) {
        // The contacts and groups are built from adsMain, i.e. the customers of the group shown
        // now.
        FillSmsFromCustomers(adsMain, areas, contacts, groups);
    });
}

void TfrmCustomer::OpenTaskReport()
{
    // Abort ends the guarded action when the report window cannot be opened.
    if (!OpenWindow("TfrmCustomerTaskReport")) Abort();
}

TfrmArea::TfrmArea(QWidget* parent) : TListWindow([] {
        TListMember m;
        m.Kind = "Area";
        m.Caption = "客户类型资料";
        m.IdField = "AreaId";
        m.NameField = "CArName";
        m.Columns = {{"cArCode", "编码"}, {"CArName", "名称"}};
        m.Toolbar = {"新增", "编辑", "删除", "保存", "取消", "退出"};
        m.EmptyNameMessage = "名称不能为空！";
        // With AskBeforeDelete off, the type is deleted without a confirmation.
        m.AskBeforeDelete = false;   // 删除 deletes the current type at once
        return m;
    }(), parent)
{
    auto preset = adsMain.OnNewRecord;
    adsMain.OnNewRecord = [preset](TDataSet& ds) {
        // Any handler the base class installed runs first; the code from GetNewCode is set after
        // it, so it cannot be overwritten by that handler.
        if (preset) preset(ds);
        ds.FieldByName("cArCode").SetAsString(dalkind::GetNewCode("Area"));
    };
    LoadRows(false);
}

#include "moc_frmCustomer.cpp"
