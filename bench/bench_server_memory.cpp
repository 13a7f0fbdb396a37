// The service's memory under calls that could make it hold much, measured as this process's resident size
// (the service runs in it; its clients are plain sockets that keep next to nothing of their own):
//  - 12 bodies of 64 MB sent at once without a token (target: add < 50 MB);
//  - 8 slow readers of a client-SQL answer of about 30 MB, of one login and of eight (target: add < 100 MB);
//  - the same answer read ten times against once, and after the service has been quiet a moment (target: after
//    ten <= 1.5x after one).
// SQLite, and PostgreSQL when DUMO_TEST_PG names a server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchTiming.h"
#include "TestServer.h"
#include "server/auth/Operators.h"
#include "server/auth/Passwords.h"
#include "server/db/BulkInsert.h"
#include "server/http/RouteList.h"

namespace {

using Clock = std::chrono::steady_clock;

double RssMb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The largest resident size seen while it runs.
class PeakRss {
public:
    PeakRss() : thread_([this] {
        while (!done_) {
            const double now = RssMb();
            if (now > peak_) peak_ = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }) {}
    double Stop() {
        done_ = true;
        thread_.join();
        return peak_;
    }

private:
    std::atomic<bool> done_{false};
    std::atomic<double> peak_{0};
    std::thread thread_;
};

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

// Reads the answer's status line and throws the rest away; the status.
int ReadAndDiscard(int fd) {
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
        for (int i = 0; i < 100000; ++i)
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
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double afterOne = RssMb();
    for (int i = 0; i < 9; ++i) readOnce(token);
    const double afterTen = RssMb();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double quiet = RssMb();
    std::printf("  client SQL answer read once: RSS %.0f MB; ten times: %.0f MB (%.2fx, target <= 1.5x); quiet a moment "
                "later: %.0f MB\n", afterOne, afterTen, afterTen / afterOne, quiet);

    // 12 bodies of 64 MB without a token, all at once.
    {
        const std::string big(64u << 20, 'A');
        const std::string header = "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n";
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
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
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const double before = RssMb();
        PeakRss peak;
        std::vector<int> fds;
        for (int i = 0; i < 8; ++i) {
            fds.push_back(Connect(server.port()));
            const std::string call = Call(path, tokens[oneLogin ? 0 : i], selectBody);
            SendAll(fds.back(), call.data(), call.size());
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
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

}  // namespace

int main() {
    auth::SetMinimalPasswordHashCost();
    return RunOnBothBackends("bench_server_memory", [](bool pg) {
        Run(pg ? testkit::TestDb::Kind::PostgreSQL : testkit::TestDb::Kind::SQLite, pg ? "PostgreSQL" : "SQLite");
    });
}
