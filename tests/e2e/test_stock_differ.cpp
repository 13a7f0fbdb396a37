// The count comparison against a real service: a count sheet set against the book stock of a store at a day.
#include <map>
#include <set>
#include <tuple>

#include "dal/DalCheckStore.h"
#include "core/Errors.h"
#include "test_dal_server.h"

using dale2e::S;

namespace stock_differ_test {

struct Seed {
    int red = 0, blue = 0, s1 = 0, s2 = 0, store = 0, other = 0, parent = 0, child = 0, cat2 = 0;
    int sheet = 0;   // the count of store on 2026-03-15
};

int Id(const std::string& sql, const db::Params& p, const std::string& key) { return static_cast<int>(S().Insert(sql, p, key)); }

using Line = std::tuple<const char*, int, std::vector<std::pair<int, double>>>;   // code, colour, size quantities

// A bill of one of the document families with its lines and size rows.
int Bill(const std::string& header, const std::string& key, int year, int month, int day, int store, int audited,
         const std::vector<Line>& lines) {
    const int id = Id("insert into " + header + " (cCode, dDate, StoreID, iAuditing, iFlag) values ('DF', @d, @s, @a, 0)",
                      {{"@d", Value::FromDateTime(EncodeDate(year, month, day))}, {"@s", store}, {"@a", audited}}, key);
    int item = 0;
    for (const auto& [code, color, sizes] : lines) {
        ++item;
        S().Exec("insert into " + header + "d (" + key + ", itemno, cInvCode, ColorID) values (@id, @i, @c, @k)",
                 {{"@id", id}, {"@i", item}, {"@c", code}, {"@k", color}});
        for (const auto& [size, n] : sizes)
            S().Exec("insert into " + header + "ds (" + key + ", itemno, sizeid, inum) values (@id, @i, @s, @n)",
                     {{"@id", id}, {"@i", item}, {"@s", size}, {"@n", n}});
    }
    return id;
}

const Seed& Data() {
    static const Seed seed = [] {
        Seed d;
        auto color = [](const char* name) { return Id("insert into color (Name, IsClosed) values (@n, 0)", {{"@n", name}}, "ColorId"); };
        d.red = color("盘红");
        d.blue = color("盘蓝");
        auto size = [](int item, const char* name) {
            return Id("insert into SizeTable (ItemNo, Name) values (@i, @n)", {{"@i", item}, {"@n", name}}, "SizeId");
        };
        d.s1 = size(201, "盘S");
        d.s2 = size(202, "盘M");
        auto category = [](const char* code, const char* name) {
            return Id("insert into InventoryC (CInvCCode, CInvCName) values (@c, @n)", {{"@c", code}, {"@n", name}}, "InventoryCId");
        };
        d.parent = category("71", "上装");
        d.child = category("7101", "衬衫");
        d.cat2 = category("72", "下装");
        auto goods = [](const char* code, const char* name, int cat, int brand) {
            S().Exec("insert into inventory (cInvCode, cInvName, InventoryCId, BrandId, bClosed) values (@c, @n, @k, @b, 0)",
                     {{"@c", code}, {"@n", name}, {"@k", cat}, {"@b", brand}});
        };
        goods("DF100", "盘点衬衫", d.child, 1);
        goods("DF200", "盘点裤子", d.cat2, 2);
        d.store = Id("insert into store (StoreCode, cStoName, IsClosed) values ('DFA', '盘点店', 0)", {}, "StoreId");
        d.other = Id("insert into store (StoreCode, cStoName, IsClosed) values ('DFB', '别的店', 0)", {}, "StoreId");

        // February is closed: its month-end stock stands in for every bill up to then.
        S().Exec("insert into Stock (cMonth, StoreId, CInvCode, ColorId, SizeId, INum) values ('2026.02', @s, 'DF200', @c, @z, 3)",
                 {{"@s", d.store}, {"@c", d.red}, {"@z", d.s2}});
        S().Exec("insert into Stock (cMonth, StoreId, CInvCode, ColorId, SizeId, INum) values ('2026.02', 0, '', 0, 0, 0)", {});
        Bill("purchase", "PurchaseID", 2026, 2, 10, d.store, 1, {{"DF200", d.red, {{d.s2, 50}}}});   // inside the closing
        Bill("purchase", "PurchaseID", 2026, 3, 1, d.store, 1,
             {{"DF100", d.red, {{d.s1, 5}, {d.s2, 3}}}, {"DF100", d.blue, {{d.s1, 2}}}, {"DF200", d.red, {{d.s1, 4}}}});
        Bill("sell", "SellId", 2026, 3, 10, d.store, 1, {{"DF100", d.red, {{d.s1, 1}}}});
        Bill("purchase", "PurchaseID", 2026, 3, 15, d.store, 1, {{"DF100", d.blue, {{d.s2, 1}}}});   // on the day: counts
        Bill("purchase", "PurchaseID", 2026, 3, 16, d.store, 1, {{"DF100", d.red, {{d.s2, 10}}}});   // after the day
        Bill("purchase", "PurchaseID", 2026, 3, 2, d.store, 0, {{"DF100", d.red, {{d.s1, 100}}}});   // not audited
        Bill("purchase", "PurchaseID", 2026, 3, 2, d.other, 1, {{"DF100", d.red, {{d.s1, 7}}}});     // another store
        // Book at the end of 2026-03-15: DF100 red S 4, M 3; DF100 blue S 2, M 1; DF200 red S 4, M 3.
        // The sheet counts DF100 red S twice (4 + 1) and M 5, DF100 blue M 1, nothing of DF200.
        d.sheet = Bill("checkstore", "CheckStoreID", 2026, 3, 15, d.store, 1,
                       {{"DF100", d.red, {{d.s1, 4}, {d.s2, 5}}}, {"DF100", d.blue, {{d.s2, 1}}}, {"DF100", d.red, {{d.s1, 1}}}});
        return d;
    }();
    return seed;
}

using Key = std::tuple<std::string, int, int>;

struct Reply {
    std::map<Key, double> cells;
    std::vector<std::pair<std::string, int>> runs;   // goods code and colour of each run of adjacent rows
    std::vector<std::pair<std::string, std::string>> names;   // goods and colour name of each row
};

Reply Differ(int store, int sheet, TDateTime end, int brand, int tag, const std::string& category) {
    TDataPacket data;
    TDalCheckStore::SelectDiffer(store, sheet, end, brand, tag, category, data);
    TDataSet rows;
    rows.SetData(data);
    Reply r;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const std::string code = rows.FieldByName("CInvcode").AsString();
        const int color = rows.FieldByName("ColorId").AsInteger();
        r.cells[{code, color, rows.FieldByName("SizeId").AsInteger()}] = rows.FieldByName("INum").AsFloat();
        r.names.emplace_back(rows.FieldByName("CInvname").AsString(), rows.FieldByName("ColorName").AsString());
        if (r.runs.empty() || r.runs.back() != std::make_pair(code, color)) r.runs.emplace_back(code, color);
    }
    return r;
}

TDateTime Day15() { return EncodeDate(2026, 3, 15); }


TEST(StockDiffer, CountedMinusBookAtTheEndOfTheDay) {
    const Seed& d = Data();
    const Reply all = Differ(d.store, d.sheet, Day15(), 0, 0, "0");
    const std::map<Key, double> expected{
        {{"DF100", d.red, d.s1}, 1},  {{"DF100", d.red, d.s2}, 2},   // counted over the book
        {{"DF100", d.blue, d.s1}, -2},                               // not found
        {{"DF200", d.red, d.s1}, -4}, {{"DF200", d.red, d.s2}, -3},  // missing from the sheet; M from the closing
    };
    EXPECT_EQ(all.cells, expected);   // DF100 blue M counted as booked: no row

    // Every goods code and colour forms one run of rows, as the window builds one grid row per run.
    EXPECT_EQ(all.runs.size(), 3u);
    ASSERT_EQ(all.names.size(), expected.size());
    EXPECT_EQ(all.names.front(), std::make_pair(std::string("盘点衬衫"), std::string("盘红")));
    EXPECT_EQ(all.names.back(), std::make_pair(std::string("盘点裤子"), std::string("盘红")));
}

TEST(StockDiffer, TagCategoryAndBrandNarrowTheComparison) {
    const Seed& d = Data();
    auto codes = [](const Reply& r) {
        std::set<std::string> s;
        for (const auto& [key, n] : r.cells) s.insert(std::get<0>(key));
        return s;
    };
    using Codes = std::set<std::string>;
    const struct { int brand, tag; std::string category; Codes codes; } cases[] = {
        {0, 1, "0", {"DF100"}},                          // only the codes on the sheet
        {0, 0, std::to_string(d.parent), {"DF100"}},     // a category takes in its sub-categories
        {0, 0, std::to_string(d.child), {"DF100"}},
        {0, 0, std::to_string(d.cat2), {"DF200"}},
        {0, 0, "", {"DF100", "DF200"}},
        {2, 0, "0", {"DF200"}},
        {2, 1, "0", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codes(Differ(d.store, d.sheet, Day15(), c.brand, c.tag, c.category)), c.codes)
            << "brand " << c.brand << " tag " << c.tag << " category " << c.category;

    // Only the codes on the sheet: the same figures as the whole comparison for those codes.
    const Reply tagged = Differ(d.store, d.sheet, Day15(), 0, 1, "0");
    EXPECT_DOUBLE_EQ(tagged.cells.at({"DF100", d.blue, d.s1}), -2);
}

TEST(StockDiffer, TheDayAndTheStoreChooseTheBook) {
    const Seed& d = Data();
    // Before any March bill only the closing's DF200 M is booked; the count stands as counted.
    const Reply early = Differ(d.store, d.sheet, EncodeDate(2026, 3, 1) - 1, 0, 0, "0");
    const std::map<Key, double> before{{{"DF100", d.red, d.s1}, 5}, {{"DF100", d.red, d.s2}, 5},
                                       {{"DF100", d.blue, d.s2}, 1}, {{"DF200", d.red, d.s2}, -3}};
    EXPECT_EQ(early.cells, before);
    // A day later the purchase of the 16th is booked.
    EXPECT_DOUBLE_EQ(Differ(d.store, d.sheet, Day15() + 1, 0, 0, "0").cells.at({"DF100", d.red, d.s2}), -8);
    // The same sheet against another store's book.
    const Reply other = Differ(d.other, d.sheet, Day15(), 0, 0, "0");
    EXPECT_DOUBLE_EQ(other.cells.at({"DF100", d.red, d.s1}), 5 - 7);
    EXPECT_EQ(other.cells.count({"DF200", d.red, d.s1}), 0u);
}

TEST(StockDiffer, AnUnknownSheetOrACategoryThatIsNoIdIsRefused) {
    const Seed& d = Data();
    const struct { int sheet; const char* category; const char* message; } cases[] = {
        {987654, "0", "盘点单不存在"},
        {d.sheet, "71", "参数值不正确：@CInvCCode"},   // an id, though it looks like a code: no refusal
        {d.sheet, "衬衫", "参数值不正确：@CInvCCode"},
        {d.sheet, "1 or 1=1", "参数值不正确：@CInvCCode"},
    };
    for (const auto& c : cases) {
        const bool refused = std::string(c.category) != "71";
        try {
            Differ(d.store, c.sheet, Day15(), 0, 0, c.category);
            EXPECT_FALSE(refused) << c.category << " was not refused";
        } catch (const EDumoError& e) {
            EXPECT_TRUE(refused) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace stock_differ_test
