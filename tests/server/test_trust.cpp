// The service trusts no client: attacks a logged-in clerk (or any user) can make with an own wire client,
// over real HTTP on every backend. Each is refused or held, and nothing stored changes.
#include <gtest/gtest.h>

#include "TestServer.h"
#include "auth/Operators.h"

namespace {

using testkit::HttpReply;
using testkit::TestServer;

constexpr const char* kSelectSql = "DALURL_ServerScript_SelectFromSql";
constexpr const char* kExecSql = "DALURL_ServerScript_ExecuteSql";
constexpr const char* kExecSp = "DALURL_ServerScript_ExecuteSP";

// A rights string holding exactly these rights.
std::string Rights(std::initializer_list<int> granted) {
    std::string r(180, '0');
    for (int n : granted) r[static_cast<size_t>(n - 1)] = '1';
    return r;
}

class Trust : public ::testing::TestWithParam<testkit::TestDb::Kind> {
protected:
    void SetUp() override {
        server_ = std::make_unique<TestServer>(GetParam());
        admin_ = server_->Login(auth::kAdminName, testkit::kAdminPassword);
        ASSERT_FALSE(admin_.empty());
        // A till clerk: sales (41 open, 42 add, 45 new bill) and nothing of the back office.
        server_->AddOperator("店员", "clerk-pw", Rights({41, 42, 43, 45}), "营业员", "");
        clerk_ = server_->Login("店员", "clerk-pw");
        ASSERT_FALSE(clerk_.empty());
    }

    // Every row of the tables, in key order, as one text: equal texts mean nothing stored changed.
    std::string Snapshot(std::initializer_list<const char*> tables) {
        auto c = server_->db().Connect();
        std::string out;
        for (const char* t : tables) {
            const db::ResultSet rs = c->Query(std::string("select * from ") + t + " order by 1");
            out += t;
            for (const auto& row : rs.rows) {
                out += '\n';
                for (const auto& v : row) out += (v.IsNull() ? std::string("<null>") : v.AsString()) + "|";
            }
            out += '\n';
        }
        return out;
    }

    static void ExpectRefused(const HttpReply& r, const std::string& what) {
        EXPECT_GE(r.status, 400) << what << ": " << r.body;
        EXPECT_LT(r.status, 500) << what << ": " << r.body;
        EXPECT_TRUE(r.refusalHeader) << what;
        EXPECT_FALSE(r.IsPacket()) << what;
    }

    std::unique_ptr<TestServer> server_;
    std::string admin_, clerk_;
};

TEST_P(Trust, ClientSqlCannotCallEngineFunctionsOrPoisonPooledConnections) {
    const char* const attacks[] = {
        "select \"set_config\"('role', 'none', true) as r, \"query_to_xml\"('select cUserName, cPassword from "
        "operator', true, false, '') as x",
        "select set_config('default_transaction_read_only', 'on', false) as x",
        "select \"pg_read_file\"('/etc/passwd') as x",
        "select [query_to_xml]('select TokenHash from apitoken', true, false, '') as x",
        "select $q$x$q$ as x, \"set_config\"('role', 'none', true) as y",
        "select E'\\'' as x, \"set_config\"('role', 'none', true) as y --'",
        "select count(*) as n from generate_series(1, 100000000)",
    };
    const std::string before = Snapshot({"operator", "color"});
    for (const std::string& token : {clerk_, admin_})
        for (const char* sql : attacks)
            for (int i = 0; i < 3; ++i) ExpectRefused(server_->Post(kSelectSql, {{"cmdtext", sql}}, token), sql);
    // Every pooled connection still writes: none was left read-only or under another role.
    for (int i = 0; i < 12; ++i) {
        std::string key(1, 'k');   // appended, not concatenated: GCC 12 warns wrongly on "k" + text
        key += std::to_string(i);
        const HttpReply r = server_->Post(kExecSql, {{"cmdname", "simplevalue-update"}, {"@keyname", key},
                                                     {"@keyvalue", "v"}}, admin_);
        EXPECT_EQ(r.status, 200) << r.body;
    }
    EXPECT_EQ(Snapshot({"operator", "color"}), before);
}

TEST_P(Trust, ExecuteSqlRunsNoClientWriteStatement) {
    auto c = server_->db().Connect();
    c->Execute("insert into vip (vipcardid, vipname, imoney) values ('V1', 'm', 0)");
    const std::initializer_list<const char*> tables = {"vip", "vipmoney", "vippile", "toption", "purchase", "OnHand",
                                                       "inventory", "operator"};
    const std::string before = Snapshot(tables);
    const char* const writes[] = {
        "insert into vipmoney (vipmainid, cardid, imoney, sourcetype, sourceid) select vipid, vipcardid, 100000, 5, 0 "
        "from vip",
        "update vip set imoney = 100000",
        "insert into vippile (vipmainid, cardid, sourcetype, sourceid, imoney, pile) select vipid, vipcardid, 5, 0, 0, "
        "100000 from vip",
        "delete from vippile",
        "update toption set bValue = 1",
        "update purchase set iAuditing = 0",
        "update OnHand set INum = INum + 100",
        "update inventory set iInvOPrice = 0.01",
        "update operator set cRight = '1'",
    };
    for (const std::string& token : {clerk_, admin_})
        for (const char* sql : writes) {
            ExpectRefused(server_->Post(kExecSql, {{"cmdtext", sql}}, token), sql);
            ExpectRefused(server_->Post(kExecSp, {{"cmdname", "usp_Core_SqlExec;1"}, {"@strsql", sql}}, token), sql);
        }
    EXPECT_EQ(Snapshot(tables), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, Trust, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
