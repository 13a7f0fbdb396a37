// dumoserver killed with SIGKILL in the middle of concurrent saves and started again on the same store:
// every save it acknowledged is there whole, no save is there in part, and no refused save is there at all.
// And dumoserver told to stop (SIGTERM) in the middle of a call that would run for minutes stops at once.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "BarcodePacket.h"
#include "BillPackets.h"
#include "core/DataSet.h"
#include "FreshDatabase.h"
#include "TestServer.h"
#include "server/http/RouteList.h"
#include "tests/support/TestProgramFolder.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPassword = "Crash-Pass-1";
constexpr int kLines = 20;
constexpr int kSavers = 8;
constexpr int kAckedPerRound = 40;   // acknowledged saves before the kill
constexpr int kRounds = 2;

int FreeLoopbackPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(s);
        return 0;
    }
    close(s);
    return ntohs(a.sin_port);
}

testkit::HttpReply Post(httplib::Client& http, const std::string& route, const std::string& body,
                        const std::string& token = {}) {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    testkit::HttpReply r;
    if (auto res = http.Post(svc::RoutePath(route), headers, body, "application/x-www-form-urlencoded; charset=UTF-8")) {
        r.status = res->status;
        r.body = std::move(res->body);
    }
    return r;
}

// The dumoserver program as a child process on its own port, output into a log file of the store.
class ServerProcess {
public:
    ServerProcess(std::string dataDir, std::string pgUrl, std::vector<std::string> extraArgs = {})
        : dataDir_(std::move(dataDir)), pgUrl_(std::move(pgUrl)), extraArgs_(std::move(extraArgs)) {}
    ~ServerProcess() { Kill(); }

    // Starts the program and logs in; the token, or a test failure. A port taken by someone else between
    // the probe and the bind is given up for another.
    std::string Start(const std::vector<std::string>& moreArgs = {}) {
        for (int attempt = 1;; ++attempt) {
            bool portTaken = false;
            std::string token = StartOnFreePort(portTaken, moreArgs);
            if (!portTaken || attempt == 3) {
                if (token.empty()) ADD_FAILURE() << "dumoserver did not start:\n" << LogText();
                return token;
            }
        }
    }

    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }

    int port() const { return port_; }
    pid_t pid() const { return pid_; }

    // SIGTERM, then waits for the end (SIGKILL past `wait`): the seconds it took and its wait status, or -1.
    std::pair<double, int> Terminate(std::chrono::seconds wait) {
        const auto start = Clock::now();
        kill(pid_, SIGTERM);
        int status = -1;
        while (Clock::now() - start < wait) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return {std::chrono::duration<double>(Clock::now() - start).count(), status};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Kill();
        return {std::chrono::duration<double>(Clock::now() - start).count(), -1};
    }
    std::string Output() const { return LogText(); }

    // Starts the program on this port without waiting for it; false (and a test failure) when it cannot run.
    bool Launch(int port, const std::vector<std::string>& moreArgs = {}) {
        port_ = port;
        const std::string program = BuiltFileInTestFolder("dumoserver");
        std::vector<std::string> args = {program, "--data", dataDir_, "--port", std::to_string(port_),
                                         "--directory-port", "-1"};
        if (!pgUrl_.empty()) args.insert(args.end(), {"--db", pgUrl_});
        args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
        args.insert(args.end(), moreArgs.begin(), moreArgs.end());
        // The password travels in the environment, not on the command line where any user could read it.
        std::vector<std::string> env = {std::string("DUMO_ADMIN_PASSWORD=") + kPassword};
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("DUMO_ADMIN_PASSWORD=", 0) != 0) env.emplace_back(*e);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        for (auto& e : env) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = 0;
            ADD_FAILURE() << "cannot start " << program << ": " << strerror(rc);
            return false;
        }
        return true;
    }

    // Whether the program has ended (its wait status kept).
    bool Ended() {
        if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = 0;
        return pid_ == 0;
    }
    int status() const { return status_; }

private:
    std::string StartOnFreePort(bool& portTaken, const std::vector<std::string>& moreArgs) {
        const size_t logBefore = LogText().size();
        if (!Launch(FreeLoopbackPort(), moreArgs)) return {};

        const auto deadline = Clock::now() + std::chrono::seconds(60);   // a loaded or instrumented build starts slowly
        httplib::Client http("127.0.0.1", port_);
        http.set_connection_timeout(1);
        const std::string body = testkit::EncodeBody(
            {{"UserName", "管理员"}, {"Password", kPassword}, {"UserAccount", "测试账号"}});
        while (Clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                portTaken = LogText().find("cannot bind", logBefore) != std::string::npos;
                return {};
            }
            const testkit::HttpReply r = Post(http, "DALURL_Login_BackEnd", body);
            if (r.status == 200 && r.Value("ReturnValue") == "ok") return r.Value("id_token");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};   // no login within 10 s
    }

    std::string log() const { return dataDir_ + "/server-output.txt"; }
    std::string LogText() const {
        std::ifstream in(log());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dataDir_, pgUrl_;
    std::vector<std::string> extraArgs_;
    pid_t pid_ = 0;
    int port_ = 0, status_ = -1;
};

// What the clients learned of their saves.
struct Outcomes {
    std::mutex mutex;
    std::set<std::string> acknowledged, refused, unanswered;
    std::atomic<int> acks{0};
    void Add(std::set<std::string>& to, const std::string& tag) {
        std::lock_guard lock(mutex);
        to.insert(tag);
    }
};

// The two kinds of save, every row carrying the save's tag: kLines new barcodes in one packet (tags "K..."),
// and a purchase bill of kLines lines with a size row each (bill codes "P...").
std::string BarcodeSave(const std::string& tag) {
    std::vector<testkit::BarcodeLine> lines;
    for (int i = 0; i < kLines; ++i) lines.push_back({tag + "/" + std::to_string(i), tag, 1, i + 1});
    return testkit::EncodeBody({}, {{"ds0", testkit::NewBarcodesPacket(lines)}});
}

std::string BillSave(const testkit::BillTemplate& empty, const std::string& tag) {
    std::vector<testkit::BillLine> lines;
    for (int i = 0; i < kLines; ++i) lines.push_back({tag, 1, i + 1, 10.0 + i});
    return testkit::EncodeBody({}, testkit::NewBillPackets(empty, tag, 1, lines));
}

testkit::BillTemplate EmptyBill(int port, const std::string& token) {
    httplib::Client http("127.0.0.1", port);
    const testkit::HttpReply r = Post(http, "DALURL_Purchase_GetById", testkit::EncodeBody({{"id", "-1"}}), token);
    EXPECT_EQ(r.status, 200) << r.body;
    return {r.Packet("ds0"), r.Packet("ds1"), r.Packet("ds2")};
}

// Savers post until their connection breaks (the kill) or the round is called off; half of them save bills.
void SaveUntilKilled(int port, const std::string& token, const testkit::BillTemplate& bill, int round, Outcomes& out,
                     std::atomic<bool>& stop) {
    std::vector<std::thread> savers;
    for (int s = 0; s < kSavers; ++s)
        savers.emplace_back([&, s] {
            httplib::Client http("127.0.0.1", port);
            http.set_keep_alive(true);
            http.set_tcp_nodelay(true);
            http.set_connection_timeout(2);
            http.set_read_timeout(10);
            const bool bills = s % 2 == 1;
            for (int n = 0; !stop; ++n) {
                std::string tag(1, bills ? 'P' : 'K');
                tag += std::to_string(round);
                tag += '-';
                tag += std::to_string(s);
                tag += '-';
                tag += std::to_string(n);
                const testkit::HttpReply r =
                    bills ? Post(http, "DALURL_Purchase_InsertOrUpdate", BillSave(bill, tag), token)
                          : Post(http, "DALURL_IBarcode_InsertOrUpdate", BarcodeSave(tag), token);
                if (r.status == 0) {   // no answer: the save may or may not have been made
                    out.Add(out.unanswered, tag);
                    return;
                }
                if (r.status == 200 && r.IsPacket() && !r.Value("id").empty()) {
                    out.Add(out.acknowledged, tag);
                    ++out.acks;
                } else {
                    out.Add(out.refused, tag);
                }
            }
        });
    for (auto& t : savers) t.join();
}

// Rows of a select through the restarted service: first column -> the next two.
std::map<std::string, std::pair<int64_t, int64_t>> Counts(int port, const std::string& token, const std::string& sql) {
    httplib::Client http("127.0.0.1", port);
    const testkit::HttpReply r = Post(http, "DALURL_ServerScript_SelectFromSql", testkit::EncodeBody({{"cmdtext", sql}}), token);
    EXPECT_EQ(r.status, 200) << r.body;
    std::map<std::string, std::pair<int64_t, int64_t>> rows;
    TDataSet ds;
    ds.SetData(r.Packet("ds0"));
    for (ds.First(); !ds.Eof(); ds.Next())
        rows[ds.Fields(0).AsString()] = {ds.Fields(1).AsInteger(), ds.Fields(2).AsInteger()};
    return rows;
}

class CrashTest : public ::testing::TestWithParam<std::string> {};

// The program's data folder: the store's own (SQLite), or a temporary one beside a PostgreSQL store.
std::string ServerDir(const testdb::FreshDatabase& store, const std::string& name) {
    const std::string dir = store.dataDir().empty()
                                ? (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))).string()
                                : store.dataDir();
    std::filesystem::create_directories(dir);
    return dir;
}

TEST_P(CrashTest, AcknowledgedSavesSurviveAKillWholeAndNoSaveIsHalfThere) {
    testdb::FreshDatabase store(GetParam(), false);
    const std::string dir = ServerDir(store, "dumo-crash");
    ServerProcess server(dir, store.url());
    Outcomes out;

    testkit::BillTemplate bill;
    for (int round = 1; round <= kRounds; ++round) {
        const std::string token = server.Start();
        ASSERT_FALSE(token.empty());
        if (round == 1) bill = EmptyBill(server.port(), token);
        std::atomic<bool> stop{false};
        const int before = out.acks;
        std::thread load([&] { SaveUntilKilled(server.port(), token, bill, round, out, stop); });
        const auto deadline = Clock::now() + std::chrono::seconds(30);   // the kill follows the 40th acknowledgement
        while (out.acks - before < kAckedPerRound && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        server.Kill();
        stop = true;
        load.join();
        EXPECT_GE(out.acks - before, kAckedPerRound) << "round " << round << ": too few saves before the kill";
    }

    // Started again on the same store, the service reads back what each save left behind.
    const std::string token = server.Start();
    ASSERT_FALSE(token.empty());
    auto stored = Counts(server.port(), token,
                         "select CInvCode, count(*) as n, count(distinct SizeId) as sizes from IBarcode where CInvCode like 'K%' "
                         "group by CInvCode");
    stored.merge(Counts(server.port(), token,
                        "select h.cCode, (select count(*) from purchased d where d.PurchaseID = h.PurchaseID) as n, "
                        "(select count(*) from purchaseds z where z.PurchaseID = h.PurchaseID) as sizes from purchase h "
                        "where h.cCode like 'P%'"));
    // lines or size rows whose bill header is not there
    const auto orphans = Counts(server.port(), token,
                                "select 'orphans' as what, (select count(*) from purchased d where not exists (select 1 "
                                "from purchase h where h.PurchaseID = d.PurchaseID)) as n, (select count(*) from "
                                "purchaseds z where not exists (select 1 from purchase h where h.PurchaseID = "
                                "z.PurchaseID)) as sizes");
    EXPECT_EQ(orphans.at("orphans"), std::make_pair(int64_t{0}, int64_t{0}));
    const auto whole = std::make_pair(int64_t{kLines}, int64_t{kLines});

    for (const std::string& tag : out.acknowledged) {
        auto it = stored.find(tag);
        ASSERT_NE(it, stored.end()) << "acknowledged save lost: " << tag;
        EXPECT_EQ(it->second, whole) << "acknowledged save not whole: " << tag;
    }
    for (const auto& [tag, counts] : stored) {
        EXPECT_EQ(counts, whole) << "save half there: " << tag;
        EXPECT_TRUE(out.acknowledged.count(tag) || out.unanswered.count(tag)) << "save that was never acknowledged: " << tag;
    }
    for (const std::string& tag : out.refused) EXPECT_FALSE(stored.count(tag)) << "refused save is there: " << tag;
    EXPECT_GE(out.acknowledged.size(), static_cast<size_t>(kRounds * kAckedPerRound));
    std::printf("%zu saves acknowledged, %zu unanswered at the kills (%zu of those made), %zu refused\n",
                out.acknowledged.size(), out.unanswered.size(),
                static_cast<size_t>(std::count_if(out.unanswered.begin(), out.unanswered.end(),
                                                  [&](const std::string& t) { return stored.count(t) > 0; })),
                out.refused.size());
    server.Kill();
    if (store.dataDir().empty()) std::filesystem::remove_all(dir);
}

// A client query that would run for ten minutes (its time limit) is under way: SIGTERM ends it and the process,
// which exits as stopped (not by its last resort for calls that do not end) well within the few seconds allowed.
TEST_P(CrashTest, StopsAtOnceOnSigtermDuringALongCall) {
    testdb::FreshDatabase store(GetParam(), false);
    const std::string dir = ServerDir(store, "dumo-stop");
    std::ofstream(dir + "/dumoserver.ini") << "[server]\nstatement-seconds=600\n";
    ServerProcess server(dir, store.url());
    const std::string token = server.Start();
    ASSERT_FALSE(token.empty());
    std::atomic<int> answered{-1};
    std::thread call([&] {
        httplib::Client http("127.0.0.1", server.port());
        http.set_read_timeout(700);
        const testkit::HttpReply r = Post(http, "DALURL_ServerScript_SelectFromSql",
                                          testkit::EncodeBody({{"cmdtext", "with recursive n(i) as (select 1 union all "
                                                                           "select i + 1 from n) select count(*) from n"}}),
                                          token);
        answered = r.status;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(answered.load(), -1) << "the query ended before the stop";
    const auto [seconds, status] = server.Terminate(std::chrono::seconds(30));
    call.join();
    EXPECT_LT(seconds, 30) << server.Output();
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << server.Output();
    std::printf("stopped %.2f s after SIGTERM; the long call's answer: %d\n", seconds, answered.load());
    if (store.dataDir().empty()) std::filesystem::remove_all(dir);
}

// A count of the store as the test sees it beside the program: -1 while the table is not there yet.
int64_t Count(testdb::FreshDatabase& store, const std::string& sql) {
    try {
        const db::ResultSet rs = store.Connect()->Query(sql);
        return rs.rows.at(0).at(0).AsInteger();
    } catch (const std::exception&) {
        return -1;
    }
}

// Waits until done() or the time is up; whether done() holds.
bool WaitFor(std::chrono::milliseconds most, const std::function<bool()>& done) {
    for (const auto end = Clock::now() + most; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        if (done()) return true;
    return done();
}

// Whether something listens on the loopback port.
bool Listening(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// SIGTERM while the large demo is made (a minute or more) ends the start at once. Stopped while its goods and
// members are made, nothing of the demo is kept; stopped while its history is made, the history is discarded
// and the next start finishes the demo; each stop says which.
TEST_P(CrashTest, SigtermAtStartEndsTheDemoHalfMadeAndTheNextStartFinishesIt) {
    testdb::FreshDatabase store(GetParam(), false);
    const std::string dir = ServerDir(store, "dumo-demostop");
    ServerProcess server(dir, store.url(), {"--demo-password", kPassword});
    const auto stopWithin = [&](std::chrono::seconds most) {
        const auto asked = Clock::now();
        kill(server.pid(), SIGTERM);
        const bool ended = WaitFor(most, [&] { return server.Ended(); });
        const double seconds = std::chrono::duration<double>(Clock::now() - asked).count();
        if (!ended) server.Kill();
        EXPECT_TRUE(ended) << "still making the demo " << seconds << " s after SIGTERM\n" << server.Output();
        EXPECT_TRUE(ended && WIFEXITED(server.status()) && WEXITSTATUS(server.status()) == 0) << server.Output();
        return seconds;
    };
    const std::string operators = "select count(*) from operator", sales = "select count(*) from sell";

    // The port is bound before the migration, which a busy machine may take seconds over, and the storage is made
    // ready for calls after it: the stop is meant for the demo, so it waits for the start to say it makes it.
    // Making the large demo's goods takes minutes on a slow machine (instrumented, two loaded cores): the wait is
    // bounded by the program still running, with a far bound only against a hang.
    const auto says = [&](const std::string& text) {
        WaitFor(std::chrono::minutes(20), [&] { return server.Output().find(text) != std::string::npos || server.Ended(); });
        return server.Output().find(text) != std::string::npos;
    };
    ASSERT_TRUE(server.Launch(FreeLoopbackPort(), {"--demo=large"}));
    ASSERT_TRUE(WaitFor(std::chrono::seconds(30), [&] { return Listening(server.port()); })) << server.Output();
    ASSERT_TRUE(says("dumoserver: making the demo...")) << server.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_LE(Count(store, operators), 0) << "the demo's users came too soon to stop it while they are made";
    const double first = stopWithin(std::chrono::seconds(10));
    EXPECT_NE(server.Output().find("stopped while making the demo; the demo was discarded whole"), std::string::npos)
        << server.Output();
    EXPECT_LE(Count(store, operators), 0);

    ASSERT_TRUE(server.Launch(FreeLoopbackPort(), {"--demo=large"}));
    ASSERT_TRUE(says("dumoserver: making the demo's history...")) << server.Output();
    ASSERT_EQ(Count(store, operators), 2) << server.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double second = stopWithin(std::chrono::seconds(10));
    EXPECT_NE(server.Output().find("stopped while making the demo's history; the demo's history was discarded"),
              std::string::npos)
        << server.Output();
    EXPECT_EQ(Count(store, operators), 2);
    EXPECT_EQ(Count(store, sales), 0);

    const std::string token = server.Start({"--demo=small"});   // the small demo's history, on the goods made already
    ASSERT_FALSE(token.empty());
    EXPECT_NE(server.Output().find("the demo an earlier start left without its history is finished"), std::string::npos)
        << server.Output();
    EXPECT_GT(Count(store, sales), 0);
    server.Kill();
    std::printf("stopped %.2f s after SIGTERM while the demo was made, %.2f s while its history was\n", first, second);
    if (store.dataDir().empty()) std::filesystem::remove_all(dir);
}

// The ports are bound before the start's long work: a port another program holds ends the start at once,
// before any of the demo is made.
TEST_P(CrashTest, APortTakenEndsTheStartBeforeTheDemoIsMade) {
    testdb::FreshDatabase store(GetParam(), false);
    const std::string dir = ServerDir(store, "dumo-taken");
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len), 0);
    ServerProcess server(dir, store.url(), {"--demo=large", "--demo-password", kPassword});
    const auto began = Clock::now();
    ASSERT_TRUE(server.Launch(ntohs(a.sin_port)));
    const bool ended = WaitFor(std::chrono::seconds(10), [&] { return server.Ended(); });
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    close(holder);
    if (!ended) server.Kill();
    EXPECT_TRUE(ended) << "still starting " << seconds << " s on a port that is taken\n" << server.Output();
    EXPECT_TRUE(ended && WIFEXITED(server.status()) && WEXITSTATUS(server.status()) != 0);
    EXPECT_NE(server.Output().find("cannot bind"), std::string::npos) << server.Output();
    EXPECT_LE(Count(store, "select count(*) from inventory"), 0);
    std::printf("ended %.2f s after its start on a port that is taken\n", seconds);
    if (store.dataDir().empty()) std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Backends, CrashTest, ::testing::ValuesIn(testdb::Backends()),
                         [](const auto& info) { return info.param; });

}  // namespace
