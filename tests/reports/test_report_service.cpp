// The reports against a real service: documents written by the test, each report's totals checked against
// totals the test works out itself from those documents (returns, other stores, documents on the first and
// the last second of the period and just outside it, an unaudited one, a clerk limited to its store), and the
// payment and cash vouchers saved, listed and deleted with the balances checked.
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "core/DataSet.h"
#include "core/Errors.h"
#include "reports/ReportCall.h"
#include "ReportService.h"
#include "reports/ReportDef.h"
#include "dal/SpCall.h"
#include "gateway/WebHelper.h"

using reporttest::S;

namespace report_service_test {

// One size cell of a document line: the size id and its pieces. A negative count, as in the stock
// check, is stored and summed with its sign.
struct Cell { int size; double n; };
// A document line: goods code, colour id, tag price and a discount factor. Its money is pieces ×
// price × discount, so 2 pieces at 100 with 0.8 give 160.
struct Line { std::string code; int color; double price, discount; std::vector<Cell> cells; };
// A document as the test writes it and then totals it itself. table names the head table, and its
// line and size tables are that name with "d" and "ds" added. key is the head's identity column,
// which the lines reuse as their reference to the head.
struct Doc {
    std::string table, key;
    // Also compared as text by InMarch and the statement loops; the fixed width makes string order
    // match time order.
    std::string when;       // "yyyy-MM-dd hh:nn:ss"
    // storeIn is read only for "adjust" documents. party is the vendor or customer id, and 0 where
    // the table takes none.
    int store = 0, storeIn = 0, party = 0;
    // Unaudited documents are written with iAuditing 0, and Expect and the statement loops leave
    // them out.
    bool audited = true;
    std::vector<Line> lines;
    // 1 means on account. 0 marks a purchase settled at once: the payables statement lists it only
    // when cash-settled documents are asked for, and never adds it to what is owed.
    int iPay = 1;
    // Write fills this with the new head id, so later code such as the takings receipts can point
    // at this bill.
    int id = 0;
    // Pieces of the whole document: every cell of every line added up.
    double Num() const {
        double n = 0;
        for (const Line& l : lines) for (const Cell& c : l.cells) n += c.n;
        return n;
    }
    // Money of the whole document, from each line's price and discount. A sale line at 100 with
    // 0.8 and cells of 1 and 1 gives 160.
    double Money() const {
        double m = 0;
        for (const Line& l : lines) for (const Cell& c : l.cells) m += c.n * l.price * l.discount;
        return m;
    }
};

// Runs an insert through the service's store and returns the new identity value of the column
// named by key, narrowed to int.
int Id(const std::string& sql, const db::Params& p, const std::string& key) { return static_cast<int>(S().Insert(sql, p, key)); }

// Writes one document as a head row, then its line rows, then its size cells. The head columns
// depend on the table: transfers get an out store and an in store, purchase orders get no store,
// purchases, sales and their returns get a party and a payment flag, and orders get only their
// party. Sets d.id.
void Write(Doc& d)
{
    // One counter shared by every call, so head codes such as "purchase1" and "sell2" stay unique
    // across the fixed data and the documents later tests add.
    static int number = 0;
    // Only sale and sale-return lines get the discount columns below; every other table keeps
    // iPrice and iMoney alone.
    const bool sale = d.table == "sell" || d.table == "sellback";
    std::string cols = "cCode, dDate, iAuditing, iFlag, iNum, iMoney, cUserName", vals = "@c, @d, @a, 0, @n, @m, 'test'";
    // The head's iNum and iMoney are the document's own totals, so reports read from heads and
    // reports read from lines must agree.
    db::Params p{{"c", d.table + std::to_string(++number)}, {"d", Value::FromDateTime(StrToDateTime(d.when))},
                 {"a", d.audited ? 1 : 0}, {"n", d.Num()}, {"m", d.Money()}};
    if (d.table == "adjust") {
        cols += ", StoreIDout, StoreIDin";
        vals += ", @s, @si";
        p.emplace_back("si", d.storeIn);
    } else if (d.table != "purorder") {
        cols += ", StoreID";
        vals += ", @s";
    }
    // Bound for every table, like v and pay below; only the columns chosen above refer to them.
    p.emplace_back("s", d.store);
    // The comma operator lets one if extend both the column list and the value list.
    if (d.table == "purchase" || d.table == "purback") cols += ", VendorID, iPay", vals += ", @v, @pay";
    if (sale) cols += ", CustomerID, iPay", vals += ", @v, @pay";
    if (d.table == "purorder") cols += ", VendorID", vals += ", @v";
    if (d.table == "sellorder") cols += ", CustomerID", vals += ", @v";
    p.emplace_back("v", d.party);
    p.emplace_back("pay", d.iPay);
    // The head has to be inserted first, because its id is the key that every line and size cell
    // below carries.
    d.id = Id("insert into " + d.table + " (" + cols + ") values (" + vals + ")", p, d.key);
    // itemno counts lines from 1 within this document and ties each size cell to its line.
    int item = 0;
    for (const Line& l : d.lines) {
        ++item;
        double n = 0;
        for (const Cell& c : l.cells) n += c.n;
        std::string lc = d.key + ", itemno, cInvCode, ColorID, iNum, iPrice, iMoney", lv = "@id, @i, @code, @color, @n, @p, @m";
        // Line money follows the same rule as Money. For example, RG1 at 10 with cells of 2 and 3
        // is stored as iNum 5 and iMoney 50.
        db::Params lp{{"id", d.id}, {"i", item}, {"code", l.code}, {"color", l.color}, {"n", n}, {"p", l.price},
                      {"m", n * l.price * l.discount}};
        if (sale) {
            // For sales, iSPrice is the discounted unit price and iBMoney the undiscounted money.
            // Two pieces at 100 with 0.8 store 80 and 200, beside an iMoney of 160.
            lc += ", iDiscount, iSPrice, iBMoney";
            lv += ", @disc, @sp, @bm";
            lp.emplace_back("disc", l.discount);
            lp.emplace_back("sp", l.price * l.discount);
            lp.emplace_back("bm", n * l.price);
        }
        S().Exec("insert into " + d.table + "d (" + lc + ") values (" + lv + ")", lp);
        // One row per cell, keyed by document, line number and size id; the per-size summaries are
        // checked against these rows.
        for (const Cell& c : l.cells)
            S().Exec("insert into " + d.table + "ds (" + d.key + ", itemno, sizeid, inum) values (@id, @i, @s, @n)",
                     {{"id", d.id}, {"i", item}, {"s", c.size}, {"n", c.n}});
    }
}

// Ids of the fixed master rows and documents that every test builds on.
struct World {
    int storeA = 0, storeB = 0, vendor = 0, customer = 0, red = 0, blue = 0, small = 0, medium = 0;
    int catTop = 0, catSub = 0, catOther = 0;
    std::vector<Doc> docs;
};

// March 2026 is the period; documents sit on its first and last second and just outside it.
const World& Data()
{
    // The lambda runs once, on the first call, because a function-local static is initialised only
    // once. Every test calls Data() first, so the rows exist whichever tests run.
    static World w = [] {
        World w;
        w.storeA = Id("insert into store (StoreCode, cStoName, IsClosed) values ('RA', '甲店', 0)", {}, "StoreId");
        w.storeB = Id("insert into store (StoreCode, cStoName, IsClosed) values ('RB', '乙店', 0)", {}, "StoreId");
        w.vendor = Id("insert into vendor (cVenCode, cVenName, IsClosed) values ('RV', '报表供应商', 0)", {}, "VendorID");
        w.customer = Id("insert into customer (cCusCode, cCusShortName, cCusName, IsClosed) values ('RC', '报表客户', "
                        "'报表客户', 0)", {}, "CustomerId");
        w.red = Id("insert into color (Name, IsClosed) values ('报表红', 0)", {}, "ColorId");
        w.blue = Id("insert into color (Name, IsClosed) values ('报表蓝', 0)", {}, "ColorId");
        w.small = Id("insert into SizeTable (ItemNo, Name) values (501, 'RS')", {}, "SizeId");
        w.medium = Id("insert into SizeTable (ItemNo, Name) values (502, 'RM')", {}, "SizeId");
        // The code "7101" starts with "71", and RG1 sits in that sub-category, so asking for the
        // top category must reach RG1. RG2 sits in the separate "72".
        w.catTop = Id("insert into InventoryC (CInvCCode, CInvCName) values ('71', '报表上装')", {}, "InventoryCId");
        w.catSub = Id("insert into InventoryC (CInvCCode, CInvCName) values ('7101', '报表衬衫')", {}, "InventoryCId");
        w.catOther = Id("insert into InventoryC (CInvCCode, CInvCName) values ('72', '报表下装')", {}, "InventoryCId");
        S().Exec("insert into inventory (cInvCode, cInvName, InventoryCId, bClosed) values ('RG1', '报表衬衫一', @c, 0)",
                 {{"c", w.catSub}});
        S().Exec("insert into inventory (cInvCode, cInvName, InventoryCId, bClosed) values ('RG2', '报表裤子', @c, 0)",
                 {{"c", w.catOther}});
        // Builds a Line from literals so that each document below reads as one row.
        const auto L = [&](const char* code, int color, double price, double disc, std::vector<Cell> cells) {
            return Line{code, color, price, disc, std::move(cells)};
        };
        // Each entry gives table, key, time, store, storeIn, party, audited and lines, and the
        // 03-11 purchase also gives iPay 0. Documents on the first and last second of March count;
        // those at 04-01 00:00:00 or in February do not, and neither does the unaudited 03-10
        // purchase of 50.
        w.docs = {
            {"purchase", "PurchaseID", "2026-03-01 00:00:00", w.storeA, 0, w.vendor, true,
             {L("RG1", w.red, 10, 1, {{w.small, 2}, {w.medium, 3}}), L("RG2", w.blue, 20, 1, {{w.small, 1}})}},
            {"purchase", "PurchaseID", "2026-03-31 23:59:59", w.storeB, 0, w.vendor, true,
             {L("RG1", w.red, 10, 1, {{w.small, 4}})}},
            {"purchase", "PurchaseID", "2026-04-01 00:00:00", w.storeA, 0, w.vendor, true, {L("RG1", w.red, 10, 1, {{w.small, 100}})}},
            {"purchase", "PurchaseID", "2026-02-28 23:59:59", w.storeA, 0, w.vendor, true, {L("RG1", w.red, 10, 1, {{w.small, 7}})}},
            {"purchase", "PurchaseID", "2026-03-10 10:00:00", w.storeA, 0, w.vendor, false, {L("RG1", w.red, 10, 1, {{w.small, 50}})}},
            {"purchase", "PurchaseID", "2026-03-11 10:00:00", w.storeA, 0, w.vendor, true, {L("RG2", w.blue, 30, 1, {{w.medium, 2}})}, 0},
            {"purback", "PurBackID", "2026-03-15 12:00:00", w.storeA, 0, w.vendor, true, {L("RG1", w.red, 10, 1, {{w.small, 1}})}},
            {"purback", "PurBackID", "2026-03-16 12:00:00", w.storeA, 0, w.vendor, true, {L("RG1", w.red, 12, 1, {{w.small, 1}})}},
            {"sell", "SellId", "2026-03-10 09:00:00", w.storeA, 0, w.customer, true,
             {L("RG1", w.red, 100, 0.8, {{w.small, 1}, {w.medium, 1}})}},
            {"sell", "SellId", "2026-03-31 23:59:59", w.storeB, 0, w.customer, true, {L("RG1", w.red, 100, 1, {{w.small, 2}})}},
            {"sell", "SellId", "2026-04-01 00:00:00", w.storeB, 0, w.customer, true, {L("RG1", w.red, 100, 1, {{w.small, 9}})}},
            {"sell", "SellId", "2026-02-20 10:00:00", w.storeA, 0, w.customer, true, {L("RG2", w.blue, 50, 1, {{w.small, 1}})}},
            {"sellback", "SellBackID", "2026-03-12 10:00:00", w.storeA, 0, w.customer, true, {L("RG1", w.red, 100, 0.8, {{w.small, 1}})}},
            {"adjust", "AdjustId", "2026-03-05 10:00:00", w.storeA, w.storeB, 0, true, {L("RG1", w.red, 10, 1, {{w.medium, 2}})}},
            {"checkinv", "CheckInvId", "2026-03-06 10:00:00", w.storeB, 0, 0, true, {L("RG2", w.blue, 20, 1, {{w.small, -1}})}},
        };
        // Write fills in each Doc's id in place; the takings test later reads these ids back.
        for (Doc& d : w.docs) Write(d);
        // Money: payments before and in the period, cash entries, a receipt from the customer.
        S().Exec("insert into pay (cCode, dDate, VendorID, iMoney, cBankName, cUserName, iFlag) values "
                 "('RFK1', '2026-02-01 00:00:00', @v, 40, '现金', 'test', 0)", {{"v", w.vendor}});
        // RFK1, in February, feeds the opening balance; RFK2 is the period's only payment, 100.
        S().Exec("insert into pay (cCode, dDate, VendorID, iMoney, cBankName, cUserName, iFlag) values "
                 "('RFK2', '2026-03-02 00:00:00', @v, 100, '现金', 'test', 0)", {{"v", w.vendor}});
        // Cash entries: 50 of income in February opens the cash report. March brings 500 in and
        // 100 out, and the 1000 out on 04-01 falls after the period.
        for (const auto& [code, date, dir, money] :
             std::vector<std::tuple<const char*, const char*, const char*, double>>{
                 {"RXJ1", "2026-02-15 00:00:00", "收入", 50}, {"RXJ2", "2026-03-01 00:00:00", "收入", 500},
                 {"RXJ3", "2026-03-31 00:00:00", "支出", 100}, {"RXJ4", "2026-04-01 00:00:00", "支出", 1000}})
            S().Exec("insert into Cash (cCode, dDate, cSummary, cOpType, iMoney, cBankName, cUserName) values "
                     "(@c, @d, '报表现金', @o, @m, '现金', 'test')",
                     {{"c", code}, {"d", Value::FromDateTime(StrToDateTime(date))}, {"o", dir}, {"m", money}});
        // The March receipt of 100, split into 60 cash and 40 bank. It names a customer but no
        // bill, so the takings give it no store.
        S().Exec("insert into recieve (RecieveType, cCode, dDate, CustomerID, ICashMoney, IBankMoney, cBankName, IMoney, "
                 "iFlag, IAuditing) values ('收款', 'RSK1', '2026-03-11 00:00:00', @c, 60, 40, '工商银行', 100, 0, 1)",
                 {{"c", w.customer}});
        // February's receipt of 30. With the February sale of 50 it leaves an opening receivable
        // of 20.
        S().Exec("insert into recieve (RecieveType, cCode, dDate, CustomerID, ICashMoney, IMoney, iFlag, IAuditing) values "
                 "('收款', 'RSK0', '2026-02-21 00:00:00', @c, 30, 30, 0, 1)", {{"c", w.customer}});
        return w;
    }();
    return w;
}

// Begin and End are whole dates. The documents at 23:59:59 on the 31st are expected inside, so the
// service has to cover End to the end of that day.
TCriteriaValues March()
{
    TCriteriaValues v;
    v.Begin = EncodeDate(2026, 3, 1);
    v.End = EncodeDate(2026, 3, 31);
    return v;
}

// Text comparison works because the times have a fixed width: "2026-03-01 00:00:00" sorts at or
// after "2026-03-01", and "2026-03-31 23:59:59" sorts before "2026-04-01".
bool InMarch(const Doc& d) { return d.when >= "2026-03-01" && d.when < "2026-04-01"; }

// The test's own totals of documents: pieces and money, per size too, of the chosen tables with their sign.
struct Totals {
    double num = 0, money = 0;
    // Pieces by size id, signed like num; the summary's size list is checked against it.
    std::map<int, double> bySize;
    // Counts kept lines whatever their sign, to match the detail's record count.
    int lines = 0;
};
// Each pair is a table and the sign its pieces and money take. Only audited March documents that
// keep accepts are read, and keepLine filters their lines. Purchases +1 with returns -1 give 6 + 4
// + 2 - 1 - 1 = 10 pieces and 70 + 40 + 60 - 10 - 12 = 148 in money.
Totals Expect(const std::vector<std::pair<std::string, double>>& tables, const std::function<bool(const Doc&)>& keep,
              const std::function<bool(const Line&)>& keepLine = [](const Line&) { return true; })
{
    Totals t;
    for (const Doc& d : Data().docs) {
        if (!d.audited || !InMarch(d) || !keep(d)) continue;
        for (const auto& [table, sign] : tables) {
            if (d.table != table) continue;
            for (const Line& l : d.lines) {
                if (!keepLine(l)) continue;
                ++t.lines;
                for (const Cell& c : l.cells) {
                    t.num += sign * c.n;
                    t.money += sign * c.n * l.price * l.discount;
                    t.bySize[c.size] += sign * c.n;
                }
            }
        }
    }
    return t;
}

// Adds up one column over all records from the first. A null adds nothing, and a field the set
// lacks leaves the sum at 0. The cursor is left at the end of the set.
double Sum(TDataSet& ds, const char* field)
{
    double s = 0;
    for (ds.First(); !ds.Eof(); ds.Next())
        if (TField* f = ds.FindField(field); f && !f->IsNull()) s += f->AsFloat();
    return s;
}

// std::deque keeps the sets already appended in place while later ones are added.
struct Reply {
    std::deque<TDataSet> sets;
};
// Looks up the report by its class name, runs the tab at the given index with the criteria, and
// turns each returned packet into a dataset, in the order returned. Tabs.at throws for an index
// past the last tab.
Reply Call(const char* className, int tab, const TCriteriaValues& v)
{
    const TReportDef* reportDef = FindReportDef(className);
    EXPECT_NE(reportDef, nullptr);
    Reply r;
    for (const TDataPacket& p : CallReport(*reportDef, reportDef->Tabs.at(static_cast<size_t>(tab)), v)) {
        r.sets.emplace_back();
        r.sets.back().SetData(p);
    }
    return r;
}

// A summary tab returns two sets: heads with iNum and iMoney, then size cells with sizeid and
// INum. Size rows are added up per size before comparing, and an expected size the report lacks
// reads as 0.
void ExpectSummary(Reply& r, const Totals& t)
{
    // A fatal assertion here returns from this helper only; the calling test goes on.
    ASSERT_EQ(r.sets.size(), 2u);
    EXPECT_NEAR(Sum(r.sets[0], "iNum"), t.num, 1e-9);
    EXPECT_NEAR(Sum(r.sets[0], "iMoney"), t.money, 1e-6);
    std::map<int, double> sizes;
    TDataSet& s = r.sets[1];
    for (s.First(); !s.Eof(); s.Next()) sizes[static_cast<int>(s.FieldByName("sizeid").AsInteger())] += s.FieldByName("INum").AsFloat();
    for (const auto& [size, n] : t.bySize) EXPECT_NEAR(sizes[size], n, 1e-9) << "size " << size;
}


// Each case runs the summary tab and the detail tab of one report with the same criteria, and
// compares both with Expect's totals for the same tables, signs and filters.
TEST(ReportService, DocumentReportsAgreeWithTheDocuments)
{
    const World& w = Data();
    // For cases whose criteria narrow nothing by document.
    const auto all = [](const Doc&) { return true; };
    struct Case {
        const char* name;
        const char* report;
        int summaryTab, detailTab;
        std::vector<std::pair<std::string, double>> tables;
        std::function<void(TCriteriaValues&)> criteria;
        std::function<bool(const Doc&)> keep;
        std::function<bool(const Line&)> keepLine = [](const Line&) { return true; };
    };
    const std::vector<Case> cases = {
        {"purchases less returns", "TfrmPurchaseReport", 1, 0, {{"purchase", 1}, {"purback", -1}}, [](TCriteriaValues&) {}, all},
        {"purchases of store B", "TfrmPurchaseReport", 1, 0, {{"purchase", 1}, {"purback", -1}},
         [&](TCriteriaValues& v) { v.Store = w.storeB; }, [&](const Doc& d) { return d.store == w.storeB; }},
        {"purchases of the top category take its sub-category", "TfrmPurchaseReport", 1, 0,
         {{"purchase", 1}, {"purback", -1}}, [&](TCriteriaValues& v) { v.Category = w.catTop; }, all,
         [](const Line& l) { return l.code == "RG1"; }},
        {"purchase returns alone", "TfrmPurbackReport", 1, 0, {{"purback", 1}}, [](TCriteriaValues&) {}, all},
        {"sales less returns", "TfrmSellReport", 1, 0, {{"sell", 1}, {"sellback", -1}}, [](TCriteriaValues&) {}, all},
        {"sales returns", "TfrmSellReport", 3, 2, {{"sellback", 1}}, [](TCriteriaValues&) {}, all},
        {"sales of one colour", "TfrmSellReport", 1, 0, {{"sell", 1}, {"sellback", -1}},
         [&](TCriteriaValues& v) { v.Color = w.blue; }, all, [&](const Line& l) { return l.color == w.blue; }},
        {"transfers", "TfrmAdjustReport", 1, 0, {{"adjust", 1}}, [](TCriteriaValues&) {}, all},
        {"transfers into store A (none)", "TfrmAdjustReport", 1, 0, {{"adjust", 1}},
         [&](TCriteriaValues& v) { v.StoreIn = w.storeA; }, [](const Doc&) { return false; }},
        {"gains and losses", "TfrmCheckInvReport", 1, 0, {{"checkinv", 1}}, [](TCriteriaValues&) {}, all},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case name to every failure message in this iteration.
        SCOPED_TRACE(c.name);
        // A fresh copy each time, so one case's criteria never carry into the next.
        TCriteriaValues v = March();
        c.criteria(v);
        const Totals t = Expect(c.tables, c.keep, c.keepLine);
        Reply summary = Call(c.report, c.summaryTab, v);
        ExpectSummary(summary, t);
        Reply detail = Call(c.report, c.detailTab, v);
        // A detail tab returns one set with one record per kept line.
        ASSERT_EQ(detail.sets.size(), 1u);
        EXPECT_EQ(detail.sets[0].RecordCount(), t.lines);
        EXPECT_NEAR(Sum(detail.sets[0], "iNum"), t.num, 1e-9);
        EXPECT_NEAR(Sum(detail.sets[0], "iMoney"), t.money, 1e-6);
    }
}

TEST(ReportService, PurchaseReturnsSummaryKeepsEachPrice)
{
    // Called only so that the fixed data is written.
    Data();
    Reply r = Call("TfrmPurbackReport", 1, March());
    ASSERT_EQ(r.sets.size(), 2u);
    // The two returns of RG1 in red are priced 10 and 12 and must not be merged into one row.
    EXPECT_EQ(r.sets[0].RecordCount(), 2);   // the same goods and colour at 10 and at 12
}

// The sales summary of May: a code typed in another case is the same goods, each goods and colour one row in
// code and colour order, its prices averaged over the pieces, and its size cells summed alike.
TEST(ReportService, SalesSummaryHasOneRowPerGoodsAndColourWhateverTheCaseOfItsCode)
{
    const World& w = Data();
    const auto L = [](const char* code, int color, double price, double disc, std::vector<Cell> cells) {
        return Line{code, color, price, disc, std::move(cells)};
    };
    // May is outside the fixed data. RG1 in red: 2 pieces for 160 on 05-03, 2 for 200 on 05-04
    // under a lower-case code, less 1 returned for 80, gives 3 pieces for 280.
    std::vector<Doc> may = {
        {"sell", "SellId", "2026-05-03 10:00:00", w.storeA, 0, w.customer, true,
         {L("RG1", w.red, 100, 0.8, {{w.small, 1}, {w.medium, 1}}), L("RG2", w.blue, 50, 1, {{w.small, 2}})}},
        {"sell", "SellId", "2026-05-04 10:00:00", w.storeB, 0, w.customer, true,
         {L("rg1", w.red, 100, 1, {{w.small, 2}}), L("RG1", w.blue, 100, 1, {{w.medium, 1}})}},
        {"sellback", "SellBackID", "2026-05-05 10:00:00", w.storeA, 0, w.customer, true,
         {L("Rg1", w.red, 100, 0.8, {{w.small, 1}})}},
    };
    // Write's shared counter keeps these head codes unique beside the fixed ones.
    for (Doc& d : may) Write(d);
    TCriteriaValues v;
    v.Begin = EncodeDate(2026, 5, 1);
    v.End = EncodeDate(2026, 5, 31);
    Reply r = Call("TfrmSellReport", 1, v);
    ASSERT_EQ(r.sets.size(), 2u);
    // Codes are compared in upper case because the report may return any of the stored spellings.
    const auto UpperCase = [](std::string s) {
        for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return s;
    };

    struct Row { const char* code; int color; double num, money, tagPrice, price, discount; };
    // Rows in the order the report must give them. For RG1 in red, the average price is 280 / 3
    // and the discount is 280 / (3 × 100): money over the tag value of the pieces.
    const Row rows[] = {
        {"RG1", w.red, 3, 280, 100, 280.0 / 3, 280.0 / 300},
        {"RG1", w.blue, 1, 100, 100, 100, 1},
        {"RG2", w.blue, 2, 100, 50, 50, 1},
    };
    TDataSet& heads = r.sets[0];
    ASSERT_EQ(heads.RecordCount(), static_cast<int>(std::size(rows)));
    heads.First();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.code) + " " + std::to_string(row.color));
        EXPECT_EQ(UpperCase(heads.FieldByName("cinvcode").AsString()), row.code);
        EXPECT_EQ(heads.FieldByName("ColorID").AsInteger(), row.color);
        EXPECT_EQ(heads.FieldByName("ColorName").AsString(), row.color == w.red ? "报表红" : "报表蓝");
        EXPECT_NEAR(heads.FieldByName("iNum").AsFloat(), row.num, 1e-9);
        EXPECT_NEAR(heads.FieldByName("iMoney").AsFloat(), row.money, 1e-6);
        EXPECT_NEAR(heads.FieldByName("iPrice").AsFloat(), row.tagPrice, 1e-6);
        EXPECT_NEAR(heads.FieldByName("iAPrice").AsFloat(), row.price, 1e-6);
        // Here iAPrice and RealPrice are both expected to equal money over pieces.
        EXPECT_NEAR(heads.FieldByName("RealPrice").AsFloat(), row.price, 1e-6);
        EXPECT_NEAR(heads.FieldByName("ADiscount").AsFloat(), row.discount, 1e-6);
        heads.Next();
    }

    struct Cell3 { const char* code; int color, size; double num; };
    // RG1 red small is 1 + 2 - 1 = 2 after the return; medium is 1.
    const Cell3 cells[] = {
        {"RG1", w.red, w.small, 2}, {"RG1", w.red, w.medium, 1}, {"RG1", w.blue, w.medium, 1}, {"RG2", w.blue, w.small, 2}};
    TDataSet& sizes = r.sets[1];
    ASSERT_EQ(sizes.RecordCount(), static_cast<int>(std::size(cells)));
    sizes.First();
    for (const Cell3& c : cells) {
        EXPECT_EQ(UpperCase(sizes.FieldByName("CInvCode").AsString()), c.code);
        EXPECT_EQ(sizes.FieldByName("ColorId").AsInteger(), c.color);
        EXPECT_EQ(sizes.FieldByName("sizeid").AsInteger(), c.size);
        EXPECT_NEAR(sizes.FieldByName("INum").AsFloat(), c.num, 1e-9);
        sizes.Next();
    }
}

// The sales report's lines carry the names of their store, customer, colour and goods, put in by the service
// from one read of each list: goods found whatever the case of the line's code, the line's own colour name
// where its colour is not in the list, no name where there is none (an unknown customer, goods or colour, a
// brand left empty), a name with characters to escape, and returns among the sales.
TEST(ReportService, SaleLinesCarryTheirNames)
{
    const World& w = Data();
    // The brand name holds a quote, an ampersand and angle brackets, and must come back unchanged.
    const int brand = Id("insert into brand (CBraName) values ('报表\"品牌\" & <牌>')", {}, "BrandId");
    // RN1 has a brand and a season and sits in the sub-category; RN2 has neither and sits in the
    // other category.
    S().Exec("insert into inventory (cInvCode, cInvName, InventoryCId, BrandId, cSeason, bClosed) values "
             "('RN1', '报表名一', @c, @b, '报表春季', 0)", {{"c", w.catSub}, {"b", brand}});
    S().Exec("insert into inventory (cInvCode, cInvName, InventoryCId, bClosed) values ('RN2', '报表名二', @c, 0)",
             {{"c", w.catOther}});
    struct Sold {
        const char* table;
        const char* key;
        const char* when;
        int store, customer;
        const char* code;
        int color;
        const char* lineColor;   // the colour name the line itself keeps
    };
    // Ids that no row has, so the customer and colour lookups find nothing for the second sale.
    const int noCustomer = 987654, noColor = 876543;
    // The four lines are: a plain sale; a sale with an unknown customer and colour, a lower-case
    // code and the line's own colour name; a return with no colour at all; and a sale of goods
    // that do not exist.
    const Sold sold[] = {
        {"sell", "SellId", "2026-06-01 09:00:00", w.storeA, w.customer, "RN1", w.red, "行红"},
        {"sell", "SellId", "2026-06-02 09:00:00", w.storeB, noCustomer, "rn1", noColor, "自带色"},
        {"sellback", "SellBackID", "2026-06-03 09:00:00", w.storeA, w.customer, "RN2", 0, nullptr},
        {"sell", "SellId", "2026-06-04 09:00:00", w.storeB, w.customer, "NOSUCH", w.blue, nullptr},
    };
    int number = 0;
    for (const Sold& d : sold) {
        // Heads are written directly rather than through Write, so only the columns the names
        // depend on are set.
        const int id = Id(std::string("insert into ") + d.table + " (cCode, dDate, iAuditing, iFlag, StoreID, CustomerID, "
                              "cUserName) values (@c, @d, 1, 0, @s, @cu, 'test')",
                          {{"c", "RNS" + std::to_string(++number)}, {"d", Value::FromDateTime(StrToDateTime(d.when))},
                           {"s", d.store}, {"cu", d.customer}},
                          d.key);
        // Each line is 2 pieces at 10. A colour id of 0 is stored as null, and so is a missing
        // line colour name.
        S().Exec(std::string("insert into ") + d.table + "d (" + d.key + ", itemno, cInvCode, ColorID, ColorName, iNum, "
                     "iPrice, iMoney, iDiscount, iSPrice, iBMoney) values (@id, 1, @code, @color, @cn, 2, 10, 20, 1, 10, 20)",
                 {{"id", id}, {"code", d.code}, {"color", d.color ? Value(d.color) : Value()},
                  {"cn", d.lineColor ? Value(d.lineColor) : Value()}});
    }
    TCriteriaValues v;
    v.Begin = EncodeDate(2026, 6, 1);
    v.End = EncodeDate(2026, 6, 30);
    Reply r = Call("TfrmSellReport", 0, v);
    ASSERT_EQ(r.sets.size(), 1u);
    TDataSet& lines = r.sets[0];
    // Records are expected in the order they were written, one per line.
    ASSERT_EQ(lines.RecordCount(), 4);

    const char* const brandName = "报表\"品牌\" & <牌>";
    struct Names { const char *type, *store, *customer, *color, *brand, *category, *season; double num; };
    const Names expected[] = {
        {"销售单", "甲店", "报表客户", "报表红", brandName, "报表衬衫", "报表春季", 2},
        {"销售单", "乙店", nullptr, "自带色", brandName, "报表衬衫", "报表春季", 2},
        {"销售退货", "甲店", "报表客户", nullptr, nullptr, "报表下装", nullptr, -2},
        {"销售单", "乙店", "报表客户", "报表蓝", nullptr, nullptr, nullptr, 2},
    };
    lines.First();
    for (const Names& e : expected) {
        SCOPED_TRACE(lines.FieldByName("ccode").AsString());
        // Checks a field's text, or that the field is null where no name is expected. The null
        // branch prints the text read, to show what came instead.
        const auto expect = [&](const char* field, const char* name) {
            TField& f = lines.FieldByName(field);
            if (name) {
                EXPECT_EQ(f.AsString(), name) << field;
            } else {
                EXPECT_TRUE(f.IsNull()) << field << ": " << f.AsString();
            }
        };
        expect("单据类型", e.type);
        expect("CStoName", e.store);
        expect("cCusShortName", e.customer);
        expect("ColorName", e.color);
        expect("BrandName", e.brand);
        expect("InvCName", e.category);
        expect("SeasonName", e.season);
        // The return counts -2, so its sign reaches the detail lines.
        EXPECT_EQ(lines.FieldByName("iNum").AsFloat(), e.num);
        lines.Next();
    }
    // The line's own colour name serves to name its colour and does not travel itself.
    EXPECT_EQ(lines.FindField("LineColorName"), nullptr);
}

// A sale line keeps the price its store's price type gives as 售价 (the tag price at a store of type 1, a price
// level at others), whatever the discount: the discounted figures come from the tag price and the line's
// discount (an empty one counts 1), not from 售价.
TEST(ReportService, DiscountedFiguresComeFromTheTagPriceAndTheDiscount)
{
    const World& w = Data();
    // One July sale at store A with two lines, written directly so that 售价, discount and money can
    // each be set on their own.
    const int id = Id("insert into sell (cCode, dDate, iAuditing, iFlag, StoreID, CustomerID, cUserName) "
                      "values ('RDS1', @d, 1, 0, @s, @cu, 'test')",
                      {{"d", Value::FromDateTime(StrToDateTime("2026-07-02 09:00:00"))}, {"s", w.storeA}, {"cu", w.customer}},
                      "SellId");
    // For each line: tag price, discount (empty for RDB), 售价 as stored, pieces, stored money, and
    // the discounted money expected from tag price × discount × pieces. RDB stores a 售价 of 45, yet
    // its expected discounted money is 50 × 1 × 1 = 50.
    const struct { const char* code; double price; std::optional<double> discount; double salePrice, num, money; double disMoney; } lines[] = {
        {"RDA", 100, 0.8, 100, 2, 160, 160},              // store type 1: 售价 is the tag price
        {"RDB", 50, std::nullopt, 45, 1, 50, 50},         // a price level as 售价, no discount
    };
    int item = 0;
    for (const auto& l : lines) {
        S().Exec("insert into selld (SellId, itemno, cInvCode, ColorID, iNum, iPrice, iDiscount, iSPrice, iMoney, iBMoney) "
                 "values (@id, @i, @code, @color, @n, @p, @d, @sp, @m, @bm)",
                 {{"id", id}, {"i", ++item}, {"code", l.code}, {"color", w.red}, {"n", l.num}, {"p", l.price},
                  {"d", l.discount ? Value(*l.discount) : Value()}, {"sp", l.salePrice}, {"m", l.money},
                  {"bm", l.price * l.num}});
        // One size cell per line keeps the size table in step with iNum.
        S().Exec("insert into sellds (SellId, itemno, sizeid, inum) values (@id, @i, @s, @n)",
                 {{"id", id}, {"i", item}, {"s", w.small}, {"n", l.num}});
    }
    TCriteriaValues v;
    v.Begin = EncodeDate(2026, 7, 1);
    v.End = EncodeDate(2026, 7, 31);
    Reply detail = Call("TfrmSellReport", 0, v);
    ASSERT_EQ(detail.sets.size(), 1u);
    ASSERT_EQ(detail.sets[0].RecordCount(), 2);
    Reply summary = Call("TfrmSellReport", 1, v);
    ASSERT_FALSE(summary.sets.empty());
    for (const auto& l : lines) {
        SCOPED_TRACE(l.code);
        TDataSet& d = detail.sets[0];
        // Locate moves the cursor to the matching line, so the fields below are read from that
        // line.
        ASSERT_TRUE(d.Locate("cinvcode", Value(l.code)));
        EXPECT_NEAR(d.FieldByName("iDisMoney").AsFloat(), l.disMoney, 1e-9);
        // The detail's RealPrice is stored money over pieces: 160 / 2 = 80 for RDA.
        EXPECT_NEAR(d.FieldByName("RealPrice").AsFloat(), l.money / l.num, 1e-9);
        TDataSet& sum = summary.sets[0];
        ASSERT_TRUE(sum.Locate("cinvcode", Value(l.code)));
        // The summary's RealPrice is discounted money over pieces: 160 / 2 = 80 for RDA and 50 / 1
        // = 50 for RDB.
        EXPECT_NEAR(sum.FieldByName("RealPrice").AsFloat(), l.disMoney / l.num, 1e-9);
    }
}

TEST(ReportService, ClerkSeesOnlyItsStoreWhateverItAsks)
{
    const World& w = Data();
    // Creates a clerk tied to store B and logs in as it, so the report runs under that clerk's
    // token.
    S().AddClerk("报表店员", w.storeB, {130});
    S().Login("报表店员");
    Reply r = Call("TfrmSellReport", 1, March());   // "all stores" asked
    // Back to the administrator before the assertions, so the tests that follow run as before.
    S().LoginAdmin();
    // The criteria name no store, yet only store B's sale of 2 pieces for 200 may show.
    ExpectSummary(r, Expect({{"sell", 1}, {"sellback", -1}}, [&](const Doc& d) { return d.store == w.storeB; }));
}

TEST(ReportService, PayablesStatementRunsFromTheOpeningBalance)
{
    const World& w = Data();
    TCriteriaValues v = March();
    v.Vendor = w.vendor;
    // Runs once without cash-settled documents and once with them.
    for (bool cash : {false, true}) {
        SCOPED_TRACE(cash ? "with cash-settled documents" : "on account only");
        v.IncludeCash = cash;
        Reply r = Call("TfrmPayReportList", 0, v);
        ASSERT_EQ(r.sets.size(), 1u);
        TDataSet& ds = r.sets[0];
        // Opening: the February purchase on account less the February payment.
        double owed = 7 * 10 - 40, bought = 0, returned = 0;
        int rows = 1;
        for (const Doc& d : w.docs) {
            if (!d.audited || !InMarch(d) || (d.table != "purchase" && d.table != "purback")) continue;
            // The 03-11 purchase of 60 is the only document with iPay 0.
            if (d.iPay == 0) {
                if (!cash) continue;
                ++rows;
                (d.table == "purchase" ? bought : returned) += d.Money();
                continue;   // paid at once: no change to what is owed
            }
            // On account, purchases raise what is owed and returns lower it: 30 + 70 + 40 - 10 -
            // 12 = 118.
            owed += (d.table == "purchase" ? 1 : -1) * d.Money();
            (d.table == "purchase" ? bought : returned) += d.Money();
            ++rows;
        }
        // RFK2 pays 100, so 18 is owed at the end. That makes 6 rows without cash-settled
        // documents and 7 with them, and bought is 110 or 170.
        owed -= 100;
        ++rows;
        ASSERT_EQ(ds.RecordCount(), rows);
        ds.First();
        // The first row carries the opening balance alone.
        EXPECT_NEAR(ds.FieldByName("JC").AsFloat(), 7 * 10 - 40, 1e-6);
        ds.Last();
        EXPECT_NEAR(ds.FieldByName("JC").AsFloat(), owed, 1e-6);
        // The footer adds up the columns: the period's purchases and returns, not the opening balance.
        double yf = 0, yt = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) yf += ds.FieldByName("YF").AsFloat(), yt += ds.FieldByName("YT").AsFloat();
        // Keeps an all-zero YF column from passing against a bought of 0.
        EXPECT_GT(bought, 0);
        EXPECT_NEAR(yf, bought, 1e-6);
        EXPECT_NEAR(yt, returned, 1e-6);
    }
    // Without a vendor, the statement call has to throw.
    v.Vendor = 0;
    EXPECT_THROW(Call("TfrmPayReportList", 0, v), std::exception);
}

TEST(ReportService, CashReportAndReceivables)
{
    const World& w = Data();
    Reply cash = Call("TfrmCashReport", 0, March());
    TDataSet& c = cash.sets.at(0);
    // RXJ4, on 04-01, falls outside the period.
    ASSERT_EQ(c.RecordCount(), 3);   // the opening row and the two March entries
    c.First();
    EXPECT_NEAR(c.FieldByName("JC").AsFloat(), 50, 1e-6);   // February's income opens the period
    c.Last();
    // The closing balance is 50 + 500 - 100 = 450.
    EXPECT_NEAR(c.FieldByName("JC").AsFloat(), 50 + 500 - 100, 1e-6);
    // The footer adds up the columns: income and expense of the period only, not the opening balance.
    double income = 0, expense = 0;
    for (c.First(); !c.Eof(); c.Next()) income += c.FieldByName("SR").AsFloat(), expense += c.FieldByName("ZC").AsFloat();
    EXPECT_NEAR(income, 500, 1e-6);
    EXPECT_NEAR(expense, 100, 1e-6);

    // Receivables: February's sale less its receipt opens the period; March's sales, return and receipt follow.
    double opening = 0, sold = 0, back = 0;
    // From the fixed documents only: the February sale of 50 opens the period, and March has sales
    // of 160 + 200 = 360 and one return of 80.
    for (const Doc& d : w.docs) {
        if (!d.audited || d.party != w.customer || (d.table != "sell" && d.table != "sellback")) continue;
        const double m = (d.table == "sell" ? 1 : -1) * d.Money();
        if (d.when < "2026-03-01") opening += m;
        else if (InMarch(d)) (d.table == "sell" ? sold : back) += d.Money();
    }
    opening -= 30;
    Reply summary = Call("TfrmRecieveReport", 0, March());
    TDataSet& s = summary.sets.at(0);
    // Finds the customer's row by its short name; other customers may have rows as well.
    ASSERT_TRUE(s.Locate("CCusShortName", Value("报表客户"), {}));
    EXPECT_NEAR(s.FieldByName("IBMoney").AsFloat(), opening, 1e-6);
    EXPECT_NEAR(s.FieldByName("ISellMoney").AsFloat(), sold, 1e-6);
    EXPECT_NEAR(s.FieldByName("ISellBackMoney").AsFloat(), back, 1e-6);
    EXPECT_NEAR(s.FieldByName("IMoney").AsFloat(), 100, 1e-6);
    EXPECT_NEAR(s.FieldByName("ICashMoney").AsFloat(), 60, 1e-6);
    EXPECT_NEAR(s.FieldByName("IBankMoney").AsFloat(), 40, 1e-6);
    // Closing receivable: 20 + 360 - 80 - 100 = 200.
    EXPECT_NEAR(s.FieldByName("IEMoney").AsFloat(), opening + sold - back - 100, 1e-6);

    TCriteriaValues v = March();
    v.Customer = w.customer;
    // Tab 1 is a one-customer statement; its last running balance has to equal the summary's
    // closing figure. Without a customer it is refused.
    Reply statement = Call("TfrmRecieveReport", 1, v);
    TDataSet& st = statement.sets.at(0);
    st.Last();
    EXPECT_NEAR(st.FieldByName("IEMoney").AsFloat(), opening + sold - back - 100, 1e-6);
    v.Customer = 0;
    EXPECT_THROW(Call("TfrmRecieveReport", 1, v), std::exception);

    Reply cards = Call("TfrmRecieveCardDetail", 0, March());
    ASSERT_EQ(cards.sets.size(), 4u);   // always four lists, empty ones too
    // Set 3 has to add up to the 40 the March receipt took by bank.
    EXPECT_NEAR(Sum(cards.sets[3], "IMoney"), 40, 1e-6);
}


// A closed account period stands in for everything before its end: the summary's balances start from the figure
// stored with the last period closed before each moment, and agree with the statement's running balance.
TEST(ReportService, ReceivablesCountOnFromTheLastClosedAccountPeriod)
{
    const World& w = Data();
    struct Closing { const char* end; double owed; };
    // After the February sale, before the receipt of 30 on 02-21; inside March after the return and the receipt.
    const Closing closings[] = {{"2026-02-20 23:00:00", 1000}, {"2026-03-15 00:00:00", 2000}};
    std::vector<int> periods;
    for (const Closing& c : closings) {
        const Value end = Value::FromDateTime(StrToDateTime(c.end));
        // Each closed period gets the same begin and end; the expected figures depend only on that
        // end and the stored IEMoney for the customer.
        periods.push_back(Id("insert into CusAccount (EndDate, begindate, cmonth, isclosed, cmemo) values "
                             "(@e, @e, '', 1, '')", {{"e", end}}, "cusaccountid"));
        S().Exec("insert into cusaccountd (cusaccountid, itemno, CustomerId, IEMoney) values (@p, 1, @c, @m)",
                 {{"p", periods.back()}, {"c", w.customer}, {"m", c.owed}});
    }
    // Deletes the periods when the test leaves, even after a failed ASSERT, so that no later test
    // finds closed periods.
    struct Undo {
        std::vector<int>& periods;
        ~Undo()
        {
            for (int p : periods) {
                S().Exec("delete from cusaccountd where cusaccountid = @p", {{"p", p}});
                S().Exec("delete from CusAccount where cusaccountid = @p", {{"p", p}});
            }
        }
    } undo{periods};

    // Starts from the 1000 stored at 02-20 23:00, which falls after the February sale and before
    // the receipt of 30.
    const double opening = 1000 - 30;       // the receipt after the first closing
    // The 2000 stored at 03-15 already covers the 03-10 sale, the 03-11 receipt and the 03-12
    // return; only the 03-31 sale of 2 at 100 comes after it.
    const double closing = 2000 + 2 * 100;  // the sale of 03-31 after the second
    Reply summary = Call("TfrmRecieveReport", 0, March());
    TDataSet& s = summary.sets.at(0);
    ASSERT_TRUE(s.Locate("CCusShortName", Value("报表客户"), {}));
    EXPECT_NEAR(s.FieldByName("IBMoney").AsFloat(), opening, 1e-6);
    EXPECT_NEAR(s.FieldByName("IEMoney").AsFloat(), closing, 1e-6);
    EXPECT_NEAR(s.FieldByName("IMoney").AsFloat(), 100, 1e-6);   // the period's own figures are untouched

    TCriteriaValues v = March();
    v.Customer = w.customer;
    Reply statement = Call("TfrmRecieveReport", 1, v);
    TDataSet& st = statement.sets.at(0);
    st.Last();
    EXPECT_NEAR(st.FieldByName("IEMoney").AsFloat(), closing, 1e-6);
}
TEST(ReportService, PaymentVoucherSavedListedAndDeletedWithTheBalance)
{
    const World& w = Data();
    TDataSet voucher;
    // The fetch with id -1 has to give an active dataset, which then takes the new voucher as an
    // appended row.
    voucher.SetData(TWebHelper::GetById("DALURL_Pay_GetById", -1));
    ASSERT_TRUE(voucher.Active());
    voucher.Append();
    // PayID 0 makes the post a new voucher, and PostData has to return the positive id it was
    // given.
    voucher.FieldByName("PayID").SetAsInteger(0);
    voucher.FieldByName("dDate").SetAsDateTime(EncodeDate(2026, 3, 20));
    voucher.FieldByName("cCode").SetAsString("RFK9");
    voucher.FieldByName("VendorID").SetAsInteger(w.vendor);
    voucher.FieldByName("iMoney").SetAsFloat(25);
    voucher.FieldByName("cBankName").SetAsString("现金");
    voucher.Post();
    const int id = TWebHelper::PostData("DALURL_Pay_InsertOrUpdate", voucher.Data());
    ASSERT_GT(id, 0);

    TCriteriaValues v = March();
    v.Vendor = w.vendor;
    // Reads the last running balance of the vendor statement, before and after the delete.
    const auto finalBalance = [&] {
        Reply r = Call("TfrmPayReportList", 0, v);
        r.sets.at(0).Last();
        return r.sets.at(0).FieldByName("JC").AsFloat();
    };
    // The payment of 25 on 03-20 lowers what is owed, so deleting it has to raise the balance by
    // 25.
    const double withVoucher = finalBalance();
    TSpCall list("usp_Pay_List;1");
    // usp_Pay_List takes the dates as "yyyy-mm-dd" text and the vendor id.
    list.Date("@Begin", EncodeDate(2026, 3, 1), "yyyy-mm-dd").Date("@End", EncodeDate(2026, 3, 31), "yyyy-mm-dd").Int("@VendorId", w.vendor);
    TDataSet listed;
    listed.SetData(list.Select());
    EXPECT_TRUE(listed.Locate("ccode", Value("RFK9"), {}));

    // The operator comes from the token, not the packet; a voucher without a supplier is refused.
    EXPECT_EQ(S().Query("select cUserName from pay where PayID = @id", {{"id", id}}).rows.at(0).at(0).AsString(), "管理员");
    // Only VendorID changes, to 0; the post has to throw.
    voucher.Edit();
    voucher.FieldByName("VendorID").SetAsInteger(0);
    voucher.Post();
    EXPECT_THROW(TWebHelper::PostData("DALURL_Pay_InsertOrUpdate", voucher.Data()), std::exception);

    ASSERT_TRUE(TWebHelper::DeleteById("DALURL_Pay_DeleteById", id));
    EXPECT_NEAR(finalBalance(), withVoucher + 25, 1e-6);
}

TEST(ReportService, CashListMatchesTypedTextOnlyAsText)
{
    Data();
    // Each pair is the typed text and the rows expected for March. "报表" matches the two March cash
    // entries. Text with a quote and a comment marker, and a lone "%", match nothing, so the text
    // is compared as a plain value and not read as query text or as a pattern.
    for (const auto& [typed, rows] : std::vector<std::pair<std::string, int>>{{"报表", 2}, {"' or 1=1 --", 0}, {"%", 0}}) {
        TSpCall list("usp_Cash_List;1");
        list.Date("@Begin", EncodeDate(2026, 3, 1), "yyyy-mm-dd").Date("@End", EncodeDate(2026, 3, 31), "yyyy-mm-dd").Str("@Summary", typed);
        TDataSet ds;
        ds.SetData(list.Select());
        EXPECT_EQ(ds.RecordCount(), rows) << typed;
    }
}

// A cash entry saved through the voucher's route moves the cash report's closing balance by its money in its
// direction, an edit of the direction moves it back across, a direction that is neither income nor expense is
// refused, and the delete leaves the balance as it was.
TEST(ReportService, CashVoucherSavedEditedListedAndDeletedWithTheBalance)
{
    Data();
    // Last running balance of the March cash report.
    const auto closing = [] {
        Reply r = Call("TfrmCashReport", 0, March());
        r.sets.at(0).Last();
        return r.sets.at(0).FieldByName("JC").AsFloat();
    };
    const double before = closing();

    TDataSet voucher;
    voucher.SetData(TWebHelper::GetById("DALURL_Cash_GetById", -1));
    ASSERT_TRUE(voucher.Active());
    voucher.Append();
    // CashID 0 makes the post a new entry.
    voucher.FieldByName("CashID").SetAsInteger(0);
    voucher.FieldByName("dDate").SetAsDateTime(EncodeDate(2026, 3, 20));
    voucher.FieldByName("cCode").SetAsString("RXJ9");
    voucher.FieldByName("cSummary").SetAsString("凭证现金");
    voucher.FieldByName("cOpType").SetAsString("收入");
    voucher.FieldByName("iMoney").SetAsFloat(70);
    voucher.FieldByName("cBankName").SetAsString("现金");
    voucher.Post();
    const int id = TWebHelper::PostData("DALURL_Cash_InsertOrUpdate", voucher.Data());
    ASSERT_GT(id, 0);
    // Income of 70 on 03-20 raises the closing balance by 70.
    EXPECT_NEAR(closing(), before + 70, 1e-6);

    TSpCall list("usp_Cash_List;1");
    // Only this entry's summary contains "凭证", so the list has to hold exactly this one row.
    list.Date("@Begin", EncodeDate(2026, 3, 1), "yyyy-mm-dd").Date("@End", EncodeDate(2026, 3, 31), "yyyy-mm-dd").Str("@Summary", "凭证");
    TDataSet listed;
    listed.SetData(list.Select());
    ASSERT_EQ(listed.RecordCount(), 1);
    EXPECT_EQ(listed.FieldByName("cUserName").AsString(), "管理员");   // the operator comes from the token

    TDataSet stored;
    stored.SetData(TWebHelper::GetById("DALURL_Cash_GetById", id));
    ASSERT_EQ(stored.RecordCount(), 1);
    stored.Edit();
    stored.FieldByName("cOpType").SetAsString("支出");
    stored.Post();
    // Posting the stored row with its id updates it in place and returns the same id.
    EXPECT_EQ(TWebHelper::PostData("DALURL_Cash_InsertOrUpdate", stored.Data()), id);
    // Turning the 70 of income into expense moves the closing balance by 140, from before + 70 to
    // before - 70.
    EXPECT_NEAR(closing(), before - 70, 1e-6);

    stored.Edit();
    stored.FieldByName("cOpType").SetAsString("转帐");
    stored.Post();
    EXPECT_THROW(TWebHelper::PostData("DALURL_Cash_InsertOrUpdate", stored.Data()), std::exception);
    // The refused post leaves the stored entry, and so the balance, as it was.
    EXPECT_NEAR(closing(), before - 70, 1e-6);

    ASSERT_TRUE(TWebHelper::DeleteById("DALURL_Cash_DeleteById", id));
    EXPECT_NEAR(closing(), before, 1e-6);
}

// The takings: each receipt counts for the store of the sale or return it settles (a refund against it), on the
// day it was taken; the period's edges hold, and the summaries by day, by store and by day and store agree with
// the receipts. The customer's March receipt settles no bill and so has no store.
TEST(ReportService, TakingsCountEachReceiptForTheStoreOfItsBill)
{
    // Finds a fixed document by table and time and returns a copy that keeps the id Write gave it.
    // A miss fails the test and returns an empty Doc.
    const World& w = Data();
    const auto docAt = [&](const char* table, const char* when) {
        for (const Doc& d : w.docs)
            if (d.table == table && d.when == when) return d;
        ADD_FAILURE() << table << " " << when;
        return Doc{};
    };
    struct Receipt {
        Doc bill;
        const char* when;
        double money, cash;
        double card = 0, ticket = 0, pile = 0;   // stored-value card "RC1", voucher "RT1", member "RV1"
    };
    // For each receipt: bill, time, money and cash, then card, voucher and member money. Bank
    // money is money - cash, which is 0 in every row here.
    const std::vector<Receipt> receipts = {
        {docAt("sell", "2026-03-10 09:00:00"), "2026-03-10 09:00:00", 160, 100, 30},
        {docAt("sell", "2026-03-31 23:59:59"), "2026-03-31 23:59:59", 200, 200, 0, 50, 5},
        {docAt("sell", "2026-04-01 00:00:00"), "2026-04-01 00:00:00", 900, 900, 900},   // after the period
        {docAt("sellback", "2026-03-12 10:00:00"), "2026-03-12 10:00:00", 80, 80, 10},
    };
    std::vector<int> ids;
    for (const Receipt& r : receipts) {
        const bool refund = r.bill.table == "sellback";
        // A sale's receipt points at its bill through SID and a return's through SBID, with the
        // matching receipt type. The points stored are pile × 100, so a pile of 5 gives 500.
        // ids.size() numbers the codes from RSKT0.
        ids.push_back(Id(std::string("insert into recieve (RecieveType, cCode, dDate, ") + (refund ? "SBID" : "SID") +
                             ", ICashMoney, IBankMoney, IMoney, CardId, ICardMoney, TicketNum, ITicketMoney, VipCardId, "
                             "IPileMoney, IPile, iFlag, IAuditing) values (@t, @c, @d, @b, @cash, @bank, @m, 'RC1', @card, "
                             "'RT1', @ticket, 'RV1', @pile, @points, 0, 1)",
                         {{"t", refund ? "退款" : "收款"}, {"c", "RSKT" + std::to_string(ids.size())},
                          {"d", Value::FromDateTime(StrToDateTime(r.when))}, {"b", r.bill.id}, {"cash", r.cash},
                          {"bank", r.money - r.cash}, {"m", r.money}, {"card", r.card}, {"ticket", r.ticket},
                          {"pile", r.pile}, {"points", r.pile * 100}},
                         "RecieveID"));
    }

    // sumType picks the grouping by its number, store narrows to one store, keyField names the
    // group column, money holds ISellMoney by key, and cash is the total ICashMoney.
    struct Case {
        const char* name;
        int sumType;
        int store;
        const char* keyField;
        std::map<std::string, double> money;   // by key: day or store name
        double cash;
    };
    const std::vector<Case> cases = {
        {"every receipt", 0, 0, "CCode", {}, 100 + 200 - 80 + 60},
        {"by day", 1, 0, "DDate", {{"2026-03-10", 160}, {"2026-03-11", 100}, {"2026-03-12", -80}, {"2026-03-31", 200}},
         100 + 200 - 80 + 60},
        {"by store", 2, 0, "CStoName", {{"甲店", 80}, {"乙店", 200}, {"", 100}}, 100 + 200 - 80 + 60},
        {"by store of store A", 2, w.storeA, "CStoName", {{"甲店", 80}}, 20},
        {"by day and store", 3, w.storeB, "DDate", {{"2026-03-31", 200}}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCriteriaValues v = March();
        v.SumType = c.sumType;
        v.Store = c.store;
        Reply r = Call("TfrmRecieveSummary", 0, v);
        TDataSet& ds = r.sets.at(0);
        EXPECT_NEAR(Sum(ds, "ICashMoney"), c.cash, 1e-6);
        // Four rows: the three March receipts against bills and the one without. ISellMoney adds
        // up to 160 + 200 - 80 + 100 = 380.
        if (c.sumType == 0) {
            EXPECT_EQ(ds.RecordCount(), 4);
            EXPECT_NEAR(Sum(ds, "ISellMoney"), 160 + 200 - 80 + 100, 1e-6);
            continue;
        }
        std::map<std::string, double> got;
        // Keys are cut to ten characters so that a date-time reads as its day; the store names are
        // shorter and stay whole.
        for (ds.First(); !ds.Eof(); ds.Next()) got[ds.FieldByName(c.keyField).AsString().substr(0, 10)] += ds.FieldByName("ISellMoney").AsFloat();
        EXPECT_EQ(got, c.money);
    }

    // The tenders other than cash, by card, voucher and member; a refund gives back to the card.
    Reply cards = Call("TfrmRecieveCardDetail", 0, March());
    ASSERT_EQ(cards.sets.size(), 4u);
    // The card took 30, less the 10 given back on the return, so 20; the voucher 50; member money
    // 5.
    for (const auto& [set, money] : std::vector<std::pair<size_t, double>>{{0, 30 - 10}, {1, 50}, {2, 5}}) {
        SCOPED_TRACE(set);
        ASSERT_EQ(cards.sets[set].RecordCount(), 1);
        EXPECT_NEAR(cards.sets[set].FieldByName("IMoney").AsFloat(), money, 1e-6);
    }
    EXPECT_NEAR(cards.sets[2].FieldByName("IPile").AsFloat(), 500, 1e-6);
    // Removes these receipts so that later tests see only the fixed ones.
    for (int id : ids) S().Exec("delete from recieve where RecieveID = @id", {{"id", id}});
}

// Orders count once saved, audited or not, from the first second of the period to its last; the summary and the
// detail agree with the orders posted.
TEST(ReportService, OrderReportsAgreeWithTheOrders)
{
    const World& w = Data();
    const auto L = [](const char* code, int color, double price, double disc, std::vector<Cell> cells) {
        return Line{code, color, price, disc, std::move(cells)};
    };
    // Purchase orders carry store 0 because Write gives them no store column. In March, purchase
    // orders give 6 pieces for 60 (unaudited but counted) and 3 pieces for 60. The March sale
    // order gives RG1 2 × 90 = 180 and RG2 4 × 50 = 200.
    std::vector<Doc> orders = {
        {"purorder", "PurOrderID", "2026-03-01 00:00:00", 0, 0, w.vendor, false,
         {L("RG1", w.red, 10, 1, {{w.small, 5}, {w.medium, 1}})}},
        {"purorder", "PurOrderID", "2026-03-31 23:59:59", 0, 0, w.vendor, true, {L("RG2", w.blue, 20, 1, {{w.small, 3}})}},
        {"purorder", "PurOrderID", "2026-04-01 00:00:00", 0, 0, w.vendor, true, {L("RG1", w.red, 10, 1, {{w.small, 50}})}},
        {"sellorder", "SellOrderID", "2026-03-15 10:00:00", w.storeA, 0, w.customer, false,
         {L("RG1", w.red, 100, 0.9, {{w.small, 2}}), L("RG2", w.blue, 50, 1, {{w.medium, 4}})}},
        {"sellorder", "SellOrderID", "2026-02-28 23:59:59", w.storeB, 0, w.customer, true, {L("RG2", w.blue, 50, 1, {{w.small, 9}})}},
    };
    for (Doc& d : orders) Write(d);
    for (const auto& [report, table] : std::vector<std::pair<const char*, std::string>>{
             {"TfrmPurOrderReport", "purorder"}, {"TfrmSellOrderReport", "sellorder"}}) {
        SCOPED_TRACE(report);
        Totals t;
        // Unlike Expect, nothing here filters on audited, because orders count once they are
        // saved.
        for (const Doc& d : orders) {
            if (d.table != table || !InMarch(d)) continue;
            for (const Line& l : d.lines) {
                ++t.lines;
                for (const Cell& c : l.cells) {
                    t.num += c.n;
                    t.money += c.n * l.price * l.discount;
                    t.bySize[c.size] += c.n;
                }
            }
        }
        // For the order reports, tab 0 is the summary and tab 1 the detail, the reverse of the
        // document reports.
        Reply summary = Call(report, 0, March());
        ExpectSummary(summary, t);
        Reply detail = Call(report, 1, March());
        ASSERT_EQ(detail.sets.size(), 1u);
        EXPECT_EQ(detail.sets[0].RecordCount(), t.lines);
        EXPECT_NEAR(Sum(detail.sets[0], "iNum"), t.num, 1e-9);
        EXPECT_NEAR(Sum(detail.sets[0], "iMoney"), t.money, 1e-6);
    }
}

}  // namespace report_service_test
