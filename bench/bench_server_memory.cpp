// The service's memory under calls that could make it hold much, measured as this process's resident size
// (the service runs in it; its clients are plain sockets that keep next to nothing of their own):
//  - 12 bodies of 64 MB sent at once without a token (target: add < 50 MB);
//  - 8 slow readers of a client-SQL answer of about 30 MB, of one login and of eight (target: add < 100 MB);
//  - the same answer read ten times against once, and after the service has been quiet a moment (target: after
//    ten <= 1.5x after one).
// SQLite, and PostgreSQL when DUMO_TEST_PG names a server.
// "year": the sale lines of the last year (the sales report's detail) on the large demo account, read whole by
// a plain socket that throws them away: the service's resident size before, at its peak during one report, after
// one and after ten (at once and once the service has been quiet a moment). The account follows DUMO_TEST_PG;
// DUMO_BENCH_STORE keeps it between runs (a folder, or an existing database's URL).
// "bursts [QUIET [ROUNDS]]": 12 bodies of 64 MB at once from a clerk and ROUNDS (4) rounds of 10,000 dropped
// requests, each followed by QUIET (30) seconds without calls: resident size before, at the peak and after, of the
// service alone (in a process of its own, apart from the bodies this one holds to send).
//   bench_server_memory [year | bursts [QUIET [ROUNDS]]]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <string>
#include <thread>
#include <vector>

#include "BenchTiming.h"
#include "KeptAccount.h"
#include "ResidentMemory.h"
#include "RawConnection.h"
#include "TestServer.h"
#include "server/auth/Operators.h"
#include "server/auth/Passwords.h"
#include "server/db/BulkInsert.h"
#include "server/http/HttpService.h"
#include "server/http/RouteList.h"

namespace {

using Clock = std::chrono::steady_clock;

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("cannot connect");
    return fd;
}

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads the answer's status line and throws the rest away; the status (and the body's length, when asked).
int ReadAndDiscard(int fd, size_t* bodyBytes = nullptr) {
    std::string head;
    char buf[65536];
    size_t length = 0, body = 0;
    bool inBody = false;
    int status = 0;
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        if (!inBody) {
            head.append(buf, static_cast<size_t>(n));
            const size_t end = head.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            status = std::atoi(head.c_str() + 9);
            const size_t at = head.find("Content-Length: ");
            length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
            body = head.size() - end - 4;
            inBody = true;
        } else {
            body += static_cast<size_t>(n);
        }
        if (inBody && body >= length) break;
    }
    if (bodyBytes) *bodyBytes = body;
    return status;
}

std::string Call(const std::string& path, const std::string& token, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token + "\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

void Run(testkit::TestDb::Kind kind, const char* name) {
    testkit::TestServer server(kind);
    const std::string token = server.Login(auth::kAdminName, testkit::kAdminPassword);
    std::vector<std::string> tokens{token};
    for (int i = 1; i < 8; ++i) {
        server.AddOperator("reader" + std::to_string(i), "Reader-Pass-1", std::string(180, '1'));
        tokens.push_back(server.Login("reader" + std::to_string(i), "Reader-Pass-1"));
    }
    {
        auto c = server.db().Connect();
        std::vector<std::vector<Value>> rows;
        for (int i = 0; i < BenchSize(100000, 1000); ++i)
            rows.push_back({Value(std::string("M").append(std::to_string(1000000 + i))), Value("内存测试货品 " + std::to_string(i) + std::string(60, 'x')),
                            Value("季" + std::to_string(i % 4))});
        db::Transaction tx(*c);
        db::InsertRows(*c, "inventory", {"cInvCode", "cInvName", "cSeason"}, rows);
        tx.Commit();
    }
    const std::string path = svc::RoutePath("DALURL_ServerScript_SelectFromSql");
    const std::string selectBody = testkit::EncodeBody({{"cmdtext", "select * from inventory"}});
    const auto readOnce = [&](const std::string& t) {
        const int fd = Connect(server.port());
        const std::string call = Call(path, t, selectBody);
        SendAll(fd, call.data(), call.size());
        const int status = ReadAndDiscard(fd);
        ::close(fd);
        return status;
    };
    std::printf("%s (load %s)\n", name, LoadAverage().c_str());
    if (readOnce(token) != 200) throw std::runtime_error("the client SQL call failed");
    const double afterOne = RssMb();
    std::this_thread::sleep_for(std::chrono::milliseconds(BenchSize(1500, 50)));
    const double afterOneQuiet = RssMb(), afterOneAnon = RssMb("RssAnon:");
    for (int i = 0; i < 9; ++i) readOnce(token);
    const double afterTen = RssMb();
    std::this_thread::sleep_for(std::chrono::milliseconds(BenchSize(1500, 50)));
    const double quiet = RssMb(), quietAnon = RssMb("RssAnon:");
    std::printf("  client SQL answer read once: RSS %.0f MB; ten times: %.0f MB (%.2fx, target <= 1.5x); quiet a moment "
                "after each: %.0f MB and %.0f MB (%.2fx), of it the service's own memory (without mapped database "
                "pages) %.0f MB and %.0f MB (%.2fx)\n", afterOne, afterTen, afterTen / afterOne, afterOneQuiet, quiet,
                quiet / afterOneQuiet, afterOneAnon, quietAnon, quietAnon / afterOneAnon);

    // 12 bodies of 64 MB without a token, all at once.
    {
        const std::string big(static_cast<size_t>(BenchSize(64 << 20, 1 << 20)), 'A');
        const std::string header = "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n";
        std::this_thread::sleep_for(std::chrono::milliseconds(BenchSize(1500, 50)));
        const double before = RssMb();
        PeakRss peak;
        std::atomic<int> refused{0};
        std::vector<std::thread> senders;
        for (int i = 0; i < 12; ++i)
            senders.emplace_back([&] {
                const int fd = Connect(server.port());
                SendAll(fd, header.data(), header.size());
                SendAll(fd, big.data(), big.size());   // cut short by the service after its refusal
                if (ReadAndDiscard(fd) == 401) ++refused;
                ::close(fd);
            });
        for (auto& t : senders) t.join();
        const double top = peak.Stop();
        std::printf("  12 bodies of 64 MB without a token: %d refused (401); RSS %.0f -> peak %.0f MB, +%.0f MB "
                    "(target < 50 MB)\n", refused.load(), before, top, top - before);
    }

    // 8 slow readers: each sends its call and reads nothing for two seconds.
    for (const bool oneLogin : {true, false}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(BenchSize(1500, 50)));
        const double before = RssMb();
        PeakRss peak;
        std::vector<int> fds;
        for (int i = 0; i < 8; ++i) {
            fds.push_back(Connect(server.port()));
            const std::string call = Call(path, tokens[oneLogin ? 0 : i], selectBody);
            SendAll(fds.back(), call.data(), call.size());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(BenchSize(2000, 200)));
        const double top = peak.Stop();
        int answered = 0, busy = 0;
        for (int fd : fds) {
            const int status = ReadAndDiscard(fd);
            answered += status == 200;
            busy += status == 503;
            ::close(fd);
        }
        std::printf("  8 slow readers of %s: %d answered, %d refused as busy; RSS %.0f -> peak %.0f MB, +%.0f MB "
                    "(target < 100 MB)\n", oneLogin ? "one login" : "eight logins", answered, busy, before, top, top - before);
    }
}


// The sale lines of a year through the service, each report read whole as fast as the socket gives it.
void Year(bool pg) {
    TKeptAccount account(BenchSmallest() ? "small" : "large");
    svc::ServiceSettings settings;
    settings.port = 0;
    settings.directoryPort = -1;
    settings.threads = 8;
    svc::HttpService service(account.database(), settings);
    svc::RegisterAllRoutes(service);
    service.Start();
    const auto post = [&](const std::string& route, const std::vector<testkit::Row>& rows, const std::string& token,
                          size_t* bytes) {
        const int fd = Connect(service.port());
        const std::string call = Call(svc::RoutePath(route), token, testkit::EncodeBody(rows));
        SendAll(fd, call.data(), call.size());
        const int status = ReadAndDiscard(fd, bytes);
        ::close(fd);
        return status;
    };
    std::string token;
    {
        const int fd = Connect(service.port());
        const std::string call = Call(svc::RoutePath("DALURL_Login_BackEnd"), "",
                                      testkit::EncodeBody({{"UserName", "管理员"}, {"Password", TKeptAccount::kPassword},
                                                           {"UserAccount", settings.account}}));
        SendAll(fd, call.data(), call.size());
        std::string reply;
        char buf[65536];
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
            reply.append(buf, static_cast<size_t>(n));
            if (reply.find("</DATAPACKET>") != std::string::npos) break;
        }
        ::close(fd);
        testkit::HttpReply r;
        r.status = 200;
        r.body = reply.substr(reply.find("\r\n\r\n") + 4);
        token = r.Value("id_token");
        if (token.empty()) throw std::runtime_error("the login failed");
    }
    const auto day = [](std::time_t t) {
        char text[16];
        std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&t));
        return std::string(text);
    };
    const std::time_t now = std::time(nullptr);
    const std::vector<testkit::Row> year = {
        {"cmdname", "usp_Sell_Detail"}, {"@Begin", day(now - 364 * 86400)}, {"@End", day(now)}, {"@IsDetail", "1"}};
    size_t bytes = 0;
    const auto report = [&] {
        if (const int status = post("DALURL_ServerScript_SelectFromSP", year, token, &bytes); status != 200)
            throw std::runtime_error("the year's sale lines failed: status " + std::to_string(status));
    };
    const auto quiet = [] { std::this_thread::sleep_for(std::chrono::milliseconds(BenchSize(1500, 50))); };
    malloc_trim(0);   // what the seeding left
    quiet();
    const double before = RssMb(), beforeAnon = RssMb("RssAnon:");
    PeakRss peak, peakAnon("RssAnon:");
    report();
    const double top = peak.Stop(), topAnon = peakAnon.Stop();
    const double afterOne = RssMb();
    quiet();
    const double afterOneQuiet = RssMb();
    for (int i = 0; i < 9; ++i) report();
    const double afterTen = RssMb();
    quiet();
    const double afterTenQuiet = RssMb();
    std::printf("%s: sale lines of a year, reply %.0f MB (packet about %.0f MB), load %s\n", pg ? "PostgreSQL" : "SQLite",
                bytes / 1e6, bytes * 0.75 / 1e6, LoadAverage().c_str());
    std::printf("  RSS before %.0f MB; peak during one report %.0f MB (+%.0f MB, target <= 64 MB beyond the rows "
                "being read); of it the service's own memory (without the mapped database pages the rows are read "
                "from) %.0f -> %.0f MB (+%.0f MB)\n", before, top, top - before, beforeAnon, topAnon, topAnon - beforeAnon);
    std::printf("  after one %.0f MB, after ten %.0f MB (%.2fx, target <= 1.5x); quiet a moment later: %.0f MB and "
                "%.0f MB (%.2fx)\n", afterOne, afterTen, afterTen / afterOne, afterOneQuiet, afterTenQuiet,
                afterTenQuiet / afterOneQuiet);
    service.Stop();
}

// The service of the bursts in a process of its own, with a clerk logged in: the memory read is the service's
// alone, not the bodies the benchmark holds to send. Forked before this process starts any thread; the service
// stops when this process closes its end of the pipe.
struct BurstService {
    pid_t pid = 0;
    int port = 0;
    std::string clerk;   // the clerk's token
    int stop = -1, answer = -1;
    BurstService(testkit::TestDb::Kind kind) {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) throw std::runtime_error("no pipe for the service's process");
        std::fflush(stdout);
        pid = fork();
        if (pid == 0) {
            close(up[0]);
            close(down[1]);
            std::string said;
            try {
                testkit::TestServer server(kind);
                std::string clerkRights(180, '0');
                for (int r : {41, 42, 43, 45}) clerkRights[static_cast<size_t>(r - 1)] = '1';
                server.AddOperator("店员", "Clerk-Pass-1", clerkRights, "营业员");
                const std::string token = server.Login("店员", "Clerk-Pass-1");
                // Warm: the calls of the bursts once each, small.
                for (int i = 0; i < 3; ++i) server.Post("DALURL_Color_GetAll", {}, token);
                said = std::to_string(server.port()) + " " + token + "\n";
                if (write(up[1], said.data(), said.size()) != static_cast<ssize_t>(said.size())) _exit(1);
                // Each byte read asks for the allocator's figures: in use and held, in MB.
                char c;
                while (read(down[0], &c, 1) > 0) {
                    const struct mallinfo2 m = mallinfo2();
                    const double figures[2] = {static_cast<double>(m.uordblks + m.hblkhd) / 1048576,
                                               static_cast<double>(m.arena + m.hblkhd) / 1048576};
                    if (write(up[1], figures, sizeof figures) != sizeof figures) break;
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "the bursts' service: %s\n", e.what());
                _exit(1);
            }
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        stop = down[1];
        answer = up[0];
        std::string said;
        for (char c; said.find('\n') == std::string::npos && read(answer, &c, 1) == 1;) said += c;
        if (!said.empty() && said.back() == '\n') said.pop_back();
        const size_t space = said.find(' ');
        if (space == std::string::npos || space + 1 == said.size()) {
            close(stop);
            close(answer);
            waitpid(pid, nullptr, 0);
            throw std::runtime_error("the bursts' service did not start, or the clerk's login failed");
        }
        port = std::stoi(said.substr(0, space));
        clerk = said.substr(space + 1);
    }
    ~BurstService() {
        close(stop);
        close(answer);
        waitpid(pid, nullptr, 0);
    }
    double Rss() const { return RssMb("VmRSS:", pid); }
    // Its own memory (without mapped files: the database's pages), and its allocator's heap in use, in MB.
    std::string Own() const {
        double heap[2] = {0, 0};
        if (write(stop, "m", 1) != 1 || read(answer, heap, sizeof heap) != sizeof heap) return "?";
        char text[96];
        std::snprintf(text, sizeof text, "anonymous %.0f MB, heap in use %.0f MB", RssMb("RssAnon:", pid), heap[0]);
        return text;
    }
};

// Bursts a service must give back: 12 bodies of 64 MB at once from a logged-in clerk (an operators' packet the
// clerk may not store: decoded, then refused by the route's right), then rounds of 10,000 dropped requests (half a body sent,
// a whole call sent, or only a connection, each reset before its answer). The service's resident size before
// each burst, at its peak, and once it has been quiet for `quiet` seconds (target: within 1.2x of before).
void Bursts(testkit::TestDb::Kind kind, const char* name, int quiet, int rounds) {
    BurstService server(kind);
    const std::string& clerk = server.clerk;
    const auto settle = [&] { std::this_thread::sleep_for(std::chrono::seconds(quiet)); };
    std::printf("%s: bursts, %d s quiet after each (load %s)\n", name, quiet, LoadAverage().c_str());

    // A colour packet of about 28 MB: its body comes to just below 64 MB.
    std::string big;
    {
        std::string packet = "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                             "<FIELD attrname=\"ColorId\" fieldtype=\"i4\"/><FIELD attrname=\"Name\" fieldtype=\"string\" "
                             "WIDTH=\"50\"/></FIELDS><PARAMS/></METADATA><ROWDATA>";
        for (int i = 0; packet.size() < (28u << 20); ++i)
            packet += "<ROW ColorId=\"0\" Name=\"颜色" + std::to_string(i) + "\"/>";
        packet += "</ROWDATA></DATAPACKET>";
        big = testkit::EncodeBody({}, {{"ds0", TDataPacket(packet)}});
    }
    const std::string bigCall = Call(svc::RoutePath("DALURL_Operator_InsertOrUpdate"), clerk, big);
    std::printf("  a body of %.1f MB\n", static_cast<double>(big.size()) / (1 << 20));
    settle();
    std::printf("  before: %s\n", server.Own().c_str());
    {
        const double before = server.Rss();
        PeakRss peak("VmRSS:", server.pid);
        std::atomic<int> refusedRight{0}, busy{0};
        std::vector<std::thread> senders;
        for (int i = 0; i < 12; ++i)
            senders.emplace_back([&] {
                const int fd = Connect(server.port);
                SendAll(fd, bigCall.data(), bigCall.size());
                const int status = ReadAndDiscard(fd);
                refusedRight += status == 403;
                busy += status == 503;
                ::close(fd);
            });
        for (auto& t : senders) t.join();
        const double top = peak.Stop();
        settle();
        const double after = server.Rss();
        std::printf("  12 bodies of 64 MB at once from a clerk: %d read and refused (403), %d refused as busy (503); RSS "
                    "%.0f -> peak %.0f MB; %d s later %.0f MB (%.2fx, target <= 1.2x; %s)\n",
                    refusedRight.load(), busy.load(), before, top, quiet, after, after / before, server.Own().c_str());
    }

    // Dropped requests: a third with half a body of 200 KB, a third with a whole call, a third with nothing.
    const std::string half = Call(svc::RoutePath("DALURL_Operator_InsertOrUpdate"), clerk,
                                  testkit::EncodeBody({{"x", std::string(200 << 10, 'x')}}));
    const std::string whole = Call(svc::RoutePath("DALURL_Color_GetAll"), clerk, testkit::EncodeBody({}));
    const double start = server.Rss();
    for (int round = 1; round <= rounds; ++round) {
        constexpr int kDropped = 10000, kThreads = 16;
        const double before = server.Rss();
        PeakRss peak("VmRSS:", server.pid);
        std::vector<std::thread> droppers;
        for (int t = 0; t < kThreads; ++t)
            droppers.emplace_back([&, t] {
                for (int i = t; i < kDropped; i += kThreads) {
                    testkit::RawConnection c(server.port, false);
                    if (i % 3 == 0) c.Send(std::string_view(half).substr(0, half.size() / 2));
                    else if (i % 3 == 1) c.Send(whole);
                    c.Reset();
                }
            });
        for (auto& t : droppers) t.join();
        const double top = peak.Stop();
        settle();
        const double after = server.Rss();
        std::printf("  round %d of 10,000 dropped requests: RSS %.0f -> peak %.0f MB; %d s later %.0f MB (%.2fx the round's "
                    "start, %.2fx the first's; target <= 1.2x; %s)\n",
                    round, before, top, quiet, after, after / before, after / start, server.Own().c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    auth::SetMinimalPasswordHashCost();
    if (argc > 1 && std::string(argv[1]) == "year") {
        try {
            Year(std::getenv("DUMO_TEST_PG") != nullptr);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_server_memory: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "bursts") {
        const int quiet = argc > 2 ? std::atoi(argv[2]) : 30;
        const int rounds = argc > 3 ? std::atoi(argv[3]) : 4;
        return RunOnBothBackends("bench_server_memory", [&](bool pg) {
            Bursts(pg ? testkit::TestDb::Kind::PostgreSQL : testkit::TestDb::Kind::SQLite, pg ? "PostgreSQL" : "SQLite",
                   quiet, rounds);
        });
    }
    return RunOnBothBackends("bench_server_memory", [](bool pg) {
        Run(pg ? testkit::TestDb::Kind::PostgreSQL : testkit::TestDb::Kind::SQLite, pg ? "PostgreSQL" : "SQLite");
    });
}
