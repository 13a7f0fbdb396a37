// The reports on the customers' shops against a real service: the customers' stock at a date (adjustments of
// their shops, our audited sales to them less their audited returns, less what their shops report as sold),
// the sales their shops report, and their gross profit, each checked against figures the test works out from
// the documents it writes; bound criteria that carry hostile text; and the rights the service asks for.
#include <deque>
#include <functional>
#include <map>
#include <tuple>

#include "core/DataSet.h"
#include "dal/DalWeb.h"
#include "reports/CusReportRules.h"
#include "reports/ReportCall.h"
#include "reports/ReportDef.h"
#include "ReportService.h"

using reporttest::S;

namespace customer_reports_test {

// One size cell of a line: a SizeTable id and its quantity.
struct Cell { int size; double n; };
// A document line: goods code, colour id and its size cells; money goes to iMoney, and cost goes
// to iCMoney only for cussell.
struct Line { std::string code; int color; std::vector<Cell> cells; double money = 0, cost = 0; };
// A document as the test writes it: table names the header table, whose line and size tables add
// "d" and "ds"; key is its id column; when is "yyyy-mm-dd hh:mm:ss" text; customer 0 marks a till
// sale.
struct Doc {
    std::string table, key;
    std::string when;
    int customer = 0;
    bool audited = true;
    std::vector<Line> lines;
};

// How each table moves a customer's stock; -2: not at all.
int Sign(const Doc& d)
{
    // Unaudited sales and returns are left out, yet the shops' own documents (ckcinit, cussell)
    // count whether audited or not, and every cussell here is written unaudited.
    if (!d.audited && (d.table == "sell" || d.table == "sellback")) return -2;
    // A sale with no customer is a till sale and moves no shop's stock.
    if (d.customer == 0) return -2;
    if (d.table == "ckcinit" || d.table == "sell") return 1;
    if (d.table == "sellback" || d.table == "cussell") return -1;
    // Any other table, such as the cuspurback request, moves nothing.
    return -2;
}

// Narrows the new row's int64 key to int.
int Id(const std::string& sql, const db::Params& p, const std::string& key) { return static_cast<int>(S().Insert(sql, p, key)); }

void Write(const Doc& d)
{
    // Numbers every document across all tables, so codes run CUS1, CUS2, ... in the order Data
    // writes them.
    static int number = 0;
    const int id = Id("insert into " + d.table + " (cCode, dDate, iAuditing, iFlag, CustomerID, cUserName) values (@c, "
                      "@d, @a, 0, @cus, 'test')",
                      {{"c", "CUS" + std::to_string(++number)}, {"d", Value::FromDateTime(StrToDateTime(d.when))},
                       {"a", d.audited ? 1 : 0}, {"cus", d.customer}},
                      d.key);
    int item = 0;
    for (const Line& l : d.lines) {
        // Item numbers go 2, 4, 6, ...; a line and its size rows share the number.
        item += 2;
        double n = 0;
        // The line's quantity is the sum of its cells: KG1 with S 5 and M 3 gets iNum 8.
        for (const Cell& c : l.cells) n += c.n;
        // Only the shops' sales carry a cost; the column and its parameter are added together.
        const bool cost = d.table == "cussell";
        db::Params p{{"id", id}, {"i", item}, {"code", l.code}, {"color", l.color}, {"n", n}, {"m", l.money}};
        if (cost) p.emplace_back("cm", l.cost);
        S().Exec("insert into " + d.table + "d (" + d.key + ", itemno, cInvCode, ColorID, iNum, iMoney" +
                     (cost ? ", iCMoney" : "") + ") values (@id, @i, @code, @color, @n, @m" + (cost ? ", @cm" : "") + ")",
                 p);
        for (const Cell& c : l.cells)
            S().Exec("insert into " + d.table + "ds (" + d.key + ", itemno, sizeid, inum) values (@id, @i, @s, @n)",
                     {{"id", id}, {"i", item}, {"s", c.size}, {"n", c.n}});
    }
}

// Ids of the rows Data inserts and the documents it wrote, from which the tests build criteria and
// expected figures.
struct World {
    int first = 0, second = 0, red = 0, blue = 0, small = 0, medium = 0, catTop = 0, catOther = 0, brand = 0;
    std::vector<Doc> docs;
};

const World& Data()
{
    // A static filled by a lambda, so the rows go in once per test program, by whichever test asks
    // first, and every later test shares them.
    static World w = [] {
        World w;
        w.first = Id("insert into customer (cCusCode, cCusShortName, cCusName, IsClosed) values ('KA', '甲加盟', '甲加盟店', 0)",
                     {}, "CustomerId");
        w.second = Id("insert into customer (cCusCode, cCusShortName, cCusName, IsClosed) values ('KB', '乙加盟', '乙加盟店', 0)",
                      {}, "CustomerId");
        w.red = Id("insert into color (Name, IsClosed) values ('客红', 0)", {}, "ColorId");
        w.blue = Id("insert into color (Name, IsClosed) values ('客蓝', 0)", {}, "ColorId");
        w.small = Id("insert into SizeTable (ItemNo, Name) values (601, 'KS')", {}, "SizeId");
        w.medium = Id("insert into SizeTable (ItemNo, Name) values (602, 'KM')", {}, "SizeId");
        w.catTop = Id("insert into InventoryC (CInvCCode, CInvCName) values ('81', '客上装')", {}, "InventoryCId");
        // 8101 sits under 81 and holds KG1, so filtering on the top category must also take in its
        // sub-category.
        const int sub = Id("insert into InventoryC (CInvCCode, CInvCName) values ('8101', '客衬衫')", {}, "InventoryCId");
        w.catOther = Id("insert into InventoryC (CInvCCode, CInvCName) values ('82', '客下装')", {}, "InventoryCId");
        w.brand = Id("insert into brand (CBraName, IsClosed) values ('客牌', 0)", {}, "BrandId");
        // KG1: spring, branded, iInvOPrice 100, filed under the sub-category.
        S().Exec("insert into inventory (cInvCode, cInvName, InventoryCId, cSeason, BrandId, iInvOPrice, bClosed) values "
                 "('KG1', '客衬衫一', @c, '春季', @b, 100, 0)",
                 {{"c", sub}, {"b", w.brand}});
        // KG2: summer, no brand, iInvOPrice 50, straight under category 82.
        S().Exec("insert into inventory (cInvCode, cInvName, InventoryCId, cSeason, iInvOPrice, bClosed) values "
                 "('KG2', '客裤子', @c, '夏季', 50, 0)",
                 {{"c", w.catOther}});
        const int a = w.first, b = w.second, red = w.red, blue = w.blue, s = w.small, m = w.medium;
        // Dates are set against the periods the tests ask for: the first cussell on March's first
        // second, the second customer's last one an hour before March ends and another on April 1,
        // plus an unaudited sale, a till sale and a request that must not count.
        w.docs = {
            {"ckcinit", "CKCInitId", "2026-02-01 09:00:00", a, false, {{"KG1", red, {{s, 5}, {m, 3}}}, {"KG2", blue, {{s, 4}}}}},
            {"sell", "SellId", "2026-02-10 10:00:00", a, true, {{"KG1", red, {{s, 2}}}}},
            {"sell", "SellId", "2026-02-11 10:00:00", a, false, {{"KG1", red, {{s, 100}}}}},    // not audited
            {"sell", "SellId", "2026-02-12 10:00:00", 0, true, {{"KG1", red, {{s, 50}}}}},      // a till sale
            {"sellback", "SellBackID", "2026-02-20 10:00:00", a, true, {{"KG1", red, {{m, 1}}}}},
            {"cussell", "CusSellid", "2026-03-01 00:00:00", a, false, {{"KG1", red, {{s, 3}}, 300, 150}, {"KG2", blue, {{s, 1}}, 60, 20}}},
            {"ckcinit", "CKCInitId", "2026-03-01 08:00:00", b, false, {{"KG1", blue, {{s, 6}, {m, 2}}}}},
            {"cussell", "CusSellid", "2026-03-31 23:00:00", b, false, {{"KG1", blue, {{s, 2}, {m, 1}}, 280, 140}}},
            {"cussell", "CusSellid", "2026-04-01 00:00:00", b, false, {{"KG1", blue, {{s, 1}}, 90, 45}}},
            {"cuspurback", "CusPurBackId", "2026-03-05 00:00:00", a, false, {{"KG1", red, {{s, 9}}}}},   // a request
        };
        // Every document goes in with its lines and sizes before any test reads the world.
        for (const Doc& d : w.docs) Write(d);
        return w;
    }();
    return w;
}

using Key = std::tuple<std::string, int, int>;   // goods code or customer, colour, size

using KeyOf = std::function<Key(const Doc&, const Line&, const Cell&)>;

// The stock per cell at the end of the day, from the documents.
std::map<Key, double> StockAt(const std::string& day, const std::function<bool(const Doc&, const Line&)>& keep,
                              const std::function<Key(const Doc&, const Line&, const Cell&)>& key)
{
    std::map<Key, double> f;
    for (const Doc& d : Data().docs) {
        // Dates compare as text, because the zero-padded "yyyy-mm-dd" prefix sorts as the dates
        // do; a document on the day itself counts, whatever its hour.
        if (Sign(d) == -2 || d.when.substr(0, 10) > day) continue;
        // Cells add up under the key the caller builds, so kind 1's key, which drops the colour,
        // merges the red and blue of one goods code.
        for (const Line& l : d.lines)
            if (keep(d, l))
                for (const Cell& c : l.cells) f[key(d, l, c)] += Sign(d) * c.n;
    }
    // Cells that net to zero are dropped and must be absent from the reply too: for the first
    // customer at 2026-03-31, KG1 red S is 5 + 2 - 3 = 4 and KG1 red M is 3 - 1 = 2.
    for (auto it = f.begin(); it != f.end();) it = it->second == 0 ? f.erase(it) : std::next(it);
    return f;
}

std::deque<TDataSet> Call(const char* className, int tab, const TCriteriaValues& v)
{
    const TReportDef* reportDef = FindReportDef(className);
    EXPECT_NE(reportDef, nullptr);
    // A deque, whose emplace_back never moves the sets already in it.
    std::deque<TDataSet> sets;
    // A copy of the tab, so the report definition's own tab keeps its parameters.
    TReportTab call = reportDef->Tabs.at(static_cast<size_t>(tab));
    // The profit report takes the definition's parameters plus a summary @Flag worked out from the
    // tab and the chosen customer; the profit test expects 3 for tab 0 with no customer, 2 with
    // one, and 1 for tab 1.
    if (std::string(className) == kCusProfitClass) {
        call.Params = reportDef->Params;
        call.Params.push_back({"@Flag", TCriterion::Summary, TParamForm::Int, std::to_string(CusProfitFlag(tab, v.Customer)), true});
    }
    // Each packet the service returns becomes one data set, in reply order.
    for (const TDataPacket& p : CallReport(*reportDef, call, v)) {
        sets.emplace_back();
        sets.back().SetData(p);
    }
    return sets;
}

// The size rows of a reply by the given key fields (a missing one reads 0).
std::map<Key, double> Cells(TDataSet& ds, const char* first, const char* color)
{
    std::map<Key, double> out;
    // Rows with the same key add up; a null colour gives every row colour 0, matching the keys
    // kind 1 and the rankings expect.
    for (ds.First(); !ds.Eof(); ds.Next())
        out[{ds.FieldByName(first).AsString(), color ? static_cast<int>(ds.FieldByName(color).AsInteger()) : 0,
             static_cast<int>(ds.FieldByName("sizeid").AsInteger())}] += ds.FieldByName("INum").AsFloat();
    return out;
}

double Sum(TDataSet& ds, const char* field)
{
    // Fields the reply lacks, and null values, add nothing, so a missing column sums to 0.
    double s = 0;
    for (ds.First(); !ds.Eof(); ds.Next())
        if (TField* f = ds.FindField(field); f && !f->IsNull()) s += f->AsFloat();
    return s;
}

TCriteriaValues At(int y, int m, int d)
{
    // Only End is set, since the stock report is asked at one date; the other criteria keep their
    // defaults.
    TCriteriaValues v;
    v.End = EncodeDate(y, m, d);
    return v;
}


TEST(CustomerReports, StockOfTheCustomersShopsFollowsTheirDocuments)
{
    const World& w = Data();
    const auto all = [](const Doc&, const Line&) { return true; };
    // Kind 0 keys by goods and colour, kind 1 by goods alone, kind 2 by customer id and colour;
    // the reply's key fields are chosen to match.
    const auto goodsColor = [](const Doc&, const Line& l, const Cell& c) { return Key{l.code, l.color, c.size}; };
    const auto goods = [](const Doc&, const Line& l, const Cell& c) { return Key{l.code, 0, c.size}; };
    const auto customerColor = [&](const Doc& d, const Line& l, const Cell& c) {
        return Key{std::to_string(d.customer), l.color, c.size};
    };
    // kind is the report tab, day is both the criterion and StockAt's cut-off, and keep selects
    // the lines the criteria should leave.
    struct Case {
        const char* name;
        int kind;
        std::string day;
        std::function<void(TCriteriaValues&)> criteria;
        std::function<bool(const Doc&, const Line&)> keep;
    };
    // The first customer at 2026-02-15 holds KG1 red S 7, M 3 and KG2 blue S 4; per goods at
    // 2026-04-01, KG1 S is 4 + 3 = 7, M 2 + 1 = 3, KG2 S 3; the lower-case kg2 must still find
    // KG2.
    const std::vector<Case> cases = {
        {"all customers at the end of March", 0, "2026-03-31", [](TCriteriaValues&) {}, all},
        {"the first customer before its returns", 0, "2026-02-15", [&](TCriteriaValues& v) { v.Customer = w.first; },
         [&](const Doc& d, const Line&) { return d.customer == w.first; }},
        {"the second customer on the day of its last sale", 0, "2026-03-31",
         [&](TCriteriaValues& v) { v.Customer = w.second; }, [&](const Doc& d, const Line&) { return d.customer == w.second; }},
        {"the top category takes its sub-category", 0, "2026-03-31", [&](TCriteriaValues& v) { v.Category = w.catTop; },
         [](const Doc&, const Line& l) { return l.code == "KG1"; }},
        {"a season", 0, "2026-03-31", [](TCriteriaValues& v) { v.Season = "夏季"; },
         [](const Doc&, const Line& l) { return l.code == "KG2"; }},
        {"a brand", 1, "2026-03-31", [&](TCriteriaValues& v) { v.Brand = w.brand; },
         [](const Doc&, const Line& l) { return l.code == "KG1"; }},
        {"the beginning of a goods code", 1, "2026-03-31", [](TCriteriaValues& v) { v.Code = "kg2"; },
         [](const Doc&, const Line& l) { return l.code == "KG2"; }},
        {"per goods", 1, "2026-04-01", [](TCriteriaValues&) {}, all},
        {"per customer and colour of one goods code", 2, "2026-03-31", [](TCriteriaValues& v) { v.Code = "KG1"; },
         [](const Doc&, const Line& l) { return l.code == "KG1"; }},
        {"per customer of one colour", 2, "2026-04-01", [&](TCriteriaValues& v) { v.Color = w.blue; },
         [&](const Doc&, const Line& l) { return l.color == w.blue; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The day's text is split into year, month and day for the End criterion.
        TCriteriaValues v = At(std::stoi(c.day.substr(0, 4)), std::stoi(c.day.substr(5, 2)), std::stoi(c.day.substr(8, 2)));
        c.criteria(v);
        std::deque<TDataSet> r = Call(kCusStockClass, c.kind, v);
        // A stock reply holds two sets, the totals first and the size rows second; an ASSERT here
        // ends the whole test, not only this case.
        ASSERT_EQ(r.size(), 2u);
        const std::map<Key, double> expected =
            StockAt(c.day, c.keep, c.kind == 0 ? KeyOf(goodsColor) : c.kind == 1 ? KeyOf(goods) : KeyOf(customerColor));
        EXPECT_EQ(Cells(r[1], c.kind == 2 ? "customerid" : "cinvcode", c.kind == 1 ? nullptr : "colorid"), expected);
        double total = 0, value = 0;
        for (const auto& [key, n] : expected) total += n;
        // KG1 is priced 100, KG2 50; per customer the value sums each goods' own price.
        for (const Doc& d : Data().docs)
            if (Sign(d) != -2 && d.when.substr(0, 10) <= c.day)
                for (const Line& l : d.lines)
                    if (c.keep(d, l))
                        for (const Cell& cell : l.cells) value += Sign(d) * cell.n * (l.code == "KG1" ? 100 : 50);
        // The totals must equal the sum of the expected cells, and the value each cell times its
        // goods' price: the first customer at 2026-02-15 has 14 pieces worth (7 + 3) * 100 + 4 *
        // 50 = 1200.
        EXPECT_NEAR(Sum(r[0], "inum"), total, 1e-9);
        EXPECT_NEAR(Sum(r[0], "iMoney"), value, 1e-6);
    }
}

TEST(CustomerReports, SalesOfTheCustomersShopsByKind)
{
    const World& w = Data();
    // March: the first customer's bill on its first second, the second's an hour before its end; April's left out.
    struct Case {
        const char* name;
        int kind;
        std::function<void(TCriteriaValues&)> criteria;
        std::map<Key, double> sizes;   // by goods code (or customer), colour, size
        // num and money are the line totals; money 0 means the amount is not checked.
        double num, money;
    };
    const int s = w.small, m = w.medium;
    const std::string a = std::to_string(w.first), b = std::to_string(w.second);
    // Per goods and colour sums March's two shop sales, 3 + 1 + 2 + 1 = 7 pieces and 300 + 60 +
    // 280 = 640; ranked by customer, the first customer's KG1 S 3 and KG2 S 1 fall into one cell
    // of 4.
    const std::vector<Case> cases = {
        {"per goods and colour", 0, [](TCriteriaValues&) {},
         {{{"KG1", w.red, s}, 3}, {{"KG2", w.blue, s}, 1}, {{"KG1", w.blue, s}, 2}, {{"KG1", w.blue, m}, 1}}, 7, 640},
        {"one customer", 0, [&](TCriteriaValues& v) { v.Customer = w.second; },
         {{{"KG1", w.blue, s}, 2}, {{"KG1", w.blue, m}, 1}}, 3, 280},
        {"per goods, the top category", 1, [&](TCriteriaValues& v) { v.Category = w.catTop; v.CategoryCode = "81"; },
         {{{"KG1", 0, s}, 5}, {{"KG1", 0, m}, 1}}, 6, 580},
        {"customers ranked", 2, [](TCriteriaValues&) {}, {{{b, 0, s}, 2}, {{b, 0, m}, 1}, {{a, 0, s}, 4}}, 7, 0},
        {"customers ranked, one season", 2, [](TCriteriaValues& v) { v.Season = "春季"; },
         {{{b, 0, s}, 2}, {{b, 0, m}, 1}, {{a, 0, s}, 3}}, 6, 0},
        {"goods ranked, a brand", 3, [&](TCriteriaValues& v) { v.Brand = w.brand; }, {{{"KG1", 0, s}, 5}, {{"KG1", 0, m}, 1}}, 6, 0},
        {"the goods code matches whole", 3, [](TCriteriaValues& v) { v.Code = "KG"; }, {}, 0, 0},
        {"a season with an apostrophe is a value", 0, [](TCriteriaValues& v) { v.Season = "春季' or '1'='1"; }, {}, 0, 0},
        {"a goods code with an apostrophe is a value", 1, [](TCriteriaValues& v) { v.Code = "KG1' or 'x'='x"; }, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCriteriaValues v;
        // Begin and End span March, and each case's criteria are laid on top.
        v.Begin = EncodeDate(2026, 3, 1);
        v.End = EncodeDate(2026, 3, 31);
        c.criteria(v);
        // Lines and sizes are queried straight from the rule builders through DalSelectSql, not
        // through the report call, so the bound parameters reach the database as built.
        const TCusSaleQuery lq = CusSaleLines(c.kind, v), sq = CusSaleSizes(c.kind, v);
        TDataSet lines, sizes;
        lines.SetData(DalSelectSql(lq.Sql, lq.Params));
        sizes.SetData(DalSelectSql(sq.Sql, sq.Params));
        // Cases that expect nothing pass only if the size reply is empty: the apostrophe texts
        // must match as plain values, and KG must match neither KG1 nor KG2.
        EXPECT_EQ(Cells(sizes, c.kind == 2 ? "customerid" : "cinvcode", c.kind == 0 ? "colorid" : nullptr), c.sizes);
        EXPECT_NEAR(Sum(lines, "inum"), c.num, 1e-9);
        // Rankings and empty cases carry money 0, so their amounts go unchecked.
        if (c.money) {
            EXPECT_NEAR(Sum(lines, "imoney"), c.money, 1e-6);
        }
        // Kinds 2 and 3 are rankings: with two or more rows, none may show more pieces than the
        // first.
        if (c.kind >= 2 && lines.RecordCount() > 1) {
            // the ranking's first row sold the most
            lines.First();
            const double top = lines.FieldByName("inum").AsFloat();
            for (; !lines.Eof(); lines.Next()) EXPECT_LE(lines.FieldByName("inum").AsFloat(), top);
        }
    }
}

TEST(CustomerReports, GrossProfitOfTheCustomersShops)
{
    const World& w = Data();
    TCriteriaValues v;
    v.Begin = EncodeDate(2026, 3, 1);
    v.End = EncodeDate(2026, 3, 31);
    struct Expect { std::string key; double num, money, cost; };
    const std::string red = std::to_string(w.red), blue = std::to_string(w.blue);
    // The detail's rows are goods and colour, the summary's customers.
    const auto keyOf = [](TDataSet& ds) {
        return ds.FindField("cinvcode") ? ds.FieldByName("cinvcode").AsString() + "/" + ds.FieldByName("Colorid").AsString()
                                        : ds.FieldByName("customerid").AsString();
    };
    // Expects a single set with exactly the rows given, each found by its key; an ASSERT here
    // leaves only the lambda, so the next block still runs.
    const auto check = [&](std::deque<TDataSet>& r, std::vector<Expect> rows) {
        ASSERT_EQ(r.size(), 1u);
        TDataSet& ds = r[0];
        ASSERT_EQ(ds.RecordCount(), static_cast<int>(rows.size()));
        for (const Expect& e : rows) {
            SCOPED_TRACE(e.key);
            bool found = false;
            for (ds.First(); !ds.Eof(); ds.Next()) {
                if (keyOf(ds) != e.key) continue;
                found = true;
                EXPECT_NEAR(ds.FieldByName("inum").AsFloat(), e.num, 1e-9);
                EXPECT_NEAR(ds.FieldByName("imoney").AsFloat(), e.money, 1e-6);
                EXPECT_NEAR(ds.FieldByName("icmoney").AsFloat(), e.cost, 1e-6);
                // Profit must be money less cost, and price money over pieces, as in the first
                // customer's summary: 360 / 4 = 90.
                EXPECT_NEAR(ds.FieldByName("iprofit").AsFloat(), e.money - e.cost, 1e-6);
                // the price from the unrounded sums
                EXPECT_NEAR(ds.FieldByName("iPrice").AsFloat(), e.money / e.num, 1e-9);
            }
            EXPECT_TRUE(found);
        }
    };
    {
        SCOPED_TRACE("detail of every customer (flag 3)");
        std::deque<TDataSet> r = Call(kCusProfitClass, 0, v);
        // March's two shop sales; the one on April 1 falls outside the period.
        check(r, {{"KG1/" + red, 3, 300, 150}, {"KG1/" + blue, 3, 280, 140}, {"KG2/" + blue, 1, 60, 20}});
    }
    {
        SCOPED_TRACE("detail of one customer (flag 2)");
        // Customer stays set for the summary block below as well.
        v.Customer = w.second;
        std::deque<TDataSet> r = Call(kCusProfitClass, 0, v);
        check(r, {{"KG1/" + blue, 3, 280, 140}});
    }
    {
        SCOPED_TRACE("summary per customer (flag 1) whatever customer was chosen");
        std::deque<TDataSet> r = Call(kCusProfitClass, 1, v);
        // The first customer's two lines sum to 3 + 1 pieces, 300 + 60 money and 150 + 20 cost;
        // the second customer is listed even though it is the one chosen.
        check(r, {{std::to_string(w.first), 4, 360, 170}, {std::to_string(w.second), 3, 280, 140}});
    }
}

TEST(CustomerReports, RightsAreAskedByTheService)
{
    // Writes the shared documents if no earlier test in this program has.
    Data();
    // A clerk of store 0 holding only right 120, the 120th character of the 180-character right
    // string.
    S().AddClerk("客户报表店员", 0, {120});
    S().Login("客户报表店员");
    TCriteriaValues v = At(2026, 3, 31);
    v.Begin = EncodeDate(2026, 3, 1);
    // With that right the stock report answers, while the profit report is expected to throw.
    EXPECT_NO_THROW(Call(kCusStockClass, 0, v));
    EXPECT_THROW(Call(kCusProfitClass, 0, v), std::exception);
    // Every test in the program shares the server, so the admin login is restored for the tests
    // that follow.
    S().LoginAdmin();
}

}  // namespace customer_reports_test
