// The report queries of the client against a real service: stock at a day, purchase-sell-stock, recent sales,
// count sheets, sales by colour, month and customer, member spending, member groups and birthdays. One small
// shop whose figures can be worked out by hand.
#include <map>
#include <set>
#include <tuple>

#include "dal/DalCheckStore.h"
#include "dal/DalOnHand.h"
#include "dal/DalSell.h"
#include "dal/DalStock.h"
#include "dal/DalVip.h"
#include "gateway/UserInfo.h"
#include "test_dal_server.h"

using dale2e::S;

namespace dal_reports_test {

// Row ids of the seeded colours, sizes, stores, category and customers; Data() fills them once.
struct Seed {
    int red = 0, blue = 0, s = 0, m = 0, shop = 0, other = 0, cat = 0, cus1 = 0, cus2 = 0;
};

// Inserts one row and returns the value of the named key column, narrowed to int.
int Id(const std::string& sql, const db::Params& p, const std::string& key) { return static_cast<int>(S().Insert(sql, p, key)); }

using Sizes = std::vector<std::pair<int, double>>;
// One bill line: goods code, colour and per-size quantities; money, tag money and card are written
// only for sales and returns.
struct Line {
    const char* code;
    int color;
    Sizes sizes;
    double money = 0, tagMoney = 0;
    const char* card = "";
};

// A bill of one family with its lines and size rows; sales and returns carry money, card and customer.
int Bill(const std::string& header, const std::string& key, TDateTime day, int store, int audited,
         const std::vector<Line>& lines, int customer = 0) {
    // The header names a table family: the header table, its lines in header plus "d" and its size
    // rows in header plus "ds". Only sales and returns get customer, money and card columns.
    const bool sale = header == "sell" || header == "sellback";
    const int id = Id("insert into " + header + " (cCode, dDate, StoreID, iAuditing, iFlag" +
                          (sale ? ", CustomerID" : "") + ") values ('RP', @d, @s, @a, 0" + (sale ? ", @c" : "") + ")",
                      {{"@d", Value::FromDateTime(day)}, {"@s", store}, {"@c", customer}, {"@a", audited}}, key);
    // Item numbers start at 1 in line order and tie each size row to its line.
    int item = 0;
    for (const Line& l : lines) {
        // The line quantity is the sum of its sizes, e.g. {S 5, M 3} gives 8.
        double num = 0;
        for (const auto& sz : l.sizes) num += sz.second;
        ++item;
        S().Exec("insert into " + header + "d (" + key + ", itemno, cInvCode, ColorID, iNum" +
                     (sale ? ", iMoney, iBMoney, VipCardId) values (@id, @i, @c, @k, @n, @m, @b, @v)"
                           : ") values (@id, @i, @c, @k, @n)"),
                 {{"@id", id}, {"@i", item}, {"@c", l.code}, {"@k", l.color}, {"@n", num}, {"@m", l.money},
                  {"@b", l.tagMoney}, {"@v", l.card}});
        for (const auto& [size, n] : l.sizes)
            S().Exec("insert into " + header + "ds (" + key + ", itemno, sizeid, inum) values (@id, @i, @s, @n)",
                     {{"@id", id}, {"@i", item}, {"@s", size}, {"@n", n}});
    }
    return id;
}

// Every seeded date falls in 2025.
TDateTime Day(int month, int day) { return EncodeDate(2025, month, day); }

// Seeds the shop once per process through a function-local static; the figures expected by the
// tests below are worked out from these bills.
const Seed& Data() {
    static const Seed seed = [] {
        Seed d;
        auto color = [](const char* name) { return Id("insert into color (Name, IsClosed) values (@n, 0)", {{"@n", name}}, "ColorId"); };
        d.red = color("报红");
        d.blue = color("报蓝");
        auto size = [](int item, const char* name) {
            return Id("insert into SizeTable (ItemNo, Name) values (@i, @n)", {{"@i", item}, {"@n", name}}, "SizeId");
        };
        d.s = size(301, "报S");
        d.m = size(302, "报M");
        // Only the first category's id is kept, for the category filters; the second is used just
        // for the trousers.
        d.cat = Id("insert into InventoryC (CInvCCode, CInvCName) values ('81', '报上装')", {}, "InventoryCId");
        const int trousers = Id("insert into InventoryC (CInvCCode, CInvCName) values ('82', '报下装')", {}, "InventoryCId");
        // Every goods gets the same two prices, 100 and 40; the stock test values stock at 40 a
        // piece.
        auto goods = [](const char* code, const char* name, int cat, int brand, const char* season) {
            S().Exec("insert into inventory (cInvCode, cInvName, InventoryCId, BrandId, cSeason, iInvOPrice, iInvCPrice, bClosed) "
                     "values (@c, @n, @k, @b, @s, 100, 40, 0)",
                     {{"@c", code}, {"@n", name}, {"@k", cat}, {"@b", brand}, {"@s", season}});
        };
        // The shirt is brand 1, spring season; the trousers below are brand 2, autumn season.
        goods("RP100", "报衬衫", d.cat, 1, "2025春");
        goods("RP200", "报裤子", trousers, 2, "2025秋");
        d.shop = Id("insert into store (StoreCode, cStoName, IsClosed) values ('RPA', '报表店', 0)", {}, "StoreId");
        d.other = Id("insert into store (StoreCode, cStoName, IsClosed) values ('RPB', '报表二店', 0)", {}, "StoreId");
        auto customer = [](const char* code, const char* name) {
            return Id("insert into customer (cCusCode, cCusShortName, cCusName, IsClosed) values (@c, @n, @n, 0)",
                      {{"@c", code}, {"@n", name}}, "CustomerId");
        };
        d.cus1 = customer("RPC1", "报客一");
        d.cus2 = customer("RPC2", "报客二");

        // March: received, sold once (another sale is not audited); April: received, sold, returned.
        Bill("purchase", "PurchaseID", Day(3, 1), d.shop, 1,
             {{"RP100", d.red, {{d.s, 5}, {d.m, 3}}}, {"RP100", d.blue, {{d.s, 2}}}, {"RP200", d.red, {{d.s, 4}}}});
        // Audited sale of one red S shirt for 90 against a tag of 100, on card RV1.
        Bill("sell", "SellId", Day(3, 10), d.shop, 1, {{"RP100", d.red, {{d.s, 1}}, 90, 100, "RV1"}}, d.cus1);
        // Not audited, so no stock, sales or spending report may count these three pieces.
        Bill("sell", "SellId", Day(3, 12), d.shop, 0, {{"RP100", d.red, {{d.m, 3}}, 300, 300, "RV1"}}, d.cus1);
        // A sale at the second store, which never received goods, so its stock goes to -1.
        Bill("sell", "SellId", Day(3, 20), d.other, 1, {{"RP100", d.blue, {{d.m, 1}}, 70, 100, "RV2"}}, d.cus2);
        Bill("purchase", "PurchaseID", Day(4, 2), d.shop, 1, {{"RP100", d.red, {{d.m, 10}}}});
        // Two lines in one sale; the trousers line carries no card.
        Bill("sell", "SellId", Day(4, 5), d.shop, 1,
             {{"RP100", d.blue, {{d.s, 1}}, 80, 100, "RV1"}, {"RP200", d.red, {{d.s, 2}}, 150, 200, ""}}, d.cus2);
        // The return of one red S shirt adds it back to stock and takes 30 off RV1's spending.
        Bill("sellback", "SellBackID", Day(4, 8), d.shop, 1, {{"RP100", d.red, {{d.s, 1}}, 30, 30, "RV1"}}, d.cus1);
        Bill("purchase", "PurchaseID", Day(5, 2), d.shop, 1, {{"RP200", d.red, {{d.m, 9}}}});   // after every period
        return d;
    }();
    return seed;
}

using Cell = std::tuple<std::string, int, int>;   // goods, colour, size

// The per-size rows of a stock reply: (goods, colour, size) -> the named quantity column.
std::map<Cell, double> Cells(TDataSet& rows, const char* column) {
    std::map<Cell, double> out;
    // Later rows with the same goods, colour and size overwrite earlier ones.
    for (rows.First(); !rows.Eof(); rows.Next())
        out[{rows.FieldByName("cinvcode").AsString(), static_cast<int>(rows.FieldByName("colorid").AsInteger()),
             static_cast<int>(rows.FieldByName("sizeid").AsInteger())}] = rows.FieldByName(column).AsFloat();
    return out;
}

std::set<std::string> Codes(TDataSet& rows, const char* column) {
    std::set<std::string> out;
    // A set, so both the order of rows and duplicate values are ignored.
    for (rows.First(); !rows.Eof(); rows.Next()) out.insert(rows.FieldByName(column).AsString());
    return out;
}

// label -> the named column of each row.
std::map<std::string, double> ByLabel(const TDataPacket& data, const char* label, const char* column) {
    TDataSet rows;
    rows.SetData(data);
    std::map<std::string, double> out;
    // Later rows with the same label overwrite earlier ones.
    for (rows.First(); !rows.Eof(); rows.Next()) out[rows.FieldByName(label).AsString()] = rows.FieldByName(column).AsFloat();
    return out;
}


TEST(StockReports, StockAtTheEndOfADayPerSizeAndPerGoods) {
    const Seed& d = Data();
    TDataSet head, sizes;
    TDalStock::SelectAtDate(head, sizes, d.shop, 0, "", "", "", "", Day(3, 31));
    // End of March at the shop: red S 5 - 1 = 4; the unaudited M sale does not count, so red M
    // stays 3; blue S 2 and trousers red S 4.
    const std::map<Cell, double> march{{{"RP100", d.red, d.s}, 4}, {{"RP100", d.red, d.m}, 3},
                                       {{"RP100", d.blue, d.s}, 2}, {{"RP200", d.red, d.s}, 4}};
    EXPECT_EQ(Cells(sizes, "Inum"), march);
    // One head row per goods and colour: shirt red, shirt blue, trousers red. The first is shirt
    // red with 4 + 3 = 7 pieces worth 7 × 40.
    ASSERT_EQ(head.RecordCount(), 3);
    head.First();
    EXPECT_EQ(head.FieldByName("cinvcode").AsString(), "RP100");
    EXPECT_EQ(head.FieldByName("CInvName").AsString(), "报衬衫");
    EXPECT_EQ(head.FieldByName("colorid").AsInteger(), d.red);
    EXPECT_DOUBLE_EQ(head.FieldByName("iNum").AsFloat(), 7);
    EXPECT_DOUBLE_EQ(head.FieldByName("icmoney").AsFloat(), 7 * 40);

    // The filters narrow the goods; the day and the store choose the book.
    const struct { int store, brand; std::string code, category, name, season; TDateTime day; std::map<Cell, double> cells; } cases[] = {
        {d.shop, 1, "", "", "", "", Day(3, 31), {{{"RP100", d.red, d.s}, 4}, {{"RP100", d.red, d.m}, 3}, {{"RP100", d.blue, d.s}, 2}}},
        {d.shop, 0, "RP2", "", "", "", Day(3, 31), {{{"RP200", d.red, d.s}, 4}}},
        {d.shop, 0, "", std::to_string(d.cat), "", "", Day(3, 31),
         {{{"RP100", d.red, d.s}, 4}, {{"RP100", d.red, d.m}, 3}, {{"RP100", d.blue, d.s}, 2}}},
        {d.shop, 0, "", "", "裤", "", Day(3, 31), {{{"RP200", d.red, d.s}, 4}}},
        {d.shop, 0, "", "", "", "2025秋", Day(4, 30), {{{"RP200", d.red, d.s}, 2}}},
        {d.shop, 0, "RP100", "", "", "", Day(3, 9), {{{"RP100", d.red, d.s}, 5}, {{"RP100", d.red, d.m}, 3}, {{"RP100", d.blue, d.s}, 2}}},
        {d.shop, 0, "RP100", "", "", "", Day(4, 30), {{{"RP100", d.red, d.s}, 5}, {{"RP100", d.red, d.m}, 13}, {{"RP100", d.blue, d.s}, 1}}},
        {d.other, 0, "", "", "", "", Day(3, 31), {{{"RP100", d.blue, d.m}, -1}}},
        {d.shop, 0, "", "", "", "", Day(2, 28), {}},
    };
    for (const auto& c : cases) {
        TDalStock::SelectAtDate(head, sizes, c.store, c.brand, c.code, c.category, c.name, c.season, c.day);
        // The streamed values name the failing case in the message.
        EXPECT_EQ(Cells(sizes, "Inum"), c.cells) << c.code << c.category << c.name << c.season << " " << DateToStr(c.day);
    }
}

TEST(StockReports, PurchaseSellStockOfAPeriod) {
    const Seed& d = Data();
    TDataPacket headData, sizeData;
    // April at the shop with no brand or colour filter and colours kept apart.
    TDalStock::SelectPss2(d.shop, 0, 0, "", "", "", "", Day(4, 1), Day(4, 30), false, headData, sizeData);
    TDataSet sizes, head;
    sizes.SetData(sizeData);
    head.SetData(headData);
    // opening, received, issued, closing per cell
    using Flow = std::tuple<double, double, double, double>;
    std::map<Cell, Flow> flows;
    for (sizes.First(); !sizes.Eof(); sizes.Next())
        flows[{sizes.FieldByName("cinvcode").AsString(), static_cast<int>(sizes.FieldByName("colorid").AsInteger()),
               static_cast<int>(sizes.FieldByName("sizeid").AsInteger())}] =
            {sizes.FieldByName("Qckc").AsFloat(), sizes.FieldByName("Bqrk").AsFloat(), sizes.FieldByName("Bqck").AsFloat(),
             sizes.FieldByName("Qmkc").AsFloat()};
    // Opening stock is the end of March; closing is opening + received - issued, e.g. trousers 4 +
    // 0 - 2 = 2.
    const std::map<Cell, Flow> april{
        {{"RP100", d.red, d.s}, {4, 1, 0, 5}},    // the return comes in
        {{"RP100", d.red, d.m}, {3, 10, 0, 13}},
        {{"RP100", d.blue, d.s}, {2, 0, 1, 1}},
        {{"RP200", d.red, d.s}, {4, 0, 2, 2}},
    };
    EXPECT_EQ(flows, april);
    // One head row per goods and colour, as in the per-size reply.
    ASSERT_EQ(head.RecordCount(), 3);
    head.First();
    // The period label is both days joined by a dash, written year.month.day.
    EXPECT_EQ(head.FieldByName("Ssrq").AsString(), "2025.04.01-2025.04.30");
    ASSERT_TRUE(head.Locate("CInvcode", Value("RP200")));
    EXPECT_EQ(head.FieldByName("CInvname").AsString(), "报裤子");
    EXPECT_DOUBLE_EQ(head.FieldByName("Qckc").AsFloat(), 4);
    EXPECT_DOUBLE_EQ(head.FieldByName("Bqck").AsFloat(), 2);
    EXPECT_DOUBLE_EQ(head.FieldByName("Qmkc").AsFloat(), 2);

    // Without colours the colours of a goods are summed; a colour or a brand narrows the rows.
    TDalStock::SelectPss2(d.shop, 0, 0, "", "", "RP100", "", Day(4, 1), Day(4, 30), true, headData, sizeData);
    sizes.SetData(sizeData);
    EXPECT_EQ(Cells(sizes, "Qmkc"), (std::map<Cell, double>{{{"RP100", 0, d.s}, 6}, {{"RP100", 0, d.m}, 13}}));
    // The blue colour filter leaves only the shirt's blue S line.
    TDalStock::SelectPss2(d.shop, 0, d.blue, "", "", "", "", Day(4, 1), Day(4, 30), false, headData, sizeData);
    sizes.SetData(sizeData);
    EXPECT_EQ(Cells(sizes, "Bqck"), (std::map<Cell, double>{{{"RP100", d.blue, d.s}, 1}}));
    // Brand 2 in March: the trousers received 4.
    TDalStock::SelectPss2(d.shop, 2, 0, "", "", "", "", Day(3, 1), Day(3, 31), false, headData, sizeData);
    sizes.SetData(sizeData);
    EXPECT_EQ(Cells(sizes, "Bqrk"), (std::map<Cell, double>{{{"RP200", d.red, d.s}, 4}}));
}

TEST(StockReports, RecentSalesCountOnlyTheLastDays) {
    const Seed& d = Data();
    const TDateTime today = Today();
    // These sales are dated from today, so they lie outside the 2025 periods used by the other
    // reports.
    Bill("sell", "SellId", today - 1, d.shop, 1, {{"RP200", d.blue, {{d.s, 2}, {d.m, 1}}}});
    Bill("sell", "SellId", today, d.other, 1, {{"RP200", d.blue, {{d.m, 4}}}});
    Bill("sell", "SellId", today, d.shop, 0, {{"RP200", d.blue, {{d.m, 50}}}});   // not audited
    Bill("sell", "SellId", today - 10, d.shop, 1, {{"RP200", d.blue, {{d.s, 7}}}});
    auto sold = [&](int days, int store, int brand, const std::string& code) {
        TDataSet rows;
        TDalOnHand::SelectLastSell(rows, days, store, brand, code, "", "", "");
        std::map<std::pair<std::string, int>, double> out;
        for (rows.First(); !rows.Eof(); rows.Next())
            out[{rows.FieldByName("cinvcode").AsString(), static_cast<int>(rows.FieldByName("colorid").AsInteger())}] =
                rows.FieldByName("inum").AsFloat();
        return out;
    };
    using Sold = std::map<std::pair<std::string, int>, double>;
    // Three days across all stores: 2 + 1 at the shop yesterday plus 4 at the other store today =
    // 7; the unaudited 50 and the sale ten days back are left out.
    EXPECT_EQ(sold(3, 0, 0, ""), (Sold{{{"RP200", d.blue}, 7}}));
    // The shop alone sold 3 in the last three days.
    EXPECT_EQ(sold(3, d.shop, 0, ""), (Sold{{{"RP200", d.blue}, 3}}));
    // Thirty days reach the sale ten days back: 3 + 7 = 10, with the code matched as a prefix.
    EXPECT_EQ(sold(30, d.shop, 0, "RP2"), (Sold{{{"RP200", d.blue}, 10}}));
    // Brand 1 is the shirt, which had no recent sales.
    EXPECT_EQ(sold(30, d.shop, 1, ""), Sold{});
}

TEST(StockReports, CountSheetsOfAPeriodAndAStore) {
    const Seed& d = Data();
    const int march = Bill("checkstore", "CheckStoreID", Day(3, 15), d.shop, 1, {{"RP100", d.red, {{d.s, 4}}}});
    const int other = Bill("checkstore", "CheckStoreID", Day(4, 15), d.other, 0, {{"RP100", d.blue, {{d.m, 1}}}});
    // An empty sheet on the last day of the period, to check that the end day is included.
    const int lastDay = Bill("checkstore", "CheckStoreID", Day(4, 30), d.shop, 0, {});   // sheets carry whole dates
    // The day after the period, never listed.
    Bill("checkstore", "CheckStoreID", Day(5, 1), d.shop, 0, {});
    auto list = [&](int store, TDateTime begin, TDateTime end) {
        TDataPacket data;
        TDalCheckStore::SelectList(store, "", begin, end, data);
        TDataSet rows;
        rows.SetData(data);
        std::vector<std::pair<int, std::string>> out;
        for (rows.First(); !rows.Eof(); rows.Next())
            out.emplace_back(rows.FieldByName("CheckStoreID").AsInteger(), rows.FieldByName("CStoName").AsString());
        return out;
    };
    using List = std::vector<std::pair<int, std::string>>;
    // Store 0 lists every store, newest sheet first, with the store name joined in; audited and
    // unaudited sheets are both listed.
    EXPECT_EQ(list(0, Day(3, 1), Day(4, 30)), (List{{lastDay, "报表店"}, {other, "报表二店"}, {march, "报表店"}}));
    // The store filter drops the other store's sheet.
    EXPECT_EQ(list(d.shop, Day(3, 1), Day(4, 30)), (List{{lastDay, "报表店"}, {march, "报表店"}}));
    // The other store has no sheet in March.
    EXPECT_EQ(list(d.other, Day(3, 1), Day(3, 31)), List{});
}

TEST(SalesReports, SalesByColourAndByMonth) {
    const Seed& d = Data();
    TDataPacket data;
    TDalSell::SelectByColor(0, 0, Day(3, 1), Day(4, 30), "", "", data);
    // Audited sales in March and April over all stores: red is 1 shirt + 2 trousers = 3, blue is 1
    // + 1 = 2. The return is not taken off, or red would be 2.
    EXPECT_EQ(ByLabel(data, "xlabel", "inum"), (std::map<std::string, double>{{"报红", 3}, {"报蓝", 2}}));
    TDalSell::SelectByColor(d.shop, 1, Day(3, 1), Day(4, 30), "", "", data);
    // The shop with brand 1, the shirt: one red in March, one blue in April.
    EXPECT_EQ(ByLabel(data, "xlabel", "inum"), (std::map<std::string, double>{{"报红", 1}, {"报蓝", 1}}));
    TDalSell::SelectByColor(0, 0, Day(3, 1), Day(4, 30), "2025秋", "", data);
    // The autumn season leaves only the two red trousers.
    EXPECT_EQ(ByLabel(data, "xlabel", "inum"), (std::map<std::string, double>{{"报红", 2}}));
    TDalSell::SelectByColor(0, 0, Day(3, 1), Day(4, 30), "", std::to_string(d.cat), data);
    // The shirt's category: red 1, blue 1 at the other store + 1 at the shop = 2.
    EXPECT_EQ(ByLabel(data, "xlabel", "inum"), (std::map<std::string, double>{{"报红", 1}, {"报蓝", 2}}));

    // One row per month at the shop. April: tag 100 + 200 = 300, money 80 + 150 = 230, 3 pieces;
    // the return is not counted.
    TDalSell::SelectByMonth(d.shop, 0, Day(3, 1), Day(4, 30), "", "", data);
    TDataSet months;
    months.SetData(data);
    ASSERT_EQ(months.RecordCount(), 2);
    const struct { const char* month; double tag, money, num; } expected[] = {
        {"2025-03-01", 100, 90, 1}, {"2025-04-01", 300, 230, 3}};
    months.First();
    for (const auto& e : expected) {
        // The month date is the first of its month, compared on the first ten characters.
        EXPECT_EQ(months.FieldByName("sDate").AsString().substr(0, 10), e.month);
        EXPECT_DOUBLE_EQ(months.FieldByName("ibmoney").AsFloat(), e.tag);
        EXPECT_DOUBLE_EQ(months.FieldByName("imoney").AsFloat(), e.money);
        EXPECT_DOUBLE_EQ(months.FieldByName("inum").AsFloat(), e.num);
        // The discount is money over tag, e.g. 230 / 300 for April.
        EXPECT_DOUBLE_EQ(months.FieldByName("idiscount").AsFloat(), e.money / e.tag);
        months.Next();
    }
    // The end day counts whole; the day after the period does not.
    TDalSell::SelectByMonth(d.shop, 0, Day(3, 11), Day(4, 5), "", "", data);
    // From March 11 only the April 5 sale counts, since the March 12 sale is not audited: 1 row
    // with 3 pieces.
    EXPECT_EQ(ByLabel(data, "sDate", "inum").size(), 1u);
    EXPECT_DOUBLE_EQ(ByLabel(data, "sDate", "inum").begin()->second, 3);
}

TEST(SalesReports, SalesPerGoodsAndCustomer) {
    const Seed& d = Data();
    TDataSet goods, cells;
    TDalSell::SelectCustomerDetail(goods, cells, Day(3, 1), Day(4, 30), "", 0, "");
    EXPECT_EQ(Codes(goods, "cinvcode"), (std::set<std::string>{"RP100", "RP200"}));
    ASSERT_TRUE(goods.Locate("cinvcode", Value("RP100")));
    EXPECT_EQ(goods.FieldByName("cinvname").AsString(), "报衬衫");
    // Shirt pieces 1 + 1 + 1 from the three audited sales; the return is not taken off.
    EXPECT_DOUBLE_EQ(goods.FieldByName("inum").AsFloat(), 3);
    EXPECT_DOUBLE_EQ(goods.FieldByName("imoney").AsFloat(), 90 + 70 + 80);
    // The customer stands in the size column of the matrix.
    std::map<std::pair<std::string, int>, double> byCustomer;
    for (cells.First(); !cells.Eof(); cells.Next())
        byCustomer[{cells.FieldByName("cinvcode").AsString(), static_cast<int>(cells.FieldByName("sizeid").AsInteger())}] =
            cells.FieldByName("INum").AsFloat();
    // Customer one bought one shirt on March 10, and the unaudited sale and the return do not
    // count; customer two bought one shirt in each month and two trousers.
    const std::map<std::pair<std::string, int>, double> expected{
        {{"RP100", d.cus1}, 1}, {{"RP100", d.cus2}, 2}, {{"RP200", d.cus2}, 2}};
    EXPECT_EQ(byCustomer, expected);

    const struct { std::string season; int brand; std::string code; std::set<std::string> codes; } cases[] = {
        {"2025秋", 0, "", {"RP200"}}, {"2025", 0, "", {}},   // the season is matched whole
        {"", 1, "", {"RP100"}},       {"", 0, "RP200", {"RP200"}},
    };
    for (const auto& c : cases) {
        TDalSell::SelectCustomerDetail(goods, cells, Day(3, 1), Day(4, 30), c.season, c.brand, c.code);
        EXPECT_EQ(Codes(goods, "cinvcode"), c.codes) << c.season << " " << c.brand << " " << c.code;
    }
}

TEST(MemberReports, SpendingGroupsAndBirthdays) {
    const Seed& d = Data();
    const TDateTime today = Today();
    // Every member is linked to customer one with discount 1; the card number is also used as the
    // name.
    auto member = [&](const char* card, const char* group, const char* type, int store, TDateTime birthday) {
        S().Exec("insert into vip (vipcardid, vipname, iDiscount, StoreId, CustomerId, dBirthDay, cCardType, GroupType) "
                 "values (@c, @c, 1, @s, @u, @b, @t, @g)",
                 {{"@c", card}, {"@s", store}, {"@u", d.cus1}, {"@b", Value::FromDateTime(birthday)}, {"@t", type},
                  {"@g", group}});
    };
    // Birthdays a few days and a few weeks away, in an earlier year.
    member("RV1", "报组甲", "金卡", d.shop, IncMonth(today + 3, -12 * 30));
    // RV1 has a birthday in 3 days at the shop, RV2 in 40 days at the other store, and RV3 in 60
    // days at the shop.
    member("RV2", "报组乙", "银卡", d.other, IncMonth(today + 40, -12 * 25));
    member("RV3", "报组甲", "银卡", d.shop, IncMonth(today + 60, -12 * 20));

    TDataPacket data;
    TDalVip::SelectGroupTypes(data);
    TDataSet groups;
    groups.SetData(data);
    // The distinct group names of the members.
    EXPECT_EQ(Codes(groups, "GroupType"), (std::set<std::string>{"报组甲", "报组乙"}));

    auto spending = [&](const std::string& card, const std::string& group, const std::string& type, int store,
                        TDateTime begin, TDateTime end) {
        // Arguments are card, group, begin, end, card type, a fixed 0 and store, all filtered at
        // once.
        TDalVip::SelectExpend(card, group, begin, end, type, 0, store, data);
        TDataSet rows;
        rows.SetData(data);
        std::map<std::string, std::pair<double, double>> out;
        for (rows.First(); !rows.Eof(); rows.Next())
            out[rows.FieldByName("vipcardid").AsString()] = {rows.FieldByName("TotalMoney").AsFloat(),
                                                             rows.FieldByName("TotalNum").AsFloat()};
        return out;
    };
    using Spent = std::map<std::string, std::pair<double, double>>;
    const struct { std::string card, group, type; int store; TDateTime begin, end; Spent spent; } cases[] = {
        // RV1: 90 in March (the unaudited 300 does not count), 80 in April less the return of 30.
        {"", "报组甲", "", 0, Day(3, 1), Day(4, 30), {{"RV1", {140, 1}}, {"RV3", {0, 0}}}},
        {"", "", "", 0, Day(3, 1), Day(3, 31), {{"RV1", {90, 1}}, {"RV2", {70, 1}}, {"RV3", {0, 0}}}},
        {"RV2", "", "", 0, Day(3, 1), Day(4, 30), {{"RV2", {70, 1}}}},
        {"", "", "银卡", d.shop, Day(3, 1), Day(4, 30), {{"RV3", {0, 0}}}},
        {"", "", "", 0, Day(4, 6), Day(4, 30), {{"RV1", {-30, -1}}, {"RV2", {0, 0}}, {"RV3", {0, 0}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spending(c.card, c.group, c.type, c.store, c.begin, c.end), c.spent)
            << c.card << "|" << c.group << "|" << c.type << "|" << c.store << " " << DateToStr(c.begin);

    // Birthdays ahead: the reminder asks only whether there is one in the coming days.
    EXPECT_FALSE(TDalVip::HasBirthdays(2));
    EXPECT_TRUE(TDalVip::HasBirthdays(3));
    EXPECT_TRUE(TDalVip::HasBirthdays(45));
    // A clerk is reminded of its own store's members only.
    const TUserInfo admin = CurrentUser;
    CurrentUser.UserKind = 2;
    CurrentUser.StoreId = d.other;
    // As a clerk of the other store only RV2 counts, 40 days away: 30 days miss it and 45 catch
    // it.
    EXPECT_FALSE(TDalVip::HasBirthdays(30));
    EXPECT_TRUE(TDalVip::HasBirthdays(45));
    CurrentUser = admin;
}

}  // namespace dal_reports_test
