// Login over HTTP against an in-process dumoserver: a wrong password for a known user name, any password
// for an unknown name, and a right password, interleaved so that machine load falls on all three alike.
// The first two must cost the same (an unknown name is not told apart by its answer time). Prints the
// median and the 10th/90th percentile of each, and the ratio of the medians, at the service's own hash cost.
// Then 50 logins at once beside a client's small reads: the reads' p99 (target < 100 ms) and the same alone.
// Then a shop chain's morning: logins sent by tills that gave up and reset their connections, and the wait of the
// next login behind them; and 500 tills logging in at once (target: all served within 30 s on eight cores, other
// calls' p99 < 250 ms meanwhile), beside the floor: as many bare password checks on as many threads as cores, by
// the clock and in processor time per check (the clock's floor moves with the machine's load from one minute to the
// next; the processor time a login costs beside a bare check's does not).
//
//   bench_server_login [--rounds N] [--tills N] [--gone N] [--only times|crowd|morning]
//                                     (rounds: N users, each asked once per kind; the address is held back after
//                                      50 failures, so N is at most 24; tills: logins at once, 500; gone: logins
//                                      sent and reset, 200)
// PostgreSQL runs too when DUMO_TEST_PG names a server.
#include <fcntl.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchTiming.h"
#include "RawConnection.h"
#include "TestServer.h"
#include "server/auth/Operators.h"
#include "server/auth/Passwords.h"
#include "server/db/Database.h"
#include "server/http/RouteList.h"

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
    const int kLogins = BenchSize(50, 4);
    testkit::TestServer server(kind);
    auth::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    const std::string rights(180, '0');
    for (int i = 0; i < kLogins; ++i) server.AddOperator("clerk" + std::to_string(i), "pass-" + std::to_string(i), rights);
    const std::string token = server.Login(auth::kAdminName, testkit::kAdminPassword);
    const double alone = ReadsP99(server, token, [] { std::this_thread::sleep_for(std::chrono::milliseconds(BenchSize(2000, 200))); });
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

// Operators till0 ... tillN-1 whose stored digest is one made at the service's own cost: each check costs what a
// clerk's does, without making each digest first.
void AddTills(testkit::TestServer& server, int tills, const std::string& password) {
    const std::string digest = auth::HashPassword(password);
    auto c = server.db().Connect();
    db::Transaction tx(*c);
    for (int i = 0; i < tills; ++i)
        c->Execute("insert into operator (cUserName, cPassword, bSuper, cRight, cType, cClass, cWhCode) "
                   "values (@n, @p, 0, @r, '营业员', '', '')",
                   {{"@n", Value("till" + std::to_string(i))}, {"@p", Value(digest)}, {"@r", Value(std::string(180, '0'))}});
    tx.Commit();
}

std::string LoginRequest(const std::string& user, const std::string& password) {
    const std::string body = testkit::EncodeBody({{"UserName", user}, {"Password", password}, {"UserAccount", "测试账号"}});
    return "POST " + svc::RoutePath("DALURL_Login_BackEnd") + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Logins of tills till0 ... tillN-1 sent all at once, as from as many machines: one thread drives every
// connection (a thread per till would load the service's own process with their stacks). The milliseconds from
// the start to each answer; refused counts the answers without a token.
std::vector<double> CrowdOfLogins(int port, int tills, const std::string& password, int& refused) {
    struct Till {
        int fd = -1;
        std::string request, answer;
        size_t sent = 0;
        double ms = 0;
    };
    std::vector<Till> crowd(static_cast<size_t>(tills));
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < tills; ++i) {
        Till& t = crowd[static_cast<size_t>(i)];
        t.fd = testkit::ConnectLoopback(port);
        if (t.fd < 0) throw std::runtime_error("cannot connect");
        ::fcntl(t.fd, F_SETFL, ::fcntl(t.fd, F_GETFL) | O_NONBLOCK);
        t.request = LoginRequest("till" + std::to_string(i), password);
    }
    size_t open = crowd.size();
    std::vector<pollfd> polled;
    std::vector<Till*> of;
    char buf[65536];
    while (open > 0) {
        polled.clear();
        of.clear();
        for (Till& t : crowd) {
            if (t.fd < 0) continue;
            polled.push_back({t.fd, static_cast<short>(t.sent < t.request.size() ? POLLOUT : POLLIN), 0});
            of.push_back(&t);
        }
        if (::poll(polled.data(), polled.size(), 300000) <= 0) throw std::runtime_error("the logins stalled");
        for (size_t k = 0; k < polled.size(); ++k) {
            if (polled[k].revents == 0) continue;
            Till& t = *of[k];
            if (t.sent < t.request.size()) {
                const ssize_t n = ::send(t.fd, t.request.data() + t.sent, t.request.size() - t.sent, MSG_NOSIGNAL);
                if (n > 0) t.sent += static_cast<size_t>(n);
                continue;
            }
            const ssize_t n = ::recv(t.fd, buf, sizeof buf, 0);
            if (n > 0) {
                t.answer.append(buf, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EAGAIN) continue;
            t.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            ::close(t.fd);
            t.fd = -1;
            --open;
        }
    }
    std::vector<double> ms;
    refused = 0;
    for (const Till& t : crowd) {
        ms.push_back(t.ms);
        refused += t.answer.find("id_token") == std::string::npos;
    }
    return ms;
}

struct Took {
    double seconds = 0, cpuSeconds = 0;   // by the clock; processor time of this whole process
};

// The floor of a crowd of logins: as many bare checks of the same digest, on as many threads as cores.
Took BareChecks(int checks, const std::string& password) {
    const std::string digest = auth::HashPassword(password);
    std::atomic<int> next{0};
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        threads.emplace_back([&] {
            while (next++ < checks)
                if (crypto_pwhash_str_verify(digest.c_str(), password.data(), password.size()) != 0)
                    std::fprintf(stderr, "a bare check failed\n");
        });
    for (auto& t : threads) t.join();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), ProcessCpuSeconds() - cpu0};
}

// A chain's morning. First `gone` logins are sent by tills that give up at once and reset their connections, and
// one more login is timed behind them; then `tills` logins at once, each timed, beside another client's reads.
void Morning(testkit::TestDb::Kind kind, const char* name, int tills, int gone) {
    constexpr const char* kPassword = "Till-Pass-1";
    testkit::TestServer server(kind);
    const std::string token = server.Login(auth::kAdminName, testkit::kAdminPassword);
    auth::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    AddTills(server, std::max(tills, gone + 1), kPassword);
    std::printf("%-10s  a morning, load %s\n", name, LoadAverage().c_str());
    const Took bareTook = BareChecks(tills, kPassword);
    const double bare = bareTook.seconds;
    std::printf("%-10s  floor: %d bare password checks on %u threads: %.1f s, %.0f ms of processor time each\n", name,
                tills, std::max(1u, std::thread::hardware_concurrency()), bare, 1e3 * bareTook.cpuSeconds / tills);

    {
        std::vector<std::unique_ptr<testkit::RawConnection>> left;
        for (int i = 0; i < gone; ++i) {
            left.push_back(std::make_unique<testkit::RawConnection>(server.port(), false));
            left.back()->Send(LoginRequest("till" + std::to_string(i), kPassword));
        }
        for (auto& c : left) c->Reset();
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = !server.Login("till" + std::to_string(gone), kPassword).empty();
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%-10s  %d logins sent and reset at once, the next login %s after %.2f s\n", name, gone,
                    ok ? "served" : "REFUSED", waited);
        std::this_thread::sleep_for(std::chrono::milliseconds(BenchSize(2000, 200)));   // whatever still runs of them ends
    }

    const double alone = ReadsP99(server, token, [] { std::this_thread::sleep_for(std::chrono::milliseconds(BenchSize(2000, 200))); });
    std::vector<double> ms;
    int refused = 0;
    double allSeconds = 0, cpuSeconds = 0;
    const double p99 = ReadsP99(server, token, [&] {
        const double cpu0 = ProcessCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        ms = CrowdOfLogins(server.port(), tills, kPassword, refused);
        allSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpuSeconds = ProcessCpuSeconds() - cpu0;
    });
    const Spread spread = SpreadOf(ms);
    std::printf("%-10s  %d tills logging in at once: all answered within %.1f s (%.1fx the floor; target < 30 s), %d "
                "refused; half of them within %.1f s, 90 %% within %.1f s; other calls' p99 %.1f ms meanwhile (target < 250 ms), "
                "%.1f ms alone\n",
                name, tills, allSeconds, allSeconds / bare, refused, spread.median / 1e3, spread.p90 / 1e3, p99, alone);
    // The service, the tills' client and the reader all run in this process: its processor time per login beside a
    // bare check's says what the service spends besides the digest, whatever the machine's load did to the clock.
    std::printf("%-10s  processor time per login %.0f ms (service, tills and reader), a bare check's %.0f ms: %.2fx\n", name,
                1e3 * cpuSeconds / tills, 1e3 * bareTook.cpuSeconds / tills, cpuSeconds / bareTook.cpuSeconds);
    std::printf("%-10s  load %s\n", name, LoadAverage().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = BenchSize(24, 2), tills = BenchSize(500, 8), gone = BenchSize(200, 4);
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else if (a == "--tills" && i + 1 < argc) tills = std::atoi(argv[++i]);
        else if (a == "--gone" && i + 1 < argc) gone = std::atoi(argv[++i]);
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_server_login [--rounds N] [--tills N] [--gone N] [--only times|crowd|morning]\n");
            return 2;
        }
    }
    if (rounds < 2 || rounds > 24) {
        std::fprintf(stderr, "rounds: 2 to 24\n");
        return 2;
    }
    std::printf("load %s\n", LoadAverage().c_str());
    const auto backend = [&](testkit::TestDb::Kind kind, const char* name) {
        if (only.empty() || only == "times") Run(kind, name, rounds);
        if (only.empty() || only == "crowd") Crowd(kind, name);
        if (only.empty() || only == "morning") Morning(kind, name, tills, gone);
    };
    backend(testkit::TestDb::Kind::SQLite, "SQLite");
    if (const char* pg = std::getenv("DUMO_TEST_PG"); pg && *pg) backend(testkit::TestDb::Kind::PostgreSQL, "PostgreSQL");
    std::printf("load %s\n", LoadAverage().c_str());
    return 0;
}
