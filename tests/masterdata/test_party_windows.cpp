// The store, supplier, customer, salesperson and bank windows against a real service: a row created through the
// editor and edited, a duplicate code and a row in use refused with the service's message, a workbook imported
// by caption, the export's columns, the salesperson's rights, and the customers handed to the SMS window.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QToolBar>
#include <QHeaderView>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "SaveShot.h"
#include "bench/CallCounter.h"
#include "core/DateTime.h"
#include "dal/DalKind.h"
#include "dal/DalWeb.h"
#include "gateway/BaseUrl.h"
#include "server/entities/SecretColumns.h"
#include "domain/SmsFill.h"
#include "LoggedInService.h"
#include "SheetPacket.h"
#include "tests/ui/support/UiTestSupport.h"
#include "masterdata/frmBank.h"
#include "masterdata/frmCustomer.h"
#include "masterdata/frmCustomerTaskReport.h"
#include "masterdata/frmEmploy.h"
#include "masterdata/frmStore.h"
#include "masterdata/frmVendor.h"
#include "ui/GridExport.h"

namespace {

class PartyWindows : public ::testing::Test {
protected:
    void SetUp() override { TLoggedInService::Get(); }
    TBoxRecorder boxes;
};

std::string Shown(TDumoGrid& grid, const std::string& field)
{
    for (const TSheetorColumn& c : GridExportColumns(grid))
        if (c.FieldName == field) return c.DisplayText ? c.DisplayText() : std::string();
    return "(no column)";
}

// Through the editor: a new row, its code changed to codeValue, the other texts typed, saved and returned.
bool CreateThroughEditor(TRecordListWindow& w, const std::vector<std::pair<std::string, std::string>>& texts)
{
    w.adsMain.CheckBrowseMode();
    w.adsMain.Append();
    w.Editor()->ShowRow();
    for (const auto& [field, text] : texts) w.Editor()->Edit(field)->setText(QString::fromStdString(text));
    return w.Editor()->SaveAndReturn();
}

TEST_F(PartyWindows, StoreCreatedEditedRefusedTwiceImportedAndShownWithItsPriceTexts)
{
    TfrmStore w;
    ASSERT_TRUE(CreateThroughEditor(w, {{"StoreCode", "H25S1"}, {"cStoName", "h25 北门店"}}));
    w.Editor()->ShowRow();
    SaveShot(*w.Editor(), "store-editor", w.Editor()->sizeHint());
    w.Editor()->hide();
    const int64_t id = w.adsMain.FieldByName("StoreId").AsInteger();
    EXPECT_GT(id, 0);
    // a new store's defaults
    EXPECT_EQ(w.adsMain.FieldByName("PriceType").AsInteger(), 1);
    EXPECT_EQ(w.adsMain.FieldByName("pricelistid").AsInteger(), 0);
    EXPECT_EQ(w.adsMain.FieldByName("LicString").AsString(), std::string(180, '0'));
    EXPECT_EQ(Shown(*w.Grid(), "PriceType"), "吊牌价");

    // edit: price type 6 shows its text in the list
    w.Editor()->ShowRow();
    w.Editor()->Combo("PriceType")->setCurrentIndex(5);
    ASSERT_TRUE(w.Editor()->SaveAndReturn());
    EXPECT_EQ(Shown(*w.Grid(), "PriceType"), "吊牌价 + 默认折扣");
    EXPECT_EQ(w.Editor()->Combo("pricelistid")->itemText(0), "不使用清单");

    // required fields in order, and a code another store has (in another case)
    ASSERT_FALSE(CreateThroughEditor(w, {{"StoreCode", ""}, {"cStoName", ""}}));
    EXPECT_EQ(boxes.Texts().back(), "仓库编码不能为空！");
    w.adsMain.Cancel();
    ASSERT_FALSE(CreateThroughEditor(w, {{"StoreCode", "h25s1"}, {"cStoName", "h25 重复"}}));
    EXPECT_EQ(boxes.Texts().back(), "仓库编码“h25s1”已存在！");
    EXPECT_NE(w.adsMain.State(), DataSetState::Browse);   // the editor stays on the row
    w.Editor()->CloseEditor();

    // a store that bills name is kept
    TDataSet stores;
    stores.SetData(dalkind::GetAll("Store", false, nullptr));
    ASSERT_TRUE(w.adsMain.Locate("StoreCode", Value(std::string(stores.FieldByName("StoreCode").AsString()))));
    w.Action("删除")->trigger();
    EXPECT_NE(boxes.Texts().back().find("使用，不能删除！"), std::string::npos) << boxes.Texts().back();

    // the workbook by caption: a known code updated, a new one added with the defaults
    w.ImportData(Sheet({"商场编码", "名称", "电话"}, {{"h25S1", "h25 北门旗舰店", "123"}, {"H25S2", "h25 南仓", ""}}));
    ASSERT_TRUE(w.adsMain.Locate("StoreCode", Value("H25S1")));
    EXPECT_EQ(w.adsMain.FieldByName("cStoName").AsString(), "h25 北门旗舰店");
    ASSERT_TRUE(w.adsMain.Locate("StoreCode", Value("H25S2")));
    EXPECT_EQ(w.adsMain.FieldByName("PriceType").AsInteger(), 1);
    EXPECT_FALSE(w.ImportMode);
}

TEST_F(PartyWindows, SupplierFullNameFollowsAndAnImportStopsAtABadCellSendingNothing)
{
    TfrmVendor w;
    ASSERT_TRUE(CreateThroughEditor(w, {{"cVenCode", "H25V1"}, {"cVenShortName", "h25 布行"}}));
    EXPECT_EQ(w.adsMain.FieldByName("cVenName").AsString(), "h25 布行");
    ASSERT_FALSE(CreateThroughEditor(w, {{"cVenCode", "H25V2"}, {"cVenShortName", ""}}));
    EXPECT_EQ(boxes.Texts().back(), "供应商简称不能为空！");
    w.Editor()->CloseEditor();

    try {
        w.ImportData(Sheet({"供应商代码", "简称", "地区"}, {{"H25V3", "h25 新布行", ""}, {"H25V4", "h25 坏行", "华东"}}));
        FAIL();
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "在列 地区 中有非法数据！");
    }
    TDataSet all;
    all.SetData(dalkind::SelectAll("vendor"));
    EXPECT_FALSE(all.Locate("cVenCode", Value("H25V3")));   // nothing of the sheet was sent
    EXPECT_FALSE(w.adsMain.Locate("cVenCode", Value("H25V3")));
}

TEST_F(PartyWindows, CustomerPasswordsAreWriteOnlyGroupsFilterAndTheSmsFillTakesTheListedCustomers)
{
    TfrmCustomer w;
    ASSERT_TRUE(CreateThroughEditor(w, {{"cCusShortName", "h25 甲商行"}, {"cCusBP", "13900000025"}}));
    EXPECT_EQ(w.adsMain.FieldByName("cCusName").AsString(), "h25 甲商行");
    EXPECT_DOUBLE_EQ(w.adsMain.FieldByName("ITaxRate").AsFloat(), 0.17);
    // the passwords never come back; their boxes are masked and start empty
    w.LoadRows(false);
    ASSERT_TRUE(w.adsMain.Locate("cCusShortName", Value("h25 甲商行")));
    EXPECT_TRUE(w.adsMain.FieldByName("Password").IsNull());
    w.Editor()->ShowRow();
    EXPECT_EQ(w.Editor()->Edit("Password")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(w.Editor()->Edit("Password")->text().isEmpty());
    w.Editor()->Edit("cCusPhone")->setText("0571-25");
    ASSERT_TRUE(w.Editor()->SaveAndReturn());   // an empty password box keeps the stored one

    // the plans are shown, not edited
    w.Editor()->Pages()->setCurrentWidget(w.PlanGrid());
    for (int c = 0; c < w.PlanGrid()->ColumnCount(); ++c) EXPECT_TRUE(w.PlanGrid()->ColumnInfo(c).ReadOnly);
    w.Editor()->Pages()->setCurrentIndex(0);

    // import: the type by name, created when new
    w.ImportData(Sheet({"客户代码", "简称", "地区", "价格策略"}, {{"H25C2", "h25 乙商行", "h25 批发", "3"}}));
    ASSERT_TRUE(w.adsMain.Locate("cCusCode", Value("H25C2")));
    const int64_t area = w.adsMain.FieldByName("AreaID").AsInteger();
    EXPECT_GT(area, 0);

    // the groups: by type, by policy, the stopped ones
    w.FillTypeGroups();
    const auto rowOf = [&](int object) {
        for (int i = 0; i < w.lbLeft->count(); ++i)
            if (w.lbLeft->item(i)->data(Qt::UserRole).toInt() == object) return i;
        return -1;
    };
    w.ShowGroup(rowOf(static_cast<int>(area)));
    EXPECT_EQ(w.adsMain.RecordCount(), 1);
    w.cmbCustomerType->setCurrentIndex(1);
    w.ShowGroup(rowOf(3));
    EXPECT_TRUE(w.adsMain.Locate("cCusCode", Value("H25C2")));
    EXPECT_FALSE(w.adsMain.Locate("cCusShortName", Value("h25 甲商行")));

    // the SMS window gets the customers the list shows, with their policy and type
    TDataSet contacts, groups;
    contacts.AddFieldDef("IsSel", FieldType::Boolean);
    for (const char* f : {"CCode", "CName", "NickName", "Mobile", "Telphone", "CGroup", "CardType"})
        contacts.AddFieldDef(f, FieldType::String, 100);
    contacts.CreateDataSet();
    for (const char* f : {"SClass", "SName", "SField"}) groups.AddFieldDef(f, FieldType::String, 100);
    groups.CreateDataSet();
    TIdNameList areas = {{std::to_string(area), "h25 批发"}};
    FillSmsFromCustomers(w.adsMain, areas, contacts, groups);
    ASSERT_EQ(contacts.RecordCount(), w.adsMain.RecordCount());
    EXPECT_EQ(contacts.FieldByName("CardType").AsString(), "h25 批发");
    EXPECT_EQ(contacts.FieldByName("CGroup").AsString(), "预售价二");

    // a customer that a type names is kept: the type is in use
    TfrmArea types;
    ASSERT_TRUE(types.adsMain.Locate("AreaId", Value(area)));
    types.Action("删除")->trigger();
    EXPECT_EQ(boxes.Texts().back(), "该资料已被客户资料使用，不能删除！");
    EXPECT_TRUE(types.adsMain.Locate("AreaId", Value(area)));

    // the target report for that customer and this year
    TfrmCustomerTaskReport report;
    report.Query();
    EXPECT_TRUE(report.ClientDataSet1.Active());
    // Under the months the year's totals, and where the cursor stands.
    const int customerColumn = report.grid->ColumnOfField("CCusShortName");
    ASSERT_GE(customerColumn, 0);
    EXPECT_EQ(report.grid->ColumnInfo(customerColumn).Title, "客户名称");
    EXPECT_EQ(report.grid->FooterText(customerColumn, 0), "合计");
    for (const char* field : {"PlanNum", "DoneNum", "PlanMoney", "DoneMoney"}) {
        const int c = report.grid->ColumnOfField(field);
        ASSERT_GE(c, 0) << field;
        double sum = 0;
        for (report.ClientDataSet1.First(); !report.ClientDataSet1.Eof(); report.ClientDataSet1.Next())
            sum += report.ClientDataSet1.FieldByName(field).AsFloat();
        EXPECT_NEAR(report.grid->FooterText(c, 0).toDouble(), sum, 0.005) << field;
    }
    EXPECT_EQ(report.StatusBar1->currentMessage(), report.grid->StatusText());
}

// The customer's full name follows its short name as the short name is typed, letter by letter, until a full name
// of its own is typed; a full name that differs from the short name stays. The list shows price policy 2 as
// "预售价一", and a customer type is deleted at once, without a question.
TEST_F(PartyWindows, TheFullNameFollowsTheShortNameAsItIsTypedAndTypesGoAtOnce)
{
    TfrmCustomer w;
    TRecordForm& editor = *w.Editor();
    QLineEdit* shortName = editor.Edit("cCusShortName");
    QLineEdit* fullName = editor.Edit("cCusName");
    w.adsMain.CheckBrowseMode();
    w.adsMain.Append();
    editor.ShowRow();
    QTest::keyClicks(shortName, "h25 Ding");
    EXPECT_EQ(fullName->text(), "h25 Ding") << "as typed, before any save";
    shortName->backspace();
    emit shortName->textEdited(shortName->text());
    EXPECT_EQ(fullName->text(), "h25 Din");
    // A full name typed apart stays when the short name changes again.
    fullName->setText("");
    QTest::keyClicks(fullName, "Ding Trading");
    QTest::keyClicks(shortName, "g");
    EXPECT_EQ(fullName->text(), "Ding Trading");
    editor.Combo("iPricePolicy")->setCurrentIndex(editor.Combo("iPricePolicy")->findData("2"));
    EXPECT_EQ(editor.Combo("iPricePolicy")->currentText(), "预价价一");
    ASSERT_TRUE(editor.SaveAndReturn());
    EXPECT_EQ(w.adsMain.FieldByName("cCusName").AsString(), "Ding Trading");
    EXPECT_EQ(Shown(*w.Grid(), "iPricePolicy"), "预售价一");
    // An existing customer whose full name is its short name: the full name follows an edit of it.
    ASSERT_TRUE(CreateThroughEditor(w, {{"cCusShortName", "h25 Wu"}}));
    editor.ShowRow();
    ASSERT_EQ(fullName->text(), "h25 Wu");
    QTest::keyClicks(shortName, "x");
    EXPECT_EQ(fullName->text(), "h25 Wux");
    editor.CloseEditor();

    TfrmArea types;
    types.adsMain.Append();
    types.adsMain.FieldByName("CArName").SetAsString("h25 待删类型");
    types.adsMain.Post();
    const int64_t id = types.adsMain.FieldByName("AreaId").AsInteger();
    ASSERT_GT(id, 0);
    boxes.boxes.clear();
    boxes.answers = {mbCancel};   // a question, were one asked, would keep the type
    types.Action("删除")->trigger();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    EXPECT_FALSE(types.adsMain.Locate("AreaId", Value(id)));
    TDataSet stored;
    stored.SetData(dalkind::SelectAll("Area"));
    EXPECT_FALSE(stored.Locate("AreaId", Value(id)));
}

// An import reads the rows it matches against, saves the sheet in one call and reads the list again, however
// many rows the sheet has: the appended rows take their codes from the sheet, not one question each for a new
// code. A row added by hand afterwards still takes the next free code, and the starting passwords are kept.
TEST_F(PartyWindows, AnImportTakesAFewCallsWhateverItsSizeAndARowAddedByHandTakesTheNextCode)
{
    struct Case {
        std::function<std::unique_ptr<TRecordListWindow>()> open;
        const char *codeCaption, *nameCaption, *codeField, *table, *idField, *secretColumn, *prefix;
    };
    const Case cases[] = {
        {[] { return std::make_unique<TfrmCustomer>(); }, "客户代码", "简称", "cCusCode", "customer", "CustomerId",
         "Password", "725"},
        {[] { return std::make_unique<TfrmVendor>(); }, "供应商代码", "简称", "cVenCode", "vendor", "VendorID", nullptr,
         "726"},
        {[] { return std::make_unique<TfrmStore>(); }, "商场编码", "名称", "StoreCode", "store", "StoreId", nullptr, "727"},
        {[] { return std::make_unique<TfrmEmploy>(); }, "编号", "姓名", "EmployNo", "employ", "EmployId", "Password",
         "728"},
    };
    constexpr int kRows = 120;
    const auto code = [](const Case& c, int n) {
        char digits[12];
        std::snprintf(digits, sizeof digits, "%04d", n);
        return c.prefix + std::string(digits);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codeField);
        std::vector<std::vector<std::string>> rows;
        for (int n = 1; n <= kRows; ++n) rows.push_back({code(c, n), "h25 导入" + code(c, n)});
        auto w = c.open();
        int calls = 0;
        {
            CallCounter counter(TLoggedInService::Get().Port());
            const std::string direct = GetBaseUrl();
            SetBaseUrl("http://127.0.0.1:" + std::to_string(counter.Port()));
            struct Restore {
                std::string url;
                ~Restore() { SetBaseUrl(url); }
            } restore{direct};
            w->ImportData(Sheet({c.codeCaption, c.nameCaption}, rows));
            calls = counter.Calls();
        }
        EXPECT_LE(calls, 5);
        for (int n : {1, kRows}) EXPECT_TRUE(w->adsMain.Locate(c.codeField, Value(code(c, n)))) << code(c, n);
        if (c.secretColumn) {
            const int64_t id = w->adsMain.FieldByName(c.idField).AsInteger();
            auto conn = TLoggedInService::Get().database().Acquire();
            EXPECT_TRUE(entities::CheckSecret(*conn, c.table, id, c.secretColumn, "4173"));
        }
        w->adsMain.Append();
        EXPECT_EQ(w->adsMain.FieldByName(c.codeField).AsString(), code(c, kRows + 1));
        w->adsMain.Cancel();
    }
}

// Customers, suppliers and stores are typed in their list grids as in their editors: the editor's required
// fields and rules hold for a row typed in place, and it is saved when posted. Salespersons stay read-only.
TEST_F(PartyWindows, PartyListsAreTypedInPlaceUnderTheEditorsRules)
{
    struct Case {
        std::function<std::unique_ptr<TRecordListWindow>()> open;
        const char *nameField, *fullField, *table, *idField, *codeField;
        bool editable;
        std::string missingName;
    };
    const Case cases[] = {
        {[] { return std::make_unique<TfrmCustomer>(); }, "cCusShortName", "cCusName", "customer", "CustomerId", "cCusCode",
         true, "客户简称不能为空！"},
        {[] { return std::make_unique<TfrmVendor>(); }, "cVenShortName", "cVenName", "vendor", "VendorID", "cVenCode", true,
         "供应商简称不能为空！"},
        {[] { return std::make_unique<TfrmStore>(); }, "cStoName", nullptr, "store", "StoreId", "StoreCode", true,
         "仓库名称不能为空！"},
        {[] { return std::make_unique<TfrmEmploy>(); }, "Name", nullptr, "employ", "EmployId", "EmployNo", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        auto w = c.open();
        TDumoGrid& grid = *w->Grid();
        const int name = grid.ColumnOfField(c.nameField);
        ASSERT_GE(name, 0);
        EXPECT_EQ(!grid.ColumnInfo(name).ReadOnly, c.editable);
        if (!c.editable) continue;
        // A row typed in place without its name is refused with the editor's message, nothing saved.
        w->adsMain.Append();
        w->adsMain.FieldByName(c.nameField).SetAsString("");
        boxes.boxes.clear();
        EXPECT_ANY_THROW(w->adsMain.Post());
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.missingName});
        // With its name it is saved; the full name follows the short name as in the editor.
        const std::string typed = std::string("h25 就地") + c.table;
        w->adsMain.FieldByName(c.nameField).SetAsString(typed);
        w->adsMain.Post();
        const int64_t id = w->adsMain.FieldByName(c.idField).AsInteger();
        EXPECT_GT(id, 0);
        TDataSet stored;
        stored.SetData(dalkind::SelectAll(c.table));
        ASSERT_TRUE(stored.Locate(c.idField, Value(id)));
        EXPECT_EQ(stored.FieldByName(c.nameField).AsString(), typed);
        if (c.fullField) {
            EXPECT_EQ(stored.FieldByName(c.fullField).AsString(), typed);
        }
    }
}

// The customer list shows its seventeen columns; the editor walks the list's rows, saves with its keys and
// names the chosen type without its indent; the store editor walks its rows too.
TEST_F(PartyWindows, CustomerAndStoreEditorsWalkTheRowsAndTheCustomerEditorTakesItsKeys)
{
    TfrmCustomer w;
    QHeaderView* header = w.Grid()->View()->horizontalHeader();
    std::vector<std::string> shown;
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!header->isSectionHidden(c)) shown.push_back(w.Grid()->ColumnInfo(c).Title.toStdString());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"客户代码", "简称", "全称", "联系人", "手机", "电话", "折扣", "停用", "价格策略",
                                               "信用额度", "可退换货比例", "税率", "邮编", "地址", "传真", "Email",
                                               "远程登录"}));
    ASSERT_GE(w.adsMain.RecordCount(), 2);
    TRecordForm& editor = *w.Editor();
    w.adsMain.First();
    editor.ShowRow();
    const auto code = [&] { return editor.Edit("cCusCode")->text().toStdString(); };
    const std::string first = code();
    const auto click = [](QWidget& in, const char* button) {
        auto* b = in.findChild<QPushButton*>(button);
        ASSERT_TRUE(b) << button;
        b->click();
    };
    click(editor, "btnNext");
    EXPECT_EQ(w.adsMain.RecNo(), 2);
    EXPECT_EQ(code(), w.adsMain.FieldByName("cCusCode").AsString());
    EXPECT_NE(code(), first);
    click(editor, "btnFirst");
    EXPECT_EQ(code(), first);
    // A changed row is saved before the move; a refused one keeps the editor on it.
    QLineEdit* shortName = editor.Edit("cCusShortName");
    shortName->setText("");
    emit shortName->textEdited("");   // as typed
    boxes.boxes.clear();
    click(editor, "btnLast");
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"客户简称不能为空！"});
    EXPECT_EQ(w.adsMain.RecNo(), 1);
    editor.CloseEditor();
    // The buttons' keys.
    std::map<std::string, std::string> keys;
    for (QPushButton* b : editor.findChildren<QPushButton*>()) keys[b->text().toStdString()] = b->shortcut().toString().toStdString();
    EXPECT_EQ(keys["保存返回"], "Ctrl+S");
    EXPECT_EQ(keys["退出"], "Ctrl+Q");
    EXPECT_EQ(keys["保存并增加"], "Ctrl+A");
    // The type box shows the tree; beside it the type's own name.
    QComboBox* type = editor.Combo("AreaID");
    ASSERT_TRUE(type && w.edtAreaName);
    for (int i = 1; i < type->count(); ++i) {
        type->setCurrentIndex(i);
        EXPECT_EQ(w.edtAreaName->text(), type->itemText(i).trimmed());
    }

    TfrmStore stores;
    ASSERT_GE(stores.adsMain.RecordCount(), 2);
    stores.adsMain.First();
    stores.Editor()->ShowRow();
    click(*stores.Editor(), "btnLast");
    EXPECT_EQ(stores.adsMain.RecNo(), stores.adsMain.RecordCount());
    EXPECT_EQ(stores.Editor()->Edit("StoreCode")->text().toStdString(), stores.adsMain.FieldByName("StoreCode").AsString());
}

TEST_F(PartyWindows, SalespersonRightsChangeOnlyTheirBoxesAndRootStays)
{
    TfrmEmploy w;
    w.adsMain.Append();
    EXPECT_EQ(w.adsMain.FieldByName("Sex").AsString(), "男");
    EXPECT_EQ(w.adsMain.FieldByName("cLic").AsString(), std::string(147, '0'));
    w.Editor()->ShowRow();
    w.Editor()->Edit("Name")->setText("h25 王五");
    w.Editor()->Combo("StoreId")->setCurrentIndex(-1);
    EXPECT_FALSE(w.Editor()->SaveAndReturn());
    EXPECT_EQ(boxes.Texts().back(), "所属商场不能为空！");
    w.Editor()->Combo("StoreId")->setCurrentIndex(0);
    ASSERT_TRUE(w.Editor()->SaveAndReturn());
    const int64_t id = w.adsMain.FieldByName("EmployId").AsInteger();

    TfrmEmployPermision dialog(w.adsMain.FieldByName("cLic").AsString());
    dialog.Boxes.at(29)->setChecked(true);
    dialog.Boxes.at(4)->setChecked(true);
    const std::string rights = dialog.Rights();
    EXPECT_EQ(rights.size(), 147u);
    EXPECT_EQ(rights[3], '1');
    EXPECT_EQ(rights[28], '1');
    EXPECT_EQ(std::count(rights.begin(), rights.end(), '1'), 2);

    // the built-in remote administrator is refused here and by the service
    w.adsMain.Append();
    w.Editor()->ShowRow();
    w.Editor()->Edit("EmployNo")->setText("Root");
    w.Editor()->Edit("Name")->setText("远程");
    w.Editor()->Combo("StoreId")->setCurrentIndex(0);
    ASSERT_TRUE(w.Editor()->SaveAndReturn());
    w.Action("删除")->trigger();
    EXPECT_EQ(boxes.Texts().back(), "内置远程管理员用户，不能删除！");
    ASSERT_GE(boxes.Texts().size(), 2u);
    EXPECT_EQ(boxes.Texts()[boxes.Texts().size() - 2], "删除后不能恢复，您确实要删除当前行吗?");
    EXPECT_TRUE(w.adsMain.Locate("EmployNo", Value("Root")));
    // a second "root" number is a duplicate
    w.adsMain.Append();
    w.Editor()->ShowRow();
    w.Editor()->Edit("EmployNo")->setText("ROOT");
    w.Editor()->Edit("Name")->setText("x");
    w.Editor()->Combo("StoreId")->setCurrentIndex(0);
    EXPECT_FALSE(w.Editor()->SaveAndReturn());
    EXPECT_EQ(boxes.Texts().back(), "营业员编号“ROOT”已存在！");
    w.Editor()->CloseEditor();
    ASSERT_TRUE(w.adsMain.Locate("EmployId", Value(id)));
}

TEST_F(PartyWindows, BankAccountsTypedInTheGridAndUniqueByName)
{
    TfrmBank w;
    w.show();
    w.AddRow();
    w.adsMain.FieldByName("cBankName").SetAsString("h25 工行");
    w.Action("保存")->trigger();
    EXPECT_GT(w.adsMain.FieldByName("bankId").AsInteger(), 0);
    EXPECT_EQ(w.adsMain.FieldByName("cBankCode").AsString(), "");
    w.AddRow();
    w.adsMain.FieldByName("cBankName").SetAsString("h25 工行");
    w.Action("保存")->trigger();
    EXPECT_EQ(boxes.Texts().back(), "帐号名称“h25 工行”已存在！");
    w.CancelRow();

    // The toolbar of the dialog; a row is saved without a name check, and deleted without a question.
    std::vector<std::string> captions;
    for (QAction* a : w.findChild<QToolBar*>()->actions())
        if (!a->isSeparator()) captions.push_back(a->text().toStdString());
    EXPECT_EQ(captions, (std::vector<std::string>{"新增", "编辑", "删除", "保存", "取消", "退出"}));
    const size_t shown = boxes.Texts().size();
    w.AddRow();
    w.Action("保存")->trigger();
    const int64_t unnamed = w.adsMain.FieldByName("bankId").AsInteger();
    EXPECT_GT(unnamed, 0);
    w.Action("删除")->trigger();
    EXPECT_EQ(boxes.Texts().size(), shown);
    EXPECT_FALSE(w.adsMain.Locate("bankId", Value(unnamed)));
    ASSERT_TRUE(w.adsMain.Locate("cBankName", Value("h25 工行")));
    w.Action("编辑")->trigger();
    w.adsMain.FieldByName("cBankName").SetAsString("h25 工行二");
    w.Action("保存")->trigger();
    w.LoadRows(false);
    EXPECT_TRUE(w.adsMain.Locate("cBankName", Value("h25 工行二")));
}

}  // namespace
