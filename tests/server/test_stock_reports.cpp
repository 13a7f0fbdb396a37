// The stock figures of the reports against figures worked out here from the movements the test posts: stock
// at the end of a day, the ledger, purchase-sell-stock, the stock summary (also with a goods-code list and
// hostile codes), stock per store and slow movers; and the month-end closing: the snapshot it stores, the same
// figures after a closing and after an un-closing, refused closings, and bills of a closed month refused for
// every kind of bill.
#include <set>
#include <tuple>

#include "server/auth/Passwords.h"
#include "bills/BillKind.h"
#include "test_documents_fixture.h"

namespace {

using doctest::Documents;
using testkit::HttpReply;

using Cell = std::tuple<std::string, int64_t, int64_t>;   // goods code, colour, size
using Figures = std::map<Cell, double>;

struct Move {
    TDateTime date;
    int store;
    std::string code;
    int color;
    int size;
    double qty;   // signed as it moves the store's stock
};

std::string Dot(TDateTime d) { return FormatDateTime(kDotDateFormat, d); }
std::string DayEnd(TDateTime d) { return FormatDateTime("yyyy-mm-dd 23:59:59", d); }

class StockReports : public Documents {
protected:
    void SetUp() override {
        Documents::SetUp();
        if (HasFatalFailure()) return;
        const DateParts now = DecodeDate(Today());
        const TDateTime first = EncodeDate(now.year, now.month, 1);
        m1_ = IncMonth(first, -1);
        m2_ = IncMonth(first, -2);
        m3_ = IncMonth(first, -3);
        Sql("UPDATE inventory SET iInvOPrice = 100 WHERE cInvCode = 'A1'");
        Sql("INSERT INTO vendor (VendorID, cVenName, IsClosed) VALUES (3, '甲厂', 0)");
        Post("Purchase", {{"dDate", Day(m3_ + 9)}, {"StoreID", Value(1)}, {"VendorID", Value(3)}},
             {{"A1", 7, {{1, 10}, {2, 6}}}, {"B2", 0, {{1, 8}}}, {"C3", 0, {{3, 4}}}}, 1);
        Post("Sell", {{"dDate", Day(m3_ + 19)}, {"StoreID", Value(1)}}, {{"A1", 7, {{1, 2}}}}, -1);
        Post("Adjust", {{"dDate", Day(m2_ + 4)}, {"StoreIDout", Value(1)}, {"StoreIDin", Value(2)}},
             {{"A1", 7, {{1, 3}, {2, 2}}}}, 0);
        Post("SellBack", {{"dDate", Day(m2_ + 14)}, {"StoreID", Value(2)}}, {{"A1", 7, {{1, 1}}}}, 1);
        Post("PurBack", {{"dDate", Day(m2_ + 21)}, {"StoreID", Value(1)}, {"VendorID", Value(3)}}, {{"B2", 0, {{1, 3}}}}, -1);
        Post("CheckInv", {{"dDate", Day(m1_ + 9)}, {"StoreID", Value(2)}}, {{"A1", 7, {{2, -1}}}}, 1);
        Post("Sell", {{"dDate", Day(Today())}, {"StoreID", Value(2)}}, {{"A1", 7, {{1, 1}}}}, -1);
        Post("Sell", {{"dDate", Day(Today())}, {"StoreID", Value(1)}}, {{"B2", 0, {{1, 1}}}}, -1);
        // saved in the open month, never audited: counts nowhere
        pending_ = Save("Purchase", Bill("Purchase", {{"dDate", Day(Today())}, {"StoreID", Value(1)}},
                                         {{"A1", 7, {{1, 100}}}}));
    }

    static Value Day(TDateTime d) { return Value::FromDateTime(d); }

    // Saves and audits a bill and records its movements; sign +1 into the store, -1 out of it, 0 a transfer.
    int64_t Post(const std::string& kind, const doctest::Fields& header, const std::vector<doctest::Line>& lines,
                 int sign) {
        const int64_t id = Save(kind, Bill(kind, header, lines));
        EXPECT_EQ(Call("DALURL_" + kind + "_Check", {{"id", std::to_string(id)}}).status, 200) << kind;
        const TDateTime date = header.at("dDate").AsDateTime();
        for (const auto& l : lines)
            for (const auto& [size, n] : l.sizes) {
                if (sign != 0) {
                    moves_.push_back({date, static_cast<int>(header.at("StoreID").AsInteger()), l.code, l.color, size, sign * n});
                    continue;
                }
                moves_.push_back({date, static_cast<int>(header.at("StoreIDout").AsInteger()), l.code, l.color, size, -n});
                moves_.push_back({date, static_cast<int>(header.at("StoreIDin").AsInteger()), l.code, l.color, size, n});
            }
        audited_[kind].push_back({id, date});
        return id;
    }

    // Stock per cell at the end of the day, from the recorded movements (store 0: all).
    Figures StockAt(TDateTime day, int store = 0) const {
        Figures f;
        for (const Move& m : moves_)
            if (DateOf(m.date) <= day && (store == 0 || m.store == store)) f[{m.code, m.color, m.size}] += m.qty;
        for (auto it = f.begin(); it != f.end();) it = it->second == 0 ? f.erase(it) : std::next(it);
        return f;
    }

    HttpReply Proc(const std::string& route, const std::string& name, std::vector<testkit::Row> rows,
                   const std::string& token = {}) {
        rows.insert(rows.begin(), {"cmdname", name});
        return Call(route, rows, token);
    }
    HttpReply Select(const std::string& name, std::vector<testkit::Row> rows) {
        HttpReply r = Proc("DALURL_ServerScript_SelectFromSP", name, std::move(rows));
        EXPECT_EQ(r.status, 200) << name << ": " << r.body;
        return r;
    }

    static Figures Cells(const TDataPacket& p, const char* value, const char* storeField = nullptr, int store = 0) {
        TDataSet ds;
        ds.SetData(p);
        Figures out;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            if (storeField && ds.FieldByName(storeField).AsInteger() != store) continue;
            out[{ds.FieldByName("cinvcode").AsString(), ds.FieldByName("colorid").AsInteger(),
                 ds.FieldByName("sizeid").AsInteger()}] += ds.FieldByName(value).AsFloat();
        }
        return out;
    }

    Figures EndDate(TDateTime day, int store) {
        return Cells(Select("usp_Stock_EndDate;1", {{"@EndDate", Dot(day)}, {"@StoreId", std::to_string(store)},
                                                   {"@BrandId", "0"}, {"@InvCode", ""}, {"@InvCCode", "0"},
                                                   {"@Invname", ""}, {"@SeasonName", ""}, {"@StockType", "0"}})
                         .Packet("ds1"),
                     "Inum");
    }

    Figures Summary(int store, const std::string& code = "") {
        return Cells(Select("usp_OnHand_SelectSummary;1", {{"@AStoreID", std::to_string(store)}, {"@ABrandID", "0"},
                                                           {"@AcInvCode", code}, {"@AcInvCCode", "0"},
                                                           {"@AcInvName", ""}, {"@AcSeason", ""}})
                         .Packet("ds1"),
                     "Inum");
    }

    // Every figure of the engine against the movements; the same whether months are closed or not.
    void ExpectFigures(const std::string& when) {
        SCOPED_TRACE(when);
        const TDateTime today = Today();
        for (TDateTime day : {m3_ + 9, m3_ + 20, m2_ - 1, m2_ + 14, m1_ - 1, m1_ + 9, today - 1, today})
            for (int store : {0, 1, 2}) EXPECT_EQ(EndDate(day, store), StockAt(day, store)) << Dot(day) << " store " << store;

        // the summary of current stock, all stores and one store
        EXPECT_EQ(Summary(0), StockAt(today));
        EXPECT_EQ(Summary(2), StockAt(today, 2));

        // the ledger of A1 up to a day: one signed row per moved line, summing to the stock
        for (TDateTime day : {m2_ + 14, today}) {
            TDataSet ds;
            ds.SetData(Select("usp_Stock_Detail;1", {{"@EndDate", Dot(day)}, {"@cInvCode", "A1"}, {"@StoreId", "2"},
                                                     {"@ColorId", "0"}})
                           .Packet("ds0"));
            double sum = 0;
            for (ds.First(); !ds.Eof(); ds.Next()) sum += ds.FieldByName("iNum").AsFloat();
            double want = 0;
            for (const auto& [cell, n] : StockAt(day, 2))
                if (std::get<0>(cell) == "A1") want += n;
            EXPECT_DOUBLE_EQ(sum, want) << Dot(day);
        }

        // purchase-sell-stock of the last three months but the first: opening, in, out, closing per cell
        const TDateTime begin = m2_, end = today;
        std::map<Cell, std::vector<double>> want;
        for (const auto& [cell, n] : StockAt(begin - 1)) want[cell] = {n, 0, 0, 0};
        for (const Move& m : moves_)
            if (DateOf(m.date) >= begin && DateOf(m.date) <= end) {
                auto& v = want.try_emplace({m.code, m.color, m.size}, std::vector<double>{0, 0, 0, 0}).first->second;
                (m.qty > 0 ? v[1] : v[2]) += std::abs(m.qty);
            }
        for (auto& [cell, v] : want) v[3] = v[0] + v[1] - v[2];
        const HttpReply pss = Proc("DALURL_ServerScript_SelectFromSql", "report-stock-pss2",
                                   {{"@BeginDate", Dot(begin)}, {"@EndDate", Dot(end)}, {"@StoreId", "0"},
                                    {"@BrandId", "0"}, {"@NoColor", "0"}, {"@CInvcode", ""}, {"@CInvname", ""},
                                    {"@CInvCCode", "0"}, {"@CSeason", ""}});
        ASSERT_EQ(pss.status, 200) << pss.body;
        std::map<Cell, std::vector<double>> got;
        for (const char* f : {"Qckc", "Bqrk", "Bqck", "Qmkc"})
            for (const auto& [cell, n] : Cells(pss.Packet("ds1"), f)) got[cell].push_back(n);
        EXPECT_EQ(got, want);
    }

    TDateTime m1_ = 0, m2_ = 0, m3_ = 0;
    std::vector<Move> moves_;
    std::map<std::string, std::vector<std::pair<int64_t, TDateTime>>> audited_;
    int64_t pending_ = 0;
};

TEST_P(StockReports, FiguresAgreeWithTheMovementsBeforeAfterClosingAndAfterUnclosing) {
    ExpectFigures("no month closed");

    ASSERT_EQ(Proc("DALURL_ServerScript_ExecuteSP", "usp_Stock2_CloseAcc;1", {{"@EndDate", DayEnd(m2_ + 3)}}).status, 200);
    // the snapshot of the closed month is its stock at its last day
    Figures snapshot;
    for (const auto& r : server_->db().Connect()->Query("SELECT CInvCode, ColorId, SizeId, INum FROM Stock WHERE "
                                                        "CInvCode <> ''").rows)
        snapshot[{r[0].AsString(), r[1].AsInteger(), r[2].AsInteger()}] += r[3].AsFloat();
    EXPECT_EQ(snapshot, StockAt(m1_ - 1));
    TDataSet list;
    list.SetData(Select("usp_Stock2_List;1", {}).Packet("ds0"));
    ASSERT_EQ(list.RecordCount(), 1);
    EXPECT_EQ(list.FieldByName("cMonth").AsString(), FormatDateTime(kMonthFormat, m2_));
    EXPECT_EQ(list.FieldByName("cMemo").AsString(), "初始建账日 - " + Dot(m1_ - 1));
    ExpectFigures("the month before last closed");

    // a later month's period starts after the last closing
    ASSERT_EQ(Proc("DALURL_ServerScript_ExecuteSP", "usp_Stock2_CloseAcc;1", {{"@EndDate", DayEnd(m1_)}}).status, 200);
    list.SetData(Select("usp_Stock2_List;1", {}).Packet("ds0"));
    ASSERT_EQ(list.RecordCount(), 2);
    list.Last();
    EXPECT_EQ(list.FieldByName("cMemo").AsString(), Dot(m1_) + " - " + Dot(IncMonth(m1_, 1) - 1));
    ExpectFigures("two months closed");

    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(Proc("DALURL_ServerScript_ExecuteSP", "usp_Stock2_UnClose;1", {}).status, 200);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Stock"), 0);
    ExpectFigures("both closings undone");
}

// A goods code spelt in other letters on a bill is the same goods: its cells and its head row are one with
// the code's other spellings, in the stock at a day (before and after a closing) and in purchase-sell-stock.
TEST_P(StockReports, ACodeSpeltInOtherLettersIsOneGoods) {
    Post("Sell", {{"dDate", Day(Today())}, {"StoreID", Value(1)}}, {{"a1", 7, {{1, 1}}}}, -1);
    Post("Purchase", {{"dDate", Day(m1_ + 2)}, {"StoreID", Value(2)}, {"VendorID", Value(3)}}, {{"b2", 0, {{1, 4}}}}, 1);
    auto upper = [](const Figures& f) {
        Figures out;
        for (const auto& [cell, n] : f) {
            std::string code = std::get<0>(cell);
            for (char& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            if ((out[{code, std::get<1>(cell), std::get<2>(cell)}] += n) == 0) out.erase({code, std::get<1>(cell), std::get<2>(cell)});
        }
        return out;
    };
    auto check = [&](const std::string& when) {
        SCOPED_TRACE(when);
        for (TDateTime day : {m1_ + 5, Today()}) {
            const HttpReply r = Select("usp_Stock_EndDate;1", {{"@EndDate", Dot(day)}, {"@StoreId", "0"}, {"@BrandId", "0"},
                                                              {"@InvCode", ""}, {"@InvCCode", "0"}, {"@Invname", ""},
                                                              {"@SeasonName", ""}, {"@StockType", "0"}});
            EXPECT_EQ(upper(Cells(r.Packet("ds1"), "Inum")), upper(StockAt(day))) << Dot(day);
            // one head per goods and colour, whatever the spellings, holding the sum of its cells
            std::map<std::pair<std::string, int64_t>, int> heads;
            TDataSet ds;
            ds.SetData(r.Packet("ds0"));
            for (ds.First(); !ds.Eof(); ds.Next()) {
                std::string code = ds.FieldByName("cinvcode").AsString();
                for (char& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                ++heads[{code, ds.FieldByName("colorid").AsInteger()}];
            }
            for (const auto& [goods, n] : heads) EXPECT_EQ(n, 1) << goods.first << " " << goods.second << " " << Dot(day);
        }
        const HttpReply pss = Proc("DALURL_ServerScript_SelectFromSql", "report-stock-pss2",
                                   {{"@BeginDate", Dot(m1_)}, {"@EndDate", Dot(Today())}, {"@StoreId", "0"},
                                    {"@BrandId", "0"}, {"@NoColor", "0"}, {"@CInvcode", ""}, {"@CInvname", ""},
                                    {"@CInvCCode", "0"}, {"@CSeason", ""}});
        ASSERT_EQ(pss.status, 200) << pss.body;
        EXPECT_EQ(upper(Cells(pss.Packet("ds1"), "Qmkc")), upper(StockAt(Today())));
    };
    check("no month closed");
    ASSERT_EQ(Proc("DALURL_ServerScript_ExecuteSP", "usp_Stock2_CloseAcc;1", {{"@EndDate", DayEnd(m1_ + 3)}}).status, 200);
    check("last month closed");
}

// The head rows take each goods' name and prices from the goods list, also where the stock spells the code
// in other letters, for more goods than one look-up reads at a time; goods not in stock are not read.
TEST_P(StockReports, HeadRowsNameEveryGoodsInStock) {
    constexpr int kGoods = 1203;
    std::string goods = "INSERT INTO inventory (cInvCode, cInvName, iInvCPrice, iInvOPrice) VALUES ";
    std::string cells = "INSERT INTO OnHand (StoreId, CInvCode, ColorId, SizeId, INum) VALUES ";
    for (int i = 0; i < kGoods; ++i) {
        const std::string n = std::to_string(i);
        goods += (i ? ", ('G" : "('G") + n + "', '货品" + n + "', " + std::to_string(10 + i) + ", " + std::to_string(20 + i) + ")";
        // every third goods is kept in lower-case letters in the stock
        cells += (i ? ", (1, '" : "(1, '") + std::string(i % 3 ? "G" : "g") + n + "', 0, 1, 2)";
    }
    Sql(goods);
    Sql(cells);
    TDataSet ds;
    ds.SetData(Select("usp_OnHand_SelectSummary;1", {{"@AStoreID", "1"}, {"@ABrandID", "0"}, {"@AcInvCode", ""},
                                                      {"@AcInvCCode", "0"}, {"@AcInvName", ""}, {"@AcSeason", ""}})
                   .Packet("ds0"));
    int named = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        std::string code = ds.FieldByName("cinvcode").AsString();
        if (code.empty() || (code[0] != 'G' && code[0] != 'g')) continue;
        const int i = std::stoi(code.substr(1));
        EXPECT_EQ(ds.FieldByName("CInvName").AsString(), "货品" + std::to_string(i)) << code;
        EXPECT_DOUBLE_EQ(ds.FieldByName("icprice").AsFloat(), 10 + i) << code;
        EXPECT_DOUBLE_EQ(ds.FieldByName("icmoney").AsFloat(), 2.0 * (10 + i)) << code;
        EXPECT_DOUBLE_EQ(ds.FieldByName("iPrice").AsFloat(), 20 + i) << code;
        ++named;
    }
    EXPECT_EQ(named, kGoods);
}

TEST_P(StockReports, ClosingsRefusedAsTheyShouldBe) {
    const std::string month = FormatDateTime(kMonthFormat, m2_);
    auto close = [&](TDateTime end, const std::string& token = {}) {
        return Proc("DALURL_ServerScript_ExecuteSP", "usp_Stock2_CloseAcc;1", {{"@EndDate", DayEnd(end)}}, token);
    };
    ExpectRefused(Proc("DALURL_ServerScript_ExecuteSP", "usp_Stock2_UnClose;1", {}), 422);   // nothing closed yet
    ASSERT_EQ(close(m2_ + 27).status, 200);
    for (TDateTime again : {m2_, m2_ + 10, m3_ + 5}) ExpectRefused(close(again), 422);   // the same or an earlier month
    // without right 9
    Sql("INSERT INTO operator (cUserName, cPassword, bSuper, cRight, cType, cClass, cWhCode) VALUES ('会计', '" +
        auth::HashPassword("pw-12345") + "', 0, '" + doctest::Rights({120, 121}) + "', '', '', '')");
    const std::string clerk = server_->Login("会计", "pw-12345");
    ExpectRefused(close(m1_, clerk), 403);
    ExpectRefused(Proc("DALURL_ServerScript_ExecuteSP", "usp_Stock2_UnClose;1", {}, clerk), 403);
    EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT cMonth) FROM Stock"), 1);
    // the clearing operations stay closed for everyone
    ExpectRefused(Proc("DALURL_ServerScript_ExecuteSP", "usp_Stock2_ClearOld;1", {{"@EndDate", DayEnd(m3_)}}), 403);
    ExpectRefused(Proc("DALURL_ServerScript_ExecuteSP", "usp_Core_ClearALL;1", {}), 403);
    EXPECT_GT(Scalar("SELECT COUNT(*) FROM sell"), 0);
}

// Every kind of bill, also those whose windows come later, is refused in a closed month: new, edited,
// deleted, audited and un-audited; the open month after it is not touched, and un-closing lifts it.
TEST_P(StockReports, BillsOfAClosedMonthAreRefused) {
    ASSERT_EQ(Proc("DALURL_ServerScript_ExecuteSP", "usp_Stock2_CloseAcc;1", {{"@EndDate", DayEnd(m2_)}}).status, 200);
    // an unaudited bill in the closed month, as a closing that did not yet refuse them left it
    server_->db().Connect()->Execute("UPDATE purchase SET dDate = @d WHERE PurchaseID = @id",
                                     {{"d", Day(m2_ + 9)}, {"id", pending_}});
    for (const bills::BillKind& k : bills::BillKinds()) {
        const HttpReply r = Call("DALURL_" + k.route + "_InsertOrUpdate", {}, {},
                                 Bill(k.route, {{"dDate", Day(m2_ + 20)}}, {}));
        ExpectRefused(r, 422);
        EXPECT_NE(r.body.find("已结账"), std::string::npos) << k.route << ": " << r.body;
    }
    const std::string pending = std::to_string(pending_);
    struct Case {
        std::string route;
        std::vector<testkit::Row> rows;
        std::vector<std::pair<std::string, TDataPacket>> packets;
    };
    const int64_t returned = audited_["SellBack"].front().first;   // audited in the closed month
    const std::vector<Case> refused = {
        {"DALURL_Purchase_InsertOrUpdate", {}, Reposted("Purchase", "PurchaseID", pending_, {{"A1", 7, {{1, 1}}}})},
        {"DALURL_Purchase_DeleteById", {{"id", pending}}, {}},
        {"DALURL_Purchase_Check", {{"id", pending}}, {}},
        {"DALURL_SellBack_UnCheck", {{"id", std::to_string(returned)}}, {}},
    };
    for (const Case& c : refused) ExpectRefused(Call(c.route, c.rows, {}, c.packets), 422);
    EXPECT_EQ(Scalar("SELECT iAuditing FROM sellback WHERE SellBackID = " + std::to_string(returned)), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM purchase WHERE PurchaseID = " + pending), 1);

    // the month after the closed one is open
    const int64_t later = audited_["CheckInv"].front().first;
    EXPECT_EQ(Call("DALURL_CheckInv_UnCheck", {{"id", std::to_string(later)}}).status, 200);

    ASSERT_EQ(Proc("DALURL_ServerScript_ExecuteSP", "usp_Stock2_UnClose;1", {}).status, 200);
    EXPECT_EQ(Call("DALURL_SellBack_UnCheck", {{"id", std::to_string(returned)}}).status, 200);
    EXPECT_EQ(Call("DALURL_Purchase_DeleteById", {{"id", pending}}).status, 200);
}

// A closed month takes no audit: the closing is refused while bills of the months it closes that post stock are
// unaudited, saying how many of which kinds; bills of the months after it do not count, nor orders and count
// sheets, which post nothing (orders are never audited in their windows). Once they are audited or deleted the
// month closes.
TEST_P(StockReports, ClosingRefusedWhileBillsOfItsMonthsAreUnaudited) {
    auto close = [&](TDateTime end) {
        return Proc("DALURL_ServerScript_ExecuteSP", "usp_Stock2_CloseAcc;1", {{"@EndDate", DayEnd(end)}});
    };
    struct Pending { const char* kind; TDateTime date; bool counts; };
    const std::vector<Pending> pending = {
        {"Sell", m3_ + 2, true}, {"Sell", m2_ + 27, true}, {"Purchase", m2_, true}, {"PurOrder", m2_ + 5, false},
        {"SellOrder", m3_ + 6, false}, {"CheckStore", m3_ + 8, false}, {"Sell", m1_, false},
        {"SellBack", Today(), false},
    };
    Sql("INSERT INTO customer (CustomerId, cCusCode, cCusShortName, cCusName, IsClosed) VALUES (5, 'K5', '甲', '甲店', 0)");
    std::vector<std::pair<std::string, int64_t>> saved;
    for (const Pending& p : pending) {
        doctest::Fields header{{"dDate", Day(p.date)}};
        if (std::string(p.kind) != "PurOrder") header["StoreID"] = Value(1);
        if (std::string(p.kind) == "SellOrder") header["CustomerID"] = Value(5);
        saved.emplace_back(p.kind, Save(p.kind, Bill(p.kind, header, {{"A1", 7, {{1, 1}}}})));
    }
    const HttpReply refused = close(m2_ + 3);
    ExpectRefused(refused, 422);
    for (const char* named : {"3 张单据未审核", "销售单 2 张", "采购入库单 1 张"})
        EXPECT_NE(refused.body.find(named), std::string::npos) << named << " in " << refused.body;
    for (const char* left : {"销售退货单", "采购订单", "销售订单", "盘点单"})
        EXPECT_EQ(refused.body.find(left), std::string::npos) << left << " in " << refused.body;
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Stock"), 0);

    // audited or deleted, they no longer stand in the way
    for (size_t i = 0; i < pending.size(); ++i) {
        if (!pending[i].counts) continue;
        const std::string route = std::string("DALURL_") + saved[i].first + (i % 2 ? "_Check" : "_DeleteById");
        ASSERT_EQ(Call(route, {{"id", std::to_string(saved[i].second)}}).status, 200) << route;
    }
    EXPECT_EQ(close(m2_ + 3).status, 200);
    // the next month still holds one
    ExpectRefused(close(m1_), 422);
    // the orders and the count sheet of the closed months stay as they were, unaudited
    for (size_t i = 0; i < pending.size(); ++i)
        if (!pending[i].counts && pending[i].date < m1_) {
            const bills::BillKind& k = bills::BillKindOf(saved[i].first);
            EXPECT_EQ(Scalar("SELECT COALESCE(iAuditing, 0) FROM " + k.header + " WHERE " + k.key + " = " +
                             std::to_string(saved[i].second)),
                      0)
                << saved[i].first;
        }
}

// A month closes through its last day once that day has passed: a day of this month closes nothing and says why,
// whatever day of it is sent; last month closes.
TEST_P(StockReports, AMonthClosesOnlyOnceItHasEnded) {
    auto close = [&](TDateTime end) {
        return Proc("DALURL_ServerScript_ExecuteSP", "usp_Stock2_CloseAcc;1", {{"@EndDate", DayEnd(end)}});
    };
    const TDateTime first = IncMonth(m1_, 1), last = IncMonth(first, 1) - 1, nextLast = IncMonth(first, 2) - 1;
    const std::vector<std::pair<TDateTime, TDateTime>> days = {
        {first, last}, {Today(), last}, {last, last}, {IncMonth(first, 1) + 3, nextLast}};
    for (const auto& [day, monthEnd] : days) {
        const HttpReply r = close(day);
        ExpectRefused(r, 422);
        EXPECT_NE(r.body.find("还没有结束（截止日期：" + FormatDateTime("yyyy-mm-dd", monthEnd) + "）"), std::string::npos)
            << r.body;
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Stock"), 0);
    EXPECT_EQ(close(m1_ + 20).status, 200);
    EXPECT_EQ(server_->db().Connect()->Query("SELECT MAX(cMonth) FROM Stock").rows.at(0).at(0).AsString(),
              FormatDateTime(kMonthFormat, m1_));
}

TEST_P(StockReports, SummaryCodeListIsParsedAndBound) {
    const Figures now = StockAt(Today());
    Figures a1;
    for (const auto& [cell, n] : now)
        if (std::get<0>(cell) == "A1") a1[cell] = n;
    struct Case {
        std::string criterion;
        Figures want;
    };
    const std::vector<Case> cases = {
        {"a", a1},                                                   // a beginning of the code
        {" t1.cinvcode='a1' or t1.cinvcode='Z9'", a1},              // the list the window makes of "a1,Z9"
        {" t1.cinvcode='A1'' or ''1''=''1' or t1.cinvcode='x''--'", {}},   // hostile codes stay codes
        {"%", {}},                                                   // a wildcard is a character
    };
    for (const Case& c : cases) EXPECT_EQ(Summary(0, c.criterion), c.want) << "[" << c.criterion << "]";
    for (const char* bad : {"A1' or '1'='1", " t1.cinvcode='A1' or 1=1", " t1.cinvcode='A1'; delete from sell"}) {
        const HttpReply r = Proc("DALURL_ServerScript_SelectFromSP", "usp_OnHand_SelectSummary;1",
                                 {{"@AStoreID", "0"}, {"@ABrandID", "0"}, {"@AcInvCode", bad}, {"@AcInvCCode", "0"},
                                  {"@AcInvName", ""}, {"@AcSeason", ""}});
        ExpectRefused(r, 400);
    }
    // -100: one row per store; its cells add up to all stores
    const HttpReply perStore = Select("usp_OnHand_SelectSummary;1", {{"@AStoreID", "-100"}, {"@ABrandID", "0"},
                                                                     {"@AcInvCode", ""}, {"@AcInvCCode", "0"},
                                                                     {"@AcInvName", ""}, {"@AcSeason", ""}});
    for (int store : {1, 2}) EXPECT_EQ(Cells(perStore.Packet("ds1"), "Inum", "StoreId", store), StockAt(Today(), store));
    TDataSet head;
    head.SetData(perStore.Packet("ds0"));
    ASSERT_TRUE(head.Locate("cinvcode;colorid;StoreId", {Value("A1"), Value(7), Value(2)}));
    double a1store2 = 0;
    for (const auto& [cell, n] : StockAt(Today(), 2))
        if (std::get<0>(cell) == "A1") a1store2 += n;
    EXPECT_DOUBLE_EQ(head.FieldByName("iNum").AsFloat(), a1store2);
    EXPECT_DOUBLE_EQ(head.FieldByName("iPrice").AsFloat(), 100);
    // all stores: one head row per goods and colour summing its cells, named and priced from the goods
    TDataSet heads;
    heads.SetData(Select("usp_OnHand_SelectSummary;1", {{"@AStoreID", "0"}, {"@ABrandID", "0"}, {"@AcInvCode", ""},
                                                         {"@AcInvCCode", "0"}, {"@AcInvName", ""}, {"@AcSeason", ""}})
                      .Packet("ds0"));
    std::map<std::pair<std::string, int64_t>, double> perGoods;
    for (const auto& [cell, n] : StockAt(Today())) perGoods[{std::get<0>(cell), std::get<1>(cell)}] += n;
    ASSERT_EQ(heads.RecordCount(), static_cast<int>(perGoods.size()));
    for (heads.First(); !heads.Eof(); heads.Next())
        EXPECT_DOUBLE_EQ(heads.FieldByName("iNum").AsFloat(),
                         (perGoods[{heads.FieldByName("cinvcode").AsString(), heads.FieldByName("colorid").AsInteger()}]));
    ASSERT_TRUE(heads.Locate("cinvcode;colorid", {Value("A1"), Value(7)}));
    EXPECT_EQ(heads.FieldByName("CInvName").AsString(), "衬衫");
    EXPECT_DOUBLE_EQ(heads.FieldByName("DefaultPrice").AsFloat(), 100);
    EXPECT_TRUE(heads.FieldByName("icmoney").IsNull());   // no cost price

    // a goods code stocked under two spellings in two stores is one goods: its cells and its head row add up
    Sql("INSERT INTO OnHand (StoreId, CInvCode, ColorId, SizeId, INum) VALUES (2, 'c3', 0, 3, 5)");
    Figures folded = now;
    folded[{"C3", 0, 3}] += 5;
    Figures got;
    for (const auto& [cell, n] : Summary(0)) {
        std::string code = std::get<0>(cell);
        for (char& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        got[{code, std::get<1>(cell), std::get<2>(cell)}] += n;
    }
    EXPECT_EQ(got, folded);
    EXPECT_EQ(Summary(0).size(), folded.size());
    heads.SetData(Select("usp_OnHand_SelectSummary;1", {{"@AStoreID", "0"}, {"@ABrandID", "0"}, {"@AcInvCode", "c"},
                                                         {"@AcInvCCode", "0"}, {"@AcInvName", ""}, {"@AcSeason", ""}})
                      .Packet("ds0"));
    ASSERT_EQ(heads.RecordCount(), 1);
    const Cell c3{"C3", 0, 3};
    EXPECT_DOUBLE_EQ(heads.FieldByName("iNum").AsFloat(), folded[c3]);
    Sql("DELETE FROM OnHand WHERE StoreId = 2 AND CInvCode = 'c3'");

    // recent sales: pieces sold in the last days, per goods and colour
    TDataSet sold;
    sold.SetData(Select("usp_sell_SelectLastSell;1", {{"@ALastDays", "3"}, {"@AStoreID", "0"}, {"@ABrandID", "0"},
                                                      {"@AcInvCode", " t1.cinvcode='A1'"}, {"@AInvCCode", "0"},
                                                      {"@AcInvName", ""}, {"@AcSeason", ""}})
                     .Packet("ds0"));
    ASSERT_EQ(sold.RecordCount(), 1);
    EXPECT_DOUBLE_EQ(sold.FieldByName("inum").AsFloat(), 1);
}

TEST_P(StockReports, StockOfEveryStoreAndSlowMovers) {
    const HttpReply byStore = Select("usp_OnHand_SummaryStore;1", {{"@BrandId", "0"}, {"@CInvCode", ""},
                                                                   {"@CInvCCode", "0"}, {"@CInvName", ""}, {"@Season", ""}});
    for (int store : {1, 2}) EXPECT_EQ(Cells(byStore.Packet("ds1"), "inum", "storeid", store), StockAt(Today(), store));

    // pieces transferred into each store in a period ("sizeid" holds the store)
    TDataSet sent;
    sent.SetData(Select("usp_Adjust_StoreDetail;1", {{"@BeginDate", Dot(m2_)}, {"@EndDate", Dot(m2_ + 4)},
                                                     {"@Season", ""}, {"@BrandId", "0"}, {"@CInvCode", ""}})
                     .Packet("ds1"));
    ASSERT_EQ(sent.RecordCount(), 1);
    EXPECT_EQ(sent.FieldByName("cinvcode").AsString(), "A1");
    EXPECT_EQ(sent.FieldByName("sizeid").AsInteger(), 2);
    EXPECT_DOUBLE_EQ(sent.FieldByName("INum").AsFloat(), 5);

    // goods with stock that no sale moved in the last days (of the store, when one is chosen)
    struct Case {
        int store, days;
        std::set<std::string> codes;
    };
    const std::vector<Case> cases = {
        {0, 10, {"C3|0"}},           // A1 and B2 sold today somewhere
        {1, 10, {"A1|7", "C3|0"}},   // A1 last sold in store 1 months ago
        {2, 10, {}},                 // store 2's A1 sold today
        {1, 200, {"C3|0"}},          // that sale is within 200 days
    };
    auto check = [&](const Case& c) {
        TDataSet ds;
        ds.SetData(Select("usp_OnHand_OverStock;1", {{"@StoreId", std::to_string(c.store)}, {"@BrandId", "0"},
                                                     {"@Days", std::to_string(c.days)}})
                       .Packet("ds0"));
        std::set<std::string> got;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            const std::string code = ds.FieldByName("cinvcode").AsString();
            const int64_t color = ds.FieldByName("ColorID").AsInteger();
            got.insert(code + "|" + std::to_string(color));
            // the row's pieces are its stock there, priced at the tag price (A1's is 100, C3 has none)
            double pieces = 0;
            for (const auto& [cell, n] : StockAt(Today(), c.store))
                if (std::get<0>(cell) == code && std::get<1>(cell) == color) pieces += n;
            EXPECT_DOUBLE_EQ(ds.FieldByName("iNum").AsFloat(), pieces) << code;
            if (code == "A1") EXPECT_DOUBLE_EQ(ds.FieldByName("iMoney").AsFloat(), 100 * pieces);
            else EXPECT_TRUE(ds.FieldByName("iMoney").IsNull()) << code;
        }
        EXPECT_EQ(got, c.codes) << "store " << c.store << ", " << c.days << " days";
    };
    for (const Case& c : cases) check(c);
    // a sale that spells the code in other letters moved those goods too
    Post("Sell", {{"dDate", Day(Today())}, {"StoreID", Value(1)}}, {{"c3", 0, {{3, 1}}}}, -1);
    for (const Case& c : {Case{0, 10, {}}, Case{1, 10, {"A1|7"}}}) check(c);
}

// The sales analysis: sales less returns of the period per goods, store and salesperson; the gross-profit
// view behind its own right; restocking counts the sales bills of a customer.
TEST_P(StockReports, SalesAnalysisSumsSalesLessReturns) {
    Sql("INSERT INTO customer (CustomerId, cCusCode, cCusShortName, cCusName, IsClosed) VALUES (5, 'K5', '甲', '甲店', 0)");
    const Value today = Day(Today());
    Post("Sell", {{"dDate", today}, {"StoreID", Value(1)}, {"CustomerID", Value(5)}, {"EmployName", Value("张三")}},
         {{"A1", 7, {{1, 2}}, 200}, {"B2", 0, {{1, 1}}, 50}}, -1);
    Post("Sell", {{"dDate", today}, {"StoreID", Value(2)}, {"EmployName", Value("李四")}}, {{"A1", 7, {{2, 1}}, 100}}, -1);
    Post("SellBack", {{"dDate", today}, {"StoreID", Value(1)}, {"CustomerID", Value(5)}}, {{"A1", 7, {{1, 1}}, 100}}, 1);
    // the windows post each line's quantity with its sizes
    for (const char* t : {"sell", "sellback"}) {
        const std::string k = std::string(t) == "sell" ? "SellId" : "SellBackID";
        Sql(std::string("UPDATE ") + t + "d SET iNum = (SELECT SUM(s.inum) FROM " + t + "ds s WHERE s." + k + " = " + t +
            "d." + k + " AND s.itemno = " + t + "d.itemno)");
    }
    auto rows = [&](const std::string& proc, int tag, const char* label, const char* value, const std::string& token = {}) {
        std::vector<testkit::Row> p = {{"@Begin", Dot(Today())}, {"@End", Dot(Today())}, {"@StoreId", "0"},
                                       {"@CustomerId", "0"}, {"@BrandId", "0"}, {"@CInvCCode", "0"},
                                       {"@Season", ""}, {"@CArCode", "0"}, {"@Tag", std::to_string(tag)}};
        const HttpReply r = Proc("DALURL_ServerScript_SelectFromSP", proc, p, token);
        std::map<std::string, double> out;
        if (r.status != 200) return std::make_pair(r, out);
        TDataSet ds;
        ds.SetData(r.Packet("ds0"));
        for (ds.First(); !ds.Eof(); ds.Next()) out[ds.FieldByName(label).AsString()] = ds.FieldByName(value).AsFloat();
        return std::make_pair(r, out);
    };
    // the bills of SetUp sold A1 in store 2 and B2 in store 1 today, without amounts
    using M = std::map<std::string, double>;
    EXPECT_EQ(rows("usp_Sell_Top;1", 0, "CInvCode", "INum").second, (M{{"A1", 3}, {"B2", 2}}));
    EXPECT_EQ(rows("usp_Sell_Top;1", 0, "CInvCode", "IMoney").second, (M{{"A1", 200}, {"B2", 50}}));
    EXPECT_EQ(rows("usp_Sell_Analyze;1", 1, "CStoName", "INum").second, (M{{"店1", 3}, {"店2", 2}}));
    EXPECT_EQ(rows("usp_Sell_Analyze;1", 1, "CStoName", "IMoney").second, (M{{"店1", 150}, {"店2", 100}}));
    EXPECT_EQ(rows("usp_Sell_Analyze;1", 3, "EmployName", "IMoney").second["李四"], 100);
    EXPECT_EQ(rows("usp_Sell_Top;1", 4, "CInvCode", "IPMoney").first.status, 200);

    Sql("INSERT INTO operator (cUserName, cPassword, bSuper, cRight, cType, cClass, cWhCode) VALUES ('分析', '" +
        auth::HashPassword("pw-12345") + "', 0, '" + doctest::Rights({132}) + "', '', '', '')");
    const std::string analyst = server_->Login("分析", "pw-12345");
    EXPECT_EQ(rows("usp_Sell_Top;1", 0, "CInvCode", "INum", analyst).first.status, 200);
    ExpectRefused(rows("usp_Sell_Top;1", 4, "CInvCode", "IPMoney", analyst).first, 403);

    TDataSet restock;
    restock.SetData(Select("usp_Sell_Buhuo;1", {{"@CustomerId", "5"}, {"@Begin", Dot(Today())}, {"@End", Dot(Today())}})
                        .Packet("ds0"));
    std::map<std::string, std::pair<double, double>> got;
    for (restock.First(); !restock.Eof(); restock.Next())
        got[restock.FieldByName("CInvCode").AsString()] = {restock.FieldByName("INum").AsFloat(),
                                                           restock.FieldByName("CS").AsFloat()};
    EXPECT_EQ(got, (std::map<std::string, std::pair<double, double>>{{"A1", {2, 1}}, {"B2", {1, 1}}}));
}

// The sales charts: audited sales summed per day (the day of the bill whatever its time) and per month, in
// the store asked for or in all; a sale saved but not audited counts nowhere.
TEST_P(StockReports, SalesChartsSumAuditedSalesPerDayAndMonth) {
    const TDateTime late = m1_ + 4 + EncodeTime(23, 30, 0), early = m1_ + 5 + EncodeTime(0, 10, 0);
    Post("Sell", {{"dDate", Day(late)}, {"StoreID", Value(1)}}, {{"A1", 7, {{1, 2}}, 180}, {"B2", 0, {{1, 1}}, 40}}, -1);
    Post("Sell", {{"dDate", Day(early)}, {"StoreID", Value(2)}}, {{"A1", 7, {{2, 1}}, 90}}, -1);
    Save("Sell", Bill("Sell", {{"dDate", Day(early)}, {"StoreID", Value(2)}}, {{"A1", 7, {{2, 4}}, 400}}));
    // the windows post each line's quantity and its amount at the tag price (here twice what was taken)
    Sql("UPDATE selld SET iNum = (SELECT SUM(s.inum) FROM sellds s WHERE s.SellId = selld.SellId AND s.itemno = "
        "selld.itemno), iBMoney = 2 * iMoney");
    struct Want {
        double bmoney, money, num, discount;
    };
    using Rows = std::map<std::string, Want>;
    auto chart = [&](const char* proc, int store) {
        TDataSet ds;
        ds.SetData(Select(proc, {{"@BeginDate", FormatDateTime("yyyy-mm-dd 00:00:00", m1_)},
                                 {"@EndDate", DayEnd(Today())}, {"@StoreID", std::to_string(store)},
                                 {"@BrandId", "0"}, {"@Season", "%"}, {"@CInvCCode", "0"}})
                       .Packet("ds0"));
        Rows out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out[ds.FieldByName("sDate").AsString().substr(0, 10)] = {
                ds.FieldByName("ibmoney").AsFloat(), ds.FieldByName("imoney").AsFloat(), ds.FieldByName("inum").AsFloat(),
                ds.FieldByName("idiscount").AsFloat()};
        return out;
    };
    auto day = [](TDateTime d) { return FormatDateTime("yyyy-mm-dd", d); };
    auto month = [](TDateTime d) { return FormatDateTime("yyyy-mm-01", d); };
    // SetUp sold two pieces today without amounts, one in each store
    struct Case {
        const char* proc;
        int store;
        Rows want;
    };
    const std::vector<Case> cases = {
        {"usp_Sell_Day;1", 0, {{day(late), {440, 220, 3, 0.5}}, {day(early), {180, 90, 1, 0.5}}, {day(Today()), {0, 0, 2, 1}}}},
        {"usp_Sell_Day;1", 2, {{day(early), {180, 90, 1, 0.5}}, {day(Today()), {0, 0, 1, 1}}}},
        {"usp_Sell_Month;1", 0, {{month(late), {620, 310, 4, 0.5}}, {month(Today()), {0, 0, 2, 1}}}},
    };
    for (const Case& c : cases) {
        const Rows got = chart(c.proc, c.store);
        ASSERT_EQ(got.size(), c.want.size()) << c.proc << " store " << c.store;
        for (const auto& [label, w] : c.want) {
            SCOPED_TRACE(std::string(c.proc) + " " + label);
            ASSERT_TRUE(got.count(label));
            const Want& g = got.at(label);
            EXPECT_DOUBLE_EQ(g.bmoney, w.bmoney);
            EXPECT_DOUBLE_EQ(g.money, w.money);
            EXPECT_DOUBLE_EQ(g.num, w.num);
            EXPECT_DOUBLE_EQ(g.discount, w.discount);
        }
    }
}

// A purchase order against the audited receipts carrying its number, and sales orders against chosen sales
// bills: ordered, delivered and delivered less ordered per size; numbers are bound one by one.
TEST_P(StockReports, OrdersSetAgainstTheirDeliveries) {
    const Value today = Day(Today());
    Save("PurOrder", Bill("PurOrder", {{"dDate", today}, {"cCode", Value("PO-1")}, {"VendorID", Value(3)}},
                          {{"A1", 7, {{1, 10}, {2, 4}}}}));
    Post("Purchase", {{"dDate", today}, {"StoreID", Value(1)}, {"VendorID", Value(3)}, {"OrderCCode", Value("PO-1")}},
         {{"A1", 7, {{1, 6}}}, {"B2", 0, {{1, 1}}}}, 1);
    Save("Purchase", Bill("Purchase", {{"dDate", today}, {"StoreID", Value(1)}, {"OrderCCode", Value("PO-1")}},
                          {{"A1", 7, {{2, 4}}}}));   // not audited: not received
    using Row = std::vector<double>;   // ordered, received, difference
    auto sizes = [&](const HttpReply& r) {
        std::map<Cell, Row> out;
        TDataSet ds;
        ds.SetData(r.Packet("ds1"));
        for (ds.First(); !ds.Eof(); ds.Next())
            out[{ds.FieldByName("cinvcode").AsString(), ds.FieldByName("colorid").AsInteger(), ds.FieldByName("sizeid").AsInteger()}] =
                {ds.FieldByName("inum3").AsFloat(), ds.FieldByName("inum4").AsFloat(), ds.FieldByName("INum").AsFloat()};
        return out;
    };
    EXPECT_EQ(sizes(Select("DDRKDB;1", {{"@OrderCCode", "PO-1"}})),
              (std::map<Cell, Row>{{{"A1", 7, 1}, {10, 6, -4}}, {{"A1", 7, 2}, {4, 0, -4}}, {{"B2", 0, 1}, {0, 1, 1}}}));

    Sql("INSERT INTO customer (CustomerId, cCusCode, cCusShortName, cCusName, IsClosed) VALUES (5, 'K5', '甲', '甲店', 0)");
    Save("SellOrder", Bill("SellOrder", {{"dDate", today}, {"cCode", Value("SO-1")}, {"CustomerID", Value(5)}, {"StoreID", Value(1)}},
                           {{"A1", 7, {{1, 3}}}}));
    Post("Sell", {{"dDate", today}, {"StoreID", Value(1)}, {"CustomerID", Value(5)}, {"cCode", Value("XS-1")}},
         {{"A1", 7, {{1, 2}}}}, -1);
    EXPECT_EQ(sizes(Select("DDXSDB;1", {{"@string", "SO-1,SO-9"}, {"@str2", "XS-1"}})),
              (std::map<Cell, Row>{{{"A1", 7, 1}, {3, 2, -1}}}));
    // a number with an apostrophe is a number that matches nothing
    EXPECT_EQ(sizes(Select("DDXSDB;1", {{"@string", "SO-1' or '1'='1"}, {"@str2", "x' or 1=1 --"}})), (std::map<Cell, Row>{}));
    ExpectRefused(Proc("DALURL_ServerScript_SelectFromSP", "DDXSDB;1", {{"@string", "SO-1"}, {"@str2", ""}}), 400);
}

// Comparing a count sheet with the stock is right 34's: a stock clerk who may keep count sheets (31) but not
// compare them is refused whatever the client shows, and one with 34 gets the differences.
TEST_P(StockReports, CountComparisonNeedsItsRight) {
    const int64_t sheet = Save("CheckStore", Bill("CheckStore", {{"dDate", Day(Today())}, {"StoreID", Value(1)}},
                                                  {{"A1", 7, {{1, 9}}}}));
    const std::vector<testkit::Row> args = {{"@EndDate", Dot(Today())}, {"@StoreId", "1"},
                                            {"@CheckStoreId", std::to_string(sheet)}, {"@CInvCCode", ""},
                                            {"@BrandId", "0"}, {"@Tag", "0"}};
    auto compare = [&](const std::string& token) { return Proc("DALURL_ServerScript_SelectFromSP", "usp_Stock_Differ;1", args, token); };
    for (const auto& [name, rights] : {std::pair{"盘点员", doctest::Rights({31})}, {"对比员", doctest::Rights({31, 34})}})
        Sql(std::string("INSERT INTO operator (cUserName, cPassword, bSuper, cRight, cType, cClass, cWhCode) VALUES ('") +
            name + "', '" + auth::HashPassword("pw-12345") + "', 0, '" + rights + "', '', '', '')");
    ExpectRefused(compare(server_->Login("盘点员", "pw-12345")), 403);
    const HttpReply allowed = compare(server_->Login("对比员", "pw-12345"));
    ASSERT_EQ(allowed.status, 200) << allowed.body;
    TDataSet differences;
    differences.SetData(allowed.Packet("ds0"));
    ASSERT_TRUE(differences.Active());
    EXPECT_GT(differences.RecordCount(), 0);
}

// The stock summary (120), the ledger (121), purchase-sell-stock (123) and the sales charts (139) are their
// rights' on the service too: an operator holding every other right is refused each of their calls, and
// one holding just that right is answered.
TEST_P(StockReports, StockReportsAndSalesChartsNeedTheirRights) {
    const std::string today = Dot(Today()), first = Dot(m1_);
    const std::vector<testkit::Row> pss = {{"@BeginDate", first}, {"@EndDate", today}, {"@StoreId", "0"},
                                           {"@BrandId", "0"},     {"@NoColor", "0"},   {"@CInvcode", ""},
                                           {"@CInvname", ""},     {"@CInvCCode", "0"}, {"@CSeason", ""}};
    const std::vector<testkit::Row> chart = {{"@BeginDate", first}, {"@EndDate", today}, {"@StoreID", "0"},
                                             {"@BrandId", "0"},     {"@Season", "%"},    {"@CInvCCode", "0"}};
    struct Case {
        const char* route;
        const char* proc;
        std::vector<testkit::Row> args;
        int right;
    };
    const std::vector<Case> cases = {
        {"DALURL_ServerScript_SelectFromSP", "usp_OnHand_SelectSummary;1",
         {{"@AStoreID", "0"}, {"@ABrandID", "0"}, {"@AcInvCode", ""}, {"@AcInvCCode", "0"}, {"@AcInvName", ""},
          {"@AcSeason", ""}},
         120},
        {"DALURL_ServerScript_SelectFromSP", "usp_sell_SelectLastSell;1",
         {{"@ALastDays", "7"}, {"@AStoreID", "0"}, {"@ABrandID", "0"}, {"@AcInvCode", ""}, {"@AInvCCode", "0"},
          {"@AcInvName", ""}, {"@AcSeason", ""}},
         120},
        {"DALURL_ServerScript_SelectFromSP", "usp_Stock_EndDate;1",
         {{"@EndDate", today}, {"@StoreId", "0"}, {"@BrandId", "0"}, {"@InvCode", ""}, {"@InvCCode", "0"},
          {"@Invname", ""}, {"@SeasonName", ""}, {"@StockType", "0"}},
         120},
        {"DALURL_ServerScript_SelectFromSP", "usp_Stock_Detail;1",
         {{"@EndDate", today}, {"@cInvCode", "A1"}, {"@StoreId", "0"}, {"@ColorId", "0"}},
         121},
        {"DALURL_ServerScript_SelectFromSP", "usp_Stock_Pss;1", pss, 123},
        {"DALURL_ServerScript_SelectFromSql", "report-stock-pss2", pss, 123},
        {"DALURL_ServerScript_SelectFromSP", "usp_Sell_Day;1", chart, 139},
        {"DALURL_ServerScript_SelectFromSP", "usp_Sell_Month;1", chart, 139},
        {"DALURL_ServerScript_SelectFromSP", "usp_Sell_Color;1", chart, 139},
        {"DALURL_ServerScript_SelectFromSP", "usp_Sell_Size;1", chart, 139},
        {"DALURL_ServerScript_SelectFromSP", "usp_Sell_Store;1",
         {{"@BeginDate", first}, {"@EndDate", today}, {"@BrandId", "0"}, {"@Season", "%"}, {"@CInvCCode", "0"}},
         139},
    };
    std::map<int, std::pair<std::string, std::string>> clerks;   // right: (without it, with only it)
    for (const int right : {120, 121, 123, 139}) {
        std::string all(180, '1');
        all[right - 1] = '0';
        const std::string without = "无权" + std::to_string(right), with = "有权" + std::to_string(right);
        for (const auto& [name, granted] : {std::pair{without, all}, {with, doctest::Rights({right})}})
            Sql("INSERT INTO operator (cUserName, cPassword, bSuper, cRight, cType, cClass, cWhCode) VALUES ('" + name +
                "', '" + auth::HashPassword("pw-12345") + "', 0, '" + granted + "', '', '', '')");
        clerks[right] = {server_->Login(without, "pw-12345"), server_->Login(with, "pw-12345")};
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proc);
        ExpectRefused(Proc(c.route, c.proc, c.args, clerks[c.right].first), 403);
        const HttpReply allowed = Proc(c.route, c.proc, c.args, clerks[c.right].second);
        EXPECT_EQ(allowed.status, 200) << allowed.body;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, StockReports, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
