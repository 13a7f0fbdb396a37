#include <QApplication>
#include <QEnterEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStackedWidget>
#include <QToolButton>
#include <algorithm>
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
    // The topics in page order; index 2, 业务管理, is the page shown at start.
    EXPECT_EQ(NavTopics(), (std::vector<std::string>{"基础资料", "订单管理", "业务管理", "财务管理", "系统管理"}));
    for (const TNavLabelEntry& l : NavLabels()) {
        if (l.visible) {
            // Only visible labels must resolve; a hidden label may have no target.
            EXPECT_TRUE(NavTargetOfTag(l.tag)) << l.caption;
        }
    }
    // These tags resolve to null, among them the hidden labels 18, 22, 25, 26, 103 and 104.
    for (int tag : {18, 22, 25, 26, 64, 103, 104})
        EXPECT_EQ(NavTargetOfTag(tag), nullptr) << tag;
    // Tags are unique in the dispatch.
    const std::vector<int> tags = NavTags();
    // A set drops repeats, so equal sizes prove no tag is dispatched twice.
    EXPECT_EQ(std::set<int>(tags.begin(), tags.end()).size(), tags.size());
}

// What an entry opens, for the table below: the window's class, or the sale chosen by option 30, or the
// recomputation of the stock.
std::string Opens(const TNavTarget& target)
{
    // Every action is a case and there is no default, so a Window target falls out of the switch
    // and reports its class name.
    switch (target.action) {
    case TNavAction::Sale: return "(sale)";
    case TNavAction::RecalcStock: return "(recompute)";
    case TNavAction::Window: break;
    }
    return target.window;
}

// One expected dispatch entry.
struct TDispatchRow {
    int tag;
    // 0 means the entry opens with no right check, which BarcodeRulesOpenWithoutARight relies on
    // for tag 107.
    int right;   // 0: none
    const char* opens;
};

// Every tag the page dispatches, with the right it tests and what it opens. Entry 123 tests right 34, the right
// the count sheet's 对比库存 needs, where it would open unchecked.
const std::vector<TDispatchRow>& DispatchTable()
{
    // Built once, and kept in ascending tag order so it can be compared with the sorted NavTags
    // below.
    static const std::vector<TDispatchRow> rows = {
        {11, 91, "TfrmVendor"}, {12, 92, "TfrmCustomer"}, {13, 93, "TfrmInventoryC"}, {14, 94, "TfrmInventory"},
        {15, 95, "TfrmStore"}, {16, 102, "TfrmPriceList"}, {17, 103, "TfrmEmploy"}, {19, 106, "TfrmVip"},
        {20, 96, "TfrmArea"}, {21, 97, "TfrmBrand"}, {23, 99, "TfrmColor"}, {24, 100, "TfrmSizeSet"},
        {27, 94, "TfrmIBarcode2"}, {51, 140, "TfrmPurchaseReport"}, {53, 142, "TfrmPurbackReport"},
        {61, 130, "TfrmSellReport"}, {65, 135, "TfrmVIPReport"}, {67, 132, "TfrmSellTop"},
        {70, 139, "TfrmSellReportForDay"}, {71, 121, "TfrmStockReportDetail"}, {73, 126, "TfrmAdjustReport"},
        {75, 128, "TfrmCheckInvReport"}, {77, 120, "TfrmRealtimeStock"}, {79, 124, "TfrmReportOverStock"},
        {82, 125, "TfrmStoresStockDisp"}, {83, 123, "TfrmReportPSS"}, {85, 85, "TfrmPayReportList"},
        {87, 87, "TfrmCashReport"}, {88, 88, "TfrmRecieveReport"}, {102, 1, "ShowUsersWindow"},
        {105, 8, "(recompute)"}, {106, 9, "TfrmDataTrasfer"}, {107, 0, "TfrmBarCode"}, {108, 4, "TfrmSetPriceMode"},
        {110, 148, "TfrmRealtimeStockStore"}, {112, 112, "TfrmPurOrderReport"}, {113, 113, "TfrmSellOrderReport"},
        {114, 114, "TfrmReportDDRKDB"}, {115, 115, "TfrmReportDDXSDB"}, {116, 0, "TfrmFahuoDetail"},
        {117, 149, "TfrmRecieveSummary"}, {118, 149, "TfrmRecieveCardDetail"}, {121, 5, "TfrmReport"},
        {122, 11, "TfrmOption"}, {123, 34, "TfrmCheckStoreDiffer"},
    };
    return rows;
}

TEST(NavigationEntries, EachTagTestsItsRightAndOpensItsWindowAndNoOtherTagOpensAnything)
{
    // Filled in table order, which is already ascending, so a tag missing from the table or an
    // extra one in the dispatch makes the final comparison fail.
    std::vector<int> expected;
    for (const TDispatchRow& row : DispatchTable()) {
        expected.push_back(row.tag);
        const TNavTarget* target = NavTargetOfTag(row.tag);
        ASSERT_TRUE(target) << row.tag;
        EXPECT_EQ(target->right, row.right) << row.tag;
        EXPECT_EQ(Opens(*target), row.opens) << row.tag;
    }
    std::vector<int> tags = NavTags();
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, expected);
}

// ---- the page

class TfrmFakeWindow : public QWidget {};

class NavigationTest : public TShellTest {
protected:
    void SetUp() override
    {
        TShellTest::SetUp();
        // Sized and shown so that subwindow positions and visibility are real when the tests check
        // them.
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
        // One character per right, where right n needs at least n characters; 180 covers every
        // right in the table, the highest being 149.
        CurrentUser.Rights = std::string(180, '1');
        RegisterShellWindows();
        // OpenWindow sets the global frmNavigation, which every page test dereferences.
        ASSERT_TRUE(OpenWindow("TfrmNavigation"));
        ASSERT_TRUE(frmNavigation);
    }
    void TearDown() override
    {
        // Closing the subwindows and flushing DeferredDelete destroys the page before the area
        // goes, so frmNavigation is null again for the next test.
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
    // Counts the navigation page itself, so 1 means nothing else is open.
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
    // Selecting a topic row switches Notebook1 to the page with the same index.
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
    // The enter event is sent straight to the label, so no real mouse movement is needed.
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
    // 101 characters cover rights 1 to 101 only, so right 102 of tag 16 fails and only the
    // no-right box appears.
    CurrentUser.Rights = std::string(101, '1');   // right 102 of the price list is missing
    frmNavigation->NavLabelClick(16);
    EXPECT_EQ(count["TfrmPriceList"], 0);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNoRightMessage});
    CurrentUser.Rights = std::string(180, '1');
    frmNavigation->NavLabelClick(16);
    frmNavigation->NavLabelClick(16);
    EXPECT_EQ(count["TfrmPriceList"], 2);
    // The second click opens no second subwindow: the count is 2 but the window stays the same
    // one.
    EXPECT_EQ(Windows(), 2);   // the page and one price list
}

TEST_F(NavigationTest, BarcodeRulesOpenWithoutARight)
{
    // All rights are off, yet tag 107 opens, because its right is 0.
    CurrentUser.Rights = std::string(180, '0');
    frmNavigation->NavLabelClick(107);
    EXPECT_EQ(count["TfrmBarCode"], 1);
    EXPECT_TRUE(boxes.boxes.empty());
}

// The page as built, topic by topic: the labels shown, in order, with their tags; the labels the page holds
// hidden; and its picture buttons, each with the right it tests and what it opens (the stock-count sheet tests
// right 31, as the main window's 盘点单 does).
TEST_F(NavigationTest, EachPageShowsItsEntriesAndHidesTheRest)
{
    using TLabels = std::vector<std::pair<std::string, int>>;
    using TButtons = std::vector<std::pair<int, std::string>>;
    struct TPage {
        const char* topic;
        TLabels shown;
        TLabels hidden;
        TButtons buttons;
    };
    // Labels are listed in the order findChildren returns them, so both the captions and their
    // order are checked.
    const std::vector<TPage> pages = {
        {"基础资料",
         {{"尺码", 24}, {"颜色", 23}, {"货品资料", 14}, {"仓库/商场", 15}, {"客户", 12}, {"供应商", 11}, {"营业员", 17},
          {"条码数据", 27}, {"会员管理", 19}, {"客户类型", 20}, {"品牌", 21}, {"货品分类", 13}, {"价格单", 16}},
         {{"开户银行资料", 18}, {"尺码组资料", 25}, {"常用计量单位资料", 22}, {"常用收支项目资料", 26}, {"报表设置资料", 27}},
         {}},
        {"订单管理",
         {{"采购订单报表", 112}, {"销售订单报表", 113}, {"订单与入库对比", 114}, {"订单与销售对比", 115}, {"盘点单与库存对比", 123}},
         {},
         {{56, "TfrmPurOrder"}, {58, "TfrmSellOrder"}, {31, "TfrmCheckStore"}}},
        {"业务管理",
         {{"库存汇总表", 77}, {"进销存汇总表", 83}, {"销售报表", 61}, {"销售图形分析", 70}, {"采购入库报表", 51},
          {"销售综合分析", 67}, {"分仓库存汇总表", 110}, {"采购退货报表", 53}, {"调拨单报表", 73}, {"损溢单报表", 75},
          {"会员消费分析", 65}, {"库存明细表", 71}, {"滞销品种分析", 79}, {"发货情况查询", 116}, {"商场收款汇总表", 117}},
         {},
         {{41, "(sale)"}, {26, "TfrmPurBack"}, {21, "TfrmPurchase"}, {51, "TfrmAdjust"}, {16, "TfrmCheckInv"},
          {46, "TfrmSellBack"}}},
        {"财务管理",
         {{"应付款报表", 85}, {"现金流水帐汇总表", 87}, {"应收款报表", 88}, {"收款分类明细", 118}},
         {},
         {{60, "TfrmRecieve"}, {59, "TfrmPay"}, {61, "TfrmCash"}, {62, "TfrmCusAccount"}}},
        {"系统管理",
         {{"设置条码解析规则", 107}, {"重算当前库存", 105}, {"用户管理", 102}, {"月末结账", 106}, {"设置成本价计算方法", 108},
          {"报表管理", 121}, {"系统配置选项", 122}},
         {{"修改密码", 103}, {"默认格式打印设置", 104}},
         {}},
    };
    TfrmNavigation& nav = *frmNavigation;
    ASSERT_EQ(nav.Notebook1->count(), static_cast<int>(pages.size()));
    for (int p = 0; p < static_cast<int>(pages.size()); ++p) {
        const TPage& page = pages[static_cast<size_t>(p)];
        SCOPED_TRACE(page.topic);
        EXPECT_EQ(nav.ListBox1->item(p)->text().toStdString(), page.topic);
        nav.ShowPage(p);
        QWidget* sheet = nav.Notebook1->currentWidget();
        TLabels shown, hidden;
        // Split after ShowPage, when isVisible reflects the sheet that is actually current.
        for (TNavLabel* l : sheet->findChildren<TNavLabel*>())
            (l->isVisible() ? shown : hidden).emplace_back(l->text().toStdString(), l->Tag());
        EXPECT_EQ(shown, page.shown);
        EXPECT_EQ(hidden, page.hidden);
        TButtons buttons;
        for (QToolButton* b : sheet->findChildren<QToolButton*>()) {
            EXPECT_TRUE(b->isVisible());
            bool ok = false;
            // A button's object name is "btnNav" followed by its index in NavButtons, e.g.
            // "btnNav3" gives 3; toUInt clears ok on a name with no number.
            const size_t index = b->objectName().mid(QString("btnNav").size()).toUInt(&ok);
            ASSERT_TRUE(ok && index < NavButtons().size()) << b->objectName().toStdString();
            buttons.emplace_back(NavButtons()[index].target.right, Opens(NavButtons()[index].target));
        }
        EXPECT_EQ(buttons, page.buttons);
    }
}

TEST_F(NavigationTest, EntriesWithoutAWindowSaySoAndOthersDoNothing)
{
    // Tag 83 has a target, TfrmReportPSS, but no window is registered for it, so it shows
    // kNotBuiltText; tag 22 has no target and does nothing, so only one box appears.
    frmNavigation->NavLabelClick(83);   // the stock report is not part of the program yet
    frmNavigation->NavLabelClick(22);   // a hidden label without an entry
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNotBuiltText});
    EXPECT_EQ(Windows(), 1);
}

TEST_F(NavigationTest, TheSaleButtonFollowsOption30)
{
    bool wholesale = false;
    // Option 30 reads true only while wholesale is set: false opens TfrmRcSell, true opens
    // TfrmSell.
    SetOptionReader([&](TShopOption o) { return o == TShopOption::WholesaleSaleFirst && wholesale; });
    Button("销售开单")->click();
    EXPECT_EQ(count["TfrmRcSell"], 1);
    wholesale = true;
    Button("销售开单")->click();
    EXPECT_EQ(count["TfrmSell"], 1);
    // 40 characters lack right 41, the sale button's right, so no further TfrmSell opens.
    CurrentUser.Rights = std::string(40, '1');
    Button("销售开单")->click();
    EXPECT_EQ(count["TfrmSell"], 1);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNoRightMessage});
}

TEST_F(NavigationTest, TheStockCountButtonNeedsRight31)
{
    // 30 characters lack right 31, which the stock-count button tests.
    CurrentUser.Rights = std::string(30, '1');
    Button("盘点单")->click();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNoRightMessage});
}

TEST_F(NavigationTest, RecomputingAsksFirstAndHidesTheBusyMessageWhenItFails)
{
    // The first answer cancels, so the only box recorded is the question.
    boxes.answers = {mbCancel};
    frmNavigation->NavLabelClick(105);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, kRecalcQuestion);
    // No service behind this session: the recomputation fails; the busy message does not stay on screen.
    boxes.boxes.clear();
    frmNavigation->NavLabelClick(105);
    // The second run gets past the question, and one further box follows it.
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].Text, kRecalcQuestion);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TfrmMessage*>(w) && w->isVisible());
}

TEST_F(NavigationTest, ClosingThePageAndOpeningItAgainMakesAFreshOne)
{
    // A QPointer turns null when the page is deleted, which shows that closing destroyed it rather
    // than hiding it.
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
    // Inside the task, a visible TfrmMessage must already show the text; the throw then checks
    // that RunWithBusyMessage lets the exception through and still hides the message.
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
