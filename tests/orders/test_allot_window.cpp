// A purchase order entered in its window, allocated over three stores in the allocation window (each line saved as
// the user leaves it) and exported into one purchase receipt and one transfer per store: all of it, or nothing
// when a store given goods turns out closed half-way through.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QTest>
#include <cstdlib>

#include "tests/stock/StockDocsFixture.h"
#include "core/Errors.h"
#include "dal/DalOrders.h"
#include "orders/frmAllot.h"
#include "orders/frmOrders.h"
#include "ui/DumoGrid.h"

namespace allot_window_test {

class AllotWindow : public StockDocsTest {};

std::string Cell(int size) { return "S_" + std::to_string(size); }

int NewStore(const char* name)
{
    if (StoreId(name) == 0)
        Service().Sql().Execute("insert into store (StoreCode, cStoName) values (@c, @n)", {{"c", "T9"}, {"n", name}});
    return StoreId(name);
}

double Count(const std::string& sql, const db::Params& p = {}) { return Service().Number(sql, p); }

// A purchase order of D000001 and D000002 saved in its window: its id.
int SaveOrderOfTwoGoods()
{
    TfrmPurOrder order;
    order.acAddExecute();
    order.dbcmbVendor->setCurrentIndex(0);
    order.ScanBarcode("D000001011");
    order.ScanBarcode("D000002022");
    order.acSaveExecute();
    return order.CurrentId();
}

TEST_F(AllotWindow, OrderAllottedToThreeStoresIsExportedWholeOrNotAtAll)
{
    const int black = ColorId("黑色"), s = SizeId("S"), m = SizeId("M");
    const int main = StoreId("总仓"), one = StoreId("一号店"), two = StoreId("二号店"), three = NewStore("三号店");
    Service().Login();   // the store lists see the new store
    const double onHandS = OnHand(main, "D000001", black, s);

    TfrmPurOrder order;
    order.acAddExecute();
    EXPECT_EQ(order.adsMain.FieldByName("cCode").AsString().substr(0, 2), "CD");
    order.dbcmbVendor->setCurrentIndex(0);
    order.ScanBarcode("D000001011");
    ASSERT_TRUE(order.SetCellText(0, Cell(s), "6"));
    ASSERT_TRUE(order.SetCellText(0, Cell(m), "3"));
    order.ScanBarcode("D000002022");
    ASSERT_EQ(order.cdsDetail.RecordCount(), 2);
    order.acSaveExecute();
    const int id = order.CurrentId();
    ASSERT_GT(id, 0);
    // Orders have only the grid print: a plain 打印 button, no drop-down.
    EXPECT_EQ(order.btnPrint->menu(), nullptr);
    EXPECT_EQ(order.btnPrint->popupMode(), QToolButton::DelayedPopup);
    const std::string code = order.adsMain.FieldByName("cCode").AsString();
    EXPECT_DOUBLE_EQ(OnHand(main, "D000001", black, s), onHandS) << "an order posts nothing";

    TfrmAllot allot;
    allot.SetOrder(id);
    ASSERT_EQ(allot.cdsBill.RecordCount(), 2);
    ASSERT_TRUE(allot.cdsBill.Locate("cInvCode", Value("D000001")));
    auto give = [&](int store, double sizeS, std::optional<double> sizeM) {
        allot.cdsAllot.Append();
        allot.cdsAllot.FieldByName("StoreID").SetAsInteger(store);
        allot.cdsAllot.FieldByName(Cell(s)).SetAsFloat(sizeS);
        if (sizeM) allot.cdsAllot.FieldByName(Cell(m)).SetAsFloat(*sizeM);
        allot.cdsAllot.Post();
    };
    give(one, 2, 1);
    give(two, 2, std::nullopt);
    give(three, 3, 0);
    EXPECT_EQ(allot.cdsAllot.FieldByName("cInvCode").AsString(), "D000001");
    EXPECT_DOUBLE_EQ(allot.cdsAllot.FieldByName("iNum").AsFloat(), 3);
    // One more S given than ordered: shown, not refused.
    EXPECT_EQ(allot.DBGridEh2->FooterText(allot.DBGridEh2->ColumnOfField(Cell(s)), 1), "-1");
    EXPECT_EQ(allot.DBGridEh2->FooterText(allot.DBGridEh2->ColumnOfField(Cell(m)), 1), "2");
    EXPECT_EQ(allot.DBGridEh2->FooterText(allot.DBGridEh2->ColumnOfField("iNum"), 1), "1");
    // The goods names are shown whole, not cut to "款式...".
    const int name = allot.DBGridEh1->ColumnOfField("cInvName");
    ASSERT_GE(name, 0);
    const QString longest = QString::fromStdString(allot.cdsBill.FieldByName("cInvName").AsString());
    EXPECT_FALSE(longest.isEmpty());
    EXPECT_GT(allot.DBGridEh1->ColumnWidth(name), allot.DBGridEh1->View()->fontMetrics().horizontalAdvance(longest));
    if (const char* dir = std::getenv("DUMO_SCREENSHOT_DIR")) {
        order.resize(1000, 560);
        order.show();
        allot.show();
        QApplication::processEvents();
        order.grab().save(QString(dir) + "/purchase-order.png");
        allot.grab().save(QString(dir) + "/allot.png");
    }

    // Going to the other line saves this one (a size given as 0 is kept, an empty one is not); it is shown again on
    // coming back, and 保存 stores a change made then.
    const std::string stored = "select count(*) from allotd where billtype = 1 and billid = @id";
    allot.cdsBill.Locate("cInvCode", Value("D000002"));
    EXPECT_EQ(allot.cdsAllot.RecordCount(), 0);
    EXPECT_EQ(allot.UnsavedLines(), 0);
    EXPECT_FALSE(allot.StatusBar1->text().contains("未保存"));
    EXPECT_DOUBLE_EQ(Count(stored, {{"id", id}}), 5);
    allot.cdsBill.Locate("cInvCode", Value("D000001"));
    ASSERT_EQ(allot.cdsAllot.RecordCount(), 3);
    ASSERT_TRUE(allot.cdsAllot.Locate("StoreID", Value(three)));
    allot.cdsAllot.Edit();
    allot.cdsAllot.FieldByName(Cell(s)).SetAsFloat(2);
    allot.cdsAllot.Post();
    allot.acSaveExecute();
    EXPECT_EQ(allot.UnsavedLines(), 0);
    EXPECT_FALSE(allot.StatusBar1->text().contains("未保存"));
    EXPECT_DOUBLE_EQ(Count(stored, {{"id", id}}), 5);
    EXPECT_DOUBLE_EQ(Count("select sum(inum) from allotd where billid = @id and storeid = @s", {{"id", id}, {"s", three}}), 2);

    // Half-way through the export a store given goods is found closed: no receipt, no transfer, order as it was.
    const std::string counts = "select (select count(*) from purchase) * 1000 + (select count(*) from adjust)";
    const double before = Count(counts);
    Service().Sql().Execute("update store set IsClosed = 1 where StoreId = @s", {{"s", three}});
    allot.RunModal = [](QDialog& d) {
        auto& dialog = dynamic_cast<TfrmExportToPurchase&>(d);
        Choose(dialog.ComboBox1, "总仓");
        dialog.btnStartClick();
        return dialog.result();
    };
    EXPECT_THROW(allot.acExportExecute(), std::exception);
    EXPECT_DOUBLE_EQ(Count(counts), before);
    EXPECT_DOUBLE_EQ(Count("select iFlag from purorder where PurOrderID = @id", {{"id", id}}), 0);
    EXPECT_TRUE(allot.acExport->isEnabled());

    Service().Sql().Execute("update store set IsClosed = 0 where StoreId = @s", {{"s", three}});
    boxes.boxes.clear();
    ASSERT_TRUE(allot.acExportExecute());
    EXPECT_FALSE(allot.acExport->isEnabled());
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().Text, "导出操作执行完毕,请到\"采购入库单\"和\"调拨单\"模块检查确认相关单据!");

    // The whole order as one unaudited receipt into the receiving store, naming the order.
    const db::ResultSet receipt = Service().Sql().Query(
        "select PurchaseID, StoreID, iAuditing, CMemo, cCode, iNum from purchase where OrderCCode = @c", {{"c", code}});
    ASSERT_EQ(receipt.rows.size(), 1u);
    EXPECT_EQ(receipt.rows[0][1].AsInteger(), main);
    EXPECT_EQ(receipt.rows[0][2].AsInteger(), 0);
    EXPECT_EQ(receipt.rows[0][3].AsString(), "由订单导入");
    EXPECT_TRUE(QString::fromStdString(receipt.rows[0][4].AsString()).endsWith("(导入)"));
    EXPECT_DOUBLE_EQ(receipt.rows[0][5].AsFloat(), order.adsMain.FieldByName("iNum").AsFloat());
    EXPECT_DOUBLE_EQ(Count("select sum(inum) from purchaseds where PurchaseID = @p", {{"p", receipt.rows[0][0]}}),
                     Count("select sum(inum) from purorderds where PurOrderID = @id", {{"id", id}}));
    EXPECT_DOUBLE_EQ(OnHand(main, "D000001", black, s), onHandS) << "unaudited documents post nothing";

    // One unaudited transfer from there to each store, lines numbered from 1, priced at the tag price.
    const db::ResultSet transfers = Service().Sql().Query(
        "select AdjustId, StoreIDin, iNum, iMoney, iAuditing from adjust where CMemo = '由订单导入' and StoreIDout = @m "
        "order by StoreIDin",
        {{"m", main}});
    ASSERT_EQ(transfers.rows.size(), 3u);
    const double tag = Count("select iInvOPrice from inventory where cInvCode = 'D000001'");
    for (const auto& t : transfers.rows) {
        SCOPED_TRACE(t[1].AsInteger());
        EXPECT_EQ(t[4].AsInteger(), 0);
        EXPECT_DOUBLE_EQ(Count("select min(itemno) from adjustd where AdjustId = @a", {{"a", t[0]}}), 1);
        EXPECT_DOUBLE_EQ(t[3].AsFloat(), t[2].AsFloat() * tag);
        EXPECT_DOUBLE_EQ(Count("select sum(inum) from adjustds where AdjustId = @a", {{"a", t[0]}}), t[2].AsFloat());
    }
    EXPECT_DOUBLE_EQ(Count("select iNum from adjust where CMemo = '由订单导入' and StoreIDin = @s", {{"s", one}}), 3);

    // The order is flagged: read-only in its window, and a second export is refused.
    EXPECT_DOUBLE_EQ(Count("select iFlag from purorder where PurOrderID = @id", {{"id", id}}), 3);
    order.LoadBill(id);
    order.SetEditState(1);
    EXPECT_FALSE(order.acEdit->isEnabled());
    EXPECT_FALSE(order.acDelete->isEnabled());
    EXPECT_THROW(Allotment::ExportToPurchase(id, main), std::exception);
}

TEST_F(AllotWindow, TheServiceRefusesAllocatingGoodsNotOrderedOrAnExportedOrder)
{
    TfrmPurOrder order;
    order.acAddExecute();
    order.dbcmbVendor->setCurrentIndex(0);
    order.ScanBarcode("D000001011");
    order.acSaveExecute();
    const int id = order.CurrentId();
    const int one = StoreId("一号店"), s = SizeId("S"), black = ColorId("黑色");
    // A goods code the order does not hold cannot be allocated.
    EXPECT_THROW(Allotment::Save(1, id, "D000002", black, {{one, s, 1}}), std::exception);
    // Kept as the order spells the goods code, however the call spelt it.
    Allotment::Save(1, id, "d000001", black, {{one, s, 1}});
    EXPECT_EQ(Service().Sql().Query("select cinvcode from allotd where billid = @id", {{"id", id}}).rows.at(0).at(0).AsString(),
              "D000001");
    EXPECT_EQ(Allotment::Load(1, id, "D000001", black).size(), 1u);
    // Lines saved together are kept together: one line refused keeps the other from being saved.
    EXPECT_THROW(Allotment::Save(1, id, {{"D000001", black, {{one, s, 5}}}, {"D000002", black, {{one, s, 1}}}}),
                 std::exception);
    EXPECT_DOUBLE_EQ(Count("select sum(inum) from allotd where billid = @id", {{"id", id}}), 1);
    Service().Sql().Execute("update purorder set iFlag = 3 where PurOrderID = @id", {{"id", id}});
    EXPECT_THROW(Allotment::Save(1, id, "D000001", black, {{one, s, 2}}), std::exception);
    EXPECT_DOUBLE_EQ(Count("select sum(inum) from allotd where billid = @id", {{"id", id}}), 1);
}

// 隐藏分配表头 is down at the start, so the allocation grid opens without its titles; each press of it then
// shows or hides them at once, the rows moving below the titles and back.
TEST_F(AllotWindow, EachPressOfHideTitlesShowsOrHidesTheAllocationTitles)
{
    const int order = SaveOrderOfTwoGoods();
    TfrmAllot allot;
    allot.show();   // opened from the menu, empty; the order is chosen in the window
    QApplication::processEvents();
    allot.SetOrder(order);
    QApplication::processEvents();
    QTableView* grid = allot.DBGridEh2->View();
    QHeaderView* titles = grid->horizontalHeader();
    auto* button = qobject_cast<QToolButton*>(allot.ToolBar1->widgetForAction(allot.acHide));
    ASSERT_NE(button, nullptr);
    const auto shot = [&](const char* name) {
        if (const char* dir = std::getenv("DUMO_SCREENSHOT_DIR")) allot.grab().save(QString(dir) + "/" + name);
    };
    EXPECT_TRUE(allot.acHide->isChecked());
    EXPECT_FALSE(titles->isVisible());
    const int rowsTopHidden = grid->viewport()->geometry().top();
    shot("allot-titles-hidden.png");
    for (int press = 1; press <= 4; ++press) {
        SCOPED_TRACE(press);
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        const bool shown = press % 2 == 1;
        EXPECT_EQ(allot.acHide->isChecked(), !shown);
        EXPECT_EQ(titles->isVisible(), shown);
        if (shown) {
            // the titles stand above the rows at their full height
            EXPECT_GE(titles->height(), titles->sizeHint().height());
            EXPECT_EQ(grid->viewport()->geometry().top(), rowsTopHidden + titles->height());
            EXPECT_EQ(titles->geometry().bottom() + 1, grid->viewport()->geometry().top());
            if (press == 1) shot("allot-titles-shown.png");
        } else {
            EXPECT_EQ(grid->viewport()->geometry().top(), rowsTopHidden);
        }
    }
}

// A line's allocation is saved as the user leaves it for another line. When the service refuses the save (another
// user exported the order meanwhile), the line's changes stay in the window, counted as not saved, the line moved
// to is shown, and leaving the window saves them once the order may be allocated again.
TEST_F(AllotWindow, ALineIsSavedWhenLeftAndARefusedSaveKeepsItsChanges)
{
    const int s = SizeId("S"), one = StoreId("一号店"), two = StoreId("二号店");
    const int id = SaveOrderOfTwoGoods();
    const std::string sum = "select coalesce(sum(inum), 0) from allotd where billid = @id";

    TfrmAllot allot;
    allot.SetOrder(id);
    auto give = [&](const char* goods, int store, double num) {
        ASSERT_TRUE(allot.cdsBill.Locate("cInvCode", Value(goods)));
        allot.cdsAllot.Append();
        allot.cdsAllot.FieldByName("StoreID").SetAsInteger(store);
        allot.cdsAllot.FieldByName(Cell(s)).SetAsFloat(num);
        allot.cdsAllot.Post();
    };
    give("D000001", one, 2);
    give("D000002", two, 3);
    // The first line was saved as it was left; the shown one is not yet.
    EXPECT_EQ(allot.UnsavedLines(), 0);
    EXPECT_DOUBLE_EQ(Count(sum, {{"id", id}}), 2);
    allot.show();

    Service().Sql().Execute("update purorder set iFlag = 3 where PurOrderID = @id", {{"id", id}});
    boxes.boxes.clear();
    ASSERT_TRUE(allot.cdsBill.Locate("cInvCode", Value("D000001")));
    EXPECT_FALSE(boxes.boxes.empty()) << "the refusal is shown";
    EXPECT_EQ(allot.UnsavedLines(), 1);
    EXPECT_TRUE(allot.StatusBar1->text().contains("未保存的分配：1 行"));
    EXPECT_EQ(allot.cdsAllot.FieldByName("cInvCode").AsString(), "D000001");
    EXPECT_EQ(allot.cdsAllot.RecordCount(), 1);
    EXPECT_DOUBLE_EQ(Count(sum, {{"id", id}}), 2);
    // Leaving the window is refused too: asked, the user stays, and the window with the change kept.
    boxes.answers.push_back(mbCancel);
    allot.reject();
    EXPECT_TRUE(allot.isVisible());
    EXPECT_EQ(allot.UnsavedLines(), 1);

    Service().Sql().Execute("update purorder set iFlag = 0 where PurOrderID = @id", {{"id", id}});
    EXPECT_TRUE(allot.close());
    EXPECT_FALSE(allot.isVisible());
    EXPECT_EQ(allot.UnsavedLines(), 0);
    EXPECT_DOUBLE_EQ(Count(sum, {{"id", id}}), 5);
    EXPECT_DOUBLE_EQ(Count(sum + " and cinvcode = 'D000002' and storeid = @s", {{"id", id}, {"s", two}}), 3);
}

// Closing the window when a line's save is refused asks what becomes of the changes: saved again (once the service
// takes them), given up, or kept in the open window; never lost without a word.
TEST_F(AllotWindow, ClosingWithChangesThatCannotBeSavedAsks)
{
    const int s = SizeId("S"), one = StoreId("一号店");
    const std::string sum = "select coalesce(sum(inum), 0) from allotd where billid = @id";
    struct Case {
        const char* what;
        std::vector<TMsgButton> answers;
        bool allowAgain;   // the service takes the allocation again before the second answer
        bool closed;
        double stored;
    };
    const std::vector<Case> cases = {
        {"stay", {mbCancel}, false, false, 0},
        {"give the changes up", {mbNo}, false, true, 0},
        {"save again once it can be saved", {mbYes}, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int id = SaveOrderOfTwoGoods();
        TfrmAllot allot;
        allot.SetOrder(id);
        allot.show();
        ASSERT_TRUE(allot.cdsBill.Locate("cInvCode", Value("D000001")));
        allot.cdsAllot.Append();
        allot.cdsAllot.FieldByName("StoreID").SetAsInteger(one);
        allot.cdsAllot.FieldByName(Cell(s)).SetAsFloat(2);
        allot.cdsAllot.Post();
        Service().Sql().Execute("update purorder set iFlag = 3 where PurOrderID = @id", {{"id", id}});
        boxes.boxes.clear();
        bool asked = false;
        for (TMsgButton a : c.answers) boxes.answers.push_back(a);
        // the first answer is given to a refusal; the service takes the save before the second
        auto previous = SetMsgHandler([&](const TMsgBox& box) {
            boxes.boxes.push_back(box);
            if (box.Buttons == (mbYes | mbNo | mbCancel)) asked = true;
            if (c.allowAgain)
                Service().Sql().Execute("update purorder set iFlag = 0 where PurOrderID = @id", {{"id", id}});
            const TMsgButton a = boxes.answers.empty() ? mbCancel : boxes.answers.front();
            if (!boxes.answers.empty()) boxes.answers.pop_front();
            return a;
        });
        allot.close();
        SetMsgHandler(std::move(previous));
        EXPECT_TRUE(asked) << "the refused changes are not left without a question";
        ASSERT_FALSE(boxes.boxes.empty());
        EXPECT_NE(boxes.boxes.front().Text.find("1 行"), std::string::npos) << boxes.boxes.front().Text;
        EXPECT_EQ(allot.isVisible(), !c.closed);
        EXPECT_EQ(allot.UnsavedLines(), c.closed ? 0 : 1);
        EXPECT_DOUBLE_EQ(Count(sum, {{"id", id}}), c.stored);
        boxes.answers.clear();
    }
}

TEST_F(AllotWindow, EachTransferLineCarriesTheSizesAllottedToItsStore)
{
    const int s = SizeId("S"), m = SizeId("M");
    const int main = StoreId("总仓"), one = StoreId("一号店"), two = StoreId("二号店");
    const int id = SaveOrderOfTwoGoods();
    auto colour = [&](const char* goods) {
        return static_cast<int>(Count("select ColorID from purorderd where PurOrderID = @id and cInvCode = @c",
                                      {{"id", id}, {"c", goods}}));
    };
    const int first = colour("D000001"), second = colour("D000002");
    // The second goods code reaches one store only, the first goes nowhere but the first store.
    Allotment::Save(1, id, "D000001", first, {{one, s, 1}, {one, m, 2}});
    Allotment::Save(1, id, "D000002", second, {{one, s, 4}, {two, m, 5}, {main, s, 7}});
    const double earlier = Count("select coalesce(max(AdjustId), 0) from adjust");
    ASSERT_EQ(Allotment::ExportToPurchase(id, main), 2);

    struct Row {
        int store, itemno;
        std::string goods;
        int size;
        double num;
    };
    const std::vector<Row> expected = {
        {one, 1, "D000001", s, 1}, {one, 1, "D000001", m, 2}, {one, 2, "D000002", s, 4}, {two, 1, "D000002", m, 5}};
    const db::ResultSet rows = Service().Sql().Query(
        "select h.StoreIDin, d.itemno, d.cInvCode, z.sizeid, z.inum from adjust h join adjustd d on d.AdjustId = "
        "h.AdjustId join adjustds z on z.AdjustId = d.AdjustId and z.itemno = d.itemno where h.AdjustId > @e "
        "order by h.StoreIDin, d.itemno, z.sizeid",
        {{"e", earlier}});
    ASSERT_EQ(rows.rows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& r = rows.rows[i];
        EXPECT_EQ(r[0].AsInteger(), expected[i].store);
        EXPECT_EQ(r[1].AsInteger(), expected[i].itemno);
        EXPECT_EQ(r[2].AsString(), expected[i].goods);
        EXPECT_EQ(r[3].AsInteger(), expected[i].size);
        EXPECT_DOUBLE_EQ(r[4].AsFloat(), expected[i].num);
    }
    EXPECT_DOUBLE_EQ(Count("select iNum from adjust where AdjustId > @e and StoreIDin = @s", {{"e", earlier}, {"s", one}}), 7);
}

}  // namespace allot_window_test
