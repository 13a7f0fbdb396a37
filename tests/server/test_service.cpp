// The service over real HTTP on loopback: login, tokens, refusals, route table, operator rows, the generic
// SQL and script routes, on every backend this run can reach.
#include <gtest/gtest.h>
#include <atomic>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "core/DataSet.h"
#include "TestServer.h"
#include "server/auth/Operators.h"
#include "server/auth/Passwords.h"
#include "server/db/PostgresConnection.h"
#include "server/http/RouteList.h"
#include "server/wire/AsciiCase.h"

namespace service_test {

using testkit::HttpReply;
using testkit::TestServer;

// Generic select and execute routes. The guard tests show the select route refuses anything that
// writes, including a writing script by cmdname, and the execute route refuses a plain select.
constexpr const char* kSelectSql = "DALURL_ServerScript_SelectFromSql";
constexpr const char* kExecSql = "DALURL_ServerScript_ExecuteSql";

// Each test runs once per reachable backend on a fresh TestServer, so rows, tokens and added
// routes never leak between tests.
class Service : public ::testing::TestWithParam<testkit::TestDb::Kind> {
protected:
    void SetUp() override {
        server_ = std::make_unique<TestServer>(GetParam());
        // Nearly every test sends admin_, so a failed admin login stops the test here instead of
        // producing a cascade of 401s.
        admin_ = server_->Login(auth::kAdminName, testkit::kAdminPassword);
        ASSERT_EQ(admin_.size(), 64u);
    }
    // Every refusal is plain UTF-8 text carrying the refusal header, never a data packet. The body
    // is compared only when a text is given, so callers that care only about the status pass
    // nothing.
    static void ExpectRefusal(const HttpReply& r, int status, const std::string& text = {}) {
        EXPECT_EQ(r.status, status) << r.body;
        EXPECT_TRUE(r.refusalHeader);
        EXPECT_FALSE(r.IsPacket());
        EXPECT_EQ(r.contentType, "text/plain; charset=UTF-8");
        if (!text.empty()) {
            EXPECT_EQ(r.body, text);
        }
    }
    // Loads the packet into a dataset and walks it from First to Eof. No rows gives an empty
    // vector, which the tests use to mean "not found".
    static std::vector<std::string> Column(const TDataPacket& p, const std::string& field) {
        TDataSet ds;
        ds.SetData(p);
        std::vector<std::string> v;
        for (ds.First(); !ds.Eof(); ds.Next()) v.push_back(ds.FieldByName(field).AsString());
        return v;
    }
    std::unique_ptr<TestServer> server_;
    std::string admin_;
};

TEST_P(Service, DirectoryAnswersTheDataHostOfTheAccount) {
    auto& svc = server_->service();
    // The host lookup is served on the directory port under the "/dress" prefix, not on the
    // service port it answers with.
    const std::string path = "/dress" + svc::RoutePath("DALURL_Login_GetWebHost");
    HttpReply r = server_->PostPath(path, testkit::EncodeBody({{"UserAccount", "测试账号"}}), {}, svc.directoryPort());
    ASSERT_TRUE(r.IsPacket());
    EXPECT_EQ(r.Value("ReturnValue"), "ok");
    // A known account gets back the address of this test server's own service port.
    EXPECT_EQ(r.Value("webhost"), "http://127.0.0.1:" + std::to_string(server_->port()));
    r = server_->PostPath(path, testkit::EncodeBody({{"UserAccount", "别的账号"}}), {}, svc.directoryPort());
    EXPECT_NE(r.Value("ReturnValue"), "ok");
    EXPECT_FALSE(r.HasRow("webhost"));
}

TEST_P(Service, LoginGivesTokenServerDateAndPriceTypeOnlyForTheRightPassword) {
    HttpReply r = server_->Post("DALURL_Login_BackEnd",
                                {{"UserName", auth::kAdminName}, {"Password", testkit::kAdminPassword}, {"UserAccount", "测试账号"}});
    ASSERT_TRUE(r.IsPacket());
    EXPECT_EQ(r.Value("ReturnValue"), "ok");
    EXPECT_EQ(r.Value("id_token").size(), 64u);
    TDateTime serverDate = 0;
    EXPECT_TRUE(TryParseDateTime(r.Value("serverdate"), kDateTimeFormat, serverDate)) << r.Value("serverdate");
    // A ReturnValue row placed after every other row is part of what is checked.
    EXPECT_EQ(r.Value("pricetype"), "0");
    EXPECT_EQ(r.RowNames().back(), "ReturnValue");

    // Wrong password, empty password, unknown user and an all-empty login must each fail without
    // any id_token row.
    for (const auto& [user, pwd] : std::vector<std::pair<std::string, std::string>>{
             {auth::kAdminName, "wrong"}, {auth::kAdminName, ""}, {"nobody", testkit::kAdminPassword}, {"", ""}}) {
        r = server_->Post("DALURL_Login_BackEnd", {{"UserName", user}, {"Password", pwd}, {"UserAccount", "测试账号"}});
        EXPECT_NE(r.Value("ReturnValue"), "ok");
        EXPECT_FALSE(r.HasRow("id_token"));
    }
    // The right name and password under another account still get no token, so Login returns an
    // empty string.
    EXPECT_TRUE(server_->Login(auth::kAdminName, testkit::kAdminPassword, "别的账号").empty());
}

// A chain's tills logging in at once: the logins waiting for their password checks hold none of the pool's
// connections meanwhile, so that the other calls are served while every check waits; each login is let in once its
// check has run.
TEST_P(Service, LoginsWaitingForTheirPasswordChecksHoldNoConnection) {
    // The default number of threads that serve calls waiting for a password check, which is also
    // how many logins are started below.
    const int waiting = svc::FrontLimits{}.waitingCallThreads;
    // Every check slot taken, as by as many checks running.
    auth::DigestSlots& slots = auth::PasswordCheckSlots();
    // hardware_concurrency may report 0, so at least one slot is taken. Taking every slot with
    // Acquire(false) makes each login below wait for a check.
    const int slotCount = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 0; i < slotCount; ++i) ASSERT_TRUE(slots.Acquire(false));
    // The pool keeps as many connections for the service as there are threads for waiting logins.
    std::vector<std::shared_ptr<db::Connection>> taken;
    // Exactly `waiting` connections stay free. If the waiting logins each held one, none would be
    // left and the read below would block until the timeout.
    for (int i = 0; i < testdb::kPoolConnections - waiting; ++i) taken.push_back(server_->db().Connect());
    std::vector<std::future<std::string>> logins;
    for (int i = 0; i < waiting; ++i)
        logins.push_back(std::async(std::launch::async, [this] { return server_->Login(auth::kAdminName, testkit::kAdminPassword); }));
    // Polls for up to 30000 ms, one millisecond at a time, until every login reports it is waiting
    // for a slot.
    for (int i = 0; i < 30000 && slots.CleanWaiting() < waiting; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(slots.CleanWaiting(), waiting);

    auto read = std::async(std::launch::async, [this] { return server_->Post("DALURL_Color_GetAll", {}, admin_); });
    const bool served = read.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Slots and connections are given back before any assertion can end the test, so the logins
    // finish and the futures' get() cannot hang.
    for (int i = 0; i < slotCount; ++i) slots.Release();
    taken.clear();
    EXPECT_TRUE(served) << "a read waited for the connections of logins waiting for their password checks";
    const HttpReply r = read.get();
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.IsPacket());
    // Each login, once its check has run, still gets a full 64-character token.
    for (auto& login : logins) EXPECT_EQ(login.get().size(), 64u);
}

// Long calls holding every pooled connection: a call whose token the service knows already and that sends nothing
// to the database is answered meanwhile, with its operator, for it takes a connection only when it uses one.
TEST_P(Service, ACallThatSendsNothingToTheDatabaseWaitsForNoConnection) {
    // The handler only reads ctx.op and answers an empty name when there is no operator. It never
    // touches ctx.conn.
    server_->service().routes().Add({"Test_SendsNothing", "/test/sends-nothing", [](svc::Context& ctx) {
        return svc::Reply().Value("ReturnValue", ctx.op ? ctx.op->name : std::string());
    }, true, {}});
    const auto call = [this] { return server_->PostPath("/test/sends-nothing", testkit::EncodeBody({}), admin_); };
    ASSERT_EQ(call().status, 200);   // the token is read from the database once
    std::vector<std::shared_ptr<db::Connection>> taken;
    // With every pooled connection held, the second call can succeed only if resolving the cached
    // token needs no connection.
    for (int i = 0; i < testdb::kPoolConnections; ++i) taken.push_back(server_->db().Connect());
    auto answered = std::async(std::launch::async, call);
    const bool served = answered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Connections are released before the assertion so a call still blocked on the pool can finish
    // and get() returns.
    taken.clear();
    EXPECT_TRUE(served) << "a call that sends nothing to the database waited for a pooled connection";
    const HttpReply r = answered.get();
    EXPECT_EQ(r.status, 200) << r.body;
    // The admin name proves the operator was found from the token without a database read.
    EXPECT_EQ(r.Value("ReturnValue"), auth::kAdminName);
}

TEST_P(Service, TokenMissingWrongOrExpiredIsRefused) {
    ExpectRefusal(server_->Post("DALURL_Login_GetRouteTable", {}), 401, "登录已过期，请重新登录！");
    // A well-formed 64-character token that was never issued is refused with the same text as no
    // token at all.
    ExpectRefusal(server_->Post("DALURL_Login_GetRouteTable", {}, std::string(64, 'a')), 401, "登录已过期，请重新登录！");
    // A Basic authorization header instead of a token is refused, but only the status is checked.
    ExpectRefusal(server_->PostPath(svc::RoutePath("DALURL_Login_GetRouteTable"), "=", "Basic x"), 401);
    EXPECT_EQ(server_->Post("DALURL_Login_GetRouteTable", {}, admin_).status, 200);

    // Setting every stored token's expiry to 1 makes all of them expired, so the admin token that
    // just worked must now be refused.
    server_->db().Connect()->Execute("update apitoken set ExpiresAt = 1");
    ExpectRefusal(server_->Post("DALURL_Login_GetRouteTable", {}, admin_), 401, "登录已过期，请重新登录！");
}

TEST_P(Service, TokensAreStoredOnlyAsDigests) {
    const auto rs = server_->db().Connect()->Query("select TokenHash from apitoken");
    ASSERT_FALSE(rs.rows.empty());
    // No stored digest may equal the plain token the client holds.
    for (const auto& row : rs.rows) EXPECT_NE(row[0].AsString(), admin_);
}

TEST_P(Service, RouteTableHasEveryRouteOnce) {
    const HttpReply r = server_->Post("DALURL_Login_GetRouteTable", {}, admin_);
    ASSERT_TRUE(r.IsPacket());
    const auto names = Column(r.Packet("ds0"), "name");
    const auto paths = Column(r.Packet("ds0"), "value");
    std::set<std::string> lower;
    // Names are compared lowercased. The set keeping the full count proves no two names differ
    // only in ASCII case.
    for (const auto& n : names) lower.insert(wire::ToLowerAscii(n));
    EXPECT_EQ(lower.size(), names.size());
    std::ifstream expected(std::string(DUMO_TEST_DATA) + "/route_names.txt");
    int count = 0;
    for (std::string name; std::getline(expected, name);) {
        // Blank lines and lines starting with '#' in the expected list are skipped and not
        // counted.
        if (name.empty() || name[0] == '#') continue;
        ++count;
        EXPECT_TRUE(lower.count(wire::ToLowerAscii(name))) << name;
    }
    EXPECT_EQ(count, 173 + 28);   // the fixed names and the audit routes built at run time
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(paths[i][0], '/');
        // The two sample paths show that a path keeps the case it was registered with, mixed in
        // one and all lowercase in the other.
        if (names[i] == "DALURL_RegAccount_GetAccountId") {
            EXPECT_EQ(paths[i], "/api/regaccount/GetAccountId");
        }
        if (names[i] == "DALURL_Color_GetAll") {
            EXPECT_EQ(paths[i], "/api/color/getall");
        }
    }
}

TEST_P(Service, RefusalsAndUnknownRoutes) {
    ExpectRefusal(server_->PostPath("/api/nothing/here", "=", admin_), 404);
    // "%ZZ" is not a valid percent escape, so the body cannot be decoded and the call is refused
    // with 400.
    ExpectRefusal(server_->PostPath(svc::RoutePath(kSelectSql), "=%ZZ", admin_), 400);
    // Listed in the route table but served by a later release.
    const HttpReply r = server_->Post("DALURL_Vip_ValidatePwd", {{"vipcardid", "1"}}, admin_);
    // A 501 is expected only when the route is not registered. Otherwise the reply is not checked
    // here.
    if (!server_->service().routes().ByName("DALURL_Vip_ValidatePwd")) ExpectRefusal(r, 501);
}

TEST_P(Service, TheHttpLayersOwnRefusalsCarryTheRefusalHeader) {
    svc::ServiceSettings small;
    // A second server whose body limit of 4096 bytes is well below the 8000-byte parameter sent
    // next.
    small.maxBodyBytes = 4096;
    TestServer limited(GetParam(), small);
    const std::string token = limited.Login(auth::kAdminName, testkit::kAdminPassword);
    ExpectRefusal(limited.Post(kSelectSql, {{"cmdtext", "select 1 as a"}, {"@x", std::string(8000, 'x')}}, token), 413,
                  "请求数据太大，服务器拒绝接收！");
    // The same call without the large parameter succeeds, so the refusal above comes from the size
    // alone.
    EXPECT_EQ(limited.Post(kSelectSql, {{"cmdtext", "select 1 as a"}}, token).status, 200);
}

TEST_P(Service, OperatorByNameAnswersOnlyTheTokensOwnRow) {
    // The rights string holds 180 '0's, so this operator has no right at all.
    server_->AddOperator("管理员 x", "pw-x", std::string(180, '0'));
    const std::string other = server_->Login("管理员 x", "pw-x");
    ASSERT_FALSE(other.empty());
    // Neither the name cut at the blank nor another user's name finds the row of "管理员".
    for (const char* asked : {"管理员", "管理员 x "})
        EXPECT_TRUE(Column(server_->Post("DALURL_Operator_ByName", {{"username", asked}}, other).Packet("ds0"), "cUserName").empty())
            << asked;
    TDataSet own;
    own.SetData(server_->Post("DALURL_Operator_ByName", {{"UserName", "管理员 x"}}, other).Packet("ds0"));
    ASSERT_EQ(own.RecordCount(), 1);
    EXPECT_EQ(own.FieldByName("cUserName").AsString(), "管理员 x");
    // The operator's own row comes back with its rights, but cPassword is always empty.
    EXPECT_EQ(own.FieldByName("cRight").AsString(), std::string(180, '0'));
    EXPECT_EQ(own.FieldByName("cPassword").AsString(), "");
    // Even the admin token gets nothing when it asks for another operator's row, so the lookup
    // answers only the token's own operator.
    EXPECT_TRUE(Column(server_->Post("DALURL_Operator_ByName", {{"username", "管理员 x"}}, admin_).Packet("ds0"), "cUserName").empty());

    TDataSet admin;
    admin.SetData(server_->Post("DALURL_Operator_ByName", {{"username", auth::kAdminName}}, admin_).Packet("ds0"));
    ASSERT_EQ(admin.RecordCount(), 1);
    EXPECT_EQ(admin.FieldByName("cRight").AsString(), auth::AllRights());
}

TEST_P(Service, NoPasswordDigestOrTokenInReplies) {
    server_->AddOperator("店员", "clerk-pw", std::string(180, '0'), "营业员", "3");
    const HttpReply all = server_->Post("DALURL_Operator_GetAll", {}, admin_);
    ASSERT_TRUE(all.IsPacket());
    // Two operators are expected: the admin and the clerk just added.
    EXPECT_EQ(Column(all.Packet("ds0"), "cUserName").size(), 2u);
    for (const auto& p : Column(all.Packet("ds0"), "cPassword")) EXPECT_EQ(p, "");
    const std::string decoded = all.Packet("ds0").Xml();
    // The raw XML of the packet must not contain "argon2" anywhere, not only in cPassword.
    EXPECT_EQ(decoded.find("argon2"), std::string::npos);
    // A username filter narrows GetAll to that one operator.
    EXPECT_EQ(Column(server_->Post("DALURL_Operator_GetAll", {{"username", "店员"}}, admin_).Packet("ds0"), "cUserName"),
              std::vector<std::string>{"店员"});
}

TEST_P(Service, LargeBodiesArriveWhole) {
    // A bill of many lines: far above the few kilobytes HTTP libraries allow a form body by default.
    TDataSet lines;
    lines.AddFieldDef("cInvCode", FieldType::String, 50);
    lines.AddFieldDef("MemoText", FieldType::String, 255);
    lines.CreateDataSet();
    // Builds 2000 lines with codes "G0" to "G1999" and a 40-character memo each, sent as the ds0
    // packet together with a 3000-character parameter.
    for (int i = 0; i < 2000; ++i) {
        std::string code = std::to_string(i);
        code.insert(0, 1, 'G');
        lines.AppendRecord({Value(code), Value(std::string(40, 'm'))});
    }
    const std::string note(3000, 'n');
    const HttpReply r = server_->Post(kSelectSql, {{"cmdtext", "select @note as note"}, {"@note", note}}, admin_,
                                      {{"ds0", lines.Data(false)}});
    ASSERT_TRUE(r.IsPacket()) << r.status << " " << r.body;
    // The note coming back whole shows that both the large parameter and the attached packet were
    // received without being cut.
    EXPECT_EQ(Column(r.Packet("ds0"), "note"), std::vector<std::string>{note});
}

// On PostgreSQL a call whose connection is ended under it (the database restarted, the session terminated)
// runs once more on a fresh connection when it had sent nothing that could have written; a call that had
// committed something is refused instead, never run twice.
TEST_P(Service, ACallWhoseConnectionBrokeBeforeItWroteRunsOnceMore) {
    if (GetParam() != testkit::TestDb::Kind::PostgreSQL) GTEST_SKIP() << "a SQLite connection cannot break";
    // Reads the pid of the handler's own session and ends it from another pooled connection. The
    // 5000 is the wait, in milliseconds, that pg_terminate_backend is given.
    auto endSession = [this](db::Connection& c) {
        const int64_t pid = c.Query("SELECT pg_backend_pid()").rows.at(0).at(0).AsInteger();
        server_->db().Connect()->Query("SELECT pg_terminate_backend(@pid, 5000)", {{"pid", pid}});
    };
    std::atomic<int> runs{0};
    auto addColor = [](db::Connection& c, int id) {
        c.Execute("INSERT INTO color (ColorId, Name, BarCode, IsClosed) VALUES (@i, @n, '', 0)",
                  {{"i", id}, {"n", "色" + std::to_string(id)}});
    };
    // kept lists the ids between 901 and 902 that must survive. The rows 911 and 912 are written
    // but never checked.
    struct Case {
        const char* what;
        bool commitFirst;
        int status, runs;
        std::vector<int> kept;
    };
    // First case: run 1 inserts 901 inside the transaction and its session is ended, so nothing is
    // kept. Run 2 commits 902 and 912, giving status 200, 2 runs and {902}. Second case: run 1
    // commits 901 first, then its next transaction breaks, giving 503, 1 run and {901}.
    for (const Case& k : {Case{"broken inside its only transaction", false, 200, 2, {902}},
                          Case{"broken after a commit", true, 503, 1, {901}}}) {
        SCOPED_TRACE(k.what);
        runs = 0;
        const std::string name = std::string("Test_Broken_") + (k.commitFirst ? "After" : "Before");
        const std::string path = "/test/" + name;
        // k is copied into the handler so each route keeps its own case; runs is shared by
        // reference and reset per case.
        server_->service().routes().Add({name, path, [&, k](svc::Context& ctx) {
            const int run = ++runs;
            if (k.commitFirst) {
                db::Transaction tx(*ctx.conn);
                addColor(*ctx.conn, 900 + run);
                tx.Commit();
            }
            db::Transaction tx(*ctx.conn);
            if (!k.commitFirst) addColor(*ctx.conn, 900 + run);
            // Only the first run ends its session, so a second run goes through.
            if (run == 1) endSession(*ctx.conn);
            addColor(*ctx.conn, 910 + run);
            tx.Commit();
            return svc::Reply().Value("ReturnValue", "ok");
        }, true, {}});
        const HttpReply r = server_->PostPath(path, testkit::EncodeBody({}), admin_);
        EXPECT_EQ(r.status, k.status) << r.body;
        EXPECT_EQ(runs, k.runs);
        std::vector<int> kept;
        for (const auto& row : server_->db().Connect()->Query("SELECT ColorId FROM color WHERE ColorId BETWEEN 901 AND 902 "
                                                              "ORDER BY ColorId").rows)
            kept.push_back(static_cast<int>(row.at(0).AsInteger()));
        EXPECT_EQ(kept, k.kept);
        // Removes every test row above 900 so the next case starts with none.
        server_->db().Connect()->Execute("DELETE FROM color WHERE ColorId > 900");
    }
}

// A login stores its token on the second connection it takes, after the password check. One the database ends
// after the pool has checked and handed it out (here: the first token's insert ends its own session) failed before
// it stored anything, and the token goes on a fresh connection: the login goes through, its password checked once.
TEST_P(Service, ALoginWhoseTokenConnectionBreaksBeforeItWroteStoresItOnAFreshOne) {
    if (GetParam() != testkit::TestDb::Kind::PostgreSQL) GTEST_SKIP() << "a SQLite connection cannot break";
    auto c = server_->db().Connect();
    // The sequence counts insert attempts on apitoken. The trigger ends its own session on the
    // first attempt only, before the row is written.
    c->Execute("CREATE SEQUENCE token_inserts");
    c->Execute("CREATE FUNCTION end_first_token_session() RETURNS trigger LANGUAGE plpgsql AS "
               "'BEGIN IF nextval(''token_inserts'') = 1 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; "
               "RETURN NEW; END'");
    c->Execute("CREATE TRIGGER end_first_token_session BEFORE INSERT ON apitoken FOR EACH ROW "
               "EXECUTE FUNCTION end_first_token_session()");
    const int64_t tokensBefore = c->Query("SELECT count(*) FROM apitoken").rows.at(0).at(0).AsInteger();
    const std::string token = server_->Login(auth::kAdminName, testkit::kAdminPassword);
    // A value of 2 means exactly two inserts were tried: the one whose session ended and the one
    // on the fresh connection.
    EXPECT_EQ(c->Query("SELECT last_value FROM token_inserts").rows.at(0).at(0).AsInteger(), 2);
    // Exactly one token row was added, so the broken attempt left nothing behind.
    EXPECT_EQ(c->Query("SELECT count(*) FROM apitoken").rows.at(0).at(0).AsInteger(), tokensBefore + 1);
    ASSERT_EQ(token.size(), 64u);
    const HttpReply r = server_->Post("DALURL_Operator_ByName", {{"username", auth::kAdminName}}, token);
    ASSERT_TRUE(r.IsPacket()) << r.status << " " << r.body;
    EXPECT_EQ(Column(r.Packet("ds0"), "cUserName"), std::vector<std::string>{auth::kAdminName});
}

// Every session of the database ended at once (an administrator ending them all, a restart): a call whose
// transaction waited for its commit then learns that nothing of it was kept, since the commit was never sent, and
// runs once more; the pooled connections ended with it are seen ended as they are handed out, and connect again
// before anyone uses them.
TEST_P(Service, SessionsEndedWhileTheyWaitAreSeenBeforeACommitOrAUse) {
    if (GetParam() != testkit::TestDb::Kind::PostgreSQL) GTEST_SKIP() << "a SQLite connection cannot break";
    // A separate one-connection handle ends sessions, so ending them never takes or breaks one of
    // the service's own pooled connections.
    auto killer = db::OpenDatabase("", server_->db().url(), 1);
    const auto end = [&](const std::vector<int64_t>& sessions) {
        for (int64_t pid : sessions) killer->Acquire()->Query("SELECT pg_terminate_backend(@p, 5000)", {{"p", pid}});
        // Gives the ended sessions' sockets time to see the termination before the next use.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));   // the sockets hear of it
    };
    const auto pid = [](db::Connection& c) { return c.Query("SELECT pg_backend_pid()").rows.at(0).at(0).AsInteger(); };
    std::atomic<int> runs{0};
    server_->service().routes().Add({"Test_EndedBeforeCommit", "/test/ended-before-commit", [&](svc::Context& ctx) {
        db::Transaction tx(*ctx.conn);
        ctx.conn->Execute("INSERT INTO color (Name, BarCode, IsClosed) VALUES ('ended', '', 0)");
        // The first run ends its own session after the insert and before the commit. The commit
        // was never sent, so the second run must insert the only 'ended' row.
        if (++runs == 1) end({pid(*ctx.conn)});
        tx.Commit();
        return svc::Reply().Value("ReturnValue", "ok");
    }, false, {}});
    const HttpReply r = server_->PostPath("/test/ended-before-commit", testkit::EncodeBody({}));
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(server_->db().Connect()->Query("SELECT ColorId FROM color WHERE Name = 'ended'").rows.size(), 1u);

    std::vector<int64_t> pooled;
    {
        std::vector<std::shared_ptr<db::Connection>> held;
        // The three connections are held at the same time so three distinct sessions are recorded.
        // They return to the pool when the block ends.
        for (int i = 0; i < 3; ++i) held.push_back(server_->db().database().Acquire());
        for (auto& c : held) pooled.push_back(pid(*c));
    }
    // The recorded sessions are ended while their connections sit idle in the pool.
    end(pooled);
    for (int i = 0; i < 3; ++i) {
        auto c = server_->db().database().Acquire();
        // A connection handed out after its session ended must already have connected again. The
        // cast holds because only the PostgreSQL backend reaches this point.
        EXPECT_FALSE(static_cast<db::PostgresConnection&>(*c).EndedWhileIdle()) << i;
    }
}

TEST_P(Service, ClientSqlRunsTranslatedWithBoundParameters) {
    server_->db().Connect()->Execute("insert into color (Name, BarCode, IsClosed) values (@n, @b, 0)",
                                     {{"n", "红 'x'"}, {"b", "01"}});
    const HttpReply r = server_->Post(
        kSelectSql, {{"cmdtext", "select top 1 Name, isnull(BarCode, '') as b from [Color] where Name = @p1 and IsClosed = 0"},
                     {"@P1", "红 'X'"}}, admin_);
    ASSERT_TRUE(r.IsPacket()) << r.body;
    // "红 'X'" finds the stored "红 'x'". The quote inside the value is bound, not spliced into the
    // SQL.
    EXPECT_EQ(Column(r.Packet("ds0"), "Name"), std::vector<std::string>{"红 'x'"});   // compared without case
    EXPECT_EQ(Column(r.Packet("ds0"), "b"), std::vector<std::string>{"01"});
}

TEST_P(Service, GuardRefusalsOverTheWire) {
    for (const char* sql : {"delete from color", "select * from color; delete from color", "select * from operator",
                            "select cPassword from operator", "attach database 'x' as y", "pragma table_info(color)",
                            "create table t (a int)", "select * from apitoken"}) {
        ExpectRefusal(server_->Post(kSelectSql, {{"cmdtext", sql}}, admin_), 422);
    }
    ExpectRefusal(server_->Post(kExecSql, {{"cmdtext", "drop table color"}}, admin_), 422);
    ExpectRefusal(server_->Post(kExecSql, {{"cmdtext", "update operator set cRight = '1'"}}, admin_), 422);
    ExpectRefusal(server_->Post(kExecSql, {{"cmdtext", "select * from color"}}, admin_), 422);
    // A writing script is not run from a select route.
    ExpectRefusal(server_->Post(kSelectSql, {{"cmdname", "simplevalue-insert"}, {"@keyname", "k"}, {"@keyvalue", "v"}}, admin_), 422);
    // The operator table still holds its single row, so none of the refused statements ran.
    EXPECT_EQ(server_->db().Connect()->Query("select count(*) from operator").rows[0][0].AsInteger(), 1);
}

TEST_P(Service, SimpleValueScripts) {
    auto get = [&](const std::string& key) {
        return Column(server_->Post(kSelectSql, {{"cmdname", "simplevalue-get"}, {"@keyname", key}}, admin_).Packet("ds0"),
                      "keyvalue");
    };
    // A key that was never set gives an empty column, not an error.
    EXPECT_TRUE(get("TillNote").empty());
    ASSERT_EQ(server_->Post(kExecSql, {{"cmdname", "simplevalue-insert"}, {"@keyname", "TillNote"}, {"@keyvalue", "0"}}, admin_).status, 200);
    EXPECT_EQ(get("tillnote"), std::vector<std::string>{"0"});
    // The script name, the parameter name and the key are all matched without case here.
    ASSERT_EQ(server_->Post(kExecSql, {{"cmdname", "SimpleValue-Update"}, {"@KEYNAME", "TILLNOTE"}, {"@keyvalue", "2"}}, admin_).status, 200);
    EXPECT_EQ(get("TillNote"), std::vector<std::string>{"2"});
    // A second insert of the same key (two tills that both found it missing) sets it instead of failing.
    ASSERT_EQ(server_->Post(kExecSql, {{"cmdname", "simplevalue-insert"}, {"@keyname", "TillNote"}, {"@keyvalue", "3"}}, admin_).status, 200);
    EXPECT_EQ(get("TillNote"), std::vector<std::string>{"3"});
    // An unknown script name is refused with 422 rather than run as text.
    ExpectRefusal(server_->Post(kSelectSql, {{"cmdname", "no-such-script"}}, admin_), 422);
}

TEST_P(Service, TableStructureDescribesBusinessTablesOnly) {
    for (const char* param : {"TableName", "tablename"}) {
        // Both spellings of the parameter key and an uppercase table name are accepted.
        const HttpReply r = server_->Post("DALURL_DBService_GetTableStruct", {{param, "COLOR"}}, admin_);
        ASSERT_TRUE(r.IsPacket()) << r.body;
        TDataSet ds;
        ds.SetData(r.Packet("ds0"));
        // Only the structure is answered: no records, but typed fields such as an integer ColorId.
        EXPECT_EQ(ds.RecordCount(), 0);
        ASSERT_NE(ds.FindField("ColorId"), nullptr);
        EXPECT_EQ(ds.FindField("ColorId")->DataType(), FieldType::Integer);
        EXPECT_NE(ds.FindField("Name"), nullptr);
    }
    // Internal tables, unknown names and text carrying a second statement are all refused with
    // 422.
    for (const char* t : {"operator", "apitoken", "nosuchtable", "color; drop table color"})
        ExpectRefusal(server_->Post("DALURL_DBService_GetTableStruct", {{"TableName", t}}, admin_), 422);
}

TEST_P(Service, RightsOfWriteRoutesAreCheckedAgainstTheTokensOperator) {
    server_->service().routes().Add({"DALURL_Test_Write", "/api/test/write", [](svc::Context&) {
                                         svc::Reply r;
                                         r.Value("id", "1");
                                         return r;
                                     },
                                     true, {9, 11}});
    server_->AddOperator("clerk", "pw", std::string(180, '0'));
    std::string rights(180, '0');
    rights[10] = '1';
    server_->AddOperator("keeper", "pw", rights);
    ExpectRefusal(server_->PostPath("/api/test/write", "=", server_->Login("clerk", "pw")), 403,
                  "对不起，您没有操作此功能的权限，请与系统管理员联系！");
    EXPECT_EQ(server_->PostPath("/api/test/write", "=", server_->Login("keeper", "pw")).status, 200);
    EXPECT_EQ(server_->PostPath("/api/test/write", "=", admin_).status, 200);
    // A built-in route behind a right: reloading the server scripts (right 179).
    ExpectRefusal(server_->Post("DALURL_Admin_ReloadServerScript", {}, server_->Login("keeper", "pw")), 403);
    EXPECT_EQ(server_->Post("DALURL_Admin_ReloadServerScript", {}, admin_).status, 200);
}

TEST_P(Service, ProceduresAreFoundByNameAndGetTypedArguments) {
    std::vector<Value> seen;
    server_->service().procs().Add({"usp_Test_Typed",
                                    {{"@Id", FieldType::Integer, false},
                                     {"@Begin", FieldType::DateTime, false},
                                     {"@IsDetail", FieldType::Boolean, false},
                                     {"@EndMoney", FieldType::Float, true}},
                                    true,
                                    {},
                                    [&seen](svc::Context&, const svc::ProcArgs& args) {
                                        // Arguments are looked up with names in a different case
                                        // from how they were declared, and still found.
                                        seen = {args.Get("@Id"), args.Get("@begin"), args.Get("@ISDETAIL"),
                                                args.Get("@EndMoney")};
                                        svc::Reply r;
                                        r.Value("@EndMoney", "12.5");
                                        return r;
                                    }});
    const HttpReply r = server_->Post("DALURL_ServerScript_ExecuteSP",
                                      {{"cmdname", "USP_TEST_TYPED;1"}, {"@id", "42"}, {"@begin", "2024.05.06"},
                                       {"@IsDetail", "True"}, {"@EndMoney", "0"}}, admin_);
    ASSERT_TRUE(r.IsPacket()) << r.body;
    EXPECT_EQ(r.Value("@EndMoney"), "12.5");
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], Value(int64_t{42}));
    EXPECT_EQ(seen[1], Value::FromDateTime(EncodeDate(2024, 5, 6)));
    EXPECT_EQ(seen[2], Value(true));

    // A parameter the call leaves out is null; a value that does not fit its type is refused.
    ASSERT_EQ(server_->Post("DALURL_ServerScript_SelectFromSP", {{"cmdname", "usp_test_typed"}}, admin_).status, 200);
    EXPECT_TRUE(seen[0].IsNull());
    // "4x" does not convert to Integer, so the call is refused before the handler runs, with the
    // parameter's name in the text.
    ExpectRefusal(server_->Post("DALURL_ServerScript_SelectFromSP", {{"cmdname", "usp_test_typed;1"}, {"@Id", "4x"}}, admin_),
                  400, "参数值不正确：@Id");
    ExpectRefusal(server_->Post("DALURL_ServerScript_SelectFromSP", {{"cmdname", "usp_unknown;1"}}, admin_), 422);
}

// Each test is named after its backend, so a failure shows which database it ran on.
INSTANTIATE_TEST_SUITE_P(Backends, Service, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace service_test
