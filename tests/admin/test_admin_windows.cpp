// The navigation page and the administration windows against a dumoserver in the test process (PostgreSQL
// when DUMO_TEST_PG is set), logged in as "管理员" unless a test logs in as someone else.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "admin/AdminWindows.h"
#include "core/Rights.h"
#include "customers/CustomerWindows.h"
#include "gateway/TextConfig.h"
#include "members/MemberWindows.h"
#include "orders/OrderWindows.h"
#include "ui/ActionRights.h"
#include "core/AppPaths.h"
#include "dal/DalFieldPermission.h"
#include "dal/DalWeb.h"
#include "dal/DataHelper.h"
#include "ui/DataSetModel.h"
#include "ui/DumoGrid.h"
#include "ui/FileDialog.h"
#include "core/Errors.h"
#include "dal/FuncDb.h"
#include "masterdata/MasterDataWindows.h"
#include "printclient/DalFrxReport.h"
#include "ui/MdiForms.h"
#include "sales/SalesWindows.h"
#include "shell/Startup.h"
#include "stock/StockWindows.h"
#include "tests/sales/TillService.h"
#include "gateway/UserInfo.h"
#include "admin/UserRights.h"
#include "shell/WindowOpening.h"
#include "ui/WindowRegistry.h"
#include "admin/frmFieldPermisson.h"
#include "shell/frmMain.h"
#include "shell/frmNavigation.h"
#include "admin/frmReport.h"
#include "admin/frmTblFieldAttrib.h"
#include "admin/frmUsers.h"
#include "reports/ReportWindows.h"
#include "tests/ui/support/UiTestSupport.h"

using admin::TfrmReportEdit;
using admin::frmReport;

namespace {

// Holds the one service shared by every test of the program, and the temporary folder it works in.
// TearDown stops the service after the last test, while the folder member still exists.
class TAdminEnvironment : public ::testing::Environment {
public:
    void TearDown() override { service.reset(); }
    std::unique_ptr<TTillService> service;
    QTemporaryDir folder;
};
// gtest takes ownership of the environment. Registering it during static initialisation means kEnv
// exists before any test runs.
TAdminEnvironment* const kEnv =
    static_cast<TAdminEnvironment*>(::testing::AddGlobalTestEnvironment(new TAdminEnvironment));

TTillService& Service()
{
    // The service is started lazily, on the first call only. The program folder is set first so
    // that everything the service writes lands in the temporary folder. A non-empty DUMO_TEST_PG
    // chooses the database the service is built on. Session hooks and every window family are then
    // registered exactly once, so OpenWindow can find windows by name.
    if (!kEnv->service) {
        SetProgramFolder(kEnv->folder.path().toStdString() + "/");
        const char* pg = std::getenv("DUMO_TEST_PG");
        kEnv->service = std::make_unique<TTillService>(pg && *pg);
        InstallSessionHooks();
        RegisterShellWindows();
        RegisterAdminWindows();
        RegisterMasterDataWindows();
        RegisterStockWindows();
        RegisterSalesWindows();
        RegisterReportWindows();
        RegisterOrderWindows();
        RegisterMemberWindows();
        RegisterCustomerWindows();
        // The birthday reminder would open at the main window's first activation.
        TTextConfig::SetStr("CloseRemindBirthday", "1");
    }
    return *kEnv->service;
}

const char* const kPassword = TTillService::kPassword;

// Runs a scalar query on the service and returns its text. A NULL reads as an empty string, so
// callers can compare against "".
std::string Text(const std::string& sql, const db::Params& p = {})
{
    const Value v = Service().Scalar(sql, p);
    return v.IsNull() ? std::string() : v.AsString();
}

class AdminTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts logged in as the administrator, with a fresh, visible MDI area of fixed
        // size registered as the area windows open into.
        Service().Login();
        area = std::make_unique<QMdiArea>();
        area->resize(1200, 760);
        area->show();
        SetMdiArea(area.get());
    }
    void TearDown() override
    {
        // Sub-windows are closed and their deferred deletes flushed before the area is
        // unregistered and destroyed, so no window outlives the area it lives in.
        area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetMdiArea(nullptr);
        area.reset();
        // The demo's users as they were, whatever a test did to them.
        Service().Sql().Execute("delete from operator where cUserName not in (@a, @c)", {{"a", "管理员"}, {"c", "店员"}});
    }
    // The clerk of the demo, with the rights the service keeps for it.
    void LoginAsClerk()
    {
        // LoginAs only authenticates against the service. The client-side kind (2, the kind these
        // tests use for a clerk) and the rights string are copied in by hand from the stored row.
        ASSERT_TRUE(Service().LoginAs("店员", kPassword));
        CurrentUser.UserKind = 2;
        CurrentUser.Rights = Text("select cRight from operator where cUserName = @n", {{"n", "店员"}});
    }
    // Counts the sub-windows of the registered area; tests compare this count before and after a
    // click.
    int Windows() const { return static_cast<int>(::MdiArea()->subWindowList().size()); }
    TfrmNavigation& Navigation()
    {
        // Opens the navigation window by its registered name and returns it through the
        // frmNavigation global that the window sets.
        OpenWindow("TfrmNavigation");
        return *frmNavigation;
    }

    std::unique_ptr<QMdiArea> area;
    TBoxRecorder boxes;
};

// ---- the navigation page and the menus

TEST_F(AdminTest, EveryNavigationEntryOpensItsWindowOrSaysItIsNotBuilt)
{
    TfrmNavigation& nav = Navigation();
    std::set<std::string> built;
    // check clicks one entry while a modal closer is active, so a modal dialog also counts as
    // something built. A click that opens nothing must show exactly the not-built box. Every
    // sub-window except the navigation page is then closed, so each entry starts from the same
    // window count.
    auto check = [&](const std::string& name, const std::function<void()>& click) {
        boxes.boxes.clear();
        const int before = Windows();
        TModalCloser closer;
        click();
        QCoreApplication::processEvents();
        // Built means the window count rose or a modal opened. In that case no message box at all
        // may appear.
        if (Windows() > before || !closer.opened.empty()) {
            built.insert(name);
            EXPECT_TRUE(boxes.boxes.empty()) << name << ": " << (boxes.boxes.empty() ? "" : boxes.boxes[0].Text);
        } else {
            EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNotBuiltText}) << name;
        }
        for (QMdiSubWindow* sub : ::MdiArea()->subWindowList())
            if (sub->widget() != &nav) sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    for (TNavLabel* label : nav.Labels()) {
        if (label->isHidden()) continue;
        if (label->Tag() == 105) continue;   // a function, not a window: below
        check(label->text().toStdString(), [&] { nav.NavLabelClick(label->Tag()); });
    }
    // Buttons are named by their accessible name in the built set. The index is captured by
    // reference, but click() runs before the loop moves on.
    for (size_t i = 0; i < nav.Buttons().size(); ++i)
        check(nav.Buttons()[i]->accessibleName().toStdString(), [&] { nav.NavButtonClick(i); });
    // These entries must open something. Any other entry may instead report that it is not built.
    for (const char* name : {"颜色", "品牌", "货品分类", "条码数据", "用户管理", "报表管理", "系统配置选项", "采购入库", "销售开单",
                             "采购订单报表", "销售订单报表", "销售报表", "采购入库报表", "采购退货报表", "调拨单报表",
                             "损溢单报表", "商场收款汇总表", "应付款报表", "现金流水帐汇总表", "应收款报表", "收款分类明细",
                             "付款单", "现金流水帐"})
        EXPECT_TRUE(built.count(name)) << name;

    // Recomputing the stock asks first and, confirmed, runs on the service behind the busy message.
    boxes.boxes.clear();
    // Only the confirmation question is checked here; it must be the only box shown.
    nav.NavLabelClick(105);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kRecalcQuestion});
}

TEST_F(AdminTest, EveryMenuActionOpensItsWindowOrSaysItIsNotBuilt)
{
    // Kind 1 makes the main window open the navigation page as the start page. The page is then
    // closed, so window counts start at zero for each action.
    CurrentUser.UserKind = 1;
    TfrmMain main(nullptr);
    main.RefreshSession();
    EXPECT_TRUE(frmNavigation);   // the back-office user's start page
    ::MdiArea()->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::set<std::string> built;
    // Actions that open no window are skipped. Every other action must open a window or a modal,
    // or show exactly the not-built box.
    for (QAction* a : main.Actions()) {
        const std::string name = a->objectName().toStdString();
        if (name == "acExit" || name == "acReLogin" || name == "acHelp" || name == "acHome" || name == "acBegin" ||
            name == "acRegDumoPrint" || name == "acRestoreWidth" || name == "acReloadServerScript")
            continue;   // they open no window
        boxes.boxes.clear();
        const int before = Windows();
        {
            // The closer lives only for one action, so its opened list reflects that action alone.
            TModalCloser closer;
            a->trigger();
            QCoreApplication::processEvents();
            if (Windows() > before || !closer.opened.empty()) built.insert(name);
            else EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNotBuiltText}) << name;
        }
        ::MdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Actions that must open something; the rest may report that they are not built.
    for (const char* name : {"acEditPass", "acMySet", "acFieldPermission", "acDictEdit", "acCheckLostInvCode",
                             "acAbout", "acImport", "acServerSet", "acPurchase", "acSell", "acNav", "acSellReport",
                             "acStockReport", "acReportPSS", "acCheckStore", "acCheckInv", "acPurBack", "acAllot"})
        EXPECT_TRUE(built.count(name)) << name;
}

TEST_F(AdminTest, AClerkSeesWhatAClerkMay)
{
    // With the clerk's rights, the back-office toolbar is hidden, the clerk toolbar is shown, no
    // navigation page opens, and actions the clerk's rights lack are disabled.
    LoginAsClerk();
    TfrmMain main(nullptr);
    main.show();
    main.RefreshSession();
    EXPECT_FALSE(main.BackEndToolBar()->isVisible());
    EXPECT_TRUE(main.ClerkToolBar()->isVisible());
    EXPECT_EQ(Windows(), 0);   // no navigation page for a clerk
    EXPECT_TRUE(main.Action("acSell")->isEnabled());
    for (const char* name : {"acPurchase", "acFieldPermission", "acDictEdit", "acMySet", "acBugFix", "acCheckLostInvCode"})
        EXPECT_FALSE(main.Action(name)->isEnabled()) << name;
    // The page opened anyway refuses what the clerk may not open.
    TfrmNavigation& nav = Navigation();
    // Each of these entries must be refused with only the no-right box, and must open no modal.
    for (int tag : {102, 121, 122, 23, 105, 51, 85, 87}) {
        boxes.boxes.clear();
        TModalCloser closer;
        nav.NavLabelClick(tag);
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNoRightMessage}) << tag;
        EXPECT_TRUE(closer.opened.empty()) << tag;
    }
    // Only the navigation page opened by the test remains.
    EXPECT_EQ(Windows(), 1);
    main.hide();
}

// A right given to a clerk reaches what the clerk's toolbar and the File menu carry for it, and nothing else: a
// clerk has no navigation page, and the gain/loss sheet, the purchase return and the order allocation are on no
// menu. What a clerk reaches opens its window, or runs, without a word (刷新缓存 says nothing).
TEST_F(AdminTest, ARightGivenToAClerkReachesWhatTheClerksToolbarAndMenusCarry)
{
    // The actions each right must reach: enabled, tagged with that right, and found on a menu or
    // the clerk toolbar. A right not listed here must reach nothing at all.
    const std::map<int, std::set<std::string>> reached = {
        {rights::Sale, {"acSell"}},
        {rights::Transfer, {"acAdjust"}},
        {rights::StockCount, {"acCheckStore"}},
        {rights::Members, {"acVIP"}},
        {rights::SalesReport, {"acSellReport"}},
        {rights::StockSummary, {"acStockReport"}},
        {rights::PurchaseSellStock, {"acReportPSS"}},
        {rights::Users, {"acBugFix", "acCheckLostInvCode", "acImport"}},
        {rights::FieldRightsAndDictionary, {"acFieldPermission", "acDictEdit"}},
        {rights::SystemOptions, {"acMySet"}},
        {rights::RefreshCache, {"acReloadServerScript"}},
    };
    // Restore's destructor writes back the clerk's stored rights whatever the test asserts. The
    // database outlives this test, and TearDown restores only the set of users, not their rights.
    const std::string clerkRights = Text("select cRight from operator where cUserName = @n", {{"n", "店员"}});
    struct Restore {
        std::string rights;
        ~Restore()
        {
            Service().Sql().Execute("update operator set cRight = @r where cUserName = @n", {{"r", rights}, {"n", "店员"}});
        }
    } restore{clerkRights};
    TfrmMain main(nullptr);
    // Where a clerk finds an action: on a menu, or on the clerk's toolbar (as itself or as a button of its own).
    std::set<const QAction*> reachable;
    // Only the items directly under each top-level menu are collected; submenus nested further
    // down are not walked.
    for (QAction* top : main.menuBar()->actions())
        if (top->menu())
            for (QAction* a : top->menu()->actions()) reachable.insert(a);
    for (QAction* button : main.ClerkToolBar()->actions()) {
        reachable.insert(button);
        // A toolbar button may be an action of its own named "<action>_<suffix>". The part before
        // the first '_' finds the main action it stands for, and that action counts as reachable
        // too.
        if (QAction* own = main.Action(button->objectName().section('_', 0, 0))) reachable.insert(own);
    }
    // Every named right and every right in the table is tried, one at a time. An unnamed right
    // that reaches something still fails the comparison.
    std::set<int> numbers;
    for (const rights::TRightName& r : rights::RightNames()) numbers.insert(r.right);
    for (const auto& entry : reached) numbers.insert(entry.first);
    for (const int right : numbers) {
        SCOPED_TRACE(right);
        // A string of kCount '0' characters with only this right set. Right r sits at index r - 1,
        // so right 1 is the first character.
        std::string granted(rights::kCount, '0');
        granted[static_cast<size_t>(right - 1)] = '1';
        Service().Sql().Execute("update operator set cRight = @r where cUserName = @n", {{"r", granted}, {"n", "店员"}});
        // Logging in again copies the new string into CurrentUser. RefreshSession then enables and
        // disables the actions to match it.
        LoginAsClerk();
        main.RefreshSession();
        std::set<std::string> entries;
        // ActionTag gives the right an action is tied to; only actions that are both enabled and
        // reachable are counted.
        for (QAction* a : main.Actions())
            if (ActionTag(a) == right && a->isEnabled() && reachable.count(a)) entries.insert(a->objectName().toStdString());
        const auto expected = reached.find(right);
        EXPECT_EQ(entries, expected == reached.end() ? std::set<std::string>() : expected->second);
        for (const std::string& name : entries) {
            boxes.boxes.clear();
            const int before = Windows();
            TModalCloser closer;
            main.Action(QString::fromStdString(name))->trigger();
            QCoreApplication::processEvents();
            // acReloadServerScript opens nothing, so only the no-box check applies to it.
            if (name != "acReloadServerScript") {
                EXPECT_TRUE(Windows() > before || !closer.opened.empty()) << name << " opened nothing";
            }
            // gtest builds the failure message only when the check fails, and by then boxes is
            // non-empty, so front() is never taken on an empty list.
            EXPECT_TRUE(boxes.boxes.empty()) << name << ": " << boxes.Texts().front();
            ::MdiArea()->closeAllSubWindows();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// ---- users and rights

TEST_F(AdminTest, AUserCreatedGivenRightsLogsInIsRefusedAWindowAndChangesItsPassword)
{
    // The first store by name is used for the new user, so the stored store code can be checked
    // below.
    const std::string store = Text("select cStoName from store order by cStoName");
    // Each WhenModal handler is registered before the call that opens its window (AddClick,
    // RightsClick, ShowUsersWindow). That is why the code reads from the inside out.
    WhenModal<TfrmUsers>([&](TfrmUsers& users) {
        WhenModal<TfrmUsersEdit>([&](TfrmUsersEdit& edit) {
            EXPECT_EQ(edit.windowTitle(), "新增用户");
            edit.edtcUseName->setText("理货员");
            // The first box has a trailing blank and the second has none; they must still agree
            // for OK to save.
            edit.Edit1->setText("Pw-1 ");
            edit.Edit2->setText("Pw-1");
            edit.dbcmbCType->setCurrentText("营业员");
            // A new clerk starts from the clerk's rights.
            EXPECT_EQ(edit.adsMain.FieldByName("cRight").AsString(), DefaultRightsOfType(kClerkType, ""));
            edit.dbcmbStoreName->setCurrentText(QString::fromStdString(store));
            edit.btnOk->click();
        });
        users.AddClick();
        TDataSet& rows = users.Editor()->adsMain;
        ASSERT_TRUE(rows.Locate("cUserName", Value("理货员")));
        EXPECT_GT(rows.FieldByName("OperatorID").AsInteger(), 0);
        // The grid gets an empty password: the digest is kept on the service.
        EXPECT_EQ(rows.FieldByName("cPassword").AsString(), "");
        // The rights window: right 99 (colours) granted within its group.
        WhenModal<TfrmPurview>([](TfrmPurview& rights) {
            // Moves to the last group and then to 基础资料, where right 99 must be listed for Locate
            // to find it.
            rights.lbGroup->setCurrentRow(rights.lbGroup->count() - 1);
            for (int i = 0; i < rights.lbGroup->count(); ++i)
                if (rights.lbGroup->item(i)->text() == "基础资料") rights.lbGroup->setCurrentRow(i);
            ASSERT_TRUE(rights.cdsRights.Locate("PurviewID", Value(99)));
            rights.cdsRights.Edit();
            rights.cdsRights.FieldByName("bRight").SetAsBoolean(true);
            rights.cdsRights.Post();
            rights.btnSave->click();
        });
        users.RightsClick();
    });
    ShowUsersWindow();

    const std::string stored = Text("select cPassword from operator where cUserName = @n", {{"n", "理货员"}});
    // rfind with position 0 tests for a prefix: the stored value must begin with the argon2id
    // marker.
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u);   // a digest the service made, not the password
    const std::string rights = Text("select cRight from operator where cUserName = @n", {{"n", "理货员"}});
    EXPECT_TRUE(RightGranted(rights, 99));
    EXPECT_FALSE(RightGranted(rights, 97));
    EXPECT_TRUE(RightGranted(rights, 41));   // a clerk's default, kept
    // The store chosen in the combo box is stored as cWhCode, equal to that store's StoreId.
    EXPECT_EQ(Text("select cWhCode from operator where cUserName = @n", {{"n", "理货员"}}),
              Text("select StoreId from store where cStoName = @n", {{"n", store}}));

    // Logged in with the password as the login window sends it (without outer blanks), the new user opens
    // the colours and is refused the brands.
    ASSERT_FALSE(Service().LoginAs("理货员", "Pw-"));
    // The trailing blank typed in the first box is not part of the password, so "Pw-1" logs in.
    ASSERT_TRUE(Service().LoginAs("理货员", "Pw-1"));
    // The client copy of the rights and kind is set by hand, as in LoginAsClerk.
    CurrentUser.Rights = rights;
    CurrentUser.UserKind = 2;
    TfrmNavigation& nav = Navigation();
    // Tag 23 must open a second window beside the navigation page. Tag 21 must show only the
    // no-right box and open nothing.
    nav.NavLabelClick(23);
    EXPECT_EQ(Windows(), 2);
    EXPECT_TRUE(boxes.boxes.empty());
    nav.NavLabelClick(21);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNoRightMessage});
    EXPECT_EQ(Windows(), 2);

    // The password change: a wrong old password changes nothing; the right one does.
    boxes.boxes.clear();
    WhenModal<TfrmEditPass>([](TfrmEditPass& w) {
        w.EdtOldPass->setText("wrong");
        w.EdtNewPass1->setText("Pw-2");
        w.EdtNewPass2->setText("Pw-2");
        w.btnOK->click();
        // After a wrong old password the window stays open. The second OK, with the right old
        // password, stores the change.
        EXPECT_TRUE(w.isVisible());
        w.EdtOldPass->setText("Pw-1");
        w.btnOK->click();
    });
    ShowChangePasswordWindow();
    // Exactly two boxes, in order: the wrong-password message, then the changed message.
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"旧密码输入不正确！", kPasswordChangedText}));
    EXPECT_FALSE(Service().LoginAs("理货员", "Pw-1"));
    EXPECT_TRUE(Service().LoginAs("理货员", "Pw-2"));

    // The administrator clears the password at once, without a question.
    Service().Login();
    boxes.boxes.clear();
    WhenModal<TfrmUsers>([](TfrmUsers& users) {
        ASSERT_TRUE(users.Editor()->adsMain.Locate("cUserName", Value("理货员")));
        WhenModal<TfrmUsersEdit>([](TfrmUsersEdit& edit) {
            EXPECT_EQ(edit.windowTitle(), "编辑用户");
            EXPECT_TRUE(edit.edtcUseName->isReadOnly());
            // Reset, then Cancel: the reset is stored at once, so cancelling the edit does not
            // undo it, and no box is shown.
            edit.btnResetPwd->click();
            edit.btnCancel->click();
        });
        users.EditClick();
    });
    ShowUsersWindow();
    EXPECT_TRUE(boxes.Texts().empty());
    // After the reset, an empty password logs in.
    EXPECT_TRUE(Service().LoginAs("理货员", ""));
}

// Ticks made under one group are stored whichever group is on screen at 保存: 26 ticked and 42 cleared under
// 全部, then 121 ticked under 报表. The clerk's other rights stay as they were.
TEST_F(AdminTest, TicksMadeUnderEveryGroupAreStoredWhicheverGroupIsShownAtSave)
{
    // The asserts fix the starting state, so each tick below is a real change.
    const std::string before = Text("select cRight from operator where cUserName = @n", {{"n", "店员"}});
    ASSERT_FALSE(RightGranted(before, rights::PurchaseReturn));
    ASSERT_FALSE(RightGranted(before, rights::StockDetail));
    ASSERT_TRUE(RightGranted(before, rights::SaleEdit));
    struct Restore {
        std::string rights;
        ~Restore() { Service().Sql().Execute("update operator set cRight = @r where cUserName = @n", {{"r", rights}, {"n", "店员"}}); }
    } restore{before};

    // setTick goes through the grid's model with CheckStateRole, as a click on the tick box would.
    // It finds the row by PurviewID among the rows the current group shows; a right that is not
    // shown is a failure.
    auto setTick = [](TfrmPurview& w, int id, bool on) {
        TDataSetModel& m = *w.DBGridEh1->Model();
        const int idColumn = w.DBGridEh1->ColumnOfField("PurviewID"), tick = w.DBGridEh1->ColumnOfField("bRight");
        for (int row = 0; row < m.rowCount(); ++row)
            if (m.data(m.index(row, idColumn)).toInt() == id) {
                EXPECT_TRUE(m.setData(m.index(row, tick), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
                return;
            }
        ADD_FAILURE() << "right " << id << " is not shown";
    };
    WhenModal<TfrmUsers>([&](TfrmUsers& users) {
        ASSERT_TRUE(users.Editor()->adsMain.Locate("cUserName", Value("店员")));
        WhenModal<TfrmPurview>([&](TfrmPurview& w) {
            // The window opens on the all-groups entry.
            ASSERT_EQ(w.lbGroup->currentItem()->text(), kAllGroups);
            setTick(w, rights::PurchaseReturn, true);
            setTick(w, rights::SaleEdit, false);
            // Exactly one group must be named 报表 before it is made current.
            const QList<QListWidgetItem*> reports = w.lbGroup->findItems("报表", Qt::MatchExactly);
            ASSERT_EQ(reports.size(), 1);
            w.lbGroup->setCurrentItem(reports.front());
            setTick(w, rights::StockDetail, true);
            w.btnSave->click();
        });
        users.RightsClick();
    });
    ShowUsersWindow();

    const std::string stored = Text("select cRight from operator where cUserName = @n", {{"n", "店员"}});
    EXPECT_TRUE(RightGranted(stored, rights::PurchaseReturn));
    EXPECT_FALSE(RightGranted(stored, rights::SaleEdit));
    EXPECT_TRUE(RightGranted(stored, rights::StockDetail));
    // The expected string is the old one with exactly three characters changed. Any other change
    // to the stored rights fails the comparison.
    std::string expected = before;
    expected[rights::PurchaseReturn - 1] = '1';
    expected[rights::SaleEdit - 1] = '0';
    expected[rights::StockDetail - 1] = '1';
    EXPECT_EQ(stored, expected);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(AdminTest, AClerksForgedOperatorWritesAreRefusedByTheService)
{
    // The clerk's and the administrator's ids and the clerk's rights are read directly from the
    // database, to compare with after the refused writes.
    const int clerkId = static_cast<int>(Service().Scalar("select OperatorID from operator where cUserName = @n", {{"n", "店员"}}).AsInteger());
    const int adminId = static_cast<int>(Service().Scalar("select OperatorID from operator where cUserName = @n", {{"n", "管理员"}}).AsInteger());
    const std::string clerkRights = Text("select cRight from operator where OperatorID = @i", {{"i", clerkId}});
    LoginAsClerk();
    TDataSet rows;
    // The operator rows are fetched as the clerk, through the same data-layer call the windows
    // use.
    rows.SetData(DalSelectData("DALURL_Operator_GetAll"));
    ASSERT_TRUE(rows.Locate("OperatorID", Value(clerkId)));
    // Digests never leave the service.
    for (rows.First(); !rows.Eof(); rows.Next()) EXPECT_EQ(rows.FieldByName("cPassword").AsString(), "");
    ASSERT_TRUE(rows.Locate("OperatorID", Value(clerkId)));
    // Field definitions are made writable on the client so the forged rights can be posted into
    // the local row. Only the service can refuse them.
    for (auto& def : rows.FieldDefs()) def.ReadOnly = false;
    rows.Edit();
    rows.FieldByName("cRight").SetAsString(std::string(180, '1'));
    rows.Post();
    // The edited row is copied into a one-row set, so exactly that row is sent.
    TDataSet one;
    one.CopyStructure(rows);
    one.Append();
    CopyFieldValues(rows, one);
    one.Post();
    // Returns the error text of an EDumoError, or "accepted" when the call goes through.
    const auto refused = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const EDumoError& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    // Saving the forged row, deleting the administrator and resetting its password must each be
    // refused with the no-right message.
    EXPECT_EQ(refused([&] { DalPostData("DALURL_Operator_InsertOrUpdate", one.Data()); }), kNoRightMessage);
    EXPECT_EQ(refused([&] { DalDeleteById("DALURL_Operator_DeleteById", adminId); }), kNoRightMessage);
    EXPECT_EQ(refused([&] {
                  DalExecute("DALURL_ServerScript_ExecuteSql", {{"cmdname", "operator-reset-password"}, {"@operatorid", std::to_string(adminId)}});
              }),
              kNoRightMessage);
    // The clerk's rights and the administrator's password are unchanged after the refused writes.
    EXPECT_EQ(Text("select cRight from operator where OperatorID = @i", {{"i", clerkId}}), clerkRights);
    EXPECT_TRUE(Service().LoginAs("管理员", kPassword));

    // Even the administrator cannot delete the built-in user or take its rights.
    Service().Login();
    // Logged in as the administrator, deleting the built-in user is refused with its own message.
    EXPECT_EQ(refused([&] { DalDeleteById("DALURL_Operator_DeleteById", adminId); }), "不能删除内置“管理员”!");
    rows.SetData(DalSelectData("DALURL_Operator_GetAll"));
    ASSERT_TRUE(rows.Locate("OperatorID", Value(adminId)));
    for (auto& def : rows.FieldDefs()) def.ReadOnly = false;
    rows.Edit();
    rows.FieldByName("cRight").SetAsString(std::string(180, '0'));
    rows.Post();
    // The same one-row set is reused: it is emptied and refilled with the administrator's row with
    // every right cleared.
    one.EmptyDataSet();
    one.Append();
    CopyFieldValues(rows, one);
    one.Post();
    EXPECT_EQ(refused([&] { DalPostData("DALURL_Operator_InsertOrUpdate", one.Data()); }), "不能修改系统内置“管理员”的权限！");
    // The administrator keeps 180 '1' characters and its row still exists.
    EXPECT_EQ(Text("select cRight from operator where OperatorID = @i", {{"i", adminId}}), std::string(180, '1'));
    EXPECT_EQ(Service().Scalar("select count(*) from operator where OperatorID = @i", {{"i", adminId}}).AsInteger(), 1);
}

// ---- field permissions and the dictionary editor

TEST_F(AdminTest, AFieldHiddenByPermissionDisappearsFromABillGrid)
{
    WhenModal<TfrmFieldPermisson>([](TfrmFieldPermisson& w) {
        // Ticking bVisable for iCPrice of sellback is what the grid check below reads as hidden,
        // so a set bVisable means the column is hidden.
        ASSERT_TRUE(w.adsMain.Locate("cName", Value("sellback")));
        ASSERT_TRUE(w.adsDetail.Locate("cFieldName", Value("iCPrice")));
        w.adsDetail.Edit();
        w.adsDetail.FieldByName("bVisable").SetAsBoolean(true);
        w.btnCancel->click();   // the tick is stored whichever button closes the window
    });
    OpenWindow("TfrmFieldPermisson");

    TDataSet lines;
    // The lines are built from the dictionary, and then the stored permissions for sellback are
    // applied. Only iCPrice should vanish; the other money columns stay.
    TDataHelper::BuildDictDataSet("Core_SellBack", lines, true);
    TDalFieldPermission().HideFields(lines, "sellback");
    TDumoGrid grid;
    grid.SetDataSet(&lines);
    EXPECT_FALSE(grid.ColumnVisible(grid.ColumnOfField("iCPrice")));
    EXPECT_TRUE(grid.ColumnVisible(grid.ColumnOfField("iCMoney")));
    EXPECT_TRUE(grid.ColumnVisible(grid.ColumnOfField("iMoney")));
    grid.SetDataSet(nullptr);

    // Values with "&", "=" and blanks arrive whole.
    StoreFieldPermission("a&b=c d", "x = y", true);
    // The name and field with '&', '=' and blanks must match whole, which shows they were not
    // split on the way to the service.
    EXPECT_EQ(Service().Scalar("select bVisable from dicts where cName = @n and cFieldName = @f",
                               {{"n", "a&b=c d"}, {"f", "x = y"}}).AsInteger(),
              1);
    // Puts sellback's iCPrice back to visible for the other tests.
    StoreFieldPermission("sellback", "iCPrice", false);
}

TEST_F(AdminTest, ANewDictionaryListSavedTwiceStaysOneList)
{
    OpenWindow("TfrmTblFieldAttrib");
    ASSERT_TRUE(frmTblFieldAttrib);
    TfrmTblFieldAttrib& w = *frmTblFieldAttrib;
    // A new list with one field line is saved; after the save the window must be browsing again.
    w.NewClick();
    w.edtListName->setText("Test_List");
    w.edtListDispName->setText("测试");
    w.cdsDetail.Append();
    w.cdsDetail.FieldByName("faFieldName").SetAsString("cInvCode");
    w.cdsDetail.FieldByName("faDispName").SetAsString("款号");
    w.cdsDetail.Post();
    w.SaveClick();
    EXPECT_EQ(w.EditState, TfrmTblFieldAttrib::kBrowsing);
    w.EditClick();
    w.edtListDispName->setText("测试二");
    // The second save must update the same list, not insert a new one: one tblList row with the
    // new display name, and one tblfa row for its id.
    w.SaveClick();
    EXPECT_EQ(Service().Scalar("select count(*) from tblList where ListName = @n", {{"n", "Test_List"}}).AsInteger(), 1);
    EXPECT_EQ(Text("select ListDispName from tblList where ListName = @n", {{"n", "Test_List"}}), "测试二");
    const int id = static_cast<int>(w.adsMain.FieldByName("tbllistid").AsInteger());
    EXPECT_EQ(Service().Scalar("select count(*) from tblfa where tbllistid = @i", {{"i", id}}).AsInteger(), 1);

    // Unsaved changes keep the window open.
    w.EditClick();
    boxes.boxes.clear();
    // While editing, close is refused and the unsaved-changes box is shown.
    EXPECT_FALSE(w.close());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kUnsavedText});
    w.CancelClick();

    QTemporaryDir dir;
    // A version with a path part is refused. A plain one writes "<version>-List.dll" and
    // "<version>-Fa.dll" into the chosen folder.
    EXPECT_FALSE(w.ExportAll("../x", dir.path().toStdString()));
    EXPECT_TRUE(w.ExportAll("8.5", dir.path().toStdString()));
    EXPECT_TRUE(QFile::exists(dir.path() + "/8.5-List.dll"));
    EXPECT_TRUE(QFile::exists(dir.path() + "/8.5-Fa.dll"));
    // Deleting the list removes its row, leaving the database as it was.
    w.DeleteClick();
    EXPECT_EQ(Service().Scalar("select count(*) from tblList where ListName = @n", {{"n", "Test_List"}}).AsInteger(), 0);
}

// ---- print templates

TEST_F(AdminTest, ATemplateImportedExportedAndCleared)
{
    OpenWindow("TfrmReport");
    ASSERT_TRUE(frmReport);
    TfrmReportEdit& edit = *frmReport->Editor();
    QTemporaryDir dir;
    const std::string source = dir.path().toStdString() + "/in.rpt";
    // The bytes include two control characters and non-ASCII text, so only a byte-exact copy
    // passes the comparisons.
    const std::string bytes = "<report>label \x01\x02 模板</report>";
    std::ofstream(source, std::ios::binary) << bytes;
    auto fileText = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };

    WhenModal<TfrmReportEdit>([&](TfrmReportEdit& e) {
        e.edtName->setText("测试小票");
        e.cmbReportClass->setCurrentText("销售单报表");
        e.cbIsDefaultTicket->setChecked(true);
        e.ImportTemplate(source);
        // "out.txt" has no .rpt extension, so ".rpt" is appended and the returned path is the one
        // written.
        const std::string written = e.ExportTemplate(dir.path().toStdString() + "/out.txt");
        EXPECT_EQ(written, dir.path().toStdString() + "/out.txt.rpt");
        EXPECT_EQ(fileText(written), bytes);
        // The export button proposes the report's name, in the folder last chosen in.
        RememberFolderOf(QString::fromStdString(source));
        // The save dialog must open in the remembered folder, proposing the report's name with
        // ".rpt". Accepting it writes there.
        WhenModal<QFileDialog>([&](QFileDialog& files) {
            EXPECT_EQ(files.directory().absolutePath(), QDir(dir.path()).absolutePath());
            EXPECT_EQ(files.selectedFiles().value(0), QDir(dir.path()).absoluteFilePath("测试小票.rpt"));
            QMetaObject::invokeMethod(&files, "accept");
        });
        e.btnExport->click();
        EXPECT_EQ(fileText(dir.path().toStdString() + "/测试小票.rpt"), bytes);
        e.btnSave->click();
    });
    // AddClick opens the edit modal handled above; the saved row's id is then read from the
    // window's data set.
    frmReport->AddClick();
    const int id = static_cast<int>(edit.adsMain.FieldByName("ReportId").AsInteger());
    ASSERT_GT(id, 0);
    EXPECT_EQ(Text("select Name from report where ReportId = @i", {{"i", id}}), "测试小票");
    // A second default receipt is accepted beside the starter one; the receipt print takes the first the
    // server answers.
    const int starter = static_cast<int>(
        Service().Scalar("select ReportId from report where Name = @n", {{"n", "销售小票（58mm）"}}).AsInteger());
    EXPECT_EQ(Service().Scalar("select IsDefaultTicket from report where ReportId = @i", {{"i", starter}}).AsInteger(), 1);
    EXPECT_EQ(Service().Scalar("select IsDefaultTicket from report where ReportId = @i", {{"i", id}}).AsInteger(), 1);
    // With two default receipts, the lower ReportId is the one expected.
    EXPECT_EQ(TDalFrxReport::GetDefaultTicketId(), std::min(starter, id));

    // Cleared at once, without a question: the exported template is empty.
    ASSERT_TRUE(edit.adsMain.Locate("ReportId", Value(id)));
    // "kept.RPT" keeps its upper-case extension, as EnsureRptExtension allows.
    EXPECT_EQ(fileText(edit.ExportTemplate(dir.path().toStdString() + "/kept.RPT")), bytes);
    // The box count is taken before clearing, to show that ClearTemplate asks nothing.
    const size_t questions = boxes.Texts().size();
    edit.ClearTemplate();
    EXPECT_EQ(boxes.Texts().size(), questions);
    // "cleared" gets ".rpt" appended. The file written from the cleared row is empty.
    EXPECT_EQ(fileText(edit.ExportTemplate(dir.path().toStdString() + "/cleared")), "");
    // Saving the row again does not bring the old template back.
    WhenModal<TfrmReportEdit>([](TfrmReportEdit& e) {
        e.edtName->setText("测试小票二");
        e.btnSave->click();
    });
    frmReport->EditClick();
    EXPECT_EQ(Text("select Name from report where ReportId = @i", {{"i", id}}), "测试小票二");
    EXPECT_EQ(fileText(edit.ExportTemplate(dir.path().toStdString() + "/again")), "");

    // Put the starter receipt back as the default for the other tests of the program.
    Service().Sql().Execute("delete from report where ReportId = @i", {{"i", id}});
    // Both the test row is deleted and the starter's flag is set again, so the default receipt is
    // the same for later tests.
    Service().Sql().Execute("update report set IsDefaultTicket = 1 where Name = @n", {{"n", "销售小票（58mm）"}});
}

// 报表管理 keeps the template rows and their files; it designs nothing: its toolbar is 新增, 编辑, 删除, 保存 and
// 退出, and a template is designed from a saved bill's print menu.
TEST_F(AdminTest, TemplateManagementOffersNoDesign)
{
    OpenWindow("TfrmReport");
    ASSERT_TRUE(frmReport);
    std::vector<std::string> buttons;
    // Separators are skipped, so only the five buttons are compared, in order.
    for (QAction* a : frmReport->ToolBar1->actions())
        if (!a->isSeparator()) buttons.push_back(a->text().toStdString());
    EXPECT_EQ(buttons, (std::vector<std::string>{"新增", "编辑", "删除", "保存", "退出"}));
    // No button anywhere in the window may carry 设计 in its text.
    for (QWidget* w : frmReport->findChildren<QWidget*>())
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(b->text().indexOf("设计"), -1) << b->text().toStdString();
        }
}

}  // namespace
