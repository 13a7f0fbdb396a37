// Every member's points recomputed on the large demo account (the member window asks for it when
// ReCalcVipPileOnOpen=1), through the wire as the window asks: alone, and again while a till logs in again and
// again (how many logins were answered meanwhile and the longest a login waited: the write lock is let go between
// ranges of bills). Beside it the floor: the same statements over all bills in one range, on a connection of the
// service's own with no call around them. Each with the ledger right (nothing to change) and with every bill's
// points to book, on the demo as it is made (two retail sales in five are a member's, with the card). Last, the
// service stopped in the middle of a recompute: how long the stop takes.
// SQLite, or PostgreSQL when DUMO_TEST_PG is set; DUMO_BENCH_STORE keeps the account between runs (a folder, or a
// database's URL), such as one made by dumoserver --demo=large --demo-password bench-reports-1.
//   bench_server_points
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "BenchTiming.h"
#include "KeptAccount.h"
#include "LoopbackService.h"
#include "TestServer.h"
#include "server/documents/BillPoints.h"
#include "server/http/RouteList.h"

namespace {

using Clock = std::chrono::steady_clock;

double Load() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

testkit::HttpReply Post(int port, const std::string& route, const std::vector<testkit::Row>& rows,
                        const std::string& token = {}) {
    httplib::Client http("127.0.0.1", port);
    http.set_read_timeout(3600);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    testkit::HttpReply r;
    if (auto res = http.Post(svc::RoutePath(route), headers, testkit::EncodeBody(rows),
                             "application/x-www-form-urlencoded; charset=UTF-8")) {
        r.status = res->status;
        r.body = std::move(res->body);
    }
    return r;
}

class Points {
public:
    explicit Points(db::Database& database) : database_(database) { Start(); }

    void Start() {
        service_ = MakeLoopbackService(database_, 8);
        service_->Start();
        token_ = Login();
        if (token_.empty()) throw std::runtime_error("no login");
    }
    std::string Login() {
        const testkit::HttpReply r = Post(service_->port(), "DALURL_Login_BackEnd",
                                          {{"UserName", "管理员"}, {"Password", TKeptAccount::kPassword},
                                           {"UserAccount", service_->settings().account}});
        return r.status == 200 && r.Value("ReturnValue") == "ok" ? r.Value("id_token") : std::string();
    }
    int Recompute() {
        return Post(service_->port(), "DALURL_ServerScript_ExecuteSP", {{"cmdname", "usp_Vip_UpdatePileAll;1"}}, token_)
            .status;
    }
    svc::HttpService& service() { return *service_; }

    // The recompute through the wire with logins beside it, its floor, with the ledger right (nothing to change)
    // and with every bill's rows to book.
    void Measure(const char* what) {
        auto c = database_.Acquire();
        const auto count = [&](const std::string& sql) { return c->Query(sql).rows.at(0).at(0).AsInteger(); };
        const int64_t lines = count("select count(*) from selld") + count("select count(*) from sellbackd");
        const int64_t carded = count("select count(*) from selld d join vip v on v.vipcardid = d.VipCardId") +
                               count("select count(*) from sellbackd d join vip v on v.vipcardid = d.VipCardId");
        std::printf("  %s: %lld sales, %lld returns, %lld of %lld lines with a member's card\n", what,
                    static_cast<long long>(count("select count(*) from sell")),
                    static_cast<long long>(count("select count(*) from sellback")), static_cast<long long>(carded),
                    static_cast<long long>(lines));
        documents::BillPoints::AllOptions whole;
        whole.firstBatch = whole.minBatch = whole.maxBatch = 100000000;
        const auto floor = [&] {
            const auto start = Clock::now();
            const double cpu = ProcessCpuSeconds();
            documents::BillPoints::RecalcAll(*c, "管理员", whole);
            return std::pair{Seconds(start), ProcessCpuSeconds() - cpu};
        };
        const auto empty = [&] { c->Execute("delete from vippile where sourcetype in (1, 2)"); };
        const auto rightFloor = floor();
        Timed("the ledger right", rightFloor, [] {});
        empty();
        const auto emptyFloor = floor();
        Timed("every bill's points to book", emptyFloor, empty);
        std::printf("    %lld ledger rows\n", static_cast<long long>(count("select count(*) from vippile")));
    }

    // The call alone (the clock and the processor time, the service's), then again beside a till's logins.
    template <class Before>
    void Timed(const char* what, std::pair<double, double> floor, Before before) {
        before();
        auto start = Clock::now();
        const double cpu = ProcessCpuSeconds();
        int status = Recompute();
        const double alone = Seconds(start), aloneCpu = ProcessCpuSeconds() - cpu;
        std::printf("    %s: through the wire %.2f s, %.2f s of processor time (answer %d); floor (the same statements "
                    "in one range on a connection) %.2f s, %.2f s of processor time; load %.1f\n",
                    what, alone, aloneCpu, status, floor.first, floor.second, Load());
        // A login costs its password hash whatever else runs: the longest of a few alone, to compare with.
        double login = 0;
        for (int i = 0; i < 3; ++i) {
            const auto at = Clock::now();
            Login();
            login = std::max(login, Seconds(at));
        }
        before();
        std::atomic<bool> running{true};
        int logins = 0, refused = 0;
        double longest = 0;
        std::thread till([&] {
            while (running) {
                const auto at = Clock::now();
                const bool ok = !Login().empty();
                if (!running) break;
                ++logins;
                refused += ok ? 0 : 1;
                longest = std::max(longest, Seconds(at));
            }
        });
        start = Clock::now();
        status = Recompute();
        const double call = Seconds(start);
        running = false;
        till.join();
        std::printf("      again beside a till logging in: %.2f s (answer %d); %d logins answered, %d refused, the "
                    "longest %.0f ms (alone %.0f ms); load %.1f\n",
                    call, status, logins - refused, refused, longest * 1000, login * 1000, Load());
    }

private:
    db::Database& database_;
    std::unique_ptr<svc::HttpService> service_;
    std::string token_;
};

void Run(bool postgres) {
    const char* scale = BenchSmallest() ? "small" : "large";
    std::printf("%s, the %s demo\n", postgres ? "PostgreSQL" : "SQLite", scale);
    TKeptAccount account(scale);
    db::Database& database = account.database();
    Points points(database);
    points.Measure("the demo as made");

    // A stop in the middle of a recompute: the service is back at once.
    std::thread call([&] { points.Recompute(); });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto stopStart = Clock::now();
    points.service().Stop();
    std::printf("  the service stopped 1 s into a recompute: the stop took %.2f s (load %.1f)\n", Seconds(stopStart),
                Load());
    call.join();
}

}  // namespace

int main() {
    try {
        Run(std::getenv("DUMO_TEST_PG") != nullptr);   // the account's store follows the same setting
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_server_points: %s\n", e.what());
        return 1;
    }
    return 0;
}
