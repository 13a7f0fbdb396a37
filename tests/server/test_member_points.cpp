// Members' points over real HTTP on every backend: one sale's points cost the same in a small and a large
// ledger.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "TestServer.h"
#include "core/DateTime.h"
#include "bills/BillKind.h"
#include "server/auth/Operators.h"
#include "server/db/BulkInsert.h"

namespace {

using Clock = std::chrono::steady_clock;
using testkit::HttpReply;
using testkit::TestDb;
using testkit::TestServer;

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

    std::unique_ptr<TestServer> server_;
    std::shared_ptr<db::Connection> c_;
    std::string admin_;
};

// Booking a sale's points finds the sale's rows of the ledger by their source: 40 times the ledger costs the
// same (without the index every booking read the whole ledger, twice per audited sale).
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
        for (int i = 0; i < 25; ++i) {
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
    EXPECT_LT(large, 3 * small) << "10,000 rows: " << small * 1000 << " ms, 400,000 rows: " << large * 1000 << " ms";
}

INSTANTIATE_TEST_SUITE_P(Backends, MemberPoints, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
