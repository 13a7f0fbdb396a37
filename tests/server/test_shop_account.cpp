// A shop's own account from the first start on: the name the owner gives it (kept with the data, given again it
// renames the account), what a new account starts with (the starter templates with the till's ticket, a card
// kind), and the directory, which maps the account a client names to its data host and names no account itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <latch>
#include <sstream>
#include <thread>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/DataSet.h"
#include "TestServer.h"
#include "server/accounts/ShopAccount.h"
#include "server/auth/Operators.h"
#include "server/http/RouteList.h"
#include "server/procs/reports.h"
#include "server/schema/Migrations.h"
#include "tests/support/TestProgramFolder.h"

extern char** environ;

namespace shop_account_test {

using testkit::HttpReply;
using testkit::TestDb;

constexpr const char* kPassword = "Owner-pass-1";

class ShopAccount : public ::testing::TestWithParam<TestDb::Kind> {
protected:
    ShopAccount() : db_(GetParam()), conn_(db_.Connect()) {}
    // The service of the account as dumoserver starts it: the account's name, then the new account.
    void Start(const std::string& given) { service_ = testkit::StartNewShop(db_.database(), given, kPassword); }
    ~ShopAccount() override {
        if (service_) service_->Stop();
    }
    HttpReply Post(const std::string& route, const std::vector<testkit::Row>& rows, const std::string& token = {},
                   int port = 0) {
        return testkit::PostTo(port ? port : service_->port(), svc::RoutePath(route), testkit::EncodeBody(rows), token);
    }
    std::string Login(const std::string& account) {
        const HttpReply r =
            Post("DALURL_Login_BackEnd", {{"UserName", auth::kAdminName}, {"Password", kPassword}, {"UserAccount", account}});
        return r.Value("ReturnValue") == "ok" ? r.Value("id_token") : std::string();
    }
    HttpReply Directory(const std::string& account) {
        return testkit::PostTo(service_->directoryPort(), "/dress" + svc::RoutePath("DALURL_Login_GetWebHost"),
                               testkit::EncodeBody({{"UserAccount", account}}));
    }
    int64_t Count(const std::string& sql) { return conn_->Query(sql).rows[0][0].AsInteger(); }

    TestDb db_;
    std::shared_ptr<db::Connection> conn_;
    std::unique_ptr<svc::HttpService> service_;
};

TEST_P(ShopAccount, TheNameGivenAtTheFirstStartIsKeptAndAGivenOneRenames) {
    struct Step {
        const char* given;     // --account (or the settings file), "" when none
        const char* answers;   // the name the service answers to
    };
    const Step steps[] = {
        {"晨光服饰", "晨光服饰"},   // the first start names the account
        {"", "晨光服饰"},           // later starts without the option keep it
        {"晨光服饰总店", "晨光服饰总店"},   // given again, it renames the account
        {"", "晨光服饰总店"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.given);
        EXPECT_EQ(accounts::ServiceAccountName(*conn_, step.given, "测试账号"), step.answers);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM dumo_account WHERE IsOwn = 1"), 1);
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM dumo_account"), 1);
    // A name another account of the service holds (one its sign-up made) is not taken.
    conn_->Execute("INSERT INTO dumo_account (AccountName, CreatedAt) VALUES ('别人的店', '2026-01-01')");
    EXPECT_THROW(accounts::ServiceAccountName(*conn_, "别人的店", "测试账号"), std::runtime_error);
    EXPECT_EQ(accounts::ServiceAccountName(*conn_, "", "测试账号"), "晨光服饰总店");
}

TEST_P(ShopAccount, WithoutANameTheAccountIsTheDemosAndTheDemosRowIsItsOwn) {
    conn_->Execute("INSERT INTO dumo_account (AccountName, CreatedAt) VALUES ('测试账号', '2026-01-01')");
    EXPECT_EQ(accounts::ServiceAccountName(*conn_, "", "测试账号"), "测试账号");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM dumo_account WHERE IsOwn = 1 AND AccountName = '测试账号'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM dumo_account"), 1);
}

// The owner logs in with the name given at the first start; the account has the templates of every printed kind
// with the 58 mm ticket as the till's, and one card kind; a second opening adds nothing.
TEST_P(ShopAccount, ANewAccountStartsWithTheStarterTemplatesAndACardKind) {
    Start("晨光服饰");
    EXPECT_TRUE(Login("测试账号").empty());
    const std::string token = Login("晨光服饰");
    ASSERT_FALSE(token.empty());

    TDataSet reports;
    reports.SetData(Post("DALURL_Report_GetAll", {}, token).Packet("ds0"));
    ASSERT_TRUE(reports.Active());
    std::vector<std::string> names, defaults;
    for (reports.First(); !reports.Eof(); reports.Next()) {
        names.push_back(reports.FieldByName("Name").AsString());
        if (reports.FieldByName("IsDefaultTicket").AsBoolean()) defaults.push_back(reports.FieldByName("Name").AsString());
    }
    std::vector<std::string> starters;
    for (const procs::StarterReport& s : procs::StarterReports()) starters.push_back(s.name);
    std::sort(names.begin(), names.end());
    std::sort(starters.begin(), starters.end());
    EXPECT_EQ(names, starters);
    for (const char* kind : {"销售小票（58mm）", "销售小票（80mm）", "销售单", "收款单", "条码标签", "采购入库单", "销售退货单",
                             "采购退货单", "调拨单"})
        EXPECT_NE(std::find(names.begin(), names.end(), kind), names.end()) << kind;
    EXPECT_EQ(defaults, std::vector<std::string>{"销售小票（58mm）"});

    TDataSet banks;
    banks.SetData(Post("DALURL_Bank_GetAll", {}, token).Packet("ds0"));
    ASSERT_TRUE(banks.Active());
    ASSERT_EQ(banks.RecordCount(), 1);
    EXPECT_EQ(banks.FieldByName("cBankName").AsString(), accounts::kStarterCardKind);

    EXPECT_FALSE(accounts::OpenAccount(*conn_, "another-pass"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM report"), static_cast<int64_t>(starters.size()));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bank"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM operator"), 1);
    EXPECT_TRUE(Login("晨光服饰").size() == 64u);   // the first password stays
}

// The directory maps the account asked for to its data host; any other caller, one that gives no account among
// them, is told the account does not exist and is named no account, by a service of one shop and by one that
// signs up accounts alike.
TEST_P(ShopAccount, TheDirectoryMapsTheAccountAskedForAndNamesNoAccountItself) {
    const struct {
        const char* asked;
        bool found;
    } cases[] = {{"晨光服饰", true}, {"", false}, {"别的店", false}, {" 晨光服饰", false}};
    Start("晨光服饰");
    const auto check = [&](const char* service) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(service) + " asked for \"" + c.asked + "\"");
            const HttpReply r = Directory(c.asked);
            EXPECT_EQ(r.Value("ReturnValue") == "ok", c.found);
            EXPECT_EQ(r.HasRow("webhost"), c.found);
            if (c.found) {
                EXPECT_EQ(r.Value("webhost").rfind("http", 0), 0u) << r.Value("webhost");
            }
            EXPECT_FALSE(r.HasRow("account"));
        }
    };
    check("one shop");

    service_->Stop();
    svc::ServiceSettings s = service_->settings();
    s.port = 0;
    s.directoryPort = 0;
    service_ = std::make_unique<svc::HttpService>(db_.database(), s);
    svc::RegisterAllRoutes(*service_);
    service_->SetAccountLookup([](const std::string&) { return std::string(); });
    service_->Start();
    check("with sign-up");
}

// Services on one database that start together, at the database's first start with a name given or none, take
// turns recording the account and opening it: every one starts, all answer to the same name, recorded once, and
// the account has one "管理员", one card kind and the starter templates once.
TEST_P(ShopAccount, ServicesStartingTogetherRecordTheAccountOnce) {
    constexpr size_t kServices = 8;
    for (const std::string given : {"晨光服饰", ""}) {
        SCOPED_TRACE(given);
        TestDb fresh(GetParam());
        std::vector<std::string> names(kServices), faults(kServices);
        std::latch ready(kServices);
        std::vector<std::thread> services;
        for (size_t i = 0; i < kServices; ++i)
            services.emplace_back([&, i] {
                auto c = fresh.database().Acquire();
                ready.arrive_and_wait();
                try {
                    names[i] = accounts::ServiceAccountName(*c, given, "测试账号");
                    accounts::OpenAccount(*c, kPassword);
                } catch (const std::exception& e) {
                    faults[i] = e.what();
                }
            });
        for (auto& t : services) t.join();
        EXPECT_EQ(faults, std::vector<std::string>(kServices));
        EXPECT_EQ(names, std::vector<std::string>(kServices, given.empty() ? "测试账号" : given));
        const auto count = [&](const std::string& sql) { return fresh.Connect()->Query(sql).rows.at(0).at(0).AsInteger(); };
        EXPECT_EQ(count("SELECT COUNT(*) FROM dumo_account"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM dumo_account WHERE IsOwn = 1"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM operator"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM bank"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM report"), static_cast<int64_t>(procs::StarterReports().size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ShopAccount, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

// The program itself: the name given once at the first start is the account's at every later start, and the
// start says which name the users log in with.
std::string StartedAccountLine(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text, line;
    if (rc == 0) {
        FILE* in = fdopen(out[0], "r");
        char buf[1024];
        while (fgets(buf, sizeof buf, in)) {
            text += buf;
            if (std::string(buf).rfind("dumoserver: account ", 0) == 0) {
                line = buf;
                break;
            }
        }
        kill(pid, SIGTERM);
        fclose(in);
        int status = 0;
        waitpid(pid, &status, 0);
    } else {
        close(out[0]);
    }
    return line.empty() ? "no account line in: " + text : line.substr(0, line.find(" (the name"));
}

TEST(ShopAccountProgram, TheNameGivenOnceIsTheAccountsAtEveryStart) {
    const std::string program = BuiltFileInTestFolder("dumoserver");
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("dumo-shop-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::vector<std::string> common = {program, "--data", dir.string(), "--port", "0", "--directory-port", "-1"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = common;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    EXPECT_EQ(StartedAccountLine(with({"--account", "晨光服饰", "--admin-password", kPassword})),
              "dumoserver: account 晨光服饰");
    EXPECT_EQ(StartedAccountLine(with({})), "dumoserver: account 晨光服饰");
    EXPECT_EQ(StartedAccountLine(with({"--account=晨光服饰二店"})), "dumoserver: account 晨光服饰二店");
    EXPECT_EQ(StartedAccountLine(with({})), "dumoserver: account 晨光服饰二店");
    std::filesystem::remove_all(dir);
}

// A dumoserver process with its output in a file of its own.
class Program {
public:
    Program(const std::vector<std::string>& args, const std::string& output) : output_(output) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    std::string Output() const {
        std::ifstream in(output_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool Ended() {
        if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = 0;
        return pid_ <= 0;
    }
    // Once ended: its exit code, or -1 when a signal ended it.
    int ExitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
    // Whether it serves, or has ended, before the far bound against a hang.
    void WaitToServeOrEnd() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (std::chrono::steady_clock::now() < until && !Port() && !Ended())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The port it serves on, once it says so; 0 before.
    int Port() const {
        const std::string text = Output(), mark = "dumoserver: data host http://127.0.0.1:";
        const size_t at = text.find(mark);
        return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + mark.size());
    }

private:
    std::string output_;
    pid_t pid_ = 0;
    int status_ = -1;
};

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// An empty store of one engine for programs to start on, and a folder for their outputs (and their data folders,
// on PostgreSQL).
struct EmptyStore {
    explicit EmptyStore(const std::string& backend)
        : fresh(backend, false),
          outputs(std::filesystem::temp_directory_path() / ("dumo-store-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(outputs);
    }
    ~EmptyStore() { std::filesystem::remove_all(outputs); }
    // The n-th program's data folder: on SQLite the store's own.
    std::string DataDir(int n = 0) const {
        return fresh.url().empty() ? fresh.dataDir() : (outputs / ("data" + std::to_string(n))).string();
    }
    // The n-th program's command line, and more.
    std::vector<std::string> Args(int n, const std::vector<std::string>& more) const {
        std::vector<std::string> args = {BuiltFileInTestFolder("dumoserver"), "--data", DataDir(n), "--port", "0",
                                         "--directory-port", "-1"};
        if (!fresh.url().empty()) args.insert(args.end(), {"--db", fresh.url()});
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    std::unique_ptr<Program> Start(int n, const std::vector<std::string>& more) const {
        return std::make_unique<Program>(Args(n, more), (outputs / ("out" + std::to_string(n))).string());
    }
    int64_t Count(const std::string& sql) { return fresh.Connect()->Query(sql).rows.at(0).at(0).AsInteger(); }

    testdb::FreshDatabase fresh;
    std::filesystem::path outputs;
};

std::string LoginThrough(int port, const std::string& account) {
    return testkit::PostTo(port, svc::RoutePath("DALURL_Login_BackEnd"),
                           testkit::EncodeBody({{"UserName", auth::kAdminName}, {"Password", kPassword}, {"UserAccount", account}}))
        .Value("ReturnValue");
}

// Four services started at one moment on one empty store, making the demo or a named account: every one serves
// (its users log in through it), and what the start makes is made once: the migrations recorded once each, one
// account, one demo or one first user.
TEST(ShopAccountProgram, ServicesStartedTogetherOnAnEmptyStoreAllServeWithTheDataMadeOnce) {
    constexpr int kServices = 4;
    for (const std::string& backend : testdb::Backends())
        for (const bool demo : {true, false}) {
            SCOPED_TRACE(backend + (demo ? " with the demo" : " with a named account"));
            EmptyStore store(backend);
            const std::string account = demo ? "测试账号" : "晨光服饰";
            std::vector<std::unique_ptr<Program>> services;
            for (int i = 0; i < kServices; ++i)
                services.push_back(store.Start(i, demo ? std::vector<std::string>{"--demo=small", "--demo-password", kPassword}
                                                       : std::vector<std::string>{"--account", account, "--admin-password", kPassword}));
            std::string all;
            for (auto& p : services) {
                // Each start waits for the one making the store as long as that runs.
                p->WaitToServeOrEnd();
                all += p->Output();
            }
            std::vector<std::string> answers(kServices);
            std::vector<std::thread> logins;
            for (int i = 0; i < kServices; ++i)
                if (const int port = services[static_cast<size_t>(i)]->Port())
                    logins.emplace_back([&, i, port] { answers[static_cast<size_t>(i)] = LoginThrough(port, account); });
            for (auto& t : logins) t.join();
            EXPECT_EQ(answers, std::vector<std::string>(kServices, "ok")) << all;
            services.clear();
            const auto migrations = static_cast<int64_t>(schema::AllMigrations().size());
            EXPECT_EQ(store.Count("SELECT COUNT(*) FROM dumo_migrations"), migrations);
            EXPECT_EQ(store.Count("SELECT COUNT(DISTINCT version) FROM dumo_migrations"), migrations);
            EXPECT_EQ(store.Count("SELECT COUNT(*) FROM dumo_account"), 1);
            EXPECT_EQ(store.Count("SELECT COUNT(*) FROM dumo_account WHERE IsOwn = 1"), 1);
            if (demo) {
                EXPECT_EQ(Occurrences(all, "dumoserver: making the demo..."), 1u) << all;
                EXPECT_EQ(Occurrences(all, "demo history: "), 1u) << all;
                EXPECT_EQ(store.Count("SELECT COUNT(*) FROM operator"), 2);
                EXPECT_EQ(store.Count("SELECT COUNT(*) FROM store"), 3);
            } else {
                EXPECT_EQ(Occurrences(all, "created user "), 1u) << all;
                EXPECT_EQ(store.Count("SELECT COUNT(*) FROM operator"), 1);
                EXPECT_EQ(store.Count("SELECT COUNT(*) FROM bank"), 1);
            }
        }
}

// A start waits for what another service starting on the same store writes as long as that takes (the large
// demo takes minutes; SQLite gives a write a few seconds while serving), and serves once it is done.
TEST(ShopAccountProgram, AStartWaitsForAnotherStartsWritesAsLongAsTheyTake) {
    for (const std::string& backend : testdb::Backends()) {
        SCOPED_TRACE(backend);
        EmptyStore store(backend);
        std::unique_ptr<Program> service;
        {
            // Another start at its work: on SQLite the write lock, on PostgreSQL the migrations' lock.
            auto other = store.fresh.Connect();
            db::Transaction tx(*other);
            if (backend != "sqlite")
                other->Query("SELECT pg_advisory_xact_lock(@k)", {{"k", Value(schema::kMigrationLock)}});
            service = store.Start(0, {"--account", "晨光服饰", "--admin-password", kPassword});
            const auto held = std::chrono::steady_clock::now() + std::chrono::seconds(7);
            while (std::chrono::steady_clock::now() < held && !service->Ended() && !service->Port())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(service->Ended()) << service->Output();
            EXPECT_EQ(service->Port(), 0) << service->Output();
        }
        service->WaitToServeOrEnd();
        ASSERT_GT(service->Port(), 0) << service->Output();
        EXPECT_EQ(LoginThrough(service->Port(), "晨光服饰"), "ok");
    }
}

// A name that cannot be an account's ends the start with the reason, the same on both engines, before anything of
// the account is stored: one far longer than its column (a megabyte, which PostgreSQL's index cannot hold), one
// holding a direction mark or override, one with a NUL from the settings file.
TEST(ShopAccountProgram, ANameThatCannotBeAnAccountsEndsTheStartWithTheReason) {
    const struct {
        const char* what;
        std::string given, settings, reason;
    } names[] = {
        {"100 KB", std::string(100000, 'x'), "", "账号名不能使用：“AccountName”太长，最多 50 个字符！"},
        {"1 MB in the settings file", "", "[server]\naccount=" + std::string(1 << 20, 'x') + "\n",
         "账号名不能使用：“AccountName”太长，最多 50 个字符！"},
        {"a right-to-left mark", "\u200F晨光服饰", "", "账号名含有控制字符或不显示的字符（U+200F），请换一个账号名！"},
        {"a right-to-left override", "晨光\u202E饰服", "", "账号名含有控制字符或不显示的字符（U+202E），请换一个账号名！"},
        {"a NUL in the settings file", "", std::string("[server]\naccount=晨光") + '\0' + "服饰\n",
         "账号名含有控制字符或不显示的字符（U+0000），请换一个账号名！"},
    };
    for (const std::string& backend : testdb::Backends()) {
        SCOPED_TRACE(backend);
        EmptyStore store(backend);
        const std::string settings = store.DataDir() + "/dumoserver.ini";
        std::filesystem::create_directories(store.DataDir());
        for (const auto& n : names) {
            SCOPED_TRACE(n.what);
            std::filesystem::remove(settings);
            if (!n.settings.empty()) std::ofstream(settings, std::ios::binary) << n.settings;
            std::vector<std::string> more = {"--admin-password", kPassword};
            if (!n.given.empty()) more.insert(more.end(), {"--account", n.given});
            const std::unique_ptr<Program> service = store.Start(0, more);
            service->WaitToServeOrEnd();
            const std::string output = service->Output();
            ASSERT_TRUE(service->Ended()) << output.substr(0, 2000);
            EXPECT_EQ(service->ExitCode(), 1);
            EXPECT_EQ(output, "dumoserver: " + n.reason + "\n");
        }
        EXPECT_EQ(store.Count("SELECT COUNT(*) FROM dumo_account"), 0);
        EXPECT_EQ(store.Count("SELECT COUNT(*) FROM operator"), 0);
    }
}

}  // namespace shop_account_test
