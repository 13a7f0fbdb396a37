// Stock queries over audited bills on every backend: the ledger of one goods code, the purchase-sell-stock
// figures of a period (opening, received, issued, closing) with and without colours, month-end snapshots
// standing in for older movements, and unaudited bills counting nowhere.
#include <tuple>

#include "test_documents_fixture.h"

namespace {

using doctest::Documents;
using testkit::HttpReply;

using Cell = std::tuple<std::string, int64_t, int64_t>;   // goods code, colour, size

class StockQueries : public Documents {
protected:
    void SetUp() override {
        Documents::SetUp();
        if (HasFatalFailure()) return;
        Sql("UPDATE store SET cStoName = '总仓' WHERE StoreId = 1");
        Sql("UPDATE store SET cStoName = '一店' WHERE StoreId = 2");
        Sql("INSERT INTO vendor (VendorID, cVenName, IsClosed) VALUES (3, '甲厂', 0)");
        Sql("UPDATE inventory SET cInvName = '裤子', BrandId = 9 WHERE cInvCode = 'B2'");
        const TDateTime t = Today();
        Audited("Purchase", {{"dDate", Day(t - 2)}, {"StoreID", Value(1)}, {"VendorID", Value(3)}},
                {{"A1", 7, {{1, 10}, {2, 5}}}, {"B2", 0, {{1, 4}}}});
        Audited("Sell", {{"dDate", Day(t - 1)}, {"StoreID", Value(1)}}, {{"A1", 7, {{1, 3}}}});
        Audited("Adjust", {{"dDate", Day(t)}, {"StoreIDout", Value(1)}, {"StoreIDin", Value(2)}}, {{"A1", 7, {{1, 2}}}});
        Audited("CheckInv", {{"dDate", Day(t)}, {"StoreID", Value(2)}}, {{"A1", 7, {{2, 1}}}});
        // saved, never audited
        Save("Purchase", Bill("Purchase", {{"dDate", Day(t - 1)}, {"StoreID", Value(1)}}, {{"A1", 7, {{1, 100}}}}));
    }

    static Value Day(TDateTime d) { return Value::FromDateTime(d); }
    static std::string Dot(TDateTime d) { return FormatDateTime(kDotDateFormat, d); }

    void Audited(const std::string& kind, const doctest::Fields& header, const std::vector<doctest::Line>& lines) {
        const int64_t id = Save(kind, Bill(kind, header, lines));
        ASSERT_EQ(Call("DALURL_" + kind + "_Check", {{"id", std::to_string(id)}}).status, 200);
    }

    HttpReply Proc(const std::string& route, const std::string& name, std::vector<testkit::Row> rows) {
        rows.insert(rows.begin(), {"cmdname", name});
        const HttpReply r = Call(route, rows);
        EXPECT_EQ(r.status, 200) << name << ": " << r.body;
        return r;
    }

    // Size rows of a reply keyed by goods code, colour and size.
    static std::map<Cell, std::vector<double>> Sizes(const TDataPacket& p, const std::vector<std::string>& values) {
        TDataSet ds;
        ds.SetData(p);
        std::map<Cell, std::vector<double>> out;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            std::vector<double> v;
            for (const auto& f : values) v.push_back(ds.FieldByName(f).AsFloat());
            out[{ds.FieldByName("cinvcode").AsString(), ds.FieldByName("colorid").AsInteger(),
                 ds.FieldByName("sizeid").AsInteger()}] = v;
        }
        return out;
    }

    std::vector<testkit::Row> Pss(TDateTime begin, TDateTime end, const std::string& store = "0",
                                  const std::string& noColor = "0", const std::string& code = "") {
        return {{"@BeginDate", Dot(begin)}, {"@EndDate", Dot(end)}, {"@StoreId", store}, {"@BrandId", "0"},
                {"@NoColor", noColor},     {"@CInvcode", code},    {"@CInvname", ""},  {"@CInvCCode", "0"},
                {"@CSeason", ""}};
    }
};

TEST_P(StockQueries, LedgerListsAuditedLinesUpToTheDay) {
    struct Case {
        TDateTime end;
        std::string store;
        std::vector<std::pair<std::string, double>> rows;   // BType, iNum in date order
    };
    const TDateTime t = Today();
    const std::vector<Case> cases = {
        {t - 1, "0", {{"采购入库", 15}, {"销售单", -3}}},
        {t, "2", {{"调拨单", 2}, {"损溢单", 1}}},
        {t - 3, "0", {}},
    };
    for (const Case& c : cases) {
        const HttpReply r = Proc("DALURL_ServerScript_SelectFromSP", "usp_Stock_Detail;1",
                                 {{"@EndDate", Dot(c.end)}, {"@cInvCode", "A1 "}, {"@StoreId", c.store}, {"@ColorId", "0"}});
        TDataSet ds;
        ds.SetData(r.Packet("ds0"));
        std::vector<std::pair<std::string, double>> got;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            got.emplace_back(ds.FieldByName("BType").AsString(), ds.FieldByName("iNum").AsFloat());
            EXPECT_GT(ds.Fields(0).AsInteger(), 0);   // the document id opens the bill
        }
        std::sort(got.begin(), got.end(), [](auto& a, auto& b) { return a.second > b.second; });
        auto want = c.rows;
        std::sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.second > b.second; });
        EXPECT_EQ(got, want) << Dot(c.end) << " store " << c.store;
    }
    // the counterpart of a purchase is its supplier
    const HttpReply r = Proc("DALURL_ServerScript_SelectFromSP", "usp_Stock_Detail;1",
                             {{"@EndDate", Dot(t - 2)}, {"@cInvCode", "A1"}, {"@StoreId", "1"}, {"@ColorId", "7"}});
    TDataSet ds;
    ds.SetData(r.Packet("ds0"));
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName("VCS").AsString(), "甲厂");
    EXPECT_EQ(ds.FieldByName("cStoName").AsString(), "总仓");
}

TEST_P(StockQueries, PurchaseSellStockOfAPeriod) {
    const TDateTime t = Today();
    // opening = before the first day; received and issued within the period; closing = the sum
    const HttpReply all = Proc("DALURL_ServerScript_SelectFromSql", "report-stock-pss2", Pss(t - 1, t));
    const std::vector<std::string> blocks = {"Qckc", "Bqrk", "Bqck", "Qmkc"};
    const std::map<Cell, std::vector<double>> expected = {
        {{"A1", 7, 1}, {10, 2, 5, 7}},
        {{"A1", 7, 2}, {5, 1, 0, 6}},
        {{"B2", 0, 1}, {4, 0, 0, 4}},
    };
    EXPECT_EQ(Sizes(all.Packet("ds1"), blocks), expected);

    const HttpReply store1 = Proc("DALURL_ServerScript_SelectFromSql", "report-stock-pss2", Pss(t - 1, t, "1", "1", "a"));
    const std::map<Cell, std::vector<double>> one = {{{"A1", 0, 1}, {10, 0, 5, 5}}, {{"A1", 0, 2}, {5, 0, 0, 5}}};
    EXPECT_EQ(Sizes(store1.Packet("ds1"), blocks), one);

    // tab 1: the closing stock only, per size and per goods and colour
    const HttpReply closing = Proc("DALURL_ServerScript_SelectFromSP", "usp_Stock_Pss;1", Pss(t - 2, t));
    std::map<Cell, std::vector<double>> sizes;
    for (const auto& [cell, v] : expected) sizes[cell] = {v[3]};
    EXPECT_EQ(Sizes(closing.Packet("ds1"), {"Inum"}), sizes);
    TDataSet main;
    main.SetData(closing.Packet("ds0"));
    std::map<std::string, double> totals;
    for (main.First(); !main.Eof(); main.Next()) totals[main.FieldByName("CInvcode").AsString()] = main.FieldByName("iNum").AsFloat();
    EXPECT_EQ(totals, (std::map<std::string, double>{{"A1", 13}, {"B2", 4}}));
}

TEST_P(StockQueries, StockAtTheEndOfADayByCodeCriterion) {
    const TDateTime t = Today();
    struct Case {
        std::string criterion;
        std::map<Cell, std::vector<double>> sizes;
    };
    const std::map<Cell, std::vector<double>> a1 = {{{"A1", 7, 1}, {7}}, {{"A1", 7, 2}, {5}}};
    std::map<Cell, std::vector<double>> both = a1;
    both[{"B2", 0, 1}] = {4};
    const std::vector<Case> cases = {
        {"", both},
        {"a", a1},
        {" t1.cinvcode='A1' or t1.cinvcode='B2'", both},
        {" t1.cinvcode='B2'", {{{"B2", 0, 1}, {4}}}},
        {" t1.cinvcode='it''s'", {}},
    };
    for (const Case& c : cases) {
        // The client asks through the select route: the query form only reads.
        const HttpReply r = Proc("DALURL_ServerScript_SelectFromSP", "usp_Stock_EndDate;1",
                                 {{"@EndDate", Dot(t - 1)}, {"@StoreId", "1"}, {"@BrandId", "0"}, {"@InvCode", c.criterion},
                                  {"@InvCCode", "0"}, {"@Invname", ""}, {"@SeasonName", ""}, {"@StockType", "0"}});
        EXPECT_EQ(Sizes(r.Packet("ds1"), {"Inum"}), c.sizes) << "[" << c.criterion << "]";
    }
    for (const char* bad : {"A1' or 1=1 --", " t1.cinvcode='A1' or 1=1", "t1.cinvcode=A1"}) {
        const HttpReply r = Call("DALURL_ServerScript_ExecuteSP",
                                 {{"cmdname", "usp_Stock_EndDate;1"}, {"@EndDate", Dot(t)}, {"@InvCode", bad}, {"@StockType", "0"}});
        ExpectRefused(r, 400);
    }
    // The rebuild under the same name writes, so the select route refuses it.
    ExpectRefused(Call("DALURL_ServerScript_SelectFromSP", {{"cmdname", "usp_Stock_EndDate;1"}, {"@StockType", "1"}}),
                  422);
}

// A month-end snapshot replaces the movements before it: bills of closed months may have been cleared. Stock
// on hand follows the snapshot once recomputed; a day after the snapshot is then counted either forward from
// the snapshot or back from stock on hand, with the same figures.
TEST_P(StockQueries, SnapshotStandsInForOlderMovements) {
    const TDateTime t = Today();
    const TDateTime old = IncMonth(t, -2), after = IncMonth(EncodeDate(DecodeDate(t).year, DecodeDate(t).month, 1), -1);
    Sql("INSERT INTO Stock (cMonth, StoreId, CInvCode, ColorId, SizeId, INum, cMemo) VALUES ('" +
        FormatDateTime(kMonthFormat, old) + "', 1, 'A1', 7, 1, 50, ''), ('" + FormatDateTime(kMonthFormat, old) +
        "', 0, '', 0, 0, 0, '')");
    // the first day after the snapshot: its stock is the snapshot's
    HttpReply r = Proc("DALURL_ServerScript_SelectFromSql", "report-stock-pss2", Pss(after, t));
    EXPECT_EQ(Sizes(r.Packet("ds1"), {"Qckc", "Qmkc"})[Cell("A1", 7, 1)], (std::vector<double>{50, 57}));

    Proc("DALURL_ServerScript_ExecuteSP", "usp_Stock_EndDate;1",
         {{"@EndDate", std::nullopt}, {"@BeginDate", std::nullopt}, {"@StoreID", "0"}, {"@BrandID", "0"},
          {"@InvCode", ""}, {"@InvCCode", ""}, {"@InvName", ""}, {"@SeasonName", ""}, {"@StockType", "1"}});
    EXPECT_EQ(Stock(1, "A1", 7, 1), 55);   // 50 + 10 - 3 - 2
    EXPECT_EQ(Stock(2, "A1", 7, 1), 2);
    for (TDateTime begin : {after, t - 1, t}) {
        r = Proc("DALURL_ServerScript_SelectFromSql", "report-stock-pss2", Pss(begin, t));
        EXPECT_EQ(Sizes(r.Packet("ds1"), {"Qckc", "Qmkc"})[Cell("A1", 7, 1)],
                  (std::vector<double>{begin == t ? 57.0 : begin == t - 1 ? 60.0 : 50.0, 57}))
            << Dot(begin);
    }
}

// The purchase delete runs un-audit, the cost correction and the delete; the correction must not stop it.
TEST_P(StockQueries, CostCorrectionAfterADeleteIsAccepted) {
    Proc("DALURL_ServerScript_ExecuteSP", "ad;1", {{"@id", "1"}, {"@type", "1"}});
    ExpectRefused(Call("DALURL_ServerScript_ExecuteSP", {{"cmdname", "ad;1"}, {"@id", "1"}, {"@type", "9"}}), 400);
}

INSTANTIATE_TEST_SUITE_P(Backends, StockQueries, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
