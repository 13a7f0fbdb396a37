// The barcode rules with their size codes and barcode mode, the price list editor with its picker, and the cost
// method with the repair tool, against a real service: what the windows send, what the service then holds, and
// the guards that keep unsaved rows in their windows.
#include <QAction>
#include <QComboBox>
#include <QToolBar>
#include <QApplication>
#include <QTimer>
#include <QCloseEvent>
#include <QDateEdit>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTableView>
#include <QTest>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>
#include <functional>

#include "core/DateTime.h"
#include "core/Errors.h"
#include "dal/DalGlobals.h"
#include "dal/DalKind.h"
#include "domain/PriceLookup.h"
#include "gateway/SimpleValue.h"
#include "LoggedInService.h"
#include "SaveShot.h"
#include "SheetPacket.h"
#include "tests/ui/support/UiTestSupport.h"
#include "billgrid/frmSelInventory.h"
#include "masterdata/frmBarCode.h"
#include "masterdata/frmBrand.h"
#include "masterdata/frmCustomer.h"
#include "masterdata/frmIBarcode2.h"
#include "masterdata/frmInventory.h"
#include "ui/LayoutStore.h"
#include "masterdata/frmPriceList.h"
#include "masterdata/frmSetPriceMode.h"

namespace {

class RulesAndPrices : public ::testing::Test {
protected:
    void SetUp() override { TLoggedInService::Get(); }
    TBoxRecorder boxes;
};

db::ResultSet Query(const std::string& sql, const db::Params& p = {})
{
    return TLoggedInService::Get().database().Acquire()->Query(sql, p);
}

void Execute(const std::string& sql, const db::Params& p = {})
{
    TLoggedInService::Get().database().Acquire()->Execute(sql, p);
}

// Two goods codes of the demo account.
std::pair<std::string, std::string> TwoGoods()
{
    const db::ResultSet rs = Query("select cInvCode from inventory order by cInvCode");
    EXPECT_GE(rs.rows.size(), 2u);
    return {rs.rows[0][0].AsString(), rs.rows[1][0].AsString()};
}

int64_t StoredRuleLength(const std::string& name)
{
    const db::ResultSet rs = Query("select IBarcodeLen from Barcode where cRuleName = @n", {{"n", name}});
    return rs.rows.empty() ? -1 : rs.rows[0][0].AsInteger();
}

// A rule typed into the grid and saved with the toolbar's "保存".
void TypeRule(TfrmBarCode& w, int goodsLen, int colorLen, int sizeLen, int total)
{
    w.AddRow();
    w.adsMain.FieldByName("iInvBegin").SetAsInteger(1);
    w.adsMain.FieldByName("iInvLen").SetAsInteger(goodsLen);
    w.adsMain.FieldByName("iColorBegin").SetAsInteger(goodsLen + 1);
    w.adsMain.FieldByName("iColorLen").SetAsInteger(colorLen);
    w.adsMain.FieldByName("iSizeBegin").SetAsInteger(goodsLen + colorLen + 1);
    w.adsMain.FieldByName("iSizeLen").SetAsInteger(sizeLen);
    w.adsMain.FieldByName("IBarcodeLen").SetAsInteger(total);
    w.PostRow();
}

TEST_F(RulesAndPrices, RulesAreNamedByCountTakeTheirTotalLengthAndReachTheRuleCacheOnClose)
{
    auto* w = new TfrmBarCode;
    w->setAttribute(Qt::WA_DeleteOnClose);
    SaveShot(*w, "barcode-rules");
    // the ten columns in their order, whatever the order of the fields the service sends
    QHeaderView* header = w->Grid()->View()->horizontalHeader();
    std::vector<std::string> shown;
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!header->isSectionHidden(c)) shown.push_back(w->Grid()->ColumnInfo(c).Title.toStdString());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"规则名称", "款号起始位置", "款号长度", "颜色起始位置", "颜色长度",
                                               "尺码起始位置", "尺码长度", "解析尺码", "解析颜色", "条码总长度"}));
    // The toolbar follows the rows: adding while browsing, saving and cancelling while a row is typed.
    const auto enabled = [w] {
        std::string states;
        for (const char* caption : {"新增", "删除", "保存", "取消"}) states += w->Action(caption)->isEnabled() ? "1" : "0";
        return states;
    };
    EXPECT_EQ(enabled(), w->adsMain.IsEmpty() ? "1000" : "1100");
    w->AddRow();
    EXPECT_EQ(enabled(), "0011");
    w->CancelRow();
    EXPECT_EQ(enabled(), w->adsMain.IsEmpty() ? "1000" : "1100");
    const int before = w->adsMain.RecordCount();
    const std::string first = "规则" + std::to_string(before + 1);
    const std::string second = "规则" + std::to_string(before + 2);
    struct Case { const std::string& name; int total; int64_t stored; };
    const Case cases[] = {{first, 0, 10}, {second, 12, 12}};   // 0 takes 6 + 2 + 2; a set total stays
    for (const Case& c : cases) {
        TypeRule(*w, 6, 2, 2, c.total);
        EXPECT_EQ(enabled(), "1100");
        EXPECT_EQ(w->adsMain.FieldByName("cRuleName").AsString(), c.name);
        EXPECT_TRUE(w->adsMain.FieldByName("isColor").AsBoolean());
        EXPECT_TRUE(w->adsMain.FieldByName("isSize").AsBoolean());
        EXPECT_GT(w->adsMain.FieldByName("barcodeid").AsInteger(), 0);
        EXPECT_EQ(StoredRuleLength(c.name), c.stored) << c.name;
    }
    // deleted at once, on the service first; the next new rule takes the freed number again
    w->DeleteRow();
    EXPECT_EQ(StoredRuleLength(second), -1);
    EXPECT_TRUE(boxes.boxes.empty());
    w->AddRow();
    EXPECT_EQ(w->adsMain.FieldByName("cRuleName").AsString(), second);

    QPointer<TfrmBarCode> alive(w);
    EXPECT_FALSE(w->close());   // a row being typed keeps the window open
    EXPECT_EQ(boxes.Texts().back(), "数据已未保存，请保存或取消编辑后再退出！");
    w->CancelRow();
    ASSERT_TRUE(w->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    ASSERT_NE(DalBarcode, nullptr);
    EXPECT_TRUE(DalBarcode->RuleData.Locate("cRuleName", Value(first)));
}

TEST_F(RulesAndPrices, SizeCodesAreSavedWithTheirSizeAndDeletedAfterTheQuestion)
{
    const db::ResultSet sizes = Query("select SizeId from SizeTable order by SizeId");
    ASSERT_FALSE(sizes.rows.empty());
    const int64_t size = sizes.rows[0][0].AsInteger();
    TfrmBarcodeSize w;
    w.AddRow();
    w.adsMain.FieldByName("SizeBarcode").SetAsString("h25Z");
    w.adsMain.FieldByName("SizeID").SetAsInteger(size);
    w.PostRow();
    const db::ResultSet stored = Query("select SizeID from BarcodeSize where SizeBarcode = 'h25Z'");
    ASSERT_EQ(stored.rows.size(), 1u);
    EXPECT_EQ(stored.rows[0][0].AsInteger(), size);

    boxes.answers = {mbCancel};
    w.DeleteRow();
    EXPECT_EQ(Query("select SizeID from BarcodeSize where SizeBarcode = 'h25Z'").rows.size(), 1u);
    w.DeleteRow();   // answered OK
    EXPECT_EQ(boxes.Texts().back(), boxes.Texts().front());
    EXPECT_EQ(boxes.Texts().front(), "删除后不能恢复，您确实要删除当前行吗?");
    EXPECT_TRUE(Query("select SizeID from BarcodeSize where SizeBarcode = 'h25Z'").rows.empty());
}

// 保存 clicked on the toolbar while a cell is still open saves what the cell holds: a size chosen in the pick list
// by key, a code still being typed (the button takes no focus, so the cell was never left).
TEST_F(RulesAndPrices, ACellStillOpenIsSavedWithItsRowBy保存)
{
    const db::ResultSet sizes = Query("select SizeId from SizeTable order by ItemNo");
    ASSERT_GE(sizes.rows.size(), 2u);
    TfrmBarcodeSize w;
    w.resize(600, 400);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QToolBar* bar = w.findChild<QToolBar*>();
    const auto click = [&](const char* caption) {
        for (QAction* a : bar->actions())
            if (a->text() == caption) QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
    };
    const auto type = [](const char* text) {
        for (const char* c = text; *c; ++c) QTest::keyClick(QApplication::focusWidget(), *c);
    };
    const auto stored = [](const char* code) {
        const db::ResultSet rs = Query("select SizeID from BarcodeSize where SizeBarcode = @c", {{"c", Value(code)}});
        return rs.rows.empty() ? std::string("none") : rs.rows[0][0].IsNull() ? std::string("no size") : rs.rows[0][0].AsString();
    };
    click("新增");
    type("h27A");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);   // into the size's pick list
    ASSERT_TRUE(qobject_cast<QComboBox*>(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);   // the second size
    click("保存");
    EXPECT_EQ(stored("h27A"), sizes.rows[1][0].AsString());

    click("新增");
    w.adsMain.FieldByName("SizeID").SetAsInteger(sizes.rows[0][0].AsInteger());
    QTableView* view = w.Grid()->View();
    const QModelIndex code = view->model()->index(view->currentIndex().row(), w.Grid()->ColumnOfField("SizeBarcode"));
    view->setCurrentIndex(code);
    type("h27B");
    click("保存");
    EXPECT_EQ(stored("h27B"), sizes.rows[0][0].AsString()) << ::testing::PrintToString(boxes.Texts());
    EXPECT_EQ(stored("h"), "none");
    Execute("delete from BarcodeSize where SizeBarcode like 'h27%'");
}

TEST_F(RulesAndPrices, BarcodeModeShowsTheStoredValueAndStoresTheChosenOne)
{
    struct Case { const char* stored; bool unique; };
    const Case cases[] = {{"", false}, {"0", false}, {"2", true}, {"9", true}};
    for (const Case& c : cases) {
        SetSimpleValue("Rule", c.stored);
        TfrmBarcodeRule dialog;
        EXPECT_EQ(dialog.rbUnique->isChecked(), c.unique) << "stored “" << c.stored << "”";
        EXPECT_EQ(dialog.rbRules->isChecked(), !c.unique);
    }
    TfrmBarcodeRule dialog;
    dialog.rbUnique->setChecked(true);
    dialog.Store();
    EXPECT_EQ(GetSimpleValue("Rule"), "2");
    dialog.rbRules->setChecked(true);
    dialog.Store();
    EXPECT_EQ(GetSimpleValue("Rule"), "0");
}

// A line typed into the editor's grid.
void TypeLine(TfrmPriceList& w, const std::string& code, double discount, double price)
{
    w.cdsDetail.Append();
    w.cdsDetail.FieldByName("cinvcode").SetAsString(code);
    w.cdsDetail.FieldByName("idiscount").SetAsFloat(discount);
    w.cdsDetail.FieldByName("iprice").SetAsFloat(price);
    w.cdsDetail.Post();
}

TEST_F(RulesAndPrices, PriceListCreatedWithItsLinesCheckedSavedAndLookedUp)
{
    const auto [a, b] = TwoGoods();
    TfrmPriceList w;
    EXPECT_FALSE(w.Action("保存")->isEnabled());
    EXPECT_FALSE(w.Action("修改")->isEnabled());   // nothing loaded
    w.NewList();
    EXPECT_EQ(w.Mode, 0);
    EXPECT_EQ(w.edtTitle->text(), "新价格单");
    EXPECT_TRUE(w.edtCode->text().startsWith("JG" + QString::fromStdString(FormatDateTime("yymmdd-", Today()))));
    EXPECT_EQ(w.edtUser->text().toStdString(), CurrentUser.UserName);
    EXPECT_FALSE(w.edtUser->isEnabled());
    for (const char* c : {"保存", "放弃", "删除一行", "导入导出"}) EXPECT_TRUE(w.Action(c)->isEnabled()) << c;
    for (const char* c : {"打开", "新建", "修改", "删除"}) EXPECT_FALSE(w.Action(c)->isEnabled()) << c;

    TypeLine(w, a, 1, 88);   // 1 itself is a discount
    w.cdsDetail.Append();
    EXPECT_THROW(w.cdsDetail.FieldByName("cinvcode").SetAsString("h25-没有这款"), EAbort);
    EXPECT_TRUE(w.cdsDetail.FieldByName("cinvcode").IsNull());
    w.cdsDetail.FieldByName("cinvcode").SetAsString(b);
    // a discount over 1 or below 0, a price below 0: refused as the service refuses them
    for (const auto& [discount, price, refusal] : {std::tuple{1.01, 88.0, "折扣可能输入有误！"},
                                                  std::tuple{-0.5, 88.0, "折扣可能输入有误！"},
                                                  std::tuple{0.75, -1.0, "销售价不能为负数！"}}) {
        w.cdsDetail.FieldByName("idiscount").SetAsFloat(discount);
        w.cdsDetail.FieldByName("iprice").SetAsFloat(price);
        try {
            w.cdsDetail.Post();
            ADD_FAILURE() << "posted: discount " << discount << ", price " << price;
        } catch (const EDumoError& e) {
            EXPECT_EQ(std::string(e.what()), refusal);
        }
    }
    w.cdsDetail.FieldByName("iprice").SetAsFloat(88);
    w.cdsDetail.FieldByName("idiscount").SetAsFloat(0.75);
    w.cdsDetail.FieldByName("content").SetAsString(" 春季 ");
    w.cdsDetail.Post();
    w.edtTitle->setText("h25 春季价");
    w.SaveList();
    EXPECT_EQ(w.Mode, 1);
    const int id = static_cast<int>(w.adsMain.FieldByName("pricelistid").AsInteger());
    ASSERT_GT(id, 0);
    EXPECT_EQ(w.cdsDetail.RecordCount(), 2);
    EXPECT_TRUE(w.Action("修改")->isEnabled());

    const TPriceLookup hit = LookupPrice(id, b);
    EXPECT_EQ(hit.Found, 1);
    EXPECT_DOUBLE_EQ(hit.Discount.value_or(-1), 0.75);
    EXPECT_EQ(hit.Content.value_or("?"), "春季");
    const TPriceLookup miss = LookupPrice(id, "h25-没有这款");
    EXPECT_EQ(miss.Found, 0);
    EXPECT_FALSE(miss.Discount || miss.Price || miss.Content);

    // an empty title is refused and the list stays in edit mode, unsaved
    w.EditList();
    w.edtTitle->setText("");
    EXPECT_THROW(w.SaveList(), EDumoError);
    EXPECT_EQ(w.Mode, 0);
    w.CancelEdits();
    EXPECT_EQ(w.edtTitle->text(), "h25 春季价");

    // found by the picker and opened again; then deleted after the question
    TfrmPriceListList picker;
    const QDate back = QDate::currentDate().addDays(-730);
    EXPECT_EQ(picker.dtFrom->date(), QDate(back.year(), back.month(), 1));
    EXPECT_FALSE(picker.GetSelectedId());
    picker.Query();
    ASSERT_TRUE(picker.Rows.Locate("title", Value("h25 春季价")));
    ASSERT_EQ(picker.GetSelectedId().value_or(0), id);
    w.OpenList(id);
    EXPECT_EQ(w.cdsDetail.RecordCount(), 2);
    SaveShot(w, "price-list");
    w.DeleteList();
    EXPECT_EQ(boxes.Texts().back(), "您确实要删除当前数据吗？");
    EXPECT_TRUE(Query("select title from pricelist where pricelistid = @i", {{"i", id}}).rows.empty());
    EXPECT_FALSE(w.Action("删除")->isEnabled());
}

// The code cell's ellipsis opens the goods picker while the list is being edited: the picked code goes into
// the current line; a cancelled pick changes nothing, and while browsing the button opens nothing.
TEST_F(RulesAndPrices, PriceListCodeButtonPicksTheGoodsOfTheLineWhileEditing)
{
    const auto [a, b] = TwoGoods();
    TfrmPriceList w;
    w.NewList();
    w.cdsDetail.Append();   // a new line, as the grid begins one
    const int column = w.grid->ColumnOfField("cinvcode");
    ASSERT_GE(column, 0);
    w.grid->View()->setCurrentIndex(w.grid->View()->model()->index(0, column));
    w.grid->View()->edit(w.grid->View()->currentIndex());
    auto* editor = w.grid->View()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->actions().size(), 1);
    QAction* ellipsis = editor->actions().front();
    EXPECT_EQ(ellipsis->text(), "…");

    WhenModal<TfrmSelInventory>([&, code = b](TfrmSelInventory& picker) {
        picker.edtInvcode->setText(QString::fromStdString(code));
        picker.btnFilterClick();
        picker.acOKExecute();
    });
    ellipsis->trigger();
    EXPECT_EQ(w.cdsDetail.FieldByName("cinvcode").AsString(), b);

    WhenModal<TfrmSelInventory>([](TfrmSelInventory& picker) { picker.reject(); });
    w.grid->Column(column).OnButtonClick(*w.grid, column);
    EXPECT_EQ(w.cdsDetail.FieldByName("cinvcode").AsString(), b);

    w.cdsDetail.FieldByName("iprice").SetAsFloat(10);
    w.edtTitle->setText("h25 选款价");
    w.SaveList();
    ASSERT_EQ(w.Mode, 1);
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened = true;
            modal->reject();
        }
    });
    w.grid->Column(column).OnButtonClick(*w.grid, column);
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_EQ(w.cdsDetail.FieldByName("cinvcode").AsString(), b);
    w.DeleteList();
}

// A new list's first line is begun in the grid itself, each way a user tries it; typed, it is saved with the list.
// While the list is only browsed none of them begins a line.
TEST_F(RulesAndPrices, PriceListLinesAreBegunInTheGridByHandWhileEditing)
{
    const auto [a, b] = TwoGoods();
    struct Way {
        const char* name;
        std::function<void(QTableView&)> act;
    };
    const Way ways[] = {
        {"Down", [](QTableView& v) { QTest::keyClick(&v, Qt::Key_Down); }},
        {"Insert", [](QTableView& v) { QTest::keyClick(&v, Qt::Key_Insert); }},
        {"typing", [](QTableView& v) { QTest::keyClicks(&v, "x"); }},
        {"double click", [](QTableView& v) { QTest::mouseDClick(v.viewport(), Qt::LeftButton, {}, QPoint(40, 60)); }},
    };
    for (const Way& way : ways) {
        for (const bool editing : {false, true}) {
            TfrmPriceList w;
            w.show();
            if (editing) w.NewList();
            QTableView& view = *w.grid->View();
            way.act(view);
            QCoreApplication::processEvents();
            EXPECT_EQ(view.model()->rowCount(), editing ? 1 : 0) << way.name << (editing ? " editing" : " browsing");
            if (!editing) continue;
            EXPECT_EQ(view.currentIndex().column(), w.grid->ColumnOfField("cinvcode")) << way.name;
            // a second Down under a line still empty begins no second one
            if (auto* editor = view.findChild<QLineEdit*>()) QTest::keyClick(editor, Qt::Key_Escape);
            QTest::keyClick(&view, Qt::Key_Down);
            EXPECT_EQ(view.model()->rowCount(), 1) << way.name;
            w.CancelEdits();
        }
    }

    // typed as a user does: the first code, Down for the next line, the second code, and saved
    TfrmPriceList w;
    w.show();
    w.NewList();
    QTableView& view = *w.grid->View();
    for (const std::string& code : {a, b}) {
        QTest::keyClick(&view, Qt::Key_Down);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // the last line's editor goes
        view.edit(view.currentIndex());
        auto* editor = view.findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(QString::fromStdString(code));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    SaveShot(w, "price-list-typed");
    w.edtTitle->setText("h25 手输价");
    w.SaveList();
    const int id = static_cast<int>(w.adsMain.FieldByName("pricelistid").AsInteger());
    const db::ResultSet rs = Query("select cinvcode from pricelistd where pricelistid = @i order by cinvcode", {{"i", id}});
    ASSERT_EQ(rs.rows.size(), 2u);
    EXPECT_EQ(rs.rows[0][0].AsString(), a);
    EXPECT_EQ(rs.rows[1][0].AsString(), b);
    w.DeleteList();
}

TEST_F(RulesAndPrices, PriceListImportMergesByCodeInAnyCaseAndSendsNothingBeforeSaving)
{
    const auto [a, b] = TwoGoods();
    TfrmPriceList w;
    w.NewList();
    TypeLine(w, a, 0.9, 100);
    w.edtTitle->setText("h25 导入价");
    w.SaveList();
    const int id = static_cast<int>(w.adsMain.FieldByName("pricelistid").AsInteger());
    w.EditList();
    QString lower = QString::fromStdString(a).toLower();
    w.ImportData(Sheet({"款号", "折扣", "销售价"}, {{lower.toStdString(), "0.8", "90"}, {b, "0.6", "50"}}));
    EXPECT_EQ(w.cdsDetail.RecordCount(), 2);
    ASSERT_TRUE(w.cdsDetail.Locate("cinvcode", Value(a)));   // the stored code is kept as it is written
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("idiscount").AsFloat(), 0.8);
    EXPECT_DOUBLE_EQ(LookupPrice(id, a).Discount.value_or(-1), 0.9);   // not sent yet
    EXPECT_EQ(LookupPrice(id, b).Found, 0);

    // an unknown code ends the import naming its column
    try {
        w.ImportData(Sheet({"款号", "折扣"}, {{"h25-没有这款", "0.5"}}));
        ADD_FAILURE() << "an unknown code was imported";
    } catch (const EDumoError& e) {
        EXPECT_EQ(std::string(e.what()), "在列 款号 中有非法数据！");
    }
    w.cdsDetail.CheckBrowseMode();
    if (w.cdsDetail.State() != DataSetState::Browse) w.cdsDetail.Cancel();

    // closing while the list is edited is refused with the unsaved box
    QCloseEvent close;
    QCoreApplication::sendEvent(&w, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(boxes.Texts().back(), "当前单据未保存，请“保存”或“放弃”当前修改后再操作！");
    w.SaveList();
    EXPECT_DOUBLE_EQ(LookupPrice(id, a).Discount.value_or(-1), 0.8);
    EXPECT_DOUBLE_EQ(LookupPrice(id, b).Price.value_or(-1), 50);
}

TEST_F(RulesAndPrices, CostMethodShowsAndStoresTheModeAndTheRepairFillsWhatItsItemSays)
{
    auto storedMode = [] {
        return Query("select InfoValue from SysInfo where SysInfoId = 2").rows.at(0).at(0).AsString();
    };
    for (int mode : {2, 1}) {
        DalSysInfo->SetCostPriceMode(mode);
        TfrmSetPriceMode dialog;
        EXPECT_EQ(dialog.rbAverage->isChecked(), mode == 2);
        dialog.Store();   // confirmed without a change
        EXPECT_EQ(storedMode(), std::to_string(mode));
    }
    TfrmSetPriceMode dialog;
    dialog.rbAverage->setChecked(true);
    dialog.Store();
    EXPECT_EQ(storedMode(), "2");
    EXPECT_EQ(DalSysInfo->CostPriceMode, 2);

    const auto [a, b] = TwoGoods();
    Execute("update inventory set iInvCPrice = 30 where cInvCode = @c", {{"c", a}});
    Execute("insert into selld (SellId, itemno, cInvCode, iCPrice) values (-25, 1, @c, 0)", {{"c", a}});
    Execute("insert into selld (SellId, itemno, cInvCode, iCPrice) values (-25, 2, @c, 12)", {{"c", a}});
    auto costs = [] {
        const db::ResultSet rs = Query("select iCPrice from selld where SellId = -25 order by itemno");
        return std::vector<double>{rs.rows.at(0).at(0).AsFloat(), rs.rows.at(1).at(0).AsFloat()};
    };
    TfrmBugFix repair;
    EXPECT_EQ(repair.memoHint->toPlainText().left(8), "有些用户在建立期");
    repair.rbEmptyCost->setChecked(true);
    EXPECT_TRUE(repair.memoHint->toPlainText().startsWith("本选项对已经有成本价"));
    repair.Run();
    EXPECT_EQ(costs(), (std::vector<double>{30, 12}));
    repair.rbAllLines->setChecked(true);
    repair.Run();
    EXPECT_EQ(costs(), (std::vector<double>{30, 30}));
    EXPECT_TRUE(boxes.boxes.empty());   // no question, no message afterwards
    Execute("delete from selld where SellId = -25");
}

}  // namespace

namespace {

// The width of a list's first column as the user set it, kept under the list's own section of the layout store.
struct TKeptList {
    const char* section;
    std::function<std::unique_ptr<TDumoForm>()> open;
    std::function<TDumoGrid*(TDumoForm&)> gridOf;
    int width;
};

int FirstShownColumn(TDumoGrid& grid)
{
    QHeaderView* header = grid.View()->horizontalHeader();
    for (int v = 0; v < header->count(); ++v)
        if (!header->isSectionHidden(header->logicalIndex(v))) return header->logicalIndex(v);
    return -1;
}

int FirstColumnWidth(TDumoGrid& grid) { return grid.ColumnWidth(FirstShownColumn(grid)); }

TEST_F(RulesAndPrices, ListsKeepTheirColumnWidthsUnderTheirOwnSectionsAndNoneLeaksIntoAnother)
{
    QTemporaryDir dir;
    LayoutStore().SetFileName((dir.path() + "/_DumoNet.ini").toStdString());
    const std::vector<TKeptList> lists = {
        {"Brand", [] { return std::make_unique<TfrmBrand>(); },
         [](TDumoForm& w) { return static_cast<TfrmBrand&>(w).Grid(); }, 137},
        {"Customer", [] { return std::make_unique<TfrmCustomer>(); },
         [](TDumoForm& w) { return static_cast<TfrmCustomer&>(w).Grid(); }, 151},
        {"PriceList", [] { return std::make_unique<TfrmPriceList>(); },
         [](TDumoForm& w) { return static_cast<TfrmPriceList&>(w).grid; }, 163},
        {"Inventory", [] { return std::make_unique<TfrmInventory>(); },
         [](TDumoForm& w) { return static_cast<TfrmInventory&>(w).grid; }, 177},
    };
    for (const TKeptList& list : lists) {
        SCOPED_TRACE(list.section);
        std::unique_ptr<TDumoForm> w = list.open();
        TDumoGrid* grid = list.gridOf(*w);
        // the widths set in the lists before this one are not this list's
        EXPECT_NE(FirstColumnWidth(*grid), lists.front().width);
        ASSERT_GE(FirstShownColumn(*grid), 0);
        grid->SetColumnWidth(FirstShownColumn(*grid), list.width);
        EXPECT_TRUE(w->close());
        EXPECT_EQ(LayoutName(w.get()), list.section);
    }
    for (const TKeptList& list : lists) {
        SCOPED_TRACE(list.section);
        std::unique_ptr<TDumoForm> again = list.open();
        EXPECT_EQ(FirstColumnWidth(*list.gridOf(*again)), list.width);
        EXPECT_TRUE(again->close());
    }
    // the goods list keeps the width through a reload of its rows
    TfrmInventory goods;
    goods.edtSearch->setText("no such goods");
    goods.Search();
    EXPECT_EQ(FirstColumnWidth(*goods.grid), 177);
    EXPECT_EQ(LayoutName(std::make_unique<TfrmIBarcode2>().get()), "IBarcode2");
    LayoutStore().SetFileName("");
}

}  // namespace
