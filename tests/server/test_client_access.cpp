// What a caller can reach through the service's storage layer: tokens checked in memory and dropped when
// an operator changes or a token ends (also when another service on the same database does it), client
// SQL on connections that are read-only and guarded from the start (on PostgreSQL logged in as the client
// role with no way back), its time-out and reply limit, settings reset between callers, and pooled
// connections that outlive a lost database session.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "core/DataSet.h"
#include "TestServer.h"
#include "core/Rights.h"
#include "dal/CacheReads.h"
#include "server/auth/Operators.h"
#include "server/auth/Passwords.h"
#include "server/http/RouteList.h"
#include "server/procs/ClientSqlSlots.h"

namespace {

using testkit::HttpReply;
using testkit::TestServer;
using Kind = testkit::TestDb::Kind;

constexpr const char* kSelectSql = "DALURL_ServerScript_SelectFromSql";
constexpr const char* kEndless = "with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) as n from c";

// Slow statements sent at once, each on a thread of its own: their answers, and whether each came back before
// the other calls of a test had theirs.
class SlowStatements {
public:
    SlowStatements(size_t count, std::function<int()> send) : status_(count), ended_(count) {
        for (size_t i = 0; i < count; ++i)
            threads_.emplace_back([this, i, send] {
                const int s = send();
                std::lock_guard lock(mutex_);
                status_[i] = s;
                ended_[i] = Clock::now();
            });
    }
    ~SlowStatements() { Join(); }
    // Waits until this many are refused: the slots are taken and the rest turned away.
    bool Refused(long count) {
        for (int i = 0; i < 3000; ++i) {
            if (Count(503) >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void OthersDone() { othersDone_ = Clock::now(); }
    void Join() {
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }
    long Count(int status) {
        std::lock_guard lock(mutex_);
        return std::count(status_.begin(), status_.end(), status);
    }
    // Those that ran to their time-out and came back before the other calls were done.
    long TimedOutBeforeTheOthers() {
        std::lock_guard lock(mutex_);
        long n = 0;
        for (size_t i = 0; i < status_.size(); ++i) n += status_[i] == 422 && ended_[i] <= othersDone_;
        return n;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::mutex mutex_;
    std::vector<int> status_;
    std::vector<Clock::time_point> ended_;
    Clock::time_point othersDone_ = Clock::time_point::max();
    std::vector<std::thread> threads_;
};

class ClientAccess : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        server_ = std::make_unique<TestServer>(GetParam());
        admin_ = server_->Login(auth::kAdminName, testkit::kAdminPassword);
        ASSERT_EQ(admin_.size(), 64u);
        // A route behind right 11, as the write routes are.
        server_->service().routes().Add({"DALURL_Test_Write", "/api/test/write", [](svc::Context&) {
                                             return svc::Reply().Value("id", "1");
                                         },
                                         true, {11}});
    }
    int Write(const std::string& token, int port = 0) { return server_->PostPath("/api/test/write", "=", token, port).status; }
    HttpReply Select(const std::string& sql) { return server_->Post(kSelectSql, {{"cmdtext", sql}}, admin_); }
    void Limit(int statementMs, size_t replyBytes) {
        server_->db().database().SetClientLimits({statementMs, replyBytes});
        server_->db().database().Migrate();   // the role's defaults on PostgreSQL; fresh client connections
    }
    // A statement that runs until its time-out. On PostgreSQL it waits for a table the test holds locked until the
    // object is gone, as a read held behind another's long write does: it keeps its slot and its connection to the
    // time-out as one that computes would, without keeping a core of the database server busy all that time. SQLite
    // has no such wait: there it computes.
    class Slow {
    public:
        explicit Slow(ClientAccess& test) {
            if (test.GetParam() != Kind::PostgreSQL) return;
            holder_ = test.server_->db().Connect();
            locked_ = std::make_unique<db::Transaction>(*holder_);
            holder_->Execute("lock table season in access exclusive mode");
        }
        const char* Sql() const { return holder_ ? "select count(*) as n from season" : kEndless; }

    private:
        std::shared_ptr<db::Connection> holder_;
        std::unique_ptr<db::Transaction> locked_;   // rolled back, and the table let go, before the connection returns
    };
    std::unique_ptr<TestServer> server_;
    std::string admin_;
};

TEST_P(ClientAccess, CachedTokensEndWithLogoutPasswordChangeAndRightsChange) {
    std::string rights(180, '0');
    rights[10] = '1';
    server_->AddOperator("keeper", "pw-1", rights);
    auto db = server_->db().Connect();
    struct Case {
        const char* what;
        std::string sql;
        int status;
    };
    const std::vector<Case> cases = {
        {"rights taken", "update operator set cRight = '" + std::string(180, '0') + "' where cUserName = 'keeper'", 403},
        {"password changed", "update operator set cPassword = '" + auth::HashPassword("pw-2") + "' where cUserName = 'keeper'", 401},
        {"logged out", "delete from apitoken where OperatorID = (select OperatorID from operator where cUserName = 'keeper')", 401},
        {"operator removed", "delete from operator where cUserName = 'keeper'", 401},
    };
    for (const Case& c : cases) {
        db->Execute("update operator set cRight = @r, cPassword = @p where cUserName = 'keeper'",
                    {{"@r", Value(rights)}, {"@p", Value(auth::HashPassword("pw-1"))}});
        if (db->Query("select 1 from operator where cUserName = 'keeper'").rows.empty())
            server_->AddOperator("keeper", "pw-1", rights);
        const std::string token = server_->Login("keeper", "pw-1");
        ASSERT_EQ(token.size(), 64u) << c.what;
        // Twice: the second call is answered from the cache.
        EXPECT_EQ(Write(token), 200) << c.what;
        EXPECT_EQ(Write(token), 200) << c.what;
        db->Execute(c.sql);
        EXPECT_EQ(Write(token), c.status) << c.what;
    }
    // Rights given are seen at once too.
    const std::string token = server_->Login(auth::kAdminName, testkit::kAdminPassword);
    server_->AddOperator("clerk", "pw-3", std::string(180, '0'));
    const std::string clerk = server_->Login("clerk", "pw-3");
    EXPECT_EQ(Write(clerk), 403);
    db->Execute("update operator set cRight = @r where cUserName = 'clerk'", {{"@r", Value(rights)}});
    EXPECT_EQ(Write(clerk), 200);
}

TEST_P(ClientAccess, ClientSqlStopsAtTheTimeOut) {
    Limit(1000, 1u << 20);
    const auto t0 = std::chrono::steady_clock::now();
    HttpReply r = Select(kEndless);
    EXPECT_EQ(r.status, 422) << r.body;
    EXPECT_EQ(r.body, db::TimedOutText({1000, 1u << 20}));
    // Ten times the time-out: a statement the time-out missed would run on for ever.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    // On PostgreSQL a statement may spend its time before it runs, waiting for a table another holds locked: its
    // time-out is told as any other.
    if (GetParam() == Kind::PostgreSQL) {
        const Slow slow(*this);
        r = Select(slow.Sql());
        EXPECT_EQ(r.status, 422) << r.body;
        EXPECT_EQ(r.body, db::TimedOutText({1000, 1u << 20}));
    }

    // The connection that ran it serves the next caller as usual.
    r = Select("with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000) select count(*) as n from c");
    ASSERT_EQ(r.status, 200) << r.body;
}

// The reply limit, under a time-out that building the rows never reaches even on a busy machine (under a time-out
// of a second they ran out of time there before they passed the megabyte).
TEST_P(ClientAccess, ClientSqlStopsAtTheReplyLimit) {
    Limit(30000, 1u << 20);
    HttpReply r = Select("with recursive c(x) as (select 1 union all select x + 1 from c where x < 100000) "
                         "select x, 'a long enough text to pass one megabyte in all' as t from c");
    EXPECT_EQ(r.status, 422) << r.body.substr(0, 200);
    EXPECT_EQ(r.body, db::TooLargeText({30000, 1u << 20}));

    // A value larger than a reply may hold, built and cut down inside one statement by nested replaces: SQLite
    // refuses to build it at all. PostgreSQL builds it in its own process, bounded by its time-out.
    const std::string k(1000, 'x');
    r = Select("select left(replace(replace('" + k + "', 'x', '" + k + "'), 'x', 'xxx'), 10) as x");
    if (GetParam() == Kind::SQLite) {
        EXPECT_EQ(r.status, 422) << r.body.substr(0, 200);
        EXPECT_EQ(r.body, db::TooLargeText({30000, 1u << 20}));
    }

    // The connections that ran them serve the next caller as usual.
    for (int i = 0; i < 3; ++i) {
        r = Select("with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000) select count(*) as n from c");
        ASSERT_EQ(r.status, 200) << r.body;
    }
}

// One user sends many statements that run to the time-out at once: they run a few at a time, the rest are refused
// at once, and every other call (another user's client SQL too) is answered meanwhile, not after them. Told by order:
// the other calls have their answers before any slow statement comes back from its time-out, which is long enough
// for that to hold on a busy machine under the sanitizers; calls held behind them would come back after them.
TEST_P(ClientAccess, ManySlowStatementsAtOnceLeaveTheServiceToOthers) {
    Limit(10000, 64u << 20);
    server_->AddOperator("店员", "pw", std::string(rights::kCount, '0'));
    const std::string clerk = server_->Login("店员", "pw");
    const Slow slow(*this);
    SlowStatements heavy(20, [&] { return server_->Post(kSelectSql, {{"cmdtext", slow.Sql()}}, clerk).status; });
    ASSERT_TRUE(heavy.Refused(10)) << "the slow statements never took their slots";
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(server_->Post("DALURL_Color_GetAll", {}, admin_).status, 200);
        EXPECT_EQ(Select("select Name from color").status, 200);
    }
    heavy.OthersDone();
    heavy.Join();
    EXPECT_GE(heavy.Count(422), 1);     // ran to the time-out
    EXPECT_GE(heavy.Count(503), 10);    // refused: no slot
    EXPECT_EQ(heavy.Count(422) + heavy.Count(503), 20);
    EXPECT_EQ(heavy.TimedOutBeforeTheOthers(), 0);
    EXPECT_EQ(server_->Post(kSelectSql, {{"cmdtext", "select Name from color"}}, clerk).status, 200);
}

// The tills of a shop may share one user, each with its own login. One login sending many slow statements takes
// its own few slots: its own cache loads, and the other tills of the same user (their cache loads and their
// scans), are answered meanwhile (before any slow statement comes back, as above).
TEST_P(ClientAccess, OneLoginsSlowStatementsLeaveItsCacheLoadsAndTheOtherTillsOfItsUserWorking) {
    Limit(10000, 64u << 20);
    server_->AddOperator("收银", "pw", std::string(rights::kCount, '0'));
    std::vector<std::string> tills;
    for (int i = 0; i < 3; ++i) tills.push_back(server_->Login("收银", "pw"));
    ASSERT_EQ(std::set<std::string>(tills.begin(), tills.end()).size(), 3u);
    const Slow slow(*this);
    SlowStatements heavy(12, [&] { return server_->Post(kSelectSql, {{"cmdtext", slow.Sql()}}, tills[0]).status; });
    ASSERT_TRUE(heavy.Refused(8)) << "the slow statements never took their slots";

    std::mutex mutex;
    std::vector<std::string> failed;
    const auto call = [&](const std::string& token, const std::string& sql, const std::string& what) {
        const HttpReply r = server_->Post(kSelectSql, {{"cmdtext", sql}}, token);
        std::lock_guard lock(mutex);
        if (r.status != 200) failed.push_back(what + ": " + std::to_string(r.status) + " " + r.body.substr(0, 100));
    };
    std::vector<std::thread> work;
    for (size_t t = 0; t < tills.size(); ++t)
        for (const char* cache : {dal::kGoodsCacheSql, dal::kGoodsBarcodeCacheSql})
            work.emplace_back([&, t, cache] { call(tills[t], cache, "till " + std::to_string(t) + " cache load"); });
    for (size_t t = 1; t < tills.size(); ++t)
        work.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) call(tills[t], "select Name from color", "till " + std::to_string(t) + " scan");
        });
    for (auto& w : work) w.join();
    heavy.OthersDone();
    EXPECT_TRUE(failed.empty()) << failed.front();
    heavy.Join();
    EXPECT_GE(heavy.Count(422), 1);
    EXPECT_GE(heavy.Count(503), 8);
    EXPECT_EQ(heavy.TimedOutBeforeTheOthers(), 0);
}

// Which statement gets a slot while others hold theirs (sized for an eight-thread service).
TEST(ClientSqlSlots, CacheLoadsAndOtherLoginsAreNotHeldBehindOneLoginsStatements) {
    using procs::ClientSqlCaller;
    using Slot = procs::ClientSqlSlots::Slot;
    const std::string query = "select Name from color";
    const ClientSqlCaller till1{7, 1}, till2{7, 2}, till3{7, 3}, other{8, 9}, third{9, 10};
    struct Held {
        ClientSqlCaller caller;
        std::string sql;
    };
    struct Case {
        const char* what;
        std::vector<Held> held;
        ClientSqlCaller caller;
        std::string sql;
        bool enters;
    };
    const std::vector<Held> full = {{till1, query}, {till1, query}, {till2, query}, {other, query}};
    const std::vector<Case> cases = {
        {"a till's scan while both its caches load", {{till1, dal::kGoodsCacheSql}, {till1, dal::kGoodsBarcodeCacheSql}}, till1, query, true},
        {"a login's third statement at once", {{till1, query}, {till1, query}}, till1, query, false},
        {"another till of the same user meanwhile", {{till1, query}, {till1, query}}, till2, query, true},
        {"a user's fourth statement over its logins", {{till1, query}, {till1, query}, {till2, query}}, till3, query, false},
        {"another user meanwhile", {{till1, query}, {till1, query}, {till2, query}}, other, query, true},
        {"a statement over all users' running limit", full, third, query, false},
        {"a cache load at every limit", full, till1, dal::kGoodsCacheSql, true},
    };
    for (const Case& c : cases) {
        procs::ClientSqlLimits limits = procs::ClientSqlLimits::ForWorkers(8);
        limits.wait = std::chrono::milliseconds(100);
        procs::ClientSqlSlots slots(limits);
        std::vector<std::unique_ptr<Slot>> held;
        for (const Held& h : c.held) held.emplace_back(new Slot(slots.Enter(h.caller, h.sql)));
        bool entered = false;
        try {
            const Slot probe = slots.Enter(c.caller, c.sql);
            entered = true;
        } catch (const svc::Refusal& e) {
            EXPECT_EQ(e.status(), 503) << c.what;
            EXPECT_EQ(e.RetryAfter(), svc::kBusyRetryAfterSeconds) << c.what;   // it ran nothing: it may come again
        }
        EXPECT_EQ(entered, c.enters) << c.what;
    }
}

TEST_P(ClientAccess, ClientConnectionsReadOnlyFromTheStart) {
    auto client = server_->db().database().AcquireClient();
    EXPECT_FALSE(client->InTransaction());
    EXPECT_THROW(client->Execute("update color set Name = 'x'"), db::DbError);
    EXPECT_THROW(client->Execute("delete from color"), db::DbError);
    EXPECT_THROW(client->Query("select cPassword from operator"), db::DbError);
    EXPECT_NO_THROW(client->Query("select * from color"));
}

class PgClientAccess : public ClientAccess {};

TEST_P(PgClientAccess, TheClientRoleHasNoWayBackAndNoSecrets) {
    auto client = server_->db().database().AcquireClient();
    const std::string login = client->Query("select session_user as s").rows.at(0).at(0).AsString();
    EXPECT_EQ(login.rfind("dumo_client_", 0), 0u) << login;
    // Member of the unprivileged client role only, which is a member of nothing.
    EXPECT_EQ(client->Query("select string_agg(g.rolname, ',') as r from pg_auth_members m join pg_roles g on g.oid = m.roleid "
                            "join pg_roles u on u.oid = m.member where u.rolname in (session_user, 'dumo_client')")
                  .rows.at(0).at(0).AsString(), "dumo_client");
    EXPECT_EQ(client->Query("select count(*) as n from pg_roles where rolname in (session_user, 'dumo_client') and "
                            "(rolsuper or rolcreaterole or rolcreatedb or rolreplication or rolbypassrls)").rows.at(0).at(0).AsInteger(), 0);
    const std::vector<std::string> refused = {
        "select set_config('role', 'postgres', false) as r",
        "select set_config('session_authorization', 'postgres', false) as r",
        "select cPassword from operator",
        "select * from apitoken",
        "select * from dumo_credential",
        "select * from dumo_service_secret",
        "select pg_read_file('postgresql.conf') as f",
        "select query_to_xml('select cPassword from operator', true, false, '') as x",
        "insert into color (Name) values ('x')",
    };
    for (const std::string& sql : refused) {
        EXPECT_THROW(client->Query(sql), db::DbError) << sql;
        EXPECT_EQ(client->Query("select current_user as u").rows.at(0).at(0).AsString(), login) << sql;
    }
}

TEST_P(PgClientAccess, SettingsAChangedStatementLeavesAreResetForTheNextCaller) {
    Limit(1500, 64u << 20);
    {
        auto client = server_->db().database().AcquireClient();
        client->Query("select set_config('default_transaction_read_only', 'off', false) as a, "
                      "set_config('statement_timeout', '0', false) as b, set_config('search_path', 'pg_temp', false) as c");
        EXPECT_EQ(client->Query("show default_transaction_read_only").rows.at(0).at(0).AsString(), "off");
    }
    // The pool hands out the connection just returned.
    auto client = server_->db().database().AcquireClient();
    EXPECT_EQ(client->Query("show default_transaction_read_only").rows.at(0).at(0).AsString(), "on");
    EXPECT_EQ(client->Query("show statement_timeout").rows.at(0).at(0).AsString(), "1500ms");
    EXPECT_EQ(client->Query("show search_path").rows.at(0).at(0).AsString(), "\"$user\", public");
    EXPECT_THROW(client->Execute("insert into color (Name) values ('x')"), db::DbError);
}

TEST_P(PgClientAccess, PooledConnectionsOutliveTheirLostSessions) {
    // Every session of the service ends, as after a database restart.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Select("select Name from color").status, 200);
        ASSERT_EQ(server_->Post("DALURL_Color_GetAll", {}, admin_).status, 200);
        auto killer = db::OpenDatabase("", server_->db().url(), 1);
        killer->Acquire()->Query("select pg_terminate_backend(pid) as k from pg_stat_activity "
                                 "where datname = current_database() and pid <> pg_backend_pid() and backend_type = 'client backend'");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(Select("select Name from color").status, 200) << "round " << i;
        EXPECT_EQ(server_->Post("DALURL_Color_GetAll", {}, admin_).status, 200) << "round " << i;
    }
}

// A chain behind a load balancer: two services on one database.
TEST_P(PgClientAccess, TwoServicesSeeEachOthersTokenChangesAndNeverShareABillNumber) {
    auto otherDb = db::OpenDatabase("", server_->db().url(), 16);
    otherDb->Migrate();
    svc::ServiceSettings s;
    s.port = 0;
    s.directoryPort = -1;
    svc::HttpService other(*otherDb, s);
    svc::RegisterAllRoutes(other);
    other.routes().Add({"DALURL_Test_Write", "/api/test/write", [](svc::Context&) { return svc::Reply().Value("id", "1"); },
                        true, {11}});
    other.Start();

    std::string rights(180, '0');
    rights[10] = '1';
    server_->AddOperator("keeper", "pw-1", rights);
    const std::string token = server_->Login("keeper", "pw-1");
    EXPECT_EQ(Write(token, other.port()), 200);   // now cached by the other service
    auto seenWithin = [&](int status) {
        // Heard at once through the database; never, without that, before the token itself ends.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            if (Write(token, other.port()) == status) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    server_->db().Connect()->Execute("update operator set cRight = @r where cUserName = 'keeper'",
                                     {{"@r", Value(std::string(180, '0'))}});
    EXPECT_TRUE(seenWithin(403));
    server_->db().Connect()->Execute("delete from apitoken");
    EXPECT_TRUE(seenWithin(401));

    // Both services hand out numbers of one sequence at the same time.
    const std::string admin = server_->Login(auth::kAdminName, testkit::kAdminPassword);
    std::vector<std::string> numbers[4];
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&, t] {
            const int port = t % 2 ? other.port() : server_->port();
            for (int i = 0; i < 25; ++i) {
                const HttpReply r = server_->PostPath(svc::RoutePath("DALURL_NextKey_GetBillNo"),
                                                      testkit::EncodeBody({{"profix", "XS"}, {"month", "240315-"}}), admin, port);
                ASSERT_EQ(r.status, 200) << r.body;
                TDataSet ds;
                ds.SetData(r.Packet("ds0"));
                if (ds.Active() && !ds.Eof()) numbers[t].push_back(ds.FieldByName("inknextkey").AsString());
            }
        });
    for (auto& c : callers) c.join();
    std::set<std::string> all;
    size_t count = 0;
    for (const auto& n : numbers) {
        count += n.size();
        all.insert(n.begin(), n.end());
    }
    EXPECT_EQ(count, 100u);
    EXPECT_EQ(all.size(), 100u);
    other.Stop();
}

INSTANTIATE_TEST_SUITE_P(Backends, ClientAccess, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

std::vector<Kind> PostgresOnly() {
    std::vector<Kind> k;
    for (Kind b : testkit::Backends())
        if (b == Kind::PostgreSQL) k.push_back(b);
    return k;
}
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PgClientAccess);
INSTANTIATE_TEST_SUITE_P(Backends, PgClientAccess, ::testing::ValuesIn(PostgresOnly()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
