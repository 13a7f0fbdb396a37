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
#include <QTest>
#include <QToolBar>
#include <optional>

#include "ShellTestSupport.h"
#include "reports/ReportWindows.h"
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
        // A message box takes the activation from the main window and gives it back when it closes, as on
        // screen: the main window then refreshes its session.
        previousBox_ = SetMsgHandler([this](const TMsgBox& box) {
            QWidget* before = QApplication::activeWindow();
            QApplication::setActiveWindow(nullptr);
            const TMsgButton answer = previousBox_(box);
            if (before) QApplication::setActiveWindow(before);
            return answer;
        });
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
        if (saved) EXPECT_EQ(bill->geometry(), *saved);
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
