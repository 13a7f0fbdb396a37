// The main window's workspace as the back-office user works in it, against a dumoserver in this process
// (PostgreSQL when DUMO_TEST_PG is set): the real windows opened from the main window's actions, maximised by
// the user, and what must leave them as they are.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QListWidget>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <optional>
#include <set>

#include "ShellTestSupport.h"
#include "gateway/TextConfig.h"
#include "members/MemberReports.h"
#include "admin/AdminWindows.h"
#include "customers/CustomerWindows.h"
#include "masterdata/MasterDataWindows.h"
#include "members/MemberWindows.h"
#include "orders/OrderWindows.h"
#include "reports/ReportWindows.h"
#include "reports/frmReport.h"
#include "reports/frmVoucher.h"
#include "shell/NavigationEntries.h"
#include "shell/WindowOpening.h"
#include "sales/SalesWindows.h"
#include "sales/frmRcSell.h"
#include "shell/frmMain.h"
#include "shell/frmNavigation.h"
#include "stock/StockWindows.h"
#include "stock/frmPurchase.h"
#include "tests/sales/TillFixture.h"
#include "ui/LayoutStore.h"
#include "ui/Messages.h"

namespace {

// What the user sees of one window of the workspace.
struct Placed {
    QString title;
    bool maximized;
    QRect geometry;
    bool operator==(const Placed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Placed& p)
{
    return os << p.title.toStdString() << (p.maximized ? " maximised " : " ") << p.geometry.x() << "," << p.geometry.y()
              << " " << p.geometry.width() << "x" << p.geometry.height();
}

class WorkspaceTest : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        LayoutStore().SetFileName(layouts.filePath("_DumoNet.ini").toStdString());
        RegisterShellWindows();
        RegisterSalesWindows();
        RegisterStockWindows();
        RegisterReportWindows();
        RegisterAdminWindows();
        RegisterOrderWindows();
        RegisterMasterDataWindows();
        RegisterMemberWindows();
        RegisterCustomerWindows();
        // A message box takes the activation from the main window and gives it back when it closes, as on
        // screen: the main window then refreshes its session.
        previousBox_ = SetMsgHandler([this](const TMsgBox& box) {
            QWidget* before = QApplication::activeWindow();
            QApplication::setActiveWindow(nullptr);
            const TMsgButton answer = previousBox_(box);
            if (before) QApplication::setActiveWindow(before);
            return answer;
        });
        // The birthday reminder is its own test's concern.
        TTextConfig::SetStr("CloseRemindBirthday", "1");
        OpenMainWindow();
    }
    // The main window as a login opens it.
    void OpenMainWindow()
    {
        main = std::make_unique<TfrmMain>(nullptr);
        main->resize(1366, 740);
        main->show();
        QApplication::setActiveWindow(main.get());
        main->RefreshSession();
    }
    void TearDown() override
    {
        if (main) {
            for (QMdiSubWindow* sub : main->MdiArea()->subWindowList())
                if (auto* bill = qobject_cast<TBillWindow*>(sub->widget())) bill->acCancel->trigger();
            main->MdiArea()->closeAllSubWindows();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main.reset();
        SetMsgHandler(std::move(previousBox_));
        LayoutStore().SetFileName("");
        TillTest::TearDown();
    }

    QMdiArea& Area() { return *main->MdiArea(); }
    QRect Room() { return Area().viewport()->rect(); }
    QMdiSubWindow* Open(const char* action)
    {
        main->Action(action)->trigger();
        QCoreApplication::processEvents();
        return Area().activeSubWindow();
    }
    // The maximise button of the window's frame.
    static void Maximise(QMdiSubWindow* sub)
    {
        sub->showMaximized();
        QCoreApplication::processEvents();
    }
    void OpenAndClose(const char* action)
    {
        Open(action)->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The main window opened again by a login (the user's, or the one before it) with the birthday reminder on:
    // the reminder opens at the login and the user closes it.
    template <class LogIn>
    void LogInAgainAndCloseTheReminder(LogIn logIn)
    {
        TTextConfig::SetStr("CloseRemindBirthday", "0");
        CloseAllButTheNavigationPage();
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        logIn();
        OpenMainWindow();
        QCoreApplication::processEvents();
        ASSERT_TRUE(frmRemindBirthDay) << "opened at the login";
        frmRemindBirthDay->parentWidget()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(frmRemindBirthDay);
    }
    void CloseAllButTheNavigationPage()
    {
        for (QMdiSubWindow* sub : Area().subWindowList())
            if (!qobject_cast<TfrmNavigation*>(sub->widget())) sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A click on the bill's toolbar button of the action, as the user gives it.
    void Click(TBillWindow& bill, QAction* action)
    {
        QTest::mouseClick(bill.ToolBar->widgetForAction(action), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    std::vector<Placed> Windows()
    {
        std::vector<Placed> all;
        for (QMdiSubWindow* sub : Area().subWindowList())
            all.push_back({sub->windowTitle(), sub->isMaximized(), sub->geometry()});
        return all;
    }

    QTemporaryDir layouts;
    std::unique_ptr<TfrmMain> main;

private:
    TMsgHandler previousBox_;
};

// The user keeps the workspace's windows maximised or side by side; a window opened joins them in that way
// with its frame whole: maximised, it fills the area, and restored later it comes back at its own place wholly
// inside the area (its saved place when it was open before), not drawn at that place without its title bar.
TEST_F(WorkspaceTest, ANewWindowOpensTheWayTheOthersAreShown)
{
    struct Case {
        const char* name;
        bool maximised;   // the report in front is maximised
        bool before;      // the bill was open before, so its place is saved
    };
    const Case cases[] = {
        {"maximised, first time", true, false},
        {"maximised, opened before", true, true},
        {"side by side, first time", false, false},
        {"side by side, opened before", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutStore().DeleteFile();
        std::optional<QRect> saved;
        if (c.before) {
            QMdiSubWindow* first = Open("acPurchase");
            ASSERT_FALSE(first->isMaximized());
            first->setGeometry(first->geometry().translated(-20, -10));
            saved = first->geometry();
            first->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QMdiSubWindow* report = Open("acStockReport");
        if (c.maximised) Maximise(report);
        QMdiSubWindow* bill = Open("acPurchase");
        ASSERT_TRUE(qobject_cast<TfrmPurchase*>(bill->widget()));
        SaveShot(*main, c.maximised ? "workspace-new-bill-maximised" : "workspace-new-bill");
        EXPECT_EQ(Area().activeSubWindow(), bill);
        EXPECT_EQ(bill->isMaximized(), c.maximised);
        if (c.maximised) {
            EXPECT_EQ(bill->geometry(), Room());
            bill->showNormal();
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(Room().contains(bill->geometry())) << Placed{bill->windowTitle(), false, bill->geometry()} << " in " << Placed{"area", false, Room()};
        if (saved) {
            EXPECT_EQ(bill->geometry(), *saved);
        }
        CloseAllButTheNavigationPage();
    }
}

// 审核 changes the bill, not the workspace: the bill stays maximised in front and every window where it was.
TEST_F(WorkspaceTest, AuditLeavesTheWindowsAsTheyWere)
{
    OpenAndClose("acPurchase");   // its place is saved
    Maximise(Open("acStockReport"));
    QMdiSubWindow* bill = Open("acPurchase");
    auto* purchase = qobject_cast<TfrmPurchase*>(bill->widget());
    ASSERT_NE(purchase, nullptr);
    purchase->acAddExecute();
    purchase->dbcmbVendor->setCurrentIndex(1);
    purchase->cbcmbStore->setCurrentIndex(purchase->cbcmbStore->findText("一号店"));
    ASSERT_TRUE(purchase->SetCellText(0, "cInvCode", "D000001"));
    ASSERT_TRUE(purchase->SetCellText(0, "S_" + std::to_string(SizeId("S")), "2"));
    purchase->edtBarcode->setFocus();
    Click(*purchase, purchase->acSave);
    ASSERT_EQ(purchase->EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const std::vector<Placed> before = Windows();

    Click(*purchase, purchase->acCheck);
    ASSERT_EQ(purchase->adsMain.FieldByName("iAuditing").AsInteger(), 1);
    SaveShot(*main, "workspace-audited");
    EXPECT_EQ(Windows(), before);
    EXPECT_EQ(Area().activeSubWindow(), bill);
    EXPECT_TRUE(bill->isMaximized());
    EXPECT_EQ(bill->geometry(), Room());
}

// An exit refused by the sale being entered leaves it maximised in front with every other window where it was;
// restored by the user afterwards, the sale lies wholly inside the area.
TEST_F(WorkspaceTest, ARefusedExitLeavesTheSaleMaximisedInFront)
{
    OpenAndClose("acSell");
    Maximise(Open("acStockReport"));
    Open("acPurchase");
    QMdiSubWindow* sale = Open("acSell");
    auto* till = qobject_cast<TfrmRcSell*>(sale->widget());
    ASSERT_NE(till, nullptr);
    NewSale(*till);
    Scan(*till, "D000001011");
    ASSERT_EQ(till->cdsDetail.RecordCount(), 1);
    const std::vector<Placed> before = Windows();

    boxes.boxes.clear();
    boxes.answers = {mbOK};
    main->Action("acExit")->trigger();
    QCoreApplication::processEvents();
    SaveShot(*main, "workspace-exit-refused");
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(boxes.Texts().back(), "当前单据未保存，请“保存”或“放弃”当前修改后再操作！");
    EXPECT_EQ(Windows(), before);
    EXPECT_EQ(Area().activeSubWindow(), sale);
    EXPECT_TRUE(sale->isMaximized());
    EXPECT_EQ(sale->geometry(), Room());
    sale->showNormal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Room().contains(sale->geometry())) << Placed{sale->windowTitle(), false, sale->geometry()};
}

// The navigation page closed by the user comes back at the next activation of the main window (a message box
// closed): over the maximised windows, which stay maximised, at its own place with its title bar.
TEST_F(WorkspaceTest, TheNavigationPageComesBackOverMaximisedWindows)
{
    ASSERT_TRUE(frmNavigation);
    frmNavigation->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(frmNavigation);
    Open("acPurchase");
    QMdiSubWindow* report = Open("acStockReport");
    Maximise(report);
    const std::vector<Placed> before = Windows();

    MsgInfo("当前单据已审核！");   // any box: the main window is activated again when it closes
    QCoreApplication::processEvents();
    ASSERT_TRUE(frmNavigation);
    auto* page = qobject_cast<QMdiSubWindow*>(frmNavigation->parentWidget());
    ASSERT_NE(page, nullptr);
    SaveShot(*main, "workspace-navigation-back");
    std::vector<Placed> after = Windows();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back(), (Placed{page->windowTitle(), false, QRect(QPoint(1, 1), page->size())}));
    after.pop_back();
    EXPECT_EQ(after, before);
    EXPECT_EQ(Area().subWindowList(QMdiArea::StackingOrder).back(), page);
    EXPECT_EQ(report->geometry(), Room());
}

}  // namespace

// Closing the maximised window in front (its 关闭, Esc or Ctrl+F4) shows the one used before it as it was, the
// navigation page too, and leaves every other window where it was: the maximised ones stay so, none is put back
// at its old normal place.
TEST_F(WorkspaceTest, ClosingTheMaximisedBillLeavesTheOthersAsTheyWere)
{
    const auto bill = [](QMdiSubWindow* sub) { return qobject_cast<TBillWindow*>(sub->widget()); };
    struct Case {
        const char* name;
        bool fromThePage;   // the sale opened while the navigation page was in front
        std::function<void(QMdiSubWindow*)> close;
    };
    const Case cases[] = {
        {"关闭", false, [&](QMdiSubWindow* sub) { Click(*bill(sub), bill(sub)->acExit); }},
        {"关闭, opened from the page", true, [&](QMdiSubWindow* sub) { Click(*bill(sub), bill(sub)->acExit); }},
        {"Esc", true, [&](QMdiSubWindow* sub) { QTest::keyClick(bill(sub)->edtBarcode, Qt::Key_Escape); }},
        {"Ctrl+F4", false, [&](QMdiSubWindow* sub) { QTest::keyClick(bill(sub)->edtBarcode, Qt::Key_F4, Qt::ControlModifier); }},
    };
    ASSERT_TRUE(frmNavigation);
    auto* page = qobject_cast<QMdiSubWindow*>(frmNavigation->parentWidget());
    QMdiSubWindow* purchase = Open("acPurchase");
    QMdiSubWindow* report = Open("acStockReport");
    Maximise(report);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMdiSubWindow* front = c.fromThePage ? page : report;
        Area().setActiveSubWindow(front);
        QCoreApplication::processEvents();
        const std::vector<Placed> before = Windows();
        QMdiSubWindow* sale = Open("acSell");
        ASSERT_TRUE(bill(sale));
        ASSERT_TRUE(sale->isMaximized());
        QApplication::setActiveWindow(main.get());
        bill(sale)->edtBarcode->setFocus();
        c.close(sale);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        SaveShot(*main, "workspace-maximised-bill-closed");
        ASSERT_EQ(Windows().size(), before.size()) << "the sale closed";
        EXPECT_EQ(Windows(), before);
        EXPECT_EQ(Area().activeSubWindow(), front);
        EXPECT_TRUE(report->isMaximized());
        EXPECT_EQ(report->geometry(), Room());
        EXPECT_FALSE(purchase->isMaximized());
    }
}

// ---- the navigation page over a maximised window

// A click as the screen gives it: pressed and released at one place of the main window, the events of the press
// handled before the release comes, each delivered to what lies under the mouse at that moment.
void ClickAsUser(QWidget& main, QWidget& target, QPoint at)
{
    const QPoint p = target.mapTo(&main, at);
    QTest::mousePress(main.windowHandle(), Qt::LeftButton, Qt::NoModifier, p);
    QCoreApplication::processEvents();
    QTest::mouseRelease(main.windowHandle(), Qt::LeftButton, Qt::NoModifier, p);
    QCoreApplication::processEvents();
}

// Whether a window is the one an entry names: by its class ("admin::TfrmReport" is "TfrmReport"), or, for the
// report and voucher windows that share one class, by the class their definition names.
bool IsWindow(const QWidget& w, const std::string& window)
{
    if (const auto* report = qobject_cast<const TfrmReport*>(&w)) return report->Def.ClassName == window;
    if (const auto* voucher = qobject_cast<const TfrmVoucher*>(&w)) return voucher->Def.ClassName == window;
    const QString cls = w.metaObject()->className(), name = QString::fromStdString(window);
    return cls == name || cls.endsWith("::" + name);
}

// Every entry of the navigation page, label or picture button, opens its window at the first click while a
// window is maximised behind the page: the page comes in front of it and takes the click as it is.
TEST_F(WorkspaceTest, EveryNavigationEntryOpensAtTheFirstClickOverAMaximisedWindow)
{
    ASSERT_TRUE(frmNavigation);
    QMdiSubWindow* report = Open("acStockReport");
    Maximise(report);
    struct Entry {
        std::string caption;
        int page;
        std::function<QWidget*()> widget;
        TNavTarget target;
    };
    std::vector<Entry> entries;
    for (const TNavLabelEntry& l : NavLabels())
        if (l.visible)
            // a tag may stand on more than one page (the barcode rule is also among the basic data)
            entries.push_back({l.caption, l.page, [tag = l.tag, caption = QString::fromUtf8(l.caption)]() -> QWidget* {
                                   for (TNavLabel* label : frmNavigation->Labels())
                                       if (label->Tag() == tag && label->text() == caption) return label;
                                   return nullptr;
                               },
                               *NavTargetOfTag(l.tag)});
    for (size_t i = 0; i < NavButtons().size(); ++i)
        entries.push_back({NavButtons()[i].caption, NavButtons()[i].page,
                           [i]() -> QWidget* { return frmNavigation->Buttons()[i]; }, NavButtons()[i].target});
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.caption);
        // The user brings the page in front (业务导航) and chooses the topic, then clicks the entry once. Neither the
        // page nor the window behind it changes its size under the mouse meanwhile.
        main->Action("acNav")->trigger();
        QCoreApplication::processEvents();
        ASSERT_TRUE(frmNavigation);
        auto* pageFrame = qobject_cast<QMdiSubWindow*>(frmNavigation->parentWidget());
        std::vector<std::string> resized;
        auto watch = std::make_unique<QObject>();
        for (QMdiSubWindow* sub : {pageFrame, report})
            QObject::connect(sub, &QMdiSubWindow::windowStateChanged, watch.get(),
                             [&resized, sub](Qt::WindowStates was, Qt::WindowStates now) {
                                 if ((was ^ now) & ~Qt::WindowStates(Qt::WindowActive))
                                     resized.push_back(sub->windowTitle().toStdString());
                             });
        QListWidget& topics = *frmNavigation->ListBox1;
        ClickAsUser(*main, *topics.viewport(), topics.visualItemRect(topics.item(e.page)).center());
        ASSERT_EQ(frmNavigation->Notebook1->currentIndex(), e.page);
        QWidget* entry = e.widget();
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->isVisible());
        const QList<QMdiSubWindow*> before = Area().subWindowList();
        boxes.boxes.clear();
        boxes.answers = {mbCancel};   // the recomputation's question
        TModalCloser modals;
        ClickAsUser(*main, *entry, entry->rect().center());
        QCoreApplication::processEvents();
        watch.reset();
        EXPECT_TRUE(resized.empty()) << resized.front();
        QMdiSubWindow* opened = nullptr;
        for (QMdiSubWindow* sub : Area().subWindowList())
            if (!before.contains(sub)) opened = sub;
        if (e.target.action == TNavAction::RecalcStock) {
            EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kRecalcQuestion});
            continue;
        }
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
        if (!modals.opened.empty()) {
            EXPECT_EQ(modals.opened.size(), 1u);
            const std::string window = std::string(e.target.window) == "ShowUsersWindow" ? "TfrmUsers" : e.target.window;
            EXPECT_TRUE(QString::fromStdString(modals.opened[0]).endsWith(QString::fromStdString(window)))
                << modals.opened[0] << " for " << window;
            continue;
        }
        // A window opened, or the one already open brought in front, maximised as the one it came over.
        QMdiSubWindow* shown = Area().activeSubWindow();
        ASSERT_TRUE(shown && shown->widget() != frmNavigation.data()) << "nothing opened";
        if (e.target.action == TNavAction::Sale)
            EXPECT_TRUE(IsWindow(*shown->widget(), "TfrmRcSell") || IsWindow(*shown->widget(), "TfrmSell"));
        else
            EXPECT_TRUE(IsWindow(*shown->widget(), e.target.window))
                << shown->widget()->metaObject()->className() << " for " << e.target.window;
        EXPECT_TRUE(shown->isMaximized());
        if (opened) {
            opened->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(report->isMaximized());
    }
}

// A clerk's busy hour with a member's birthday due: the reminder opens at the clerk's login and is closed; then 15
// sales back to back by the keyboard alone in the maximised till, each paid in the payment window that comes up
// after its save. The reminder never comes back over the till, and every sale is stored once under its own number
// with its receipt.
TEST_F(WorkspaceTest, FifteenSalesByTheKeyboardWithABirthdayDue)
{
    const DateParts today = DecodeDate(Today());
    Service().Sql().Execute("insert into vip (vipcardid, vipname, dBirthDay, StoreId) values ('BDAY2', '寿星', @b, "
                            "(select StoreId from store where cStoName = '一号店'))",   // a member of the clerk's store
                            {{"b", Value::FromDateTime(EncodeDate(1990, today.month, today.day))}});
    const std::string autoPopup = TTextConfig::GetStr("AutoPopupRecieveOnSell");
    TTextConfig::SetStr("AutoPopupRecieveOnSell", "1");
    struct Restore {
        std::string value;
        ~Restore()
        {
            TTextConfig::SetStr("AutoPopupRecieveOnSell", value);
            Service().Sql().Execute("delete from vip where vipcardid = 'BDAY2'");
        }
    } restore{autoPopup};
    ASSERT_NO_FATAL_FAILURE(LogInAgainAndCloseTheReminder(LogInAsTheDemoClerk));

    QMdiSubWindow* sub = Open("acSell");
    ASSERT_TRUE(sub);
    Maximise(sub);
    auto* till = qobject_cast<TfrmRcSell*>(sub->widget());
    ASSERT_TRUE(till);
    const std::vector<std::vector<const char*>> baskets = {
        {"D000001011"}, {"D000002022", "D000002022"}, {"D000003011", "D000001011", "D000004011"}};
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, m);
    };
    std::set<int> sales;
    for (int n = 0; n < 15; ++n) {
        SCOPED_TRACE("sale " + std::to_string(n + 1));
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        key(Qt::Key_N, Qt::ControlModifier);
        ASSERT_EQ(till->EditState, 0) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
        if (n == 0) till->dbcmbCustomer->setCurrentIndex(till->dbcmbCustomer->findText("客户1"));
        ASSERT_EQ(QApplication::focusWidget(), till->edtBarcode);
        for (const char* barcode : baskets[static_cast<size_t>(n) % baskets.size()]) {
            for (const char c : std::string(barcode)) QTest::keyClick(QApplication::focusWidget(), c);
            key(Qt::Key_Return);
        }
        bool paid = false;
        dialogs.push_back([&](QDialog& d) {
            d.show();
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            // The cash handed over typed: the change is shown with the focus on 确定, and Enter there pays.
            QTest::keyClicks(QApplication::focusWidget(), "1000");
            key(Qt::Key_Return);
            key(Qt::Key_Return);
            paid = d.result() == QDialog::Accepted;
            return d.result();
        });
        key(Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(till->EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
        EXPECT_TRUE(paid);
        QCoreApplication::processEvents();
        EXPECT_FALSE(frmRemindBirthDay) << "the reminder stays closed";
        EXPECT_EQ(Area().activeSubWindow(), sub);
        EXPECT_TRUE(sub->isMaximized());
        const int id = till->CurrentId();
        sales.insert(id);
        EXPECT_EQ(Service().Number("select count(*) from recieve where SID = @i", {{"i", id}}), 1);
    }
    EXPECT_EQ(sales.size(), 15u) << "a sale of its own each time";
    std::set<std::string> numbers;
    for (const int id : sales) numbers.insert(Service().Scalar("select cCode from sell where sellid = @i", {{"i", id}}).AsString());
    EXPECT_EQ(numbers.size(), 15u) << "a number of its own for each sale";
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
}

// The birthday reminder opens once at the login. Closed by the clerk it stays closed: the message boxes and dialogs
// after which the main window is activated again do not bring it back over the bill.
TEST_F(WorkspaceTest, TheBirthdayReminderOpensOncePerLogin)
{
    const DateParts today = DecodeDate(Today());
    Service().Sql().Execute("insert into vip (vipcardid, vipname, dBirthDay) values ('BDAY1', '寿星', @b)",
                            {{"b", Value::FromDateTime(EncodeDate(1990, today.month, today.day))}});
    ASSERT_NO_FATAL_FAILURE(LogInAgainAndCloseTheReminder([] {}));

    QMdiSubWindow* sale = Open("acSell");
    Maximise(sale);
    MsgInfo("当前单据已审核！");   // the main window is activated again when the box closes
    QCoreApplication::processEvents();
    {
        TModalCloser modals;
        main->Action("acEditPass")->trigger();   // a dialog, closed
        QCoreApplication::processEvents();
        EXPECT_EQ(modals.opened.size(), 1u);
    }
    EXPECT_FALSE(frmRemindBirthDay);
    EXPECT_EQ(Area().activeSubWindow(), sale);
    EXPECT_TRUE(sale->isMaximized());
    Service().Sql().Execute("delete from vip where vipcardid = 'BDAY1'");
}
