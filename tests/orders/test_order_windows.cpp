// The sales order priced for its customer as the wholesale sale prices, and found by its picker with typed
// criteria bound; the comparison of a purchase order partly received, through the order queries and the
// comparison report window.
#include <gtest/gtest.h>

#include <QTest>

#include <QComboBox>
#include <QLineEdit>

#include "tests/stock/StockDocsFixture.h"
#include "core/Errors.h"
#include "dal/DalOrders.h"
#include "orders/frmOrders.h"
#include "reports/ReportDef.h"
#include "reports/frmReport.h"
#include "stock/frmPurchase.h"
#include "stock/frmStockDocs.h"
#include <QAction>
#include <functional>
#include <memory>

namespace {

class OrderWindows : public StockDocsTest {};

std::string Cell(int size) { return "S_" + std::to_string(size); }

double Num(TDataSet& ds, const char* field) { return ds.FieldByName(field).AsFloat(); }

TEST_F(OrderWindows, SalesOrderPricedForItsCustomerAndFoundByItsPicker)
{
    const int customer = static_cast<int>(Service().Scalar("select min(CustomerId) from customer").AsInteger());
    Service().Sql().Execute("update customer set iPricePolicy = 3, iCusDiscount = 0.8 where CustomerId = @c",
                            {{"c", customer}});
    Service().Login();   // the customer cache
    const double price2 = Service().Number("select iPrice2 from inventory where cInvCode = 'D000001'");
    const double cost = Service().Number("select iInvCPrice from inventory where cInvCode = 'D000001'");
    const int black = ColorId("黑色"), s = SizeId("S"), main = StoreId("总仓");
    const double onHand = OnHand(main, "D000001", black, s);

    TfrmSellOrder w;
    w.acAddExecute();
    EXPECT_EQ(w.adsMain.FieldByName("cCode").AsString().substr(0, 2), "SD");
    // Lines are priced for the customer, so the customer comes first.
    EXPECT_THROW(w.ScanBarcode("D000001011"), EDumoError);
    EXPECT_EQ(w.cdsDetail.RecordCount(), 0);
    w.dbcmbCustomer->setCurrentIndex(w.dbcmbCustomer->findData(customer));
    ASSERT_EQ(w.adsMain.FieldByName("CustomerID").AsInteger(), customer);
    w.ScanBarcode("D000001011");
    ASSERT_EQ(w.cdsDetail.RecordCount(), 1);
    TDataSet& d = w.cdsDetail;
    EXPECT_DOUBLE_EQ(Num(d, "iPrice"), price2) << "policy 3: the second price level";
    EXPECT_DOUBLE_EQ(Num(d, "iDiscount"), 0.8) << "the customer's discount below 1 is used";
    EXPECT_DOUBLE_EQ(Num(d, "iCPrice"), cost);
    ASSERT_TRUE(w.SetCellText(0, Cell(s), "4"));
    EXPECT_DOUBLE_EQ(Num(d, "iBMoney"), price2 * 4);
    EXPECT_DOUBLE_EQ(Num(d, "iCMoney"), cost * 4);
    EXPECT_NEAR(Num(d, "iMoney"), price2 * 4 * 0.8, 1e-9);
    ASSERT_TRUE(w.SetCellText(0, "iDiscount", ""));
    EXPECT_DOUBLE_EQ(Num(d, "iMoney"), price2 * 4);
    ASSERT_TRUE(w.SetCellText(0, "iDiscount", "0.5"));
    EXPECT_DOUBLE_EQ(Num(d, "iMoney"), price2 * 2);
    // Another customer for the header leaves the line's prices as they are.
    w.dbcmbCustomer->setCurrentIndex(w.dbcmbCustomer->findData(customer) == 0 ? 1 : 0);
    EXPECT_DOUBLE_EQ(Num(d, "iPrice"), price2);
    w.dbcmbCustomer->setCurrentIndex(w.dbcmbCustomer->findData(customer));
    w.acSaveExecute();
    const int id = w.CurrentId();
    ASSERT_GT(id, 0);
    const db::ResultSet line = Service().Sql().Query(
        "select iPrice, iDiscount, iMoney, iBMoney, iCMoney from sellorderd where SellOrderID = @id", {{"id", id}});
    ASSERT_EQ(line.rows.size(), 1u);
    EXPECT_DOUBLE_EQ(line.rows[0][0].AsFloat(), price2);
    EXPECT_DOUBLE_EQ(line.rows[0][1].AsFloat(), 0.5);
    EXPECT_DOUBLE_EQ(line.rows[0][2].AsFloat(), price2 * 2);
    EXPECT_DOUBLE_EQ(line.rows[0][4].AsFloat(), cost * 4);
    EXPECT_DOUBLE_EQ(OnHand(main, "D000001", black, s), onHand) << "an order posts nothing";
    EXPECT_FALSE(w.acCheck->isVisible() && w.acCheck->isEnabled());

    // The picker: by customer and number prefix; a typed quote is a character like any other.
    TfrmStockBillList picker(SellOrderListKind());
    ASSERT_NE(picker.cmbCustomer, nullptr);
    EXPECT_FALSE(picker.cmbStore->isVisibleTo(&picker)) << "an order belongs to no store";
    picker.cmbCustomer->setCurrentIndex(picker.cmbCustomer->findData(customer));
    const std::string code = w.adsMain.FieldByName("cCode").AsString();
    struct Case {
        std::string typed;
        bool found;
    };
    for (const Case& c : {Case{code.substr(0, 5), true}, Case{" " + code + " ", true}, Case{"X" + code, false},
                          Case{"SD' or '1'='1", false}}) {
        SCOPED_TRACE(c.typed);
        picker.edtCCode->setText(QString::fromStdString(c.typed));
        picker.btnQueryClick();
        int found = 0;
        EXPECT_EQ(picker.GetSelected(found) && found == id, c.found);
    }
}

TEST_F(OrderWindows, ComparisonOfAnOrderPartlyReceived)
{
    const int s = SizeId("S"), m = SizeId("M");
    TfrmPurOrder order;
    order.acAddExecute();
    order.dbcmbVendor->setCurrentIndex(0);
    order.ScanBarcode("D000001011");
    ASSERT_TRUE(order.SetCellText(0, Cell(s), "3"));
    ASSERT_TRUE(order.SetCellText(0, Cell(m), "2"));
    order.acSaveExecute();
    const std::string code = order.adsMain.FieldByName("cCode").AsString();

    // One S received against it, audited.
    TfrmPurchase receipt;
    receipt.acAddExecute();
    receipt.dbcmbVendor->setCurrentIndex(0);
    Choose(receipt.cbcmbStore, "总仓");
    receipt.Bill().WriteHeader("OrderCCode", Value(code));
    receipt.ScanBarcode("D000001011");
    receipt.acSaveExecute();
    receipt.acCheckExecute();
    ASSERT_EQ(receipt.adsMain.FieldByName("iAuditing").AsInteger(), 1);

    auto rows = [](const TDataPacket& p) {
        TDataSet ds;
        ds.SetData(p);
        std::map<int, double> bySize;
        for (ds.First(); ds.Active() && !ds.Eof(); ds.Next())
            bySize[static_cast<int>(ds.FieldByName("sizeid").AsInteger())] += ds.FieldByName("inum").AsFloat();
        return bySize;
    };
    TDataPacket data;
    OrderCompare::GetOrderReceiptGoods(code, data);
    TDataSet goods;
    goods.SetData(data);
    ASSERT_EQ(goods.RecordCount(), 1) << "the order's goods and the received ones, once";
    OrderCompare::GetOrderSizeQty(code, data);
    EXPECT_EQ(rows(data), (std::map<int, double>{{s, 3}, {m, 2}}));
    OrderCompare::GetReceivedSizeQty(code, data);
    EXPECT_EQ(rows(data), (std::map<int, double>{{s, 1}}));

    // The comparison window: ordered, received and what is still to come, size by size.
    const TReportDef* def = FindReportDef("TfrmReportDDRKDB");
    ASSERT_NE(def, nullptr);
    TfrmReport report(*def);
    report.SetCode(code);
    report.acQueryExecute();
    TDataSet& r = report.Data(0);
    ASSERT_EQ(r.RecordCount(), 1);
    r.First();
    auto cell = [&](int block, int size) { return r.FieldByName("S_" + std::to_string(block) + "_" + std::to_string(size)).AsFloat(); };
    EXPECT_DOUBLE_EQ(cell(3, s), 3);
    EXPECT_DOUBLE_EQ(cell(4, s), 1);
    EXPECT_DOUBLE_EQ(cell(5, s), -2);
    EXPECT_DOUBLE_EQ(cell(3, m), 2);
    EXPECT_DOUBLE_EQ(cell(5, m), -2);

    // The purchase-order queries of the pickers and the order reports, with typed criteria bound.
    TDalPurOrder orders;
    auto count = [](const TDataPacket& p) {
        TDataSet ds;
        ds.SetData(p);
        return ds.Active() ? ds.RecordCount() : 0;
    };
    const TDateTime today = Today();
    orders.SelectOrders(0, code.substr(0, 6), today, today, data);
    EXPECT_GE(count(data), 1);
    orders.SelectOrders(0, "CD' or '1'='1", today, today, data);
    EXPECT_EQ(count(data), 0);
    orders.SelectSizeSummary(0, 0, today, today, 0, "0", "D000001", data);
    EXPECT_GE(rows(data)[s], 3) << "a goods-code prefix";
    orders.SelectColorSummary(0, 0, today, today, 0, "0", "D00000", data);
    EXPECT_GE(count(data), 1);
    orders.SelectOrderLines(0, 0, today, today, 0, "0", "D00000", data);
    EXPECT_EQ(count(data), 0) << "the lines match the goods code exactly";
    // A quote typed into the category or goods code is a character of the code, matching nothing.
    for (const char* typed : {"D000001' or '1'='1", "' or 1=1 --"}) {
        SCOPED_TRACE(typed);
        orders.SelectColorSummary(0, 0, today, today, 0, typed, "", data);
        EXPECT_EQ(count(data), 0);
        orders.SelectSizeSummary(0, 0, today, today, 0, "0", typed, data);
        EXPECT_EQ(count(data), 0);
        orders.SelectOrderLines(0, 0, today, today, 0, "0", typed, data);
        EXPECT_EQ(count(data), 0);
    }
    TStringList codes;
    orders.GetCodeList(codes);
    EXPECT_GE(codes.IndexOf(code), 0);

    // Sales comparisons take comma lists, each number bound on its own: a quote matches nothing, breaks nothing.
    EXPECT_NO_THROW(OrderCompare::GetSalesOrderSizeQty("SD1','x,SD2' or '1'='1", data));
    EXPECT_TRUE(rows(data).empty());
    EXPECT_NO_THROW(OrderCompare::GetOrderSalesGoods("x'", "y'", data));
    EXPECT_TRUE(rows(data).empty());
}

// An order belongs to no store: its stock row shows the goods and colour of the current line in every store
// together, per size and in all. Stock that sums to nothing over the stores shows 0 in all beside its sizes.
TEST_F(OrderWindows, PurchaseOrderStockRowSumsEveryStore)
{
    std::vector<int> stores;
    for (const auto& r : Service().Sql().Query("select StoreId from store order by StoreId").rows)
        stores.push_back(static_cast<int>(r[0].AsInteger()));
    ASSERT_GE(stores.size(), 3u);
    const int grey = ColorId("灰色"), white = ColorId("白色");
    ASSERT_GT(grey, 0);
    ASSERT_GT(white, 0);
    const struct {
        int store, color, size;
        double num;
    } onHand[] = {{stores[0], grey, 3, 15}, {stores[1], grey, 3, -6}, {stores[2], grey, 3, -6},
                  {stores[0], grey, 4, -4}, {stores[1], grey, 4, -3}, {stores[2], grey, 4, 4},
                  {stores[1], white, 2, 42}};
    // The stock other tests left is put back at the end.
    const db::ResultSet kept = Service().Sql().Query("select StoreId, ColorId, SizeId, INum from OnHand where CInvCode = 'D000002'");
    Service().Sql().Execute("delete from OnHand where CInvCode = 'D000002'");
    for (const auto& h : onHand)
        Service().Sql().Execute("insert into OnHand (StoreId, CInvCode, ColorId, SizeId, INum) values (@s, 'D000002', @c, @z, @n)",
                                {{"s", h.store}, {"c", h.color}, {"z", h.size}, {"n", h.num}});

    TfrmPurOrder w;
    w.acAddExecute();
    w.dbcmbVendor->setCurrentIndex(0);
    const auto footer = [&w](const std::string& field) {
        return w.DBGridEh1->FooterText(w.DBGridEh1->ColumnOfField(field), 1).toStdString();
    };
    const std::string barcodes[] = {"D000002" + Service().Scalar("select BarCode from color where ColorId = @c", {{"c", grey}}).AsString() + "3",
                                    "D000002" + Service().Scalar("select BarCode from color where ColorId = @c", {{"c", white}}).AsString() + "2"};
    // The stock row is asked for once the window is idle again.
    const auto row = [&] { return std::vector<std::string>({footer("S_3"), footer("S_4"), footer("S_2"), footer("iNum")}); };
    w.ScanBarcode(barcodes[0]);
    ASSERT_EQ(w.cdsDetail.FieldByName("ColorID").AsInteger(), grey);
    EXPECT_TRUE(QTest::qWaitFor([&] { return footer("CInvCode") == "D000002"; }, 5000));
    EXPECT_EQ(row(), std::vector<std::string>({"3", "-3", "", "0"}));
    w.ScanBarcode(barcodes[1]);
    ASSERT_EQ(w.cdsDetail.FieldByName("ColorID").AsInteger(), white);
    EXPECT_TRUE(QTest::qWaitFor([&] { return footer("S_2") == "42"; }, 5000));
    EXPECT_EQ(row(), std::vector<std::string>({"", "", "42", "42"}));
    Service().Sql().Execute("delete from OnHand where CInvCode = 'D000002'");
    for (const auto& r : kept.rows)
        Service().Sql().Execute("insert into OnHand (StoreId, CInvCode, ColorId, SizeId, INum) values (@s, 'D000002', @c, @z, @n)",
                                {{"s", r[0]}, {"c", r[1]}, {"z", r[2]}, {"n", r[3]}});
}

// An import into a bill that is only browsed is refused in the words of that window.
TEST_F(OrderWindows, ImportIntoABrowsedBillIsRefusedInTheWindowsOwnWords)
{
    const std::string openFirst = "请先建立新单据，并填写表头数据后再导入明细数据！";
    const struct {
        const char* window;
        std::function<std::unique_ptr<TBillWindow>()> make;
        std::string refusal;
    } cases[] = {
        {"purchase", [] { return std::make_unique<TfrmPurchase>(); }, "请先点新单，建立新单据，并填写表头数据后才能导入明细数据！"},
        {"transfer", [] { return std::make_unique<TfrmAdjust>(); }, "在新单或修改状态下，才可以导入数据！"},
        {"gain/loss", [] { return std::make_unique<TfrmCheckInv>(); }, openFirst},
        {"count sheet", [] { return std::make_unique<TfrmCheckStore>(); }, openFirst},
        {"purchase order", [] { return std::make_unique<TfrmPurOrder>(); }, openFirst},
        {"sales order", [] { return std::make_unique<TfrmSellOrder>(); }, openFirst},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        const std::unique_ptr<TBillWindow> w = c.make();
        ASSERT_EQ(w->EditState, 1);
        boxes.boxes.clear();
        w->acImport->trigger();
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.refusal});
    }
}

// The sales orders read as the order report reads them: the lines by the exact goods code, the summaries by its
// beginning; typed text is bound, so a quote matches nothing.
TEST_F(OrderWindows, SalesOrderLinesAndSummariesByCustomerAndGoods)
{
    const int customer = static_cast<int>(Service().Scalar("select min(CustomerId) from customer").AsInteger());
    TfrmSellOrder w;
    w.acAddExecute();
    auto* box = qobject_cast<QComboBox*>(w.HeaderControl("CustomerID"));
    box->setCurrentIndex(box->findData(customer));
    ASSERT_GE(box->currentIndex(), 0);
    const int s = SizeId("S"), m = SizeId("M");
    ASSERT_TRUE(w.SetCellText(0, "cInvCode", "D000001"));
    ASSERT_TRUE(w.SetCellText(0, Cell(s), "4"));
    ASSERT_TRUE(w.SetCellText(0, Cell(m), "2"));
    w.acSaveExecute();
    ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const std::string code = w.adsMain.FieldByName("cCode").AsString();
    const int color = static_cast<int>(w.cdsDetail.FieldByName("ColorID").AsInteger());

    TDalSellOrder orders;
    TDataPacket data;
    TDataSet ds;
    const TDateTime today = Today();
    auto rows = [&](const TDataPacket& p) {
        ds.SetData(p);
        return ds.Active() ? ds.RecordCount() : -1;
    };
    // The lines: this order's line found by customer, colour and the whole code, not by a beginning.
    orders.SelectDetail(customer, 0, color, today, today, "D000001", "0", data);
    ASSERT_GE(rows(data), 1);
    bool ours = false;
    for (ds.First(); !ds.Eof(); ds.Next())
        ours = ours || (ds.FieldByName("CCode").AsString() == code && ds.FieldByName("INum").AsFloat() == 6 &&
                        !ds.FieldByName("CCusShortName").AsString().empty() && !ds.FieldByName("ColorName").AsString().empty());
    EXPECT_TRUE(ours);
    orders.SelectDetail(customer, 0, 0, today, today, "D00000", "0", data);
    EXPECT_EQ(rows(data), 0) << "the lines match the goods code exactly";
    orders.SelectDetail(customer + 100000, 0, 0, today, today, "D000001", "0", data);
    EXPECT_EQ(rows(data), 0) << "another customer's";

    // The summaries: per colour with its average price, per size with the quantities; by a code's beginning.
    orders.SelectSummaryByColor(customer, 0, today, today, color, "D00000", "0", data);
    ASSERT_GE(rows(data), 1);
    ds.First();
    EXPECT_EQ(ds.FieldByName("cinvcode").AsString(), "D000001");
    EXPECT_GE(ds.FieldByName("inum").AsFloat(), 6);
    EXPECT_NEAR(ds.FieldByName("iprice").AsFloat() * ds.FieldByName("inum").AsFloat(), ds.FieldByName("imoney").AsFloat(), 0.01);
    orders.SelectSummaryBySize(customer, 0, today, today, color, "D00000", "0", data);
    std::map<int, double> bySize;
    ds.SetData(data);
    for (ds.First(); !ds.Eof(); ds.Next()) bySize[static_cast<int>(ds.FieldByName("sizeid").AsInteger())] += ds.FieldByName("inum").AsFloat();
    EXPECT_GE(bySize[s], 4);
    EXPECT_GE(bySize[m], 2);
    for (const char* typed : {"D000001' or '1'='1", "' or 1=1 --"}) {
        SCOPED_TRACE(typed);
        orders.SelectDetail(0, 0, 0, today, today, typed, "0", data);
        EXPECT_EQ(rows(data), 0);
        orders.SelectSummaryByColor(0, 0, today, today, 0, "", typed, data);
        EXPECT_EQ(rows(data), 0);
        orders.SelectSummaryBySize(0, 0, today, today, 0, typed, "0", data);
        EXPECT_EQ(rows(data), 0);
    }
    w.acDeleteExecute();
}

}  // namespace
