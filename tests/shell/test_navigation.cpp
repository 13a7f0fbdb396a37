#include <QApplication>
#include <QEnterEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStackedWidget>
#include <QToolButton>
#include <map>
#include <set>

#include "core/DateTime.h"
#include "ui/MdiForms.h"
#include "shell/NavigationEntries.h"
#include "gateway/UserInfo.h"
#include "shell/WindowOpening.h"
#include "ui/WindowRegistry.h"
#include "shell/frmMain.h"
#include "shell/frmMessage.h"
#include "shell/frmNavigation.h"
#include "ShellTestSupport.h"

namespace {

// ---- the dispatch table as data

TEST(NavigationEntries, EveryVisibleEntryHasATargetAndTheOthersDoNothing)
{
    EXPECT_EQ(NavTopics(), (std::vector<std::string>{"基础资料", "订单管理", "业务管理", "财务管理", "系统管理"}));
    for (const TNavLabelEntry& l : NavLabels()) {
        if (l.visible) {
            EXPECT_TRUE(NavTargetOfTag(l.tag)) << l.caption;
        }
    }
    for (int tag : {22, 25, 26, 64, 103, 104})
        EXPECT_EQ(NavTargetOfTag(tag), nullptr) << tag;
    // Tags are unique in the dispatch.
    const std::vector<int> tags = NavTags();
    EXPECT_EQ(std::set<int>(tags.begin(), tags.end()).size(), tags.size());
}

TEST(NavigationEntries, RightsOfTheEntries)
{
    // The entries that open without a right of their own in the old program test the right their window names.
    EXPECT_EQ(NavTargetOfTag(123)->right, 34);
    const auto stockCount = std::find_if(NavButtons().begin(), NavButtons().end(),
                                         [](const TNavButtonEntry& b) { return std::string(b.target.window) == "TfrmCheckStore"; });
    ASSERT_NE(stockCount, NavButtons().end());
    EXPECT_EQ(stockCount->target.right, 31);
    const std::map<int, int> rights = {{102, 1}, {105, 8}, {121, 5}, {122, 11}, {16, 102}, {27, 94}, {107, 0}, {116, 0}, {18, 0}};
    for (const auto& [tag, right] : rights) EXPECT_EQ(NavTargetOfTag(tag)->right, right) << tag;
    EXPECT_EQ(NavTargetOfTag(105)->action, TNavAction::RecalcStock);
    EXPECT_STREQ(NavTargetOfTag(102)->window, "ShowUsersWindow");
}

// ---- the page

class TfrmFakeWindow : public QWidget {};

class NavigationTest : public TShellTest {
protected:
    void SetUp() override
    {
        TShellTest::SetUp();
        area = std::make_unique<QMdiArea>();
        area->resize(1100, 700);
        area->show();
        SetMdiArea(area.get());
        for (const char* name : {"TfrmPriceList", "TfrmBarCode", "TfrmRcSell", "TfrmSell"})
            RegisterWindow(name, [this, name] {
                ++count[name];
                ShowMdiChild(windows[name]);
            });
        CurrentUser.UserName = "老板";
        CurrentUser.UserKind = 1;
        CurrentUser.Rights = std::string(180, '1');
        RegisterShellWindows();
        ASSERT_TRUE(OpenWindow("TfrmNavigation"));
        ASSERT_TRUE(frmNavigation);
    }
    void TearDown() override
    {
        area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetMdiArea(nullptr);
        area.reset();
        SetOptionReader({});
        TShellTest::TearDown();
    }
    TNavLabel* Label(int tag)
    {
        for (TNavLabel* l : frmNavigation->Labels())
            if (l->Tag() == tag) return l;
        return nullptr;
    }
    QToolButton* Button(const QString& caption)
    {
        for (QToolButton* b : frmNavigation->Buttons())
            if (b->accessibleName() == caption) return b;
        return nullptr;
    }
    int Windows() const { return static_cast<int>(area->subWindowList().size()); }

    std::unique_ptr<QMdiArea> area;
    std::map<std::string, int> count;
    std::map<std::string, QPointer<TfrmFakeWindow>> windows;
};

TEST_F(NavigationTest, FiveTopicsWithTheBusinessPageShown)
{
    TfrmNavigation& nav = *frmNavigation;
    SaveShot(nav, "navigation-start");
    ASSERT_EQ(nav.ListBox1->count(), 5);
    EXPECT_EQ(nav.ListBox1->currentItem()->text(), "业务管理");
    EXPECT_EQ(nav.Notebook1->currentIndex(), 2);
    nav.ListBox1->setCurrentRow(4);
    EXPECT_EQ(nav.Notebook1->currentIndex(), 4);
    // Hidden labels stay off the page.
    EXPECT_FALSE(Label(103)->isVisibleTo(&nav));
    EXPECT_TRUE(Label(102)->isVisibleTo(&nav));
    auto* sub = qobject_cast<QMdiSubWindow*>(nav.parentWidget());
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->pos(), QPoint(1, 1));
}

TEST_F(NavigationTest, LabelsTurnRedUnderTheMouse)
{
    TNavLabel* l = Label(16);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->cursor().shape(), Qt::PointingHandCursor);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(l, &enter);
    EXPECT_TRUE(l->Hot());
    EXPECT_TRUE(l->styleSheet().contains("red"));
    EXPECT_TRUE(l->styleSheet().contains("underline"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(l, &leave);
    EXPECT_FALSE(l->Hot());
    EXPECT_TRUE(l->styleSheet().contains("black"));
}

TEST_F(NavigationTest, AnEntryTestsItsRightAndOpensItsWindowOnce)
{
    CurrentUser.Rights = std::string(101, '1');   // right 102 of the price list is missing
    frmNavigation->NavLabelClick(16);
    EXPECT_EQ(count["TfrmPriceList"], 0);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNoRightMessage});
    CurrentUser.Rights = std::string(180, '1');
    frmNavigation->NavLabelClick(16);
    frmNavigation->NavLabelClick(16);
    EXPECT_EQ(count["TfrmPriceList"], 2);
    EXPECT_EQ(Windows(), 2);   // the page and one price list
}

TEST_F(NavigationTest, BarcodeRulesOpenWithoutARight)
{
    CurrentUser.Rights = std::string(180, '0');
    frmNavigation->NavLabelClick(107);
    EXPECT_EQ(count["TfrmBarCode"], 1);
    EXPECT_TRUE(boxes.boxes.empty());
}

// A new shop's basic data, as the page lists it: the barcode rule that scanning needs stands among the required
// lists, and the bank accounts (the card kind the till books card payments under) are on the page, opened
// without a right as the receipts open them.
TEST_F(NavigationTest, TheBasicDataPageListsTheBarcodeRuleAndTheBankAccounts)
{
    std::vector<std::string> required;
    for (const TNavLabelEntry& l : NavLabels())
        if (l.page == 0 && l.visible && std::string(l.heading) == "必备的基础资料") required.push_back(l.caption);
    EXPECT_EQ(required, (std::vector<std::string>{"尺码", "颜色", "货品资料", "仓库/商场", "条码解析规则"}));
    RegisterWindow("TfrmBank", [this] { ++count["TfrmBank"]; });
    CurrentUser.Rights = std::string(180, '0');
    for (const char* caption : {"条码解析规则", "开户银行资料"}) {
        TNavLabel* shown = nullptr;
        for (TNavLabel* l : frmNavigation->Labels())
            if (l->text() == caption && !l->isHidden()) shown = l;
        ASSERT_TRUE(shown) << caption;
        frmNavigation->NavLabelClick(shown->Tag());
    }
    EXPECT_EQ(count["TfrmBarCode"], 1);
    EXPECT_EQ(count["TfrmBank"], 1);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(NavigationTest, EntriesWithoutAWindowSaySoAndOthersDoNothing)
{
    frmNavigation->NavLabelClick(83);   // the stock report is not part of the program yet
    frmNavigation->NavLabelClick(22);   // a hidden label without an entry
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNotBuiltText});
    EXPECT_EQ(Windows(), 1);
}

TEST_F(NavigationTest, TheSaleButtonFollowsOption30)
{
    bool wholesale = false;
    SetOptionReader([&](TShopOption o) { return o == TShopOption::WholesaleSaleFirst && wholesale; });
    Button("销售开单")->click();
    EXPECT_EQ(count["TfrmRcSell"], 1);
    wholesale = true;
    Button("销售开单")->click();
    EXPECT_EQ(count["TfrmSell"], 1);
    CurrentUser.Rights = std::string(40, '1');
    Button("销售开单")->click();
    EXPECT_EQ(count["TfrmSell"], 1);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNoRightMessage});
}

TEST_F(NavigationTest, TheStockCountButtonNeedsRight31)
{
    CurrentUser.Rights = std::string(30, '1');
    Button("盘点单")->click();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNoRightMessage});
}

TEST_F(NavigationTest, RecomputingAsksFirstAndHidesTheBusyMessageWhenItFails)
{
    boxes.answers = {mbCancel};
    frmNavigation->NavLabelClick(105);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, kRecalcQuestion);
    // No service behind this session: the recomputation fails; the busy message does not stay on screen.
    boxes.boxes.clear();
    frmNavigation->NavLabelClick(105);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].Text, kRecalcQuestion);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TfrmMessage*>(w) && w->isVisible());
}

TEST_F(NavigationTest, ClosingThePageAndOpeningItAgainMakesAFreshOne)
{
    QPointer<TfrmNavigation> first = frmNavigation.data();
    area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_FALSE(frmNavigation);
    ASSERT_TRUE(OpenWindow("TfrmNavigation"));
    EXPECT_TRUE(frmNavigation);
}

TEST(BusyMessage, ShownWhileTheTaskRunsAndHiddenAfterAFailure)
{
    bool shownDuringTask = false;
    EXPECT_THROW(RunWithBusyMessage("正在处理数据，请稍后...", [&] {
                     for (QWidget* w : QApplication::topLevelWidgets())
                         if (auto* m = qobject_cast<TfrmMessage*>(w); m && m->isVisible())
                             shownDuringTask = m->Label1->text() == "正在处理数据，请稍后...";
                     throw std::runtime_error("失败");
                 }),
                 std::runtime_error);
    EXPECT_TRUE(shownDuringTask);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TfrmMessage*>(w) && w->isVisible());
}

}  // namespace
