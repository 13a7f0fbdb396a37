// Members' points over real HTTP on every backend: one sale's points cost the same in a small and a large
// ledger; the recompute of every member's points, taken a range of bills at a time, books what booking each
// bill on its own books, takes turns with another booking of the same sale, and lets logins in while it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "TestServer.h"
#include "core/DateTime.h"
#include "bills/BillKind.h"
#include "server/auth/Operators.h"
#include "server/db/BulkInsert.h"
#include "server/documents/BillPoints.h"

namespace {

using Clock = std::chrono::steady_clock;
using testkit::HttpReply;
using testkit::TestDb;
using testkit::TestServer;

constexpr int kSales = 40000;   // the recompute of their points takes a good part of a second

class MemberPoints : public ::testing::TestWithParam<TestDb::Kind> {
protected:
    void SetUp() override {
        server_ = std::make_unique<TestServer>(GetParam());
        admin_ = server_->Login(auth::kAdminName, testkit::kAdminPassword);
        ASSERT_FALSE(admin_.empty());
        c_ = server_->db().Connect();
    }
    bool Pg() const { return GetParam() == TestDb::Kind::PostgreSQL; }

    HttpReply Proc(const std::string& name, std::vector<testkit::Row> args) {
        args.insert(args.begin(), {"cmdname", name + ";1"});
        return server_->Post("DALURL_ServerScript_ExecuteSP", args, admin_);
    }
    double Number(const std::string& sql, db::Params p = {}) {
        const db::ResultSet rs = c_->Query(sql, p);
        return rs.rows.empty() || rs.rows[0][0].IsNull() ? 0 : rs.rows[0][0].AsFloat();
    }
    int64_t Member(const std::string& card) {
        return c_->Insert("insert into vip (vipcardid, vipname, iDiscount) values (@c, @c, 1)", {{"c", card}}, "vipid");
    }
    struct Line {
        Value card;
        Value money;
        int notPile = 0;
    };
    // A sale ("sell") or return ("sellback") with these lines.
    int64_t Bill(const std::string& header, bool audited, const std::vector<Line>& lines) {
        const bills::BillKind& k = *bills::FindBillKind(header);
        const int64_t id = c_->Insert("insert into " + header + " (cCode, dDate, iAuditing) values ('P', @d, @a)",
                                      {{"d", Value::FromDateTime(EncodeDate(2026, 3, 1))}, {"a", audited ? 1 : 0}}, k.key);
        std::vector<std::vector<Value>> rows;
        for (size_t i = 0; i < lines.size(); ++i)
            rows.push_back({Value(id), Value(static_cast<int64_t>(i + 1)), Value("A1"), lines[i].card, lines[i].money,
                            Value(lines[i].notPile)});
        db::InsertRows(*c_, k.lines(), {k.key, "itemno", "cInvCode", "VipCardId", "iMoney", "IsNotPile"}, rows);
        return id;
    }
    // The ledger grown to `rows` rows with the points of other members' sales.
    void GrowLedger(int64_t rows) {
        const int64_t have = static_cast<int64_t>(Number("select count(*) from vippile"));
        if (have >= rows) return;
        c_->Execute("insert into vippile (vipmainid, cardid, sourcetype, sourceid, imoney, pile, summary) "
                    "select 999999, 'OTHER', 1, 1000000 + i, 10, 10, '销售积分' from (with recursive n(i) as "
                    "(select cast(@from as integer) union all select i + 1 from n where i < @to) select i from n) s",
                    {{"from", have + 1}, {"to", rows}});
        if (Pg()) c_->Execute("analyze vippile");
    }
    // (member, card, source type, source id, money, points) of every bill's points row, in order.
    using Row = std::tuple<int64_t, std::string, int64_t, int64_t, double, double>;
    std::vector<Row> BillRows() {
        std::vector<Row> out;
        for (const auto& r : c_->Query("select vipmainid, cardid, sourcetype, sourceid, imoney, pile from vippile "
                                       "where sourcetype in (1, 2) order by sourcetype, sourceid, vipmainid").rows)
            out.emplace_back(r[0].AsInteger(), r[1].AsString(), r[2].AsInteger(), r[3].IsNull() ? -1 : r[3].AsInteger(),
                             r[4].AsFloat(), r[5].AsFloat());
        return out;
    }

    std::unique_ptr<TestServer> server_;
    std::shared_ptr<db::Connection> c_;
    std::string admin_;
};

// Booking a sale's points finds the sale's rows of the ledger by their source: 40 times the ledger costs about
// the same. Without the index every booking read the whole ledger, twice per audited sale, some twenty to forty
// times as long at the larger size; the bound leaves ten times, since a busy machine slows one measure and not the
// other.
TEST_P(MemberPoints, OneSalesPointsCostTheSameInASmallAndALargeLedger) {
    const int64_t vip = Member("V1");
    const int64_t sale = Bill("sell", true, {{Value("V1"), Value(120.0)}, {Value("v1"), Value(80.5)},
                                             {Value("V1"), Value(50.0), 1}, {Value("V404"), Value(9.0)}});
    const auto book = [&] {
        const HttpReply r = Proc("usp_Vip_UpdatePileBill", {{"@Id", std::to_string(sale)}, {"@BillType", "S"}});
        ASSERT_EQ(r.status, 200) << r.body;
    };
    const auto best = [&] {
        double t = 1e9;
        for (int i = 0; i < 50; ++i) {
            const auto start = Clock::now();
            book();
            t = std::min(t, std::chrono::duration<double>(Clock::now() - start).count());
        }
        return t;
    };
    GrowLedger(10000);
    const double small = best();
    GrowLedger(400000);
    const double large = best();
    EXPECT_EQ(Number("select sum(pile) from vippile where vipmainid = @v", {{"v", vip}}), 200.5);
    EXPECT_EQ(Number("select count(*) from vippile where sourcetype = 1 and sourceid = @s", {{"s", sale}}), 1);
    std::printf("10,000 rows: %.3f ms, 400,000 rows: %.3f ms\n", small * 1000, large * 1000);
    EXPECT_LT(large, 10 * small) << "10,000 rows: " << small * 1000 << " ms, 400,000 rows: " << large * 1000 << " ms";
}

// Sales and returns of several members, audited or not, with lines that earn nothing (marked, no amount, an
// unknown card), a ledger with stale rows of bills that are gone (before, between and after the bills) and
// members' own rows: the recompute in ranges of a few bills leaves exactly the rows of each audited bill that
// an independent sum of its lines gives, the same rows that booking every bill on its own leaves, and the
// members' own rows untouched.
TEST_P(MemberPoints, RecomputeInRangesBooksWhatEachBillBooksAlone) {
    const std::vector<std::string> cards = {"A1", "B2", "C3", "D4"};
    std::map<std::string, int64_t> vips;
    for (const auto& card : cards) vips[card] = Member(card);
    c_->Execute("insert into vippile (vipmainid, cardid, sourcetype, sourceid, pile) values (@v, 'A1', 1, NULL, 77)",
                {{"v", vips["A1"]}});
    std::map<std::tuple<int64_t, int64_t, int64_t>, double> expected;   // (source type, bill, member) -> money
    std::vector<std::pair<std::string, int64_t>> bills;
    for (int i = 0; i < 120; ++i) {
        const bool sale = i % 5 != 3;
        const bool audited = i % 7 != 2;
        std::vector<Line> lines;
        for (int j = 0; j < 1 + i % 4; ++j) {
            const int pick = (i * 7 + j * 3) % 6;
            Value card = pick < 4 ? Value(cards[pick]) : pick == 4 ? Value("Z9") : Value();
            if (pick == 1 && j == 2) card = Value("b2");   // cards match without regard to case
            const bool noMoney = (i + j) % 11 == 5;
            const int notPile = (i + 2 * j) % 9 == 4 ? 1 : 0;
            const double money = 10.25 * (1 + (i * 3 + j) % 17);
            lines.push_back({card, noMoney ? Value() : Value(money), notPile});
        }
        const std::string header = sale ? "sell" : "sellback";
        const int64_t id = Bill(header, audited, lines);
        bills.emplace_back(header, id);
        if (!audited) continue;
        for (const Line& l : lines) {
            if (l.card.IsNull() || l.money.IsNull() || l.notPile) continue;
            std::string card = l.card.AsString();
            std::transform(card.begin(), card.end(), card.begin(), ::toupper);
            if (!vips.count(card)) continue;
            expected[{sale ? 1 : 2, id, vips[card]}] += l.money.AsFloat();
        }
    }
    // Stale rows: of bills since deleted, below, between and above the bills; wrong rows of existing ones.
    for (const auto& [header, id] : {bills[0], bills[57], bills[58], bills[119], bills[3], bills[48]}) {
        const bills::BillKind& k = *bills::FindBillKind(header);
        c_->Execute("delete from " + k.lines() + " where " + k.key + " = @id", {{"id", id}});
        c_->Execute("delete from " + k.header + " where " + k.key + " = @id", {{"id", id}});
        const int64_t source = header == "sell" ? 1 : 2;
        for (auto it = expected.begin(); it != expected.end();)
            it = std::get<0>(it->first) == source && std::get<1>(it->first) == id ? expected.erase(it) : std::next(it);
    }
    for (int64_t stale : {int64_t(-5), bills[0].second, bills[57].second, bills[58].second, bills[119].second,
                          bills[119].second + 40, bills[10].second, bills[11].second})
        for (int source : {1, 2})
            c_->Execute("insert into vippile (vipmainid, cardid, sourcetype, sourceid, imoney, pile) values (@v, 'B2', "
                        "@t, @s, 3, 3)", {{"v", vips["B2"]}, {"t", source}, {"s", stale}});
    for (int source : {4, 5})
        c_->Execute("insert into vippile (vipmainid, cardid, sourcetype, sourceid, imoney, pile, summary) values "
                    "(@v, 'C3', @t, 0, 0, -12, '积分调整')", {{"v", vips["C3"]}, {"t", source}});

    std::vector<Row> wanted;
    for (const auto& [key, money] : expected) {
        const auto [source, bill, vip] = key;
        std::string card;
        for (const auto& [c, v] : vips)
            if (v == vip) card = c;
        wanted.emplace_back(vip, card, source, bill, money, source == 1 ? money : -money);
    }
    std::sort(wanted.begin(), wanted.end(), [](const Row& a, const Row& b) {
        return std::tie(std::get<2>(a), std::get<3>(a), std::get<0>(a)) < std::tie(std::get<2>(b), std::get<3>(b), std::get<0>(b));
    });
    const auto own = [&] { return Number("select count(*) from vippile where sourcetype in (4, 5) and pile = -12"); };

    documents::BillPoints::AllOptions small;
    small.firstBatch = small.minBatch = 1;
    small.maxBatch = 7;
    small.batchTime = std::chrono::milliseconds(0);
    EXPECT_EQ(documents::BillPoints::RecalcAll(*c_, "测试", small), 114);
    const std::vector<Row> ranged = BillRows();
    EXPECT_EQ(ranged, wanted);
    EXPECT_EQ(own(), 2);

    // Single rows gone wrong (twice there, another summary, another card, no money, missing) are found and
    // mended; the rows of ranges that were right are left as they are.
    const auto rowIds = [&] {
        std::vector<int64_t> ids;
        for (const auto& r : c_->Query("select vippileid from vippile where sourcetype in (1, 2) order by 1").rows)
            ids.push_back(r[0].AsInteger());
        return ids;
    };
    const std::vector<int64_t> before = rowIds();
    const auto nth = [&](size_t i) { return std::get<3>(wanted.at(i)); };
    c_->Execute("insert into vippile (vipmainid, cardid, sourcetype, sourceid, imoney, pile, summary) select vipmainid, "
                "cardid, sourcetype, sourceid, imoney, pile, summary from vippile where sourcetype = 1 and sourceid = @s",
                {{"s", nth(5)}});
    c_->Execute("update vippile set summary = '积分调整' where sourcetype = 1 and sourceid = @s", {{"s", nth(20)}});
    c_->Execute("update vippile set cardid = 'b2' where sourcetype = 1 and sourceid = @s", {{"s", nth(35)}});
    c_->Execute("update vippile set imoney = NULL where sourcetype = 1 and sourceid = @s", {{"s", nth(50)}});
    c_->Execute("delete from vippile where sourcetype = 1 and sourceid = @s", {{"s", nth(65)}});
    EXPECT_EQ(documents::BillPoints::RecalcAll(*c_, "测试", small), 114);
    EXPECT_EQ(BillRows(), wanted);
    const std::vector<int64_t> after = rowIds();
    std::vector<int64_t> kept;
    std::set_intersection(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(kept));
    EXPECT_GT(kept.size(), before.size() / 2);
    EXPECT_LT(kept.size(), before.size());

    // Every bill booked on its own after the bills' rows are dropped: the same rows.
    {
        db::Transaction tx(*c_);
        c_->Execute("delete from vippile where sourcetype in (1, 2)");
        for (const auto& [header, id] : bills)
            documents::BillPoints::Recalc(*c_, *bills::FindBillKind(header), id, "测试");
        tx.Commit();
    }
    EXPECT_EQ(BillRows(), wanted);

    // Through the wire, as the member window asks for it, over stale rows again.
    c_->Execute("update vippile set pile = 1, imoney = 1 where sourcetype in (1, 2)");
    c_->Execute("insert into vippile (vipmainid, cardid, sourcetype, sourceid, pile) values (@v, 'B2', 2, @s, 3)",
                {{"v", vips["B2"]}, {"s", bills[119].second + 1000}});
    const HttpReply r = Proc("usp_Vip_UpdatePileAll", {});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(BillRows(), wanted);
    EXPECT_EQ(own(), 2);
}

// PostgreSQL: a sale booked again (the sale window's call after an audit) in a transaction not committed yet while
// every member's points are recomputed. The recompute waits for it and books the sale once; booking it beside the
// other, each removing only the rows it could see, left the sale's points there twice. (SQLite lets one writer in
// at a time.)
TEST_P(MemberPoints, ARecomputeBesideABookingBooksTheSaleOnce) {
    if (!Pg()) GTEST_SKIP() << "one writer at a time";
    const int64_t vip = Member("A1");
    const int64_t sale = Bill("sell", true, {{Value("A1"), Value(30.0)}});
    for (int i = 0; i < 5; ++i) Bill("sell", true, {{Value("A1"), Value(1.0)}});
    documents::BillPoints::RecalcAll(*c_, "测试");
    // Another sale's points gone: the recompute has the sales' range to book again.
    c_->Execute("delete from vippile where sourcetype = 1 and sourceid = @s", {{"s", sale + 1}});
    {
        db::Transaction booking(*c_);
        documents::BillPoints::Recalc(*c_, *bills::FindBillKind("sell"), sale, "测试");
        std::thread recompute([&] {
            auto c = server_->db().Connect();
            documents::BillPoints::RecalcAll(*c, "测试");
        });
        auto watch = server_->db().Connect();
        const auto waiting = [&] {
            return watch->Query("select count(*) from pg_stat_activity where datname = current_database() and "
                                "wait_event_type = 'Lock'").rows[0][0].AsInteger();
        };
        for (const auto until = Clock::now() + std::chrono::seconds(60); waiting() == 0 && Clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(waiting(), 1) << "the recompute does not wait for the booking";
        booking.Commit();
        recompute.join();
    }
    EXPECT_EQ(Number("select count(*) from vippile where sourcetype = 1 and sourceid = @s", {{"s", sale}}), 1);
    EXPECT_EQ(Number("select sum(pile) from vippile where vipmainid = @v", {{"v", vip}}), 35);
}

// Logins (each writes its token) are answered while every member's points are recomputed, not only once the
// recompute is over: it lets the write lock go between its ranges. Holding it throughout, it kept every login on
// SQLite waiting until its end, and past 5 s refused them. The ledger is emptied before each recompute, so that
// how far it has got shows in the rows it has booked.
TEST_P(MemberPoints, LoginsAreAnsweredWhileAllPointsAreRecomputed) {
    const auto numbers = [](int n) {
        return "(with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(n) +
               ") select i from n) s";
    };
    c_->Execute("insert into vip (vipcardid, vipname, iDiscount) select 'M' || i, 'M' || i, 1 from " + numbers(500));
    c_->Execute("insert into sell (cCode, dDate, iAuditing) select 'P', @d, 1 from " + numbers(kSales),
                {{"d", Value::FromDateTime(EncodeDate(2026, 3, 1))}});
    c_->Execute("insert into selld (SellId, itemno, cInvCode, VipCardId, iMoney, IsNotPile) "
                "select SellId, 1, 'A1', 'M' || (1 + SellId % 500), 10, 0 from sell");

    std::atomic<bool> running{true};
    std::vector<int> recomputes;
    std::thread recompute([&] {
        auto c = server_->db().Connect();
        for (int i = 0; i < 3; ++i) {
            c->Execute("delete from vippile");
            recomputes.push_back(Proc("usp_Vip_UpdatePileAll", {}).status);
        }
        running = false;
    });
    const auto booked = [&] { return static_cast<int>(Number("select count(*) from vippile")); };
    int logins = 0, refused = 0, during = 0;
    while (running) {
        const int before = booked();
        const bool ok = !server_->Login(auth::kAdminName, testkit::kAdminPassword).empty();
        const int after = booked();
        ++logins;
        refused += ok ? 0 : 1;
        during += ok && before > 0 && before <= after && after < kSales ? 1 : 0;
    }
    recompute.join();
    EXPECT_EQ(recomputes, std::vector<int>(3, 200));
    EXPECT_EQ(refused, 0);
    EXPECT_GE(during, 1) << logins << " logins";
    std::printf("%d logins, %d during\n", logins, during);
    EXPECT_EQ(Number("select sum(pile) from vippile where sourcetype = 1"), 10.0 * kSales);
}

INSTANTIATE_TEST_SUITE_P(Backends, MemberPoints, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
