// Login over HTTP against an in-process dumoserver: a wrong password for a known user name, any password
// for an unknown name, and a right password, interleaved so that machine load falls on all three alike.
// The first two must cost the same (an unknown name is not told apart by its answer time). Prints the
// median and the 10th/90th percentile of each, and the ratio of the medians, at the service's own hash cost.
// Then 50 logins at once beside a client's small reads: the reads' p99 (target < 100 ms) and the same alone.
//
//   bench_server_login [--rounds N]   (N users, each asked once per kind; the address is held back after 50
//                                      failures, so N is at most 24)
// PostgreSQL runs too when DUMO_TEST_PG names a server.
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BenchTiming.h"
#include "TestServer.h"
#include "server/auth/Operators.h"
#include "server/auth/Passwords.h"

namespace {

struct Spread {
    double p10 = 0, median = 0, p90 = 0;
};

Spread SpreadOf(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1) + 0.5)]; };
    return {at(0.1), at(0.5), at(0.9)};
}

void Run(testkit::TestDb::Kind kind, const char* name, int rounds) {
    testkit::TestServer server(kind);
    // the tests' server lowers the hash cost; the service's own is what tells names apart or not
    auth::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    const std::string rights(180, '0');
    for (int i = 0; i < rounds; ++i) server.AddOperator("user" + std::to_string(i), "right-" + std::to_string(i), rights);
    server.Login("user0", "right-0");   // connections and caches warm

    std::vector<double> known, unknown, right;
    const auto timed = [&](std::vector<double>& into, const std::string& user, const std::string& password, bool expect) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = !server.Login(user, password).empty();
        into.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (ok != expect) std::fprintf(stderr, "%s: login of %s answered %s\n", name, user.c_str(), ok ? "ok" : "refused");
    };
    for (int i = 0; i < rounds; ++i) {
        const std::string user = "user" + std::to_string(i);
        // one failure per name stays below the name's own delay; the right password clears it
        timed(known, user, "wrong-" + std::to_string(i), false);
        timed(unknown, "nobody" + std::to_string(i), "wrong-" + std::to_string(i), false);
        timed(right, user, "right-" + std::to_string(i), true);
    }
    const Spread k = SpreadOf(known), u = SpreadOf(unknown), r = SpreadOf(right);
    std::printf("%-10s  known name, wrong password  %7.1f ms (p10 %.1f, p90 %.1f)\n", name, k.median, k.p10, k.p90);
    std::printf("%-10s  unknown name                %7.1f ms (p10 %.1f, p90 %.1f)\n", name, u.median, u.p10, u.p90);
    std::printf("%-10s  right password              %7.1f ms (p10 %.1f, p90 %.1f)\n", name, r.median, r.p10, r.p90);
    std::printf("%-10s  unknown / known (medians)   %7.2f\n", name, u.median / k.median);
}

// Small reads (the colour list) of one logged-in client, one after another for as long as `busy` runs beside
// them: their 99th percentile in milliseconds.
double ReadsP99(testkit::TestServer& server, const std::string& token, const std::function<void()>& busy) {
    std::atomic<bool> done{false};
    std::vector<double> ms;
    std::thread reader([&] {
        while (!done) {
            const auto t0 = std::chrono::steady_clock::now();
            if (server.Post("DALURL_Color_GetAll", {}, token).status != 200) std::fprintf(stderr, "a read failed\n");
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    });
    busy();
    done = true;
    reader.join();
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[static_cast<size_t>(0.99 * static_cast<double>(ms.size() - 1))];
}

// 50 clerks logging in at once (each check takes its password-digest slot in turn) while another client reads:
// the reads' p99 beside the same reads alone, in the same run.
void Crowd(testkit::TestDb::Kind kind, const char* name) {
    constexpr int kLogins = 50;
    testkit::TestServer server(kind);
    auth::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    const std::string rights(180, '0');
    for (int i = 0; i < kLogins; ++i) server.AddOperator("clerk" + std::to_string(i), "pass-" + std::to_string(i), rights);
    const std::string token = server.Login(auth::kAdminName, testkit::kAdminPassword);
    const double alone = ReadsP99(server, token, [] { std::this_thread::sleep_for(std::chrono::seconds(2)); });
    std::atomic<int> refused{0};
    const auto t0 = std::chrono::steady_clock::now();
    const double crowded = ReadsP99(server, token, [&] {
        std::vector<std::thread> clerks;
        for (int i = 0; i < kLogins; ++i)
            clerks.emplace_back([&, i] {
                if (server.Login("clerk" + std::to_string(i), "pass-" + std::to_string(i)).empty()) ++refused;
            });
        for (auto& t : clerks) t.join();
    });
    const double crowdMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-10s  %d logins at once took %.0f ms (%d refused); other calls' p99 %.1f ms beside them, %.1f ms "
                "alone (target < 100 ms)\n",
                name, kLogins, crowdMs, refused.load(), crowded, alone);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 24;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: bench_server_login [--rounds N]\n");
            return 2;
        }
    }
    if (rounds < 2 || rounds > 24) {
        std::fprintf(stderr, "rounds: 2 to 24\n");
        return 2;
    }
    std::printf("load %s\n", LoadAverage().c_str());
    Run(testkit::TestDb::Kind::SQLite, "SQLite", rounds);
    Crowd(testkit::TestDb::Kind::SQLite, "SQLite");
    if (const char* pg = std::getenv("DUMO_TEST_PG"); pg && *pg) {
        Run(testkit::TestDb::Kind::PostgreSQL, "PostgreSQL", rounds);
        Crowd(testkit::TestDb::Kind::PostgreSQL, "PostgreSQL");
    }
    std::printf("load %s\n", LoadAverage().c_str());
    return 0;
}
