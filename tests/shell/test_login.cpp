// The login window and the main window against a real dumoserver, run in this process on free loopback
// ports with a fresh data folder holding the demo account.
#include <system_error>

#include <QApplication>
#include <QComboBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "core/AppPaths.h"
#include "gateway/BaseUrl.h"
#include "dal/BarcodeSearch.h"
#include "dal/DalGlobals.h"
#include "dal/DalOption.h"
#include "dal/MySet.h"
#include "core/DateTime.h"
#include "ui/LayoutStore.h"
#include "shell/Startup.h"
#include "gateway/TextConfig.h"
#include "gateway/UserInfo.h"
#include "shell/frmLogin.h"
#include "shell/frmMain.h"
#include "shell/frmNavigation.h"
#include "ui/WindowRegistry.h"
#include "DemoService.h"
#include "NewShopService.h"
#include "ShellTestSupport.h"
#include "tests/ui/support/FreePort.h"

namespace {

constexpr const char* kAdminPassword = "Dumo-test-1";

// One service for the whole test program.
TDemoService& Service()
{
    static TDemoService service("small", kAdminPassword);
    return service;
}

class LoginTest : public TShellTest {
protected:
    void TearDown() override
    {
        main.reset();
        login.reset();
        TShellTest::TearDown();
    }
    // The settings a local service needs: its directory, and plain http allowed for the login.
    void PointAtServer(int directoryPort)
    {
        TTextConfig::SetStr("DirectoryUrl", "http://127.0.0.1:" + std::to_string(directoryPort) + "/dress");
        TTextConfig::SetStr("AllowHttpLogin", "1");
    }
    void RequireServer() { PointAtServer(Service().DirectoryPort()); }
    TfrmLogin& Window()
    {
        login = std::make_unique<TfrmLogin>();
        login->show();
        return *login;
    }
    static bool Submit(TfrmLogin& w, const QString& account, const QString& user, const QString& password)
    {
        w.setResult(0);
        w.cmbAccount->setCurrentText(account);
        w.cmbUserName->setCurrentText(user);
        w.edtPassword->setText(password);
        w.btnOK->click();
        return w.result() == QDialog::Accepted;
    }

    std::unique_ptr<TfrmLogin> login;
    std::unique_ptr<TfrmMain> main;
};

}  // namespace

TEST_F(LoginTest, FirstStartPresetsAndEnterMovesOn)
{
    TfrmLogin& w = Window();
    EXPECT_EQ(w.windowTitle(), "Dumo服装管理网络版 - 8.5.85");
    EXPECT_EQ(w.cmbAccount->currentText(), "测试账号");
    EXPECT_EQ(w.cmbUserName->currentText(), "管理员");
    EXPECT_EQ(w.edtPassword->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(w.btnReg->isVisible());
    EXPECT_FALSE(w.ProgressBar1->isVisible());
    QApplication::setActiveWindow(&w);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), w.edtPassword);

    // Enter moves on as Tab does, from the account to the user, the password and 确定, and logs nobody in.
    w.cmbAccount->setFocus();
    QTest::keyClick(w.cmbAccount->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(w.cmbUserName->hasFocus() || w.cmbUserName->lineEdit()->hasFocus());
    QTest::keyClick(w.cmbUserName->lineEdit(), Qt::Key_Enter);
    EXPECT_EQ(QApplication::focusWidget(), w.edtPassword);
    w.edtPassword->setText(kAdminPassword);
    QTest::keyClick(w.edtPassword, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.btnOK);
    EXPECT_EQ(w.result(), 0);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    EXPECT_TRUE(CurrentUser.Token.empty());
}

// By keyboard alone: the password typed, Enter takes the focus to 确定, and Enter or Space there logs in.
TEST_F(LoginTest, TheKeyboardAloneLogsInThroughTheOkButton)
{
    RequireServer();
    for (const Qt::Key press : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(press);
        TfrmLogin& w = Window();
        QApplication::setActiveWindow(&w);
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), w.edtPassword);
        const std::string before = CurrentUser.Token;
        QTest::keyClicks(w.edtPassword, kAdminPassword);
        QTest::keyClick(w.edtPassword, Qt::Key_Return);
        ASSERT_EQ(QApplication::focusWidget(), w.btnOK);
        EXPECT_EQ(w.result(), 0);
        EXPECT_EQ(CurrentUser.Token, before);
        QTest::keyClick(w.btnOK, press);
        ASSERT_EQ(w.result(), QDialog::Accepted) << (boxes.boxes.empty() ? "" : boxes.Texts().front());
        EXPECT_NE(CurrentUser.Token, before);
        EXPECT_EQ(CurrentUser.UserName, "管理员");
    }
}

// A program that has never logged in presets 测试账号 and 管理员 whatever service it is pointed at, a shop's own
// service too: its owner types the shop's account (blanks around it are dropped) and the next start presets it,
// listed once, while the account the program was pointed at is never asked for by itself.
TEST_F(LoginTest, AProgramThatNeverLoggedInPresetsTheFirstStartsAccountAndTheOwnerTypesTheShops)
{
    TNewShopService shop("晨光服饰", kAdminPassword);
    PointAtServer(shop.DirectoryPort());
    {
        TfrmLogin& w = Window();
        EXPECT_EQ(w.cmbAccount->currentText(), "测试账号");
        EXPECT_EQ(w.cmbAccount->count(), 0);
        EXPECT_EQ(w.cmbUserName->currentText(), "管理员");
        // The account the program starts with is not this shop's: the login says so.
        EXPECT_FALSE(Submit(w, w.cmbAccount->currentText(), "管理员", kAdminPassword));
        EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{kUnknownAccountMessage, "用户名或密码错误，请重新输入！"}));
        ASSERT_TRUE(Submit(w, "  晨光服饰 ", "管理员", kAdminPassword)) << ::testing::PrintToString(boxes.Texts());
        EXPECT_EQ(LoginAccount, "晨光服饰");
    }
    TfrmLogin& again = Window();
    EXPECT_EQ(again.cmbAccount->currentText(), "晨光服饰");
    ASSERT_EQ(again.cmbAccount->count(), 1);
    EXPECT_EQ(again.cmbAccount->itemText(0), "晨光服饰");
}

TEST_F(LoginTest, GoodLoginReachesTheMainWindow)
{
    RequireServer();
    TfrmLogin& w = Window();
    SaveShot(w, "login");
    const bool ok = Submit(w, "  测试账号 ", " 管理员", QString(" ") + kAdminPassword + " ");
    for (const auto& t : boxes.Texts()) ADD_FAILURE() << t;
    ASSERT_TRUE(ok);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(LoginAccount, "测试账号");
    EXPECT_EQ(CurrentUser.UserName, "管理员");
    EXPECT_EQ(CurrentUser.Rights, std::string(180, '1'));
    EXPECT_EQ(CurrentUser.UserKind, 1);
    EXPECT_FALSE(CurrentUser.Token.empty());
    EXPECT_EQ(DateOf(CurrentUser.ServerDate), Today());
    EXPECT_TRUE(DalStore != nullptr);
    EXPECT_EQ(w.ProgressBar1->value(), 18);
    EXPECT_TRUE(DalOption != nullptr);
    EXPECT_TRUE(MySettings != nullptr);
    EXPECT_TRUE(BarcodeSearcher != nullptr);
    EXPECT_FALSE(w.ProgressBar1->isVisible());
    EXPECT_EQ(LayoutStore().FileName(), DefaultLayoutFile());

    // The settings file remembers the account and the user, once each.
    EXPECT_EQ(TTextConfig::GetStr("LastLoginAccountName"), "测试账号");
    EXPECT_EQ(TTextConfig::GetStr("UserName"), "管理员");
    std::vector<std::string> users;
    TTextConfig::GetList("UserList", users);
    EXPECT_EQ(users, std::vector<std::string>{"管理员"});

    main = std::make_unique<TfrmMain>(login.get());
    main->resize(1100, 700);
    main->show();
    main->RefreshSession();
    SaveShot(*main, "main");
    EXPECT_EQ(main->PanelText(0), "账号:测试账号");
    EXPECT_EQ(main->PanelText(1), "操作员:管理员 []");
    EXPECT_EQ(main->PanelText(2), QString::fromStdString("日期：" + DateToStr(Today())));
    EXPECT_TRUE(main->BackEndToolBar()->isVisible());
    EXPECT_FALSE(main->ClerkToolBar()->isVisible());

    // The next start presets what was typed last.
    TfrmLogin again;
    EXPECT_EQ(again.cmbAccount->currentText(), "测试账号");
    EXPECT_EQ(again.cmbAccount->count(), 1);
}

TEST_F(LoginTest, RefusedLoginsKeepTheWindowOpen)
{
    RequireServer();
    TfrmLogin& w = Window();
    EXPECT_FALSE(Submit(w, "测试账号", "管理员", "wrong"));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"用户名或密码错误，请重新输入！"});
    EXPECT_EQ(boxes.boxes[0].Title, "提示");
    EXPECT_TRUE(w.edtPassword->hasFocus() || QApplication::focusWidget() == nullptr);

    boxes.boxes.clear();
    EXPECT_FALSE(Submit(w, "别的账号", "管理员", kAdminPassword));
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"账号不存在，请重新输入！", "用户名或密码错误，请重新输入！"}));

    // Nothing of the attempts stays behind.
    EXPECT_TRUE(CurrentUser.Token.empty());
    EXPECT_EQ(GetBaseUrl(), "");
    EXPECT_TRUE(LoginAccount.empty());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(LoginTest, ServerDownShowsTheErrorAndStaysOpen)
{
    PointAtServer(FreePort());   // nothing listens there
    TfrmLogin& w = Window();
    EXPECT_FALSE(Submit(w, "测试账号", "管理员", kAdminPassword));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Icon, TMsgIcon::Error);
    // Refused before anything was sent: the operating system's own words for it.
    EXPECT_EQ(boxes.boxes[0].Text, std::system_category().message(ECONNREFUSED));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(GetBaseUrl(), "");
}

TEST_F(LoginTest, PasswordIsNotSentOverPlainHttpUnlessAllowed)
{
    RequireServer();
    TTextConfig::SetStr("AllowHttpLogin", "");
    TfrmLogin& w = Window();
    EXPECT_FALSE(Submit(w, "测试账号", "管理员", kAdminPassword));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].Text.find("https"), std::string::npos);
    EXPECT_TRUE(CurrentUser.Token.empty());
}

TEST_F(LoginTest, ClerkGetsTheClerkToolbarAndItsStore)
{
    RequireServer();
    TfrmLogin& w = Window();
    ASSERT_TRUE(Submit(w, "测试账号", "店员", kAdminPassword)) << ::testing::PrintToString(boxes.Texts());
    EXPECT_EQ(CurrentUser.UserKind, 2);
    EXPECT_GT(CurrentUser.StoreId, 0);
    EXPECT_NE(CurrentUser.Rights, std::string(180, '1'));
    main = std::make_unique<TfrmMain>(login.get());
    main->show();
    main->RefreshSession();
    EXPECT_EQ(main->PanelText(1), QString::fromStdString("操作员:店员 [" + CurrentUser.StoreName + "]"));
    EXPECT_FALSE(CurrentUser.StoreName.empty());
    EXPECT_TRUE(main->ClerkToolBar()->isVisible());
    EXPECT_FALSE(main->BackEndToolBar()->isVisible());
    SaveShot(*main, "main-clerk");
}

TEST_F(LoginTest, FailedReLoginLeavesTheSessionAsItWas)
{
    RequireServer();
    TfrmLogin& w = Window();
    ASSERT_TRUE(Submit(w, "测试账号", "管理员", kAdminPassword));
    const TUserInfo before = CurrentUser;
    const std::string url = GetBaseUrl();
    TDalStore* store = DalStore;

    main = std::make_unique<TfrmMain>(login.get());
    main->show();
    // The re-login shows the kept window modally: a wrong password, then Cancel.
    QTimer::singleShot(0, [&] {
        Submit(w, "测试账号", "管理员", "wrong");
        w.reject();
    });
    main->ReLogin();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"用户名或密码错误，请重新输入！"});
    EXPECT_EQ(CurrentUser.Token, before.Token);
    EXPECT_EQ(CurrentUser.UserName, "管理员");
    EXPECT_EQ(GetBaseUrl(), url);
    EXPECT_EQ(DalStore, store);
    EXPECT_EQ(LoginAccount, "测试账号");

    // A good re-login makes a new session and refreshes the main window.
    QTimer::singleShot(0, [&] { Submit(w, "测试账号", "管理员", kAdminPassword); });
    main->ReLogin();
    EXPECT_NE(CurrentUser.Token, before.Token);
    EXPECT_NE(DalStore, store);
    EXPECT_EQ(main->PanelText(1), "操作员:管理员 []");
}

// What the main window reminds of (the members' birthdays) runs at the first activation after each login, not at
// every activation that follows a message box or a dialog, nor after a re-login that was cancelled.
TEST_F(LoginTest, TheReminderRunsOnceAtEachLogin)
{
    RequireServer();
    int reminded = 0;
    SetActivationReminder([&] { ++reminded; });
    struct Unset {
        ~Unset() { SetActivationReminder({}); }
    } unset;
    TfrmLogin& w = Window();
    ASSERT_TRUE(Submit(w, "测试账号", "管理员", kAdminPassword));
    main = std::make_unique<TfrmMain>(login.get());
    main->show();
    const auto activate = [&] {
        QApplication::setActiveWindow(nullptr);
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(main.get());
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < 3; ++i) activate();
    EXPECT_EQ(reminded, 1);

    QTimer::singleShot(0, [&] { w.reject(); });
    main->ReLogin();
    activate();
    EXPECT_EQ(reminded, 1) << "a cancelled re-login is no login";

    QTimer::singleShot(0, [&] { Submit(w, "测试账号", "管理员", kAdminPassword); });
    main->ReLogin();
    activate();
    activate();
    EXPECT_EQ(reminded, 2);
}

// A window with unsaved work, as a bill window is when its clerk answers that it must not close yet.
class TUnsavedWork : public QWidget {
public:
    bool mayClose = false;
    int asked = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++asked;
        if (!mayClose) event->ignore();
    }
};

// The back office's login opens the navigation page beside the window with the work, as the program does: the
// page goes when asked, the work's window stays. Whatever ran before, no reminder opens a window of its own here.
TEST_F(LoginTest, ExitAndReLoginWaitForAWindowWithUnsavedWorkAndEachLoginStartsWithoutAPassword)
{
    RequireServer();
    RegisterShellWindows();
    SetActivationReminder({});
    TfrmLogin& w = Window();
    ASSERT_TRUE(Submit(w, "测试账号", "管理员", kAdminPassword)) << (boxes.boxes.empty() ? "" : boxes.Texts().front());
    const std::string token = CurrentUser.Token;

    main = std::make_unique<TfrmMain>(login.get());
    main->show();
    main->RefreshSession();
    QPointer<TUnsavedWork> work = new TUnsavedWork;
    main->MdiArea()->addSubWindow(work)->show();
    // The windows left in the main window other than the navigation page.
    const auto others = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::vector<QWidget*> left;
        for (QMdiSubWindow* sub : main->MdiArea()->subWindowList())
            if (!qobject_cast<TfrmNavigation*>(sub->widget())) left.push_back(sub->widget());
        return left;
    };

    // Re-login: the window keeps its work, nobody is asked to log in, the session stays.
    bool loginShown = false;
    QTimer::singleShot(0, [&] {
        loginShown = w.isVisible();
        if (loginShown) w.reject();
    });
    main->ReLogin();
    QCoreApplication::processEvents();
    EXPECT_FALSE(loginShown);
    ASSERT_TRUE(work);
    EXPECT_GE(work->asked, 1);
    EXPECT_EQ(others(), std::vector<QWidget*>{work.data()});
    EXPECT_EQ(CurrentUser.Token, token);

    // Exit: the program stays with the window and its work.
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(others(), std::vector<QWidget*>{work.data()});

    // Once the window may close, the re-login shows an empty password whoever logged in before.
    work->mayClose = true;
    QString shownPassword = "(not shown)";
    QTimer::singleShot(0, [&] {
        shownPassword = w.edtPassword->text();
        Submit(w, "测试账号", "管理员", kAdminPassword);
    });
    main->ReLogin();
    EXPECT_EQ(shownPassword, "");
    EXPECT_NE(CurrentUser.Token, token);
    EXPECT_TRUE(others().empty());
    EXPECT_FALSE(work);
    main->MdiArea()->closeAllSubWindows();
}

// The main window is activated again each time a message box or another program gives the focus back. The
// session is refreshed then, but the window the user works in stays in front and keeps its maximised frame: the
// navigation page stays behind it (raised, it took the next scan's keys and the bill's maximised state).
TEST_F(LoginTest, ActivatingTheMainWindowAgainLeavesTheWindowInFrontAsItWas)
{
    RequireServer();
    RegisterShellWindows();
    ASSERT_TRUE(Submit(Window(), "测试账号", "管理员", kAdminPassword)) << (boxes.boxes.empty() ? "" : boxes.Texts().front());
    main = std::make_unique<TfrmMain>(login.get());
    main->resize(1100, 700);
    main->show();
    main->RefreshSession();
    ASSERT_TRUE(frmNavigation) << "a back-office login opens the navigation page";
    QMdiSubWindow* bill = main->MdiArea()->addSubWindow(new QWidget);
    bill->showMaximized();
    main->MdiArea()->setActiveSubWindow(bill);

    QWidget box;   // a message box, or another program
    box.show();
    for (int i = 0; i < 2; ++i) {
        QApplication::setActiveWindow(&box);
        QApplication::setActiveWindow(main.get());
        QCoreApplication::processEvents();
        EXPECT_EQ(main->MdiArea()->activeSubWindow(), bill) << "activation " << i;
        EXPECT_TRUE(bill->isMaximized()) << "activation " << i;
    }
    EXPECT_EQ(main->PanelText(1), "操作员:管理员 []");

    // A navigation page the user closed comes back at the next activation.
    frmNavigation->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(frmNavigation);
    QApplication::setActiveWindow(&box);
    QApplication::setActiveWindow(main.get());
    QCoreApplication::processEvents();
    EXPECT_TRUE(frmNavigation);
    main->MdiArea()->closeAllSubWindows();
}

TEST_F(LoginTest, EachLoginReadsTheLastClosedMonth)
{
    RequireServer();
    struct Case {
        std::vector<std::string> months;   // closings stored on the server
        const char* expected;
    } cases[] = {
        {{}, "2000.12"},
        {{"2026.09", "2026.10", "2025.12"}, "2026.10"},
        {{"   "}, "2000.12"},
    };
    db::Database& data = Service().Data();
    TfrmLogin& w = Window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        {
            auto conn = data.Acquire();
            conn->Execute("DELETE FROM Stock");
            for (const std::string& m : c.months)
                conn->Execute("INSERT INTO Stock (cMonth, StoreId, CInvCode, ColorId, SizeId, INum) "
                              "VALUES (@m, 1, 'X', 1, 1, 0)",
                              {{"m", m}});
        }
        ClosedMonth = "1999.01";
        ASSERT_TRUE(Submit(w, "测试账号", "管理员", kAdminPassword));
        EXPECT_EQ(ClosedMonth, c.expected);
    }
    data.Acquire()->Execute("DELETE FROM Stock");
}
