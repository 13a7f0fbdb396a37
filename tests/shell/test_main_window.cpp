/*
 * Checks the main window of the shell against a fake user session, and also covers print-library
 * registration and the start-up update hand-over. The fixture registers fake business windows in
 * the window registry by name, so each open is counted and shown as an MDI child. Open sets
 * CurrentUser, builds and shows TfrmMain, then calls RefreshSession, which applies the user kind
 * and rights. Message boxes go through the base fixture's boxes recorder. A test sets
 * boxes.answers before a trigger to pick the reply, then reads the recorded titles, texts and
 * buttons.
 */
#include <QAction>
#include <QCloseEvent>
#include <QPointer>
#include <QDesktopServices>
#include <QUrl>
#include <functional>
#include <QMenu>
#include <QMenuBar>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QToolBar>
#include <set>

#include "core/AppPaths.h"
#include "core/Rights.h"
#include "gateway/TextConfig.h"
#include "shell/ComRegistration.h"
#include "core/DateTime.h"
#include "core/Errors.h"
#include "core/IniFile.h"
#include "ui/LayoutStore.h"
#include "ui/MdiForms.h"
#include "ui/Messages.h"
#include "shell/Startup.h"
#include "gateway/UserInfo.h"
#include "ui/WindowRegistry.h"
#include "shell/frmMain.h"
#include "ui/ActionRights.h"
#include "shell/WindowOpening.h"
#include "ShellTestSupport.h"

namespace {

// A business window of a later module, opened through the registry.
class TfrmFake : public QWidget {};

// Counts how often each registered window name was opened and keeps the widget shown for it, so
// tests can check counts, activation and destruction per name.
struct Opened {
    std::map<std::string, int> count;
    std::map<std::string, QPointer<TfrmFake>> windows;
    void Register(const std::string& name)
    {
        // The opener captures this, so the Opened object must outlive every session that can still
        // run it. windows[name] is passed as its map slot. SaleWindowByOptionOpensOnce relies on
        // that slot holding the same window after the first open, so a second open brings it
        // forward instead of adding a subwindow.
        RegisterWindow(name, [this, name] {
            ++count[name];
            ShowMdiChild(windows[name]);
        });
    }
};

// Kind 2 is treated as a clerk and any other kind as back office. The rights string is read one
// character per right, 1-based: right n is character n-1. The fixed server date is what
// StatusBarShowsAccountOperatorAndServerDate expects in panel 2.
TUserInfo MakeUser(int kind, const std::string& rights)
{
    TUserInfo u;
    u.UserName = kind == 2 ? "营业员甲" : "老板";
    u.UserKind = kind;
    u.Rights = rights;
    u.ServerDate = EncodeDate(2024, 3, 5);
    return u;
}

class MainWindowTest : public TShellTest {
protected:
    // The five names are registered before any TfrmMain exists, so actions and the back-office
    // navigation page find an opener. LoginAccount feeds status panel 0, the window title and the
    // exit question.
    void SetUp() override
    {
        TShellTest::SetUp();
        LoginAccount = "测试账号";
        for (const char* name : {"TfrmPurchase", "TfrmRcSell", "TfrmSell", "TfrmNavigation", "TfrmAdjust"})
            opened.Register(name);
    }
    void TearDown() override
    {
        // The main window is destroyed first, then the option reader is reset to empty and the
        // base teardown runs.
        main.reset();
        SetOptionReader({});
        TShellTest::TearDown();
    }
    // Calling Open again replaces the previous window: the unique_ptr assignment destroys it.
    // ToolbarByUserKind relies on this to run two sessions in one test.
    TfrmMain& Open(const TUserInfo& user)
    {
        CurrentUser = user;
        main = std::make_unique<TfrmMain>(nullptr);
        main->show();
        // RefreshSession runs after show, and a later call picks up changed rights, as
        // ActionsFollowTheRightsOnBothToolbars does with SetRights.
        main->RefreshSession();
        return *main;
    }
    // The toolbar button of an entry (its own action, or the copy carrying a caption of its own).
    static QAction* Button(QToolBar* bar, const QString& text)
    {
        // Returns the first action whose text matches, or nullptr when none does.
        // EXPECT_TRUE(Button(...)) therefore checks presence, while calling ->isEnabled() on the
        // result assumes the button exists.
        for (QAction* a : bar->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    Opened opened;
    std::unique_ptr<TfrmMain> main;
};

}  // namespace

// Rights are all '1' over 180 characters, so nothing is refused. The adjustment window is opened
// only so the screenshot shows a child. Panel 3 is checked only for being non-empty.
TEST_F(MainWindowTest, StatusBarShowsAccountOperatorAndServerDate)
{
    TfrmMain& m = Open(MakeUser(1, std::string(180, '1')));
    m.resize(1100, 650);
    m.Action("acAdjust")->trigger();
    SaveShot(m, "main-backoffice");
    EXPECT_EQ(m.PanelText(0), "账号:测试账号");
    EXPECT_EQ(m.PanelText(1), "操作员:老板 []");
    EXPECT_EQ(m.PanelText(2), "日期：2024-03-05");
    EXPECT_FALSE(m.PanelText(3).isEmpty());
    EXPECT_EQ(m.windowTitle(), "测试账号 Dumo服装管理网络版 - 8.5.85");
}

// Each block opens a new session. Only the back-office session opens the navigation page at start,
// and 库存报表 belongs to the clerk's toolbar alone.
TEST_F(MainWindowTest, ToolbarByUserKind)
{
    {
        TfrmMain& m = Open(MakeUser(2, std::string(180, '1')));
        EXPECT_TRUE(m.ClerkToolBar()->isVisible());
        EXPECT_FALSE(m.BackEndToolBar()->isVisible());
        EXPECT_EQ(opened.count["TfrmNavigation"], 0);   // no navigation page for clerks
        EXPECT_TRUE(Button(m.ClerkToolBar(), "会员管理"));
        EXPECT_TRUE(Button(m.ClerkToolBar(), "销售报表"));
    }
    {
        TfrmMain& m = Open(MakeUser(1, std::string(180, '1')));
        EXPECT_FALSE(m.ClerkToolBar()->isVisible());
        EXPECT_TRUE(m.BackEndToolBar()->isVisible());
        EXPECT_GE(opened.count["TfrmNavigation"], 1);
        EXPECT_TRUE(Button(m.BackEndToolBar(), "采购入库"));
        EXPECT_FALSE(Button(m.BackEndToolBar(), "库存报表"));
    }
}

TEST_F(MainWindowTest, ActionsFollowTheRightsOnBothToolbars)
{
    // Characters 40 and 105 switch off rights 41 and 106, the tags of acSell and acVIP in
    // ActionTable. The clerk's 会员管理 is a toolbar copy of acVIP with its own caption, so this shows
    // copies follow their action's right.
    std::string rights(180, '1');
    rights[41 - 1] = '0';
    rights[106 - 1] = '0';
    TfrmMain& m = Open(MakeUser(2, rights));
    EXPECT_FALSE(m.Action("acSell")->isEnabled());
    EXPECT_FALSE(Button(m.ClerkToolBar(), "销售开单")->isEnabled());
    EXPECT_FALSE(Button(m.BackEndToolBar(), "销售开单")->isEnabled());
    EXPECT_FALSE(Button(m.ClerkToolBar(), "会员管理")->isEnabled());
    EXPECT_TRUE(m.Action("acAdjust")->isEnabled());
    EXPECT_TRUE(m.Action("acExit")->isEnabled());

    // The rights given back: the copies follow.
    CurrentUser.SetRights(std::string(180, '1'));
    // After SetRights the new rights take effect only through RefreshSession, which re-enables the
    // 会员管理 copy.
    m.RefreshSession();
    EXPECT_TRUE(Button(m.ClerkToolBar(), "会员管理")->isEnabled());
}

// ---- the menus, toolbars and actions of the main window, written out from its action table

namespace {

// One row per action of the main window; the table's order is the order m.Actions() must return.
struct TActionRow {
    const char* name;
    const char* caption;   // nullptr: the caption is ours to choose
    // The tag is a 1-based right number, so tag 41 is character 40 of the rights string.
    int tag;               // the right that enables it (0: always)
    // An empty shortcut compares equal to an empty QKeySequence.
    const char* shortcut;
};

const std::vector<TActionRow>& ActionTable()
{
    static const std::vector<TActionRow> rows = {
        {"acHelp", "帮助", 0, "F1"},
        {"acHome", "Dumo软件网站", 0, ""},
        {"acAbout", "关于...", 0, ""},
        {"acEditPass", "修改密码", 0, ""},
        {"acReLogin", "重新登录...", 0, ""},
        {"acPurchase", "采购入库", 21, ""},
        {"acPurBack", "采购退货", 26, ""},
        {"acSell", "销售开单", 41, ""},
        {"acSellBack", "销售退货", 46, ""},
        {"acAdjust", "调拨开单", 51, ""},
        {"acCheckInv", "盘 点 单", 16, ""},
        {"acCustomer", "客户资料", 92, ""},
        {"acInventory", "货品资料", 94, ""},
        {"acImport", nullptr, 1, ""},
        {"acBugFix", "工具程序...", 1, ""},
        {"acVIP", "VIP会员管理", 106, ""},
        {"acNav", "业务导航", 0, ""},
        {"acBegin", "快速入门...", 0, ""},
        {"acRestoreWidth", "所有窗口恢复默认大小", 0, ""},
        {"acFieldPermission", "字段权限设置...", 10, ""},
        {"acServerSet", "服务器设置...", 12, ""},
        {"acDictEdit", "字典数据编辑...", 10, ""},
        {"acCheckLostInvCode", "检查误删除款号、颜色", 1, ""},
        {"acReloadServerScript", "刷新缓存", 179, ""},
        {"acAllot", "采购订单分配", 57, ""},
        {"acRegDumoPrint", "注册打印控件", 0, ""},
        {"acExit", "退出系统", 0, "Ctrl+Q"},
        {"acStockReport", "库存报表", 120, ""},
        {"acSellReport", "销售综合报表", 130, ""},
        {"acCheckStore", "盘点单", 31, ""},
        {"acMySet", "选项...", 11, ""},
        {"acReportPSS", "进销存表", 123, ""},
    };
    return rows;
}

// What a menu or toolbar shows, entry by entry: "-" a separator, else the entry's caption with the action it runs
// ("acImport" names the entry whose caption is ours).
struct TShownEntry {
    const char* caption;
    const char* action;
};
using TShown = std::vector<TShownEntry>;

}  // namespace

// Compares the menus and both toolbars entry by entry with the lists below, then checks every
// action's caption, tag, shortcut and placement, and that its right alone switches it.
TEST_F(MainWindowTest, MenusToolbarsAndActionsAreThoseOfTheActionTable)
{
    const TShown file = {{"重新登录...", "acReLogin"},     {"-", nullptr},
                         {"字段权限设置...", "acFieldPermission"}, {"工具程序...", "acBugFix"},
                         {"检查误删除款号、颜色", "acCheckLostInvCode"}, {nullptr, "acImport"},
                         {"-", nullptr},                  {"刷新缓存", "acReloadServerScript"},
                         {"字典数据编辑...", "acDictEdit"}, {"注册打印控件", "acRegDumoPrint"},
                         {"-", nullptr},                  {"所有窗口恢复默认大小", "acRestoreWidth"},
                         {"选项...", "acMySet"},           {"-", nullptr},
                         {"退出系统", "acExit"}};
    const TShown help = {{"帮助", "acHelp"}, {"Dumo软件网站", "acHome"}, {"关于...", "acAbout"}};
    const TShown clerkBar = {{"销售开单", "acSell"},     {"调拨开单", "acAdjust"},     {"盘点单", "acCheckStore"},
                             {"会员管理", "acVIP"},      {"-", nullptr},               {"销售报表", "acSellReport"},
                             {"库存报表", "acStockReport"}, {"进销存表", "acReportPSS"}, {"-", nullptr},
                             {"修改密码", "acEditPass"}, {"-", nullptr},               {"退出系统", "acExit"}};
    const TShown backEndBar = {{"采购入库", "acPurchase"}, {"销售开单", "acSell"},      {"销售退货", "acSellBack"},
                               {"调拨开单", "acAdjust"},   {"-", nullptr},              {"货品资料", "acInventory"},
                               {"客户资料", "acCustomer"}, {"会员管理", "acVIP"},       {"-", nullptr},
                               {"修改密码", "acEditPass"}, {"-", nullptr},              {"业务导航", "acNav"},
                               {"帮助", "acHelp"},         {"退出系统", "acExit"}};
    // Reachable by nothing but their code: the navigation page opens the purchase return and the gain/loss sheet.
    const std::set<std::string> placedNowhere = {"acPurBack", "acCheckInv", "acAllot", "acServerSet", "acBegin"};

    // rights::kCount characters of '1' give every right, so every action starts enabled.
    TfrmMain& m = Open(MakeUser(1, std::string(rights::kCount, '1')));
    std::set<std::string> placed;
    const auto compare = [&](const QList<QAction*>& shown, const TShown& expected, const char* where) {
        SCOPED_TRACE(where);
        // An ASSERT failing inside the lambda leaves only the lambda; the test goes on with the
        // next menu or toolbar.
        ASSERT_EQ(shown.size(), static_cast<qsizetype>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            QAction* a = shown[static_cast<qsizetype>(i)];
            const TShownEntry& e = expected[i];
            if (e.caption && std::string(e.caption) == "-") {
                EXPECT_TRUE(a->isSeparator()) << i;
                continue;
            }
            // A toolbar entry with a caption of its own is a copy that runs its action.
            const std::string runs = a->objectName().section('_', 0, 0).toStdString();
            EXPECT_EQ(runs, e.action) << i;
            EXPECT_EQ(a->text().toStdString(), e.caption ? e.caption : m.Action(e.action)->text().toStdString()) << i;
            // placed collects every action reachable from a menu or toolbar, for the placedNowhere
            // check below.
            placed.insert(runs);
        }
    };
    std::vector<std::string> titles;
    for (QAction* top : m.menuBar()->actions()) titles.push_back(top->text().toStdString());
    ASSERT_EQ(titles, (std::vector<std::string>{"文件(&F)", "窗口(&W)", "帮助(&H)"}));
    const QList<QAction*> menus = m.menuBar()->actions();
    compare(menus[0]->menu()->actions(), file, "文件");
    compare(menus[2]->menu()->actions(), help, "帮助");
    // Only the first three entries of the window menu are fixed; anything after them is not
    // compared.
    const QList<QAction*> windows = menus[1]->menu()->actions();
    ASSERT_GE(windows.size(), 3);
    EXPECT_EQ(windows[0]->text(), "层叠窗口");
    EXPECT_EQ(windows[1]->text(), "垂直平铺");
    EXPECT_EQ(windows[2]->text(), "水平平铺");
    compare(m.ClerkToolBar()->actions(), clerkBar, "tbEmploy");
    compare(m.BackEndToolBar()->actions(), backEndBar, "tbBackEnd");

    // Every action of the main window is a row of the table, with its caption, right and shortcut.
    std::vector<std::string> names, expectedNames;
    for (QAction* a : m.Actions()) names.push_back(a->objectName().toStdString());
    for (const TActionRow& row : ActionTable()) expectedNames.push_back(row.name);
    EXPECT_EQ(names, expectedNames);
    for (const TActionRow& row : ActionTable()) {
        SCOPED_TRACE(row.name);
        QAction* a = m.Action(row.name);
        ASSERT_TRUE(a);
        if (row.caption) {
            EXPECT_EQ(a->text().toStdString(), row.caption);
        }
        EXPECT_FALSE(a->text().isEmpty());
        EXPECT_EQ(ActionTag(a), row.tag);
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(row.shortcut)));
        // An action must be placed somewhere exactly when it is not listed in placedNowhere; both
        // mistakes fail this line.
        EXPECT_EQ(placed.count(row.name) == 0, placedNowhere.count(row.name) == 1);
        if (row.tag == 0) continue;
        // Enabled by its right alone.
        std::string without(rights::kCount, '1');
        without[static_cast<size_t>(row.tag - 1)] = '0';
        EnableActionsByRights(m.Actions(), without);
        EXPECT_FALSE(a->isEnabled());
        EnableActionsByRights(m.Actions(), std::string(rights::kCount, '1'));
        EXPECT_TRUE(a->isEnabled());
    }
}

// A clerk given every right finds on the menus and the clerk's toolbar what they carry, and nothing more: the
// gain/loss sheet ("盘 点 单") and the purchase order allocation stay where the navigation page and their code
// reach them, and the clerk's 盘点单 is the stock count.
TEST_F(MainWindowTest, AClerkReachesTheClerksToolbarAndTheFileMenuOnly)
{
    // Collects the object names of every menu entry and of every clerk-toolbar entry, reducing
    // copies to their action's name. Unnamed menu entries, such as separators, are skipped.
    TfrmMain& m = Open(MakeUser(2, std::string(rights::kCount, '1')));
    std::set<std::string> reachable;
    for (QAction* top : m.menuBar()->actions())
        if (top->menu())
            for (QAction* a : top->menu()->actions())
                if (!a->objectName().isEmpty()) reachable.insert(a->objectName().toStdString());
    for (QAction* a : m.ClerkToolBar()->actions())
        if (!a->isSeparator()) reachable.insert(a->objectName().section('_', 0, 0).toStdString());
    // Even with every right, these back-office actions appear on no menu and not on the clerk's
    // toolbar.
    for (const char* name : {"acCheckInv", "acAllot", "acPurBack", "acPurchase", "acSellBack", "acServerSet", "acNav"})
        EXPECT_EQ(reachable.count(name), 0u) << name;
    for (const char* name : {"acSell", "acAdjust", "acCheckStore", "acVIP", "acSellReport", "acStockReport",
                             "acReportPSS", "acEditPass", "acExit", "acReLogin", "acMySet"})
        EXPECT_EQ(reachable.count(name), 1u) << name;
    // The clerk's 盘点单 is acCheckStore itself, not a copy, and its tag is rights::StockCount.
    // acCheckInv, captioned 盘 点 单, is a different action.
    QAction* count = Button(m.ClerkToolBar(), "盘点单");
    ASSERT_TRUE(count);
    EXPECT_EQ(count, m.Action("acCheckStore"));
    EXPECT_EQ(ActionTag(count), rights::StockCount);
}

TEST_F(MainWindowTest, MissingRightShowsTheMessageAndOpensNothing)
{
    // Right 21 lies beyond this rights string: the action stays enabled, the check refuses.
    TfrmMain& m = Open(MakeUser(1, std::string(20, '1')));
    // The 20-character string has no character for right 21, so enabling leaves acPurchase
    // enabled. Triggering it must still show exactly one refusal box and open nothing.
    ASSERT_TRUE(m.Action("acPurchase")->isEnabled());
    m.Action("acPurchase")->trigger();
    EXPECT_EQ(opened.count["TfrmPurchase"], 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Title, "信息");
    EXPECT_EQ(boxes.boxes[0].Text, "对不起，您没有操作此功能的权限，请与系统管理员联系！");
}

TEST_F(MainWindowTest, SaleWindowByOptionOpensOnce)
{
    TfrmMain& m = Open(MakeUser(2, std::string(180, '1')));
    // Without an option reader, selling opens TfrmRcSell.
    m.Action("acSell")->trigger();
    EXPECT_EQ(opened.count["TfrmRcSell"], 1);
    EXPECT_EQ(opened.count["TfrmSell"], 0);

    // With WholesaleSaleFirst read as true, selling opens TfrmSell instead. Both triggers run its
    // opener, hence the count of 2, but only one TfrmSell subwindow is added beside TfrmRcSell.
    SetOptionReader([](TShopOption o) { return o == TShopOption::WholesaleSaleFirst; });
    m.Action("acSell")->trigger();
    m.Action("acSell")->trigger();
    EXPECT_EQ(opened.count["TfrmSell"], 2);
    // The second click brought the same window forward.
    EXPECT_EQ(m.MdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(m.MdiArea()->activeSubWindow()->widget(), opened.windows["TfrmSell"].data());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(MainWindowTest, ExitAsksAndCancelKeepsTheProgramRunning)
{
    TfrmMain& m = Open(MakeUser(2, std::string(180, '1')));
    m.Action("acAdjust")->trigger();
    ASSERT_EQ(m.MdiArea()->subWindowList().size(), 1);

    // The first reply is Cancel: the window stays visible and the question, with its title and
    // OK/Cancel buttons, is recorded once.
    boxes.answers = {mbCancel};
    m.Action("acExit")->trigger();
    EXPECT_TRUE(m.isVisible());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Title, "信息提示");
    EXPECT_EQ(boxes.boxes[0].Text, "您确实要退出 测试账号 Dumo服装管理网络版 - 8.5.85 吗？");
    EXPECT_EQ(boxes.boxes[0].Buttons, mbOK | mbCancel);

    boxes.answers = {mbOK};
    m.Action("acExit")->trigger();
    // Deferred deletes are processed here so the children scheduled for deletion on exit are gone.
    // Only then does the QPointer to the adjustment window read null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(m.isVisible());
    EXPECT_TRUE(opened.windows["TfrmAdjust"].isNull());
}

TEST_F(MainWindowTest, RestoreWidthDeletesTheLayoutFile)
{
    TfrmMain& m = Open(MakeUser(1, std::string(180, '1')));
    // The layout store is pointed at the default file and a placement is saved, so the file exists
    // before the action runs.
    LayoutStore().SetFileName(DefaultLayoutFile());
    LayoutStore().SavePlacement("TfrmSell", {QRect(1, 2, 300, 200), false});
    ASSERT_TRUE(FileExists(DefaultLayoutFile()));
    m.Action("acRestoreWidth")->trigger();
    EXPECT_FALSE(FileExists(DefaultLayoutFile()));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"当前账套所有窗口恢复默认大小 完成！"});
}

TEST_F(MainWindowTest, ActionsWithoutWindowsSayTheyAreNotBuiltYet)
{
    TfrmMain& m = Open(MakeUser(1, std::string(180, '1')));
    // Each of these six actions has no window yet. Each trigger must add one box with
    // kNotBuiltText and open nothing, leaving the back-office navigation page as the only
    // subwindow.
    const std::vector<const char*> names = {"acPurBack", "acCheckInv", "acCustomer", "acInventory", "acVIP", "acMySet"};
    for (const char* name : names) {
        ASSERT_TRUE(m.Action(name)) << name;
        m.Action(name)->trigger();
    }
    EXPECT_EQ(m.MdiArea()->subWindowList().size(), 1);   // only the navigation page
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>(names.size(), kNotBuiltText));
}

TEST(ComRegistration, EveryFailureRaisesItsText)
{
    // DUMO_FAKE_PRINT_LIB names a library built for these checks. The checks go in order: a
    // missing file, a file that is not a library, a missing entry point, an entry that reports
    // failure, and finally an entry that succeeds and returns true.
    const std::string lib = std::string(DUMO_FAKE_PRINT_LIB);
    const std::string missing = "/nonexistent/libDumoPrint.so";
    try {
        RegisterComServer(missing);
        FAIL();
    } catch (const EDumoError& e) {
        EXPECT_EQ(std::string(e.what()), "文件 " + missing + " 不存在！");
    }
    QTemporaryDir dir;
    const std::string notALibrary = dir.path().toStdString() + "/libDumoPrint.so";
    // The file exists but cannot be loaded, which yields the load-failure text rather than the
    // missing-file text.
    WriteFileAtomic(notALibrary, "not a library");
    try {
        RegisterComServer(notALibrary);
        FAIL();
    } catch (const EDumoError& e) {
        EXPECT_EQ(std::string(e.what()), "失败地装载 \"" + notALibrary + "\"");
    }
    try {
        RegisterComServer(lib, "DumoPrint_RegisterServer");
        FAIL();
    } catch (const EDumoError& e) {
        EXPECT_EQ(std::string(e.what()), "DumoPrint_RegisterServer 过程没有找到在 \"" + lib + "\"");
    }
    EXPECT_THROW(RegisterComServer(lib, "RegisterFails"), EDumoError);
    EXPECT_TRUE(RegisterComServer(lib, "RegisterOk"));
}

using StartUpTest = TShellTest;

TEST_F(StartUpTest, UpdateFolderAndHandOverOnlyWhenAProgramWaits)
{
    // StartUpdateSwapper returns false while no new program waits, and also while one waits but
    // the swapper program is absent; start-up carries on in both cases.
    EnsureUpdateFolder();
    EXPECT_TRUE(QDir(QString::fromStdString(UpdateFolder())).exists());
    EXPECT_FALSE(StartUpdateSwapper());   // nothing waits

    // A new program waits but the swapper is missing: start-up goes on.
    WriteFileAtomic(UpdateFolder() + kMainProgramFile, "new");
    EXPECT_FALSE(StartUpdateSwapper());

    // With a swapper present it is started with the file name twice.
    const std::string swapper = ProgramFolder() + kSwapperProgram;
    // The marker appears whole (written aside, then renamed): the test reads it as soon as it exists.
    WriteFileAtomic(swapper, "#!/bin/sh\nd=$(dirname \"$0\")\necho \"$1|$2\" > \"$d/swapped.part\" && mv \"$d/swapped.part\" "
                             "\"$d/swapped\"\n");
    // Owner read and execute permission let the script be started as a program.
    QFile::setPermissions(QString::fromStdString(swapper), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(StartUpdateSwapper());
    const std::string marker = ProgramFolder() + "swapped";
    // Polls up to 3000 times at 10 ms, so at most about 30 seconds, because the swapper runs on
    // its own after StartUpdateSwapper returns.
    for (int i = 0; i < 3000 && !FileExists(marker); ++i)
        QThread::msleep(10);
    // The script writes its two arguments joined by '|', so the marker must hold the main
    // program's file name twice.
    EXPECT_EQ(ReadFileBytes(marker), std::string(kMainProgramFile) + "|" + kMainProgramFile + "\n");
}

TEST_F(MainWindowTest, TilingSetsWindowsSideBySideOrStacked)
{
    TfrmMain& m = Open(MakeUser(2, std::string(180, '1')));
    m.resize(1000, 700);
    m.Action("acAdjust")->trigger();
    m.Action("acSell")->trigger();
    ASSERT_EQ(m.MdiArea()->subWindowList().size(), 2);
    // Expected geometry is derived from the MDI viewport, not the window. For a viewport 980 wide,
    // vertical tiling gives each window width 490, the second starting at x 490. Integer division
    // drops an odd pixel.
    const QRect area = m.MdiArea()->viewport()->rect();
    m.TileSubWindows(Qt::Vertical);
    auto subs = m.MdiArea()->subWindowList();
    EXPECT_EQ(subs[0]->geometry(), QRect(0, 0, area.width() / 2, area.height()));
    EXPECT_EQ(subs[1]->geometry(), QRect(area.width() / 2, 0, area.width() / 2, area.height()));
    m.TileSubWindows(Qt::Horizontal);
    // After horizontal tiling the second window takes the lower half at full width, starting at y
    // equal to half the height.
    EXPECT_EQ(subs[1]->geometry(), QRect(0, area.height() / 2, area.width(), area.height() / 2));
}

namespace {

// A bill holding unsaved work: it says so and stays open when asked to close.
class TfrmUnsaved : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Shows the unsaved-work message, then ignores the close, so the window stays open and
        // refuses the exit.
        MsgInfo("当前单据未保存，请“保存”或“放弃”当前修改后再操作！");
        event->ignore();
    }
};

}  // namespace

// An exit refused by a bill with unsaved work leaves every window where it was: the bill maximised and in front,
// the others open behind it (none closed first, to come back later over the bill).
TEST_F(MainWindowTest, ARefusedExitLeavesTheWindowsAsTheyWere)
{
    const TPopupOffscreen raised;   // windows are brought to the front
    TfrmMain& m = Open(MakeUser(2, std::string(180, '1')));
    m.resize(1000, 700);
    m.Action("acAdjust")->trigger();
    // The bill is shown through detail::ShowAsMdiChild rather than the registry, so its frame is
    // the parent QMdiSubWindow found below.
    QPointer<TfrmUnsaved> sale = new TfrmUnsaved;
    detail::ShowAsMdiChild(sale);
    m.Action("acPurchase")->trigger();
    const QList<QMdiSubWindow*> before = m.MdiArea()->subWindowList();
    ASSERT_EQ(before.size(), 3);
    QMdiSubWindow* saleFrame = qobject_cast<QMdiSubWindow*>(sale->parentWidget());
    ASSERT_NE(saleFrame, nullptr);
    m.MdiArea()->setActiveSubWindow(saleFrame);
    saleFrame->showMaximized();
    // The maximised geometry is saved to confirm the refused exit neither restores nor moves the
    // bill.
    const QRect placed = saleFrame->geometry();

    // OK answers the exit question. The refusal then comes from the bill's closeEvent, whose
    // message must be the last box recorded.
    boxes.answers = {mbOK};
    m.Action("acExit")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m.isVisible());
    EXPECT_EQ(boxes.Texts().back(), "当前单据未保存，请“保存”或“放弃”当前修改后再操作！");
    // The same subwindows in the same order show that none was closed before the bill refused.
    EXPECT_EQ(m.MdiArea()->subWindowList(), before);
    EXPECT_EQ(m.MdiArea()->activeSubWindow(), saleFrame);
    EXPECT_TRUE(saleFrame->isMaximized());
    EXPECT_EQ(saleFrame->geometry(), placed);
}

namespace {

// What the desktop was asked to open, in place of a browser or a help viewer.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    // While it lives, file and https URLs given to QDesktopServices go to the Open slot by name
    // instead of the desktop. The destructor removes both handlers so later tests reach the
    // desktop again.
    TUrlRecorder()
    {
        for (const char* scheme : {"file", "https"}) QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~TUrlRecorder() override
    {
        for (const char* scheme : {"file", "https"}) QDesktopServices::unsetUrlHandler(scheme);
    }
    std::vector<QUrl> opened;
public slots:
    // Being a slot invoked by name through the URL handler is why this class needs Q_OBJECT and
    // the moc include at the end of the file.
    void Open(const QUrl& url) { opened.push_back(url); }
};

}  // namespace

// 帮助 (F1) and the web site either open what they name or say why they cannot: nothing visible happening
// leaves the user pressing again.
TEST_F(MainWindowTest, HelpAndWebSiteOpenWhatTheyNameOrSayWhyNot)
{
    TfrmMain& m = Open(MakeUser(1, std::string(180, '1')));
    TUrlRecorder desktop;
    // The help file is looked for under the fixture's folder, so its absence or presence is up to
    // each case.
    const std::string manual = folder.path().toStdString() + "/使用手册.chm";
    struct Case {
        const char* name;
        const char* action;
        std::function<void()> arrange;
        std::vector<std::string> boxes;
        QUrl opened;
    };
    // Cases run in order and build on each other: the second case creates the empty help file the
    // first one lacked, and each web case sets HomePage before its trigger. An empty opened URL
    // means nothing must reach the desktop.
    const Case cases[] = {
        {"help without its file", "acHelp", [] {}, {"找不到文件“" + manual + "”！"}, {}},
        {"help", "acHelp", [&] { QFile f(QString::fromStdString(manual)); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); },
         {}, QUrl::fromLocalFile(QString::fromStdString(manual))},
        {"web site without an address", "acHome", [] { TTextConfig::SetStr("HomePage", ""); },
         {"没有设置软件网站的地址（dumoconfig.txt 中的 HomePage）！"}, {}},
        {"web site", "acHome", [] { TTextConfig::SetStr("HomePage", "https://shop.example/"); }, {},
         QUrl("https://shop.example/")},
    };
    for (const Case& c : cases) {
        c.arrange();
        // Boxes and opened URLs are cleared after arrange and before the trigger, so each case
        // sees only what its own trigger produced.
        boxes.boxes.clear();
        desktop.opened.clear();
        m.Action(c.action)->trigger();
        EXPECT_EQ(boxes.Texts(), c.boxes) << c.name;
        EXPECT_EQ(desktop.opened, c.opened.isEmpty() ? std::vector<QUrl>{} : std::vector<QUrl>{c.opened}) << c.name;
    }
    // F1 must stay bound to acHelp, besides the table check above.
    EXPECT_EQ(m.Action("acHelp")->shortcut(), QKeySequence(Qt::Key_F1));
}

#include "test_main_window.moc"
