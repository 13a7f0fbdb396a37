// The HTTP front under idle and slow connections: thousands of sockets that send nothing or trickle a
// header must not keep a normal client's calls waiting, on the data port and on the directory port, and
// each is closed by its limit.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <tuple>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "RawConnection.h"
#include "TestServer.h"
#include "core/DataSet.h"
#include "core/Rights.h"
#include "server/auth/Operators.h"
#include "server/auth/Passwords.h"
#include "server/db/BulkInsert.h"
#include "server/http/HttpFront.h"
#include "server/http/RouteList.h"
#include "server/http/SocketProgress.h"

namespace {

using testkit::HttpReply;
using testkit::TestServer;
using Clock = std::chrono::steady_clock;

int Connect(int port, int receiveBuffer = 0) { return testkit::ConnectLoopback(port, receiveBuffer); }

bool SendText(int fd, const std::string& text) { return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) > 0; }

// True when the service closed the socket within the wait (a read answers end of stream or an error).
bool ClosedWithin(int fd, std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    char buf[4096];
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        if (::poll(&p, 1, std::max(left, 1)) <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return true;   // a refusal text may come first; the close follows
    }
    return false;
}

// True while the service keeps the socket open: nothing came, not even the end of the stream.
bool StillOpen(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) == 0) return true;
    char c;
    return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

struct Sockets {
    std::vector<int> fds;
    ~Sockets() {
        for (int fd : fds) ::close(fd);
    }
};

class HttpFront : public ::testing::TestWithParam<testkit::TestDb::Kind> {
protected:
    static svc::ServiceSettings Limits() {
        svc::ServiceSettings s;
        s.idleSeconds = 2;
        s.requestSeconds = 3;
        return s;
    }
    void SetUp() override {
        server_ = std::make_unique<TestServer>(GetParam(), Limits());
        admin_ = server_->Login(auth::kAdminName, testkit::kAdminPassword);
        ASSERT_EQ(admin_.size(), 64u);
    }
    // A normal call and a directory call, each on a fresh connection; the slowest of both.
    std::chrono::milliseconds NormalCalls() {
        const auto t0 = Clock::now();
        const HttpReply r = server_->Post("DALURL_Color_GetAll", {}, admin_);
        EXPECT_EQ(r.status, 200) << r.body;
        const auto t1 = Clock::now();
        auto& svc = server_->service();
        const HttpReply d = server_->PostPath("/dress" + svc::RoutePath("DALURL_Login_GetWebHost"),
                                              testkit::EncodeBody({{"UserAccount", "测试账号"}}), {}, svc.directoryPort());
        EXPECT_EQ(d.Value("ReturnValue"), "ok");
        const auto t2 = Clock::now();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(t1 - t0, t2 - t1));
    }
    // A client-SQL list of goods whose answer is at least this long: the rows are stored once, and the query
    // lists them as many times over as needed.
    std::string LongListSql(long long leastBytes) {
        if (!longListStored_) {
            auto c = server_->db().Connect();
            std::vector<std::vector<Value>> rows;
            for (int i = 0; i < kLongListRows; ++i) {
                std::string name = "长答复 " + std::to_string(i);
                name += std::string(100 - name.size(), 'x');
                rows.push_back({Value("F" + std::to_string(100000 + i)), Value(name), Value(std::string(255, 'm'))});
            }
            db::Transaction tx(*c);
            db::InsertRows(*c, "inventory", {"cInvCode", "cInvName", "MemoText"}, rows);
            tx.Commit();
            longListStored_ = true;
        }
        constexpr long long kLeastRowBytes = 7 + 100 + 255;   // the three columns' text alone
        const long long copies = leastBytes / (kLongListRows * kLeastRowBytes) + 1;
        std::string times = "select 1 as k";
        for (long long i = 2; i <= copies; ++i) times += " union all select " + std::to_string(i);
        return "select cInvCode, cInvName, MemoText from inventory, (" + times +
               ") t where cInvCode like 'F1%' order by t.k, cInvCode";
    }
    static constexpr int kLongListRows = 20000;
    std::unique_ptr<TestServer> server_;
    std::string admin_;
    bool longListStored_ = false;
};

// What the kernel may hold of an answer its reader does not take: the service's send buffer may grow to the
// system's bound (the reader's is fixed small).
long long KernelHolds() {
    const auto bound = [](const char* file, int field) {
        std::ifstream in(file);
        long long v = 0;
        for (int i = 0; i <= field && (in >> v); ++i) {}
        return std::max<long long>(v, 0);
    };
    return std::max(bound("/proc/sys/net/ipv4/tcp_wmem", 2), bound("/proc/sys/net/core/wmem_max", 0)) + (1 << 20);
}

TEST_P(HttpFront, ThousandsOfIdleAndSlowConnectionsDoNotDelayNormalCalls) {
    // Limits far beyond the test: a call that waited for a thread until idle or slow connections were let go
    // would wait out the client's read time-out. Told by order: every call is answered while every one of
    // those connections is still open.
    svc::ServiceSettings settings = Limits();
    settings.idleSeconds = 300;
    settings.requestSeconds = 300;
    server_ = std::make_unique<TestServer>(GetParam(), settings);
    admin_ = server_->Login(auth::kAdminName, testkit::kAdminPassword);
    Sockets idle, slow, idleDirectory;
    for (int i = 0; i < 2000; ++i) idle.fds.push_back(Connect(server_->port()));
    for (int i = 0; i < 100; ++i) idleDirectory.fds.push_back(Connect(server_->service().directoryPort()));
    for (int i = 0; i < 100; ++i) {
        slow.fds.push_back(Connect(server_->port()));
        SendText(slow.fds.back(), "POST " + svc::RoutePath("DALURL_Color_GetAll") + " HTTP/1.1\r\nHost: x\r\n");
    }
    for (int fd : idle.fds) ASSERT_GE(fd, 0);
    for (int fd : slow.fds) ASSERT_GE(fd, 0);
    // Every connection is open and known to the service before the normal client calls.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int round = 0; round < 5; ++round) {
        for (int fd : slow.fds) SendText(fd, "X-Slow: " + std::to_string(round) + "\r\n");
        NormalCalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (const Sockets* open : {&idle, &slow, &idleDirectory})
        for (int fd : open->fds) ASSERT_TRUE(StillOpen(fd)) << "a connection was let go";
}

TEST_P(HttpFront, IdleConnectionsAndSlowRequestsAreClosedByTheirLimits) {
    Sockets s;
    const int idle = Connect(server_->port());
    const int slow = Connect(server_->port());
    const int idleDirectory = Connect(server_->service().directoryPort());
    s.fds = {idle, slow, idleDirectory};
    // The slow sender keeps trickling a header, which the idle limit alone would never end; it trickles for far
    // longer than the waits below, which are ten times the limits.
    std::thread trickle([slow] {
        SendText(slow, "POST /x HTTP/1.1\r\n");
        for (int i = 0; i < 600; ++i) {
            if (!SendText(slow, "X-Slow: 1\r\n")) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    EXPECT_TRUE(ClosedWithin(idle, std::chrono::seconds(20)));
    EXPECT_TRUE(ClosedWithin(idleDirectory, std::chrono::seconds(20)));
    EXPECT_TRUE(ClosedWithin(slow, std::chrono::seconds(30)));
    trickle.join();
    NormalCalls();
}

TEST_P(HttpFront, KeptAliveConnectionServesManyCallsAndOverlongHeadersAreRefused) {
    const int fd = Connect(server_->port());
    ASSERT_GE(fd, 0);
    Sockets s{{fd}};
    const std::string body = testkit::EncodeBody({});
    const std::string call = "POST " + svc::RoutePath("DALURL_Color_GetAll") + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                             admin_ + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // Two calls sent at once (pipelined) and a third after: all answered on the one connection.
    SendText(fd, call + call);
    std::string got;
    auto readAnswers = [&](size_t count) {
        char buf[65536];
        const auto until = Clock::now() + std::chrono::seconds(30);
        size_t found = 0;
        while (found < count && Clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
            found = 0;
            for (size_t at = got.find("HTTP/1.1 200"); at != std::string::npos; at = got.find("HTTP/1.1 200", at + 1)) ++found;
        }
        return found;
    };
    EXPECT_EQ(readAnswers(2), 2u);
    SendText(fd, call);
    EXPECT_EQ(readAnswers(3), 3u);

    const int big = Connect(server_->port());
    s.fds.push_back(big);
    SendText(big, "POST /x HTTP/1.1\r\nX-Big: " + std::string(64 * 1024, 'a') + "\r\n\r\n");
    char buf[4096];
    pollfd p{big, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 30000), 1);
    const ssize_t n = ::recv(big, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)).rfind("HTTP/1.1 431", 0), 0u);
}

// Client threads whose calls the handler holds until release: let go and joined however a test ends.
struct HeldCalls {
    std::mutex& m;
    std::condition_variable& changed;
    bool& release;
    std::vector<std::thread> threads;
    void Finish() {
        {
            std::lock_guard lock(m);
            release = true;
            changed.notify_all();
        }
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }
    ~HeldCalls() { Finish(); }
};

// Everything the service sends on the connection until it closes it or the wait ends.
std::string Exchange(int fd, const std::string& text, std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    SendText(fd, text);
    std::string got;
    const auto until = Clock::now() + wait;
    char buf[4096];
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The service on either storage, on plain HTTP or on HTTPS, driven by requests written byte for byte.
using Transport = std::tuple<testkit::TestDb::Kind, bool>;

class Framing : public ::testing::TestWithParam<Transport> {
protected:
    static void SetUpTestSuite() { certificate_ = std::make_unique<testkit::TestCertificate>(); }
    static void TearDownTestSuite() { certificate_.reset(); }
    void SetUp() override {
        svc::ServiceSettings s;
        if (Tls()) {
            if (!certificate_->Made()) GTEST_SKIP() << "no openssl command to make a test certificate";
            s.certFile = certificate_->Cert();
            s.keyFile = certificate_->Key();
        }
        server_ = std::make_unique<TestServer>(std::get<0>(GetParam()), s);
        const std::string login = Exchange(HiddenLogin());
        HttpReply r;
        r.body = login.substr(std::min(login.size(), login.find("\r\n\r\n") + 4));
        admin_ = r.Value("id_token");
        ASSERT_EQ(admin_.size(), 64u) << login.substr(0, 300);
    }
    bool Tls() const { return std::get<1>(GetParam()); }
    std::unique_ptr<testkit::RawConnection> Connect(int port = 0) {
        auto c = std::make_unique<testkit::RawConnection>(port ? port : server_->port(), Tls());
        EXPECT_TRUE(c->Open());
        return c;
    }
    std::string Exchange(const std::string& request, std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        return Connect()->Exchange(request, wait);
    }
    // A whole login, as a smuggler would hide it in the body of the call before.
    std::string HiddenLogin() const {
        const std::string body = testkit::EncodeBody(
            {{"UserName", auth::kAdminName}, {"Password", testkit::kAdminPassword}, {"UserAccount", "测试账号"}});
        return "POST " + svc::RoutePath("DALURL_Login_BackEnd") + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    static std::unique_ptr<testkit::TestCertificate> certificate_;
    std::unique_ptr<TestServer> server_;
    std::string admin_;
};

std::unique_ptr<testkit::TestCertificate> Framing::certificate_;

std::string Chunked(const std::string& text) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx", text.size());
    return std::string(size) + "\r\n" + text + "\r\n0\r\n\r\n";
}

// Requests whose length two parties could read differently are refused and the connection closed, so that
// no request hidden in a body ever runs: a Transfer-Encoding field is taken only when its last coding is a lone
// "chunked" (one that names no coding, or a quoted one, framed the request as bodyless and its body, a whole
// login, was answered with a token). HEAD answers without a body; HTTP/1.0 gets no interim answer.
TEST_P(Framing, FramingTheServiceCannotReadOneWayOnlyIsRefused) {
    const std::string path = svc::RoutePath("DALURL_Color_GetAll");
    const std::string body = testkit::EncodeBody({});
    const std::string auth = "Authorization: Bearer " + admin_ + "\r\n";
    const std::string hidden = HiddenLogin();
    const std::string chunk = Chunked(hidden);
    struct Case {
        const char* what;
        std::string request;
        const char* status;   // the status line's start
        bool served;          // answered with the call's packet; else refused, the connection closed
    };
    const std::string post = "POST " + path + " HTTP/1.1\r\nHost: x\r\n" + auth;
    const auto coded = [&](const std::string& codings) { return post + "Transfer-Encoding: " + codings + "\r\n\r\n" + hidden; };
    for (const Case& k : {
             Case{"a coding other than chunked", coded("gzip"), "HTTP/1.1 400", false},
             Case{"an empty value", coded(""), "HTTP/1.1 400", false},
             Case{"a lone comma", coded(","), "HTTP/1.1 400", false},
             Case{"chunked quoted", coded("\"chunked\""), "HTTP/1.1 400", false},
             Case{"a quoted word", coded("\"x\""), "HTTP/1.1 400", false},
             Case{"chunked with a parameter", post + "Transfer-Encoding: chunked;q=1\r\n\r\n" + chunk, "HTTP/1.1 400", false},
             Case{"chunked then a quoted word", post + "Transfer-Encoding: chunked, \"x\"\r\n\r\n" + chunk, "HTTP/1.1 400",
                  false},
             Case{"an empty field beside chunked", post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: \r\n\r\n" + chunk,
                  "HTTP/1.1 400", false},
             Case{"chunked not last", post + "Transfer-Encoding: chunked, gzip\r\n\r\n" + chunk, "HTTP/1.1 400", false},
             Case{"chunked not last, over two fields",
                  post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n" + chunk, "HTTP/1.1 400", false},
             Case{"chunked after a coding the service lacks", post + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunk,
                  "HTTP/1.1 501", false},
             Case{"chunked beside a length",
                  post + "Content-Length: " + std::to_string(hidden.size()) + "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk,
                  "HTTP/1.1 400", false},
             Case{"two lengths", post + "Content-Length: 0\r\nContent-Length: " + std::to_string(hidden.size()) +
                                     "\r\n\r\n" + hidden, "HTTP/1.1 400", false},
             Case{"no Host", "POST " + path + " HTTP/1.1\r\n" + auth + "Content-Length: 0\r\n\r\n" + hidden,
                  "HTTP/1.1 400", false},
             Case{"two Hosts", post + "Host: y\r\nContent-Length: 0\r\n\r\n" + hidden, "HTTP/1.1 400", false},
             // A lone chunked coding is read as it should be (in any case, empty list elements beside it skipped),
             // and an HTTP/1.0 call may leave its Host out.
             Case{"chunked", post + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + Chunked(body),
                  "HTTP/1.1 200", true},
             Case{"chunked among empty elements", post + "Transfer-Encoding: , CHUNKED ,\r\nConnection: close\r\n\r\n" +
                                                      Chunked(body), "HTTP/1.1 200", true},
             Case{"HTTP/1.0 without Host", "POST " + path + " HTTP/1.0\r\n" + auth + "Content-Length: " +
                                               std::to_string(body.size()) + "\r\n\r\n" + body, "HTTP/1.0 200", true},
         }) {
        SCOPED_TRACE(k.what);
        const std::string got = Exchange(k.request);
        EXPECT_EQ(got.rfind(k.status, 0), 0u) << got.substr(0, 200);
        if (k.served) {
            EXPECT_NE(got.find("DATAPACKET"), std::string::npos) << got.substr(0, 200);
        } else {
            EXPECT_EQ(Count(got, "HTTP/1.1"), 1u) << "the hidden call was answered: " << got.substr(0, 400);
            EXPECT_EQ(got.find("id_token"), std::string::npos);
            EXPECT_NE(got.find("Connection: close"), std::string::npos);
        }
    }

    // HEAD: the header alone, and the connection goes on with the next call right after it.
    {
        const std::string last = "POST " + path + " HTTP/1.1\r\nHost: x\r\n" + auth + "Connection: close\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body;
        const std::string got = Exchange("HEAD " + path + " HTTP/1.1\r\nHost: x\r\n\r\n" + last, std::chrono::seconds(30));
        ASSERT_EQ(got.rfind("HTTP/1.1 405", 0), 0u) << got.substr(0, 200);
        const size_t headEnd = got.find("\r\n\r\n");
        ASSERT_NE(headEnd, std::string::npos);
        EXPECT_EQ(got.compare(headEnd + 4, 12, "HTTP/1.1 200"), 0) << "HEAD answered with a body: " << got.substr(0, 400);
    }

    // Expect: 100-continue gets its interim answer on HTTP/1.1 only: an HTTP/1.0 client's first answer is its
    // call's, once it has sent the body anyway.
    for (const unsigned version : {10u, 11u}) {
        SCOPED_TRACE(version);
        const auto c = Connect();
        const std::string v = version == 10 ? "HTTP/1.0" : "HTTP/1.1";
        c->Send("POST " + path + " " + v + "\r\nHost: x\r\n" + auth + "Expect: 100-continue\r\nConnection: close\r\n" +
                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
        if (version == 11) {
            ASSERT_TRUE(c->WaitForData(std::chrono::seconds(30)));
        }
        const std::string got = c->Exchange(body, std::chrono::seconds(30));
        EXPECT_EQ(Count(got, "100 Continue"), version == 11 ? 1u : 0u) << got;
        EXPECT_NE(got.find(v + " 200"), std::string::npos) << got.substr(0, 300);
    }
}

// A target in absolute form, as a client sends it to a proxy, names its route as the path alone does.
TEST_P(Framing, AbsoluteFormTargetsAreServed) {
    const std::string path = svc::RoutePath("DALURL_Color_GetAll");
    const std::string body = testkit::EncodeBody({});
    const std::string origin = std::string(Tls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(server_->port());
    for (const std::string& target : {origin + path, origin + path + "?x=1", "HTTP://other.example" + path}) {
        SCOPED_TRACE(target);
        const std::string got = Exchange("POST " + target + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + admin_ +
                                         "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
                                         "\r\n\r\n" + body);
        EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got.substr(0, 300);
        EXPECT_NE(got.find("DATAPACKET"), std::string::npos);
    }
    // the path still decides: an unknown one is not found, however the target is written
    const std::string got =
        Exchange("POST " + origin + "/api/no/such HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(got.rfind("HTTP/1.1 404", 0), 0u) << got.substr(0, 300);
    // and the directory port reads it the same way
    const std::string dirBody = testkit::EncodeBody({{"UserAccount", "测试账号"}});
    const int dirPort = server_->service().directoryPort();
    const std::string dir = Connect(dirPort)->Exchange(
        "POST " + std::string(Tls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(dirPort) + "/dress" +
        svc::RoutePath("DALURL_Login_GetWebHost") + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
        std::to_string(dirBody.size()) + "\r\n\r\n" + dirBody);
    EXPECT_EQ(dir.rfind("HTTP/1.1 200", 0), 0u) << dir.substr(0, 300);
}

// The Date fields of an answer's header.
std::vector<std::string> DateFields(const std::string& answer) {
    std::vector<std::string> dates;
    const size_t end = answer.find("\r\n\r\n");
    for (size_t at = answer.find("\r\nDate: "); at != std::string::npos && at < end; at = answer.find("\r\nDate: ", at + 2))
        dates.push_back(answer.substr(at + 8, answer.find("\r\n", at + 2) - at - 8));
    return dates;
}

// The date as an answer's header must say it for a time between two moments, worked out with the C library.
bool DateBetween(const std::string& date, std::time_t from, std::time_t to) {
    for (std::time_t t = from; t <= to; ++t) {
        std::tm tm{};
        gmtime_r(&t, &tm);
        char text[64];
        std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
        if (date == text) return true;
    }
    return false;
}

// Every answer says when it was made, in the one form HTTP allows: packets, refusals of the service and of the
// front, the header of HEAD, the answers of the directory port.
TEST_P(Framing, EveryAnswerCarriesItsDate) {
    const std::string path = svc::RoutePath("DALURL_Color_GetAll");
    const std::string body = testkit::EncodeBody({});
    const std::string dirBody = testkit::EncodeBody({{"UserAccount", "测试账号"}});
    const auto call = [&](const std::string& target, const std::string& token, const std::string& text) {
        return "POST " + target + " HTTP/1.1\r\nHost: x\r\n" + (token.empty() ? "" : "Authorization: Bearer " + token + "\r\n") +
               "Connection: close\r\nContent-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text;
    };
    const struct {
        const char* what;
        std::string request;
        int port;
        const char* status;
    } cases[] = {
        {"a packet", call(path, admin_, body), 0, "HTTP/1.1 200"},
        {"a refused token", call(path, std::string(64, '0'), body), 0, "HTTP/1.1 401"},
        {"an unknown path", call("/api/no/such", admin_, body), 0, "HTTP/1.1 404"},
        {"a body that is no parameter table", call(path, admin_, "=%ZZ"), 0, "HTTP/1.1 400"},
        {"a framing fault", "POST " + path + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: \"chunked\"\r\n\r\n", 0, "HTTP/1.1 400"},
        {"HEAD", "HEAD " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 0, "HTTP/1.1 405"},
        {"the directory", call("/dress" + svc::RoutePath("DALURL_Login_GetWebHost"), "", dirBody),
         server_->service().directoryPort(), "HTTP/1.1 200"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const std::time_t before = std::time(nullptr);
        const std::string got = Connect(k.port)->Exchange(k.request);
        const std::time_t after = std::time(nullptr);
        EXPECT_EQ(got.rfind(k.status, 0), 0u) << got.substr(0, 300);
        const std::vector<std::string> dates = DateFields(got);
        ASSERT_EQ(dates.size(), 1u) << got.substr(0, 300);
        EXPECT_TRUE(DateBetween(dates[0], before, after)) << dates[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, Framing,
                         ::testing::Combine(::testing::ValuesIn(testkit::Backends()), ::testing::Bool()),
                         [](const auto& info) {
                             return testkit::BackendName(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Https" : "Http");
                         });

// A caller without a valid token is refused from the header, before a long body is read: the service never
// holds what it sends. With a valid token the same header waits for its body.
TEST_P(HttpFront, ALongBodyIsReadOnlyForAValidToken) {
    const std::string path = svc::RoutePath("DALURL_Color_GetAll");
    const std::string header = "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(64u << 20) + "\r\n";
    for (const std::string& auth : {std::string(), std::string("Authorization: Bearer ") + std::string(64, '0') + "\r\n"}) {
        const int fd = Connect(server_->port());
        ASSERT_GE(fd, 0);
        Sockets s{{fd}};
        const std::string got = Exchange(fd, header + auth + "\r\n" + std::string(1000, 'x'));
        EXPECT_EQ(got.rfind("HTTP/1.1 401", 0), 0u) << got.substr(0, 200);
    }
    // An unknown path is refused the same way.
    {
        const int fd = Connect(server_->port());
        Sockets s{{fd}};
        const std::string got = Exchange(fd, "POST /no/such/route HTTP/1.1\r\nHost: x\r\nContent-Length: 9000000\r\n\r\n");
        EXPECT_EQ(got.rfind("HTTP/1.1 404", 0), 0u) << got.substr(0, 200);
    }
    const int fd = Connect(server_->port());
    Sockets s{{fd}};
    const std::string got = Exchange(fd, header + "Authorization: Bearer " + admin_ + "\r\n\r\n" + std::string(1000, 'x'),
                                     std::chrono::milliseconds(800));
    EXPECT_EQ(got, "") << "answered before the body came";
}

// A caller whose operator lacks every right of a route is refused from the header as well, before a long body is
// read (a save of thousands of lines is not taken in to be refused at its end); one holding any of them is read.
TEST_P(HttpFront, ALongBodyIsReadOnlyForACallerWithTheRoutesRight) {
    const svc::RouteDef* route = server_->service().routes().ByName("DALURL_Color_InsertOrUpdate");
    ASSERT_TRUE(route && !route->anyOfRights.empty());
    std::string lacking(rights::kCount, '1'), holding(rights::kCount, '0');
    for (int r : route->anyOfRights) lacking[static_cast<size_t>(r - 1)] = '0';
    holding[static_cast<size_t>(route->anyOfRights.back() - 1)] = '1';
    server_->AddOperator("lacking", "lacking-pw-1", lacking);
    server_->AddOperator("holding", "holding-pw-1", holding);
    const struct {
        const char* who;
        std::string token;
        const char* answer;   // the start of the answer before the body came; "" for none
    } cases[] = {
        {"an operator lacking the right", server_->Login("lacking", "lacking-pw-1"), "HTTP/1.1 403"},
        {"an operator holding one of them", server_->Login("holding", "holding-pw-1"), ""},
    };
    const std::string header = "POST " + svc::RoutePath(route->name) + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                               std::to_string(64u << 20) + "\r\n";
    for (const auto& c : cases) {
        ASSERT_EQ(c.token.size(), 64u) << c.who;
        const int fd = Connect(server_->port());
        ASSERT_GE(fd, 0);
        Sockets s{{fd}};
        const auto wait = *c.answer ? std::chrono::milliseconds(5000) : std::chrono::milliseconds(800);
        const std::string got = Exchange(fd, header + "Authorization: Bearer " + c.token + "\r\n\r\n" + std::string(1000, 'x'), wait);
        if (!*c.answer) {
            EXPECT_EQ(got, "") << c.who << ": answered before the body came";
            continue;
        }
        EXPECT_EQ(got.rfind(c.answer, 0), 0u) << c.who << ": " << got.substr(0, 200);
        EXPECT_NE(got.find("\r\n\r\n" + std::string(svc::kNoRightText)), std::string::npos) << c.who;
    }
}

// A call is handled on the thread of the loop that read it. The fast calls must not wait for the slow ones to
// end: on one loop, so that every connection shares the loop the slow calls hold, a helper thread comes; where
// calls wait on a database server, every loop has a second thread from the start (no helper here), and the fresh
// connections go round the loops, so several land on the loop of the slow call.
TEST(HttpFrontLoops, SlowCallsDoNotHoldUpFastOnesOnTheirLoop) {
    struct Case {
        const char* what;
        int slowCalls;
        bool callsWaitOnServer;
        int threads;
    };
    const int loops = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (const Case& k : {Case{"one loop, one slow call", 1, false, 1}, Case{"one loop, two slow calls", 2, false, 1},
                          Case{"calls waiting on a database server", 1, true, 2 * loops}}) {
        SCOPED_TRACE(k.what);
        const int slowCalls = k.slowCalls;
        svc::FrontLimits limits;
        limits.callsWaitOnServer = k.callsWaitOnServer;
        if (k.callsWaitOnServer) limits.stallBeforeHelp = std::chrono::seconds(30);
        std::mutex m;
        std::condition_variable changed;
        int inside = 0;
        bool release = false;
        svc::HttpFront front(limits, "", "");
        const int port = front.Listen("127.0.0.1", 0, [&](const std::string& path, const std::string& body,
                                                          const std::string&, const std::string&) {
            if (path == "/slow") {
                std::unique_lock lock(m);
                ++inside;
                changed.notify_all();
                changed.wait_for(lock, std::chrono::seconds(300), [&] { return release; });
            }
            return svc::Answer(200, path + ":" + body);
        });
        front.Start(k.threads);
        std::atomic<int> slowAnswered{0};
        HeldCalls slow{m, changed, release, {}};
        for (int i = 0; i < slowCalls; ++i)
            slow.threads.emplace_back([&] {
                httplib::Client c("127.0.0.1", port);
                c.set_read_timeout(300);
                auto r = c.Post("/slow", "s", "text/plain");
                if (r && r->status == 200 && r->body == "/slow:s") ++slowAnswered;
            });
        {
            std::unique_lock lock(m);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return inside == slowCalls; }));
        }
        // On a kept-alive connection and on fresh ones; a held loop would keep them waiting for the slow calls,
        // which are held until every fast call is answered (told by order, not by a time).
        httplib::Client kept("127.0.0.1", port);
        kept.set_keep_alive(true);
        kept.set_tcp_nodelay(true);
        kept.set_read_timeout(60);
        for (int i = 0; i < 20; ++i) {
            auto r = kept.Post("/fast", std::to_string(i), "text/plain");
            ASSERT_TRUE(r) << "call " << i;
            EXPECT_EQ(r->body, "/fast:" + std::to_string(i));
            httplib::Client fresh("127.0.0.1", port);
            fresh.set_read_timeout(60);
            fresh.set_tcp_nodelay(true);
            auto f = fresh.Post("/fast", "f", "text/plain");
            ASSERT_TRUE(f) << "call " << i;
            EXPECT_EQ(f->body, "/fast:f");
        }
        EXPECT_EQ(slowAnswered, 0) << "the slow calls were let go before the fast ones were answered";
        slow.Finish();
        EXPECT_EQ(slowAnswered, slowCalls);
    }
}

// Calls slow enough to bring a helper thread onto their loop, each followed at once by the next large
// request on the same connection: the helper leaves as soon as the loop's own thread is free again, often
// right after it has read a piece of that next request. The reading must go on without it; a piece left
// queued on a loop nobody wakes would hold the call until the request deadline.
TEST(HttpFrontLoops, ACallReadByALeavingHelperIsStillAnswered) {
    svc::FrontLimits limits;
    limits.requestDeadline = std::chrono::seconds(60);
    svc::HttpFront front(limits, "", "");
    const int port = front.Listen("127.0.0.1", 0, [](const std::string&, const std::string& body, const std::string&,
                                                     const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(12));
        return svc::Answer(200, std::to_string(body.size()));
    });
    front.Start(1);
    httplib::Client c("127.0.0.1", port);
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);
    c.set_read_timeout(30);
    const std::string body(300 * 1024, 'x');
    for (int i = 0; i < 150; ++i) {
        auto r = c.Post("/save", body, "text/plain");
        ASSERT_TRUE(r) << "call " << i << " not answered within 30 s";
        EXPECT_EQ(r->body, std::to_string(body.size()));
    }
}

// The process's threads now.
int ThreadsNow() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return 0;
}

// A helper thread brought by a stall ends once it has had nothing to help for its idle life, and the next stall
// brings one again: a fast call beside a held slow one is answered in every round, and between rounds the service
// is back to its threads before the first.
TEST(HttpFrontLoops, HelperThreadsEndAfterAnIdleWhileAndComeAgainForTheNextStall) {
    svc::FrontLimits limits;
    limits.stallBeforeHelp = std::chrono::milliseconds(2);
    limits.helperIdleLife = std::chrono::milliseconds(300);
    std::mutex m;
    std::condition_variable changed;
    int inside = 0;
    bool release = false;
    svc::HttpFront front(limits, "", "");
    const int port = front.Listen("127.0.0.1", 0, [&](const std::string& path, const std::string&, const std::string&,
                                                      const std::string&) {
        if (path == "/slow") {
            std::unique_lock lock(m);
            ++inside;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
        }
        return svc::Answer(200, path);
    });
    front.Start(1);
    httplib::Client warm("127.0.0.1", port);
    ASSERT_TRUE(warm.Post("/fast", "x", "text/plain"));
    // On a slow machine the warm call itself may have stalled the loop for the 2 ms that bring a helper: counted
    // once it has ended, as the service's own threads are.
    int before = ThreadsNow();
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(limits.helperIdleLife * 2);
        const int now = ThreadsNow();
        if (now == before) break;
        before = now;
    }
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            std::lock_guard lock(m);
            inside = 0;
            release = false;
        }
        HeldCalls slow{m, changed, release, {}};
        slow.threads.emplace_back([&] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(60);
            EXPECT_TRUE(c.Post("/slow", "s", "text/plain"));
        });
        {
            std::unique_lock lock(m);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return inside == 1; }));
        }
        httplib::Client fast("127.0.0.1", port);
        fast.set_read_timeout(30);
        const auto r = fast.Post("/fast", "f", "text/plain");
        ASSERT_TRUE(r) << "no helper answered beside the held call";
        EXPECT_EQ(r->body, "/fast");
        EXPECT_GT(ThreadsNow(), before + 1) << "no helper came";
        slow.Finish();
        int now = ThreadsNow();
        for (int i = 0; i < 100 && now > before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            now = ThreadsNow();
        }
        EXPECT_EQ(now, before) << "the helpers stay";
    }
}

// Calls that wait (a login waiting for a password-check slot) wait in a queue of their own: however many wait,
// the other calls are served at once, and every waiting call is answered when its turn comes.
TEST(HttpFrontLoops, WaitingCallsHoldNoServingThread) {
    constexpr int kWaiting = 40;
    std::mutex m;
    std::condition_variable changed;
    int inside = 0;
    bool release = false;
    svc::HttpFront front(svc::FrontLimits{}, "", "");
    const int port = front.Listen("127.0.0.1", 0, [&](const std::string& path, const std::string& body, const std::string&,
                                                      const std::string&) {
        if (path != "/wait") return svc::Answer(200, "fast:" + body);
        svc::Answer later;
        later.deferred = [&, body] {
            std::unique_lock lock(m);
            ++inside;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(300), [&] { return release; });
            return svc::Answer(200, "waited:" + body);
        };
        return later;
    });
    front.Start(2);
    std::atomic<int> answered{0};
    HeldCalls waiting{m, changed, release, {}};
    for (int i = 0; i < kWaiting; ++i)
        waiting.threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(600);
            auto r = c.Post("/wait", std::to_string(i), "text/plain");
            if (r && r->body == "waited:" + std::to_string(i)) ++answered;
        });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return inside == svc::FrontLimits{}.waitingCallThreads; }));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));   // the rest of the waiting calls have arrived
    for (int i = 0; i < 20; ++i) {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(30);
        auto r = c.Post("/fast", std::to_string(i), "text/plain");
        ASSERT_TRUE(r) << "fast call " << i << " not answered";
        EXPECT_EQ(r->body, "fast:" + std::to_string(i));
    }
    {
        std::lock_guard lock(m);
        EXPECT_FALSE(release);
        EXPECT_EQ(answered, 0) << "the fast calls were answered only after the waiting ones were let go";
        EXPECT_EQ(inside, svc::FrontLimits{}.waitingCallThreads) << "more waiting calls ran than their threads";
    }
    waiting.Finish();
    EXPECT_EQ(answered, kWaiting);
}

// A call queued for its turn whose client has gone meanwhile (tills that gave up waiting for their login and
// reset the connection) is dropped before it runs: the calls queued after it do not wait for work done for nobody.
TEST(HttpFrontLoops, AQueuedCallWhoseClientHasGoneIsDropped) {
    constexpr int kGone = 20;
    svc::FrontLimits limits;
    limits.waitingCallThreads = 1;
    std::mutex m;
    std::condition_variable changed;
    int queued = 0;
    bool release = false;
    std::vector<std::string> ran;
    svc::HttpFront front(limits, "", "");
    const int port = front.Listen("127.0.0.1", 0, [&](const std::string&, const std::string& body, const std::string&,
                                                      const std::string&) {
        {
            std::lock_guard lock(m);
            ++queued;
            changed.notify_all();
        }
        svc::Answer later;
        later.deferred = [&, body] {
            std::unique_lock lock(m);
            ran.push_back(body);
            changed.notify_all();
            if (body == "first") changed.wait_for(lock, std::chrono::seconds(300), [&] { return release; });
            return svc::Answer(200, "done:" + body);
        };
        return later;
    });
    front.Start(2);
    const auto post = [port](const std::string& body) {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(300);
        auto r = c.Post("/w", body, "text/plain");
        return r ? r->body : std::string();
    };
    const auto waitUntil = [&](const std::function<bool()>& done) {
        std::unique_lock lock(m);
        return changed.wait_for(lock, std::chrono::seconds(60), done);
    };
    HeldCalls held{m, changed, release, {}};
    std::string firstAnswer, liveAnswer;
    held.threads.emplace_back([&] { firstAnswer = post("first"); });
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 1; }));
    std::vector<std::unique_ptr<testkit::RawConnection>> gone;
    for (int i = 0; i < kGone; ++i) {
        gone.push_back(std::make_unique<testkit::RawConnection>(port, false));
        const std::string body = "gone-" + std::to_string(i);
        gone.back()->Send("POST /w HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    ASSERT_TRUE(waitUntil([&] { return queued == 1 + kGone; }));
    for (auto& c : gone) c->Reset();
    held.threads.emplace_back([&] { liveAnswer = post("live"); });
    ASSERT_TRUE(waitUntil([&] { return queued == 2 + kGone; }));
    held.Finish();
    EXPECT_EQ(firstAnswer, "done:first");
    EXPECT_EQ(liveAnswer, "done:live");
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "live"}));
}

// A call read on its loop after its client has reset the connection (a burst of dropped requests met a busy loop)
// is not run: nobody reads its answer, and the connections, answers and buffers it would take are not taken.
TEST(HttpFrontLoops, ACallWhoseClientResetBeforeItWasReadIsNotRun) {
    constexpr int kGone = 20;
    svc::FrontLimits limits;
    limits.stallBeforeHelp = std::chrono::seconds(300);   // the loop's one thread alone reads the calls
    std::mutex m;
    std::condition_variable changed;
    bool release = false;
    std::vector<std::string> ran;
    svc::HttpFront front(limits, "", "");
    const int port = front.Listen("127.0.0.1", 0, [&](const std::string&, const std::string& body, const std::string&,
                                                      const std::string&) {
        std::unique_lock lock(m);
        ran.push_back(body);
        changed.notify_all();
        if (body == "first") changed.wait_for(lock, std::chrono::seconds(300), [&] { return release; });
        return svc::Answer(200, "done:" + body);
    });
    front.Start(1);
    const auto post = [port](const std::string& body) {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(300);
        auto r = c.Post("/w", body, "text/plain");
        return r ? r->body : std::string();
    };
    HeldCalls held{m, changed, release, {}};
    std::string firstAnswer, liveAnswer, halfClosedAnswer;
    held.threads.emplace_back([&] { firstAnswer = post("first"); });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return ran.size() == 1; }));
    }
    // Sent whole while the loop's thread is inside the first call, and reset.
    for (int i = 0; i < kGone; ++i) {
        testkit::RawConnection c(port, false);
        const std::string body = "gone-" + std::to_string(i);
        c.Send("POST /w HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        c.Reset();
    }
    // A client that only closed its sending side still reads its answer.
    const int halfClosed = Connect(port);
    SendText(halfClosed, "POST /w HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 4\r\n\r\nhalf");
    ::shutdown(halfClosed, SHUT_WR);
    held.Finish();
    EXPECT_EQ(firstAnswer, "done:first");
    liveAnswer = post("live");
    EXPECT_EQ(liveAnswer, "done:live");
    std::string halfAnswer;
    char buf[4096];
    for (ssize_t n; (n = ::recv(halfClosed, buf, sizeof buf, 0)) > 0;) halfAnswer.append(buf, static_cast<size_t>(n));
    EXPECT_NE(halfAnswer.find("done:half"), std::string::npos) << halfAnswer;
    ::close(halfClosed);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "half", "live"}));
}

// A password check waiting for its slot gives up, taking none, once its client has left; the slot goes to the
// next check.
TEST(HttpFrontLoops, APasswordCheckWhoseClientLeftTakesNoSlot) {
    auth::DigestSlots slots(1, 4);
    ASSERT_TRUE(slots.Acquire(false));
    std::atomic<bool> gone{false}, done{false};
    std::atomic<int> taken{-1};
    std::thread waiting([&] {
        taken = static_cast<int>(slots.Take(false, [&] { return gone.load(); }));
        done = true;
    });
    for (int i = 0; i < 5000 && slots.CleanWaiting() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(slots.CleanWaiting(), 1);
    gone = true;
    for (int i = 0; i < 5000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(done) << "the check waited on for a client that had left";
    slots.Release();   // lets the waiting check go, whatever it did
    waiting.join();
    ASSERT_EQ(taken, static_cast<int>(auth::DigestSlots::Taken::Gone));
    EXPECT_EQ(slots.CleanWaiting(), 0);
    // its slot is free for the next check
    EXPECT_EQ(slots.Take(false, [] { return false; }), auth::DigestSlots::Taken::Yes);
}

// A body is taken by its reader as it arrives, never held whole; what a login's bodies hold is bounded: past the
// bound its next long body is refused (503) before it is read, while another login is served, and the room comes
// back once the call is done.
TEST(HttpFrontMemory, BodiesAreTakenAsTheyArriveWithinABoundPerLogin) {
    constexpr size_t kBody = 2u << 20;
    svc::FrontLimits limits;
    limits.bodyBytesPerLogin = 3u << 20;   // one such body at a time
    class Counted : public svc::BodyReader {
    public:
        void Feed(std::string_view piece) override { taken += piece.size(); }
        std::atomic<size_t> taken{0};
    };
    std::mutex m;
    std::vector<std::shared_ptr<Counted>> readers;
    svc::HttpFront front(limits, "", "");
    const int port = front.Listen(
        "127.0.0.1", 0,
        [](svc::FrontRequest& r) {
            return svc::Answer(200, r.body.empty() && r.reader ? std::to_string(static_cast<Counted&>(*r.reader).taken)
                                                               : "text:" + std::to_string(r.body.size()));
        },
        {}, {}, [&](const std::string&, size_t) {
            std::lock_guard lock(m);
            readers.push_back(std::make_shared<Counted>());
            return readers.back();
        });
    front.Start(2);
    const auto header = [](const std::string& login) {
        return "POST /save HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + login +
               "\r\nConnection: close\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n";
    };
    const std::string half(kBody / 2, 'x');
    // Half of A's first body: its reader has it already, the rest is still to come.
    testkit::RawConnection first(port, false);
    first.Send(header("A") + half);
    for (int i = 0; i < 5000; ++i) {
        {
            std::lock_guard lock(m);
            if (readers.size() == 1 && readers[0]->taken == half.size()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        std::lock_guard lock(m);
        ASSERT_EQ(readers.size(), 1u);
        EXPECT_EQ(readers[0]->taken, half.size()) << "the body was not taken as it arrived";
    }
    // A second long body of A waits for no room: refused before it is read.
    const std::string refused = testkit::RawConnection(port, false).Exchange(header("A") + half + half);
    EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused.substr(0, 200);
    // It ran nothing: the client may send it again a moment later.
    EXPECT_NE(refused.find("\r\nRetry-After: 1\r\n"), std::string::npos) << refused.substr(0, 300);
    // B is served meanwhile.
    const std::string other = testkit::RawConnection(port, false).Exchange(header("B") + half + half);
    EXPECT_EQ(other.rfind("HTTP/1.1 200", 0), 0u) << other.substr(0, 200);
    EXPECT_NE(other.find("\r\n\r\n" + std::to_string(kBody)), std::string::npos) << other.substr(0, 300);
    // A's first body ends; then A has room again.
    const std::string done = first.Exchange(half);
    EXPECT_NE(done.find("\r\n\r\n" + std::to_string(kBody)), std::string::npos) << done.substr(0, 300);
    const std::string again = testkit::RawConnection(port, false).Exchange(header("A") + half + half);
    EXPECT_EQ(again.rfind("HTTP/1.1 200", 0), 0u) << again.substr(0, 200);
}

// A long answer waits for its reader in an unnamed temporary file, not in the service's memory, so that slow
// readers of many long client-SQL answers hold little of it: while the client has read only the start, the
// rows lie in one such file; read to its end, the answer is the whole list, and the file goes with the answer.
TEST_P(HttpFront, ALongAnswerWaitsForItsReaderInATemporaryFile) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("dumo-front-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const char* was = std::getenv("TMPDIR");
    const std::string wasTmp = was ? was : "";
    ::setenv("TMPDIR", folder.c_str(), 1);
    struct Restore {
        const char* was;
        std::string value;
        std::filesystem::path folder;
        ~Restore() {
            if (was) ::setenv("TMPDIR", value.c_str(), 1);
            else ::unsetenv("TMPDIR");
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    } restore{was, wasTmp, folder};
    // Files of the folder this process holds open.
    const auto filesOpen = [&] {
        int open = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
            open += !ec && target.rfind(folder.string() + "/", 0) == 0;
        }
        return open;
    };
    // The answer must outgrow what the kernel holds for an unread socket as well as the megabyte the service keeps
    // in memory, or the service could hand it all over and close the file before the reader looks.
    const std::string sql = LongListSql(2 * (KernelHolds() + (1 << 20)));
    const std::string body = testkit::EncodeBody({{"cmdtext", sql}});
    const std::string path = svc::RoutePath("DALURL_ServerScript_SelectFromSql");
    ASSERT_EQ(filesOpen(), 0);

    Sockets reader;
    reader.fds.push_back(Connect(server_->port(), 64 * 1024));
    const int fd = reader.fds.back();
    ASSERT_GE(fd, 0);
    SendText(fd, "POST " + path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + admin_ +
                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    std::string text;
    char buf[65536];
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 30000), 1);
    const ssize_t first = ::recv(fd, buf, 4096, 0);
    ASSERT_GT(first, 0);
    text.append(buf, static_cast<size_t>(first));
    EXPECT_EQ(filesOpen(), 1) << "the unread answer is not kept in a file";

    // The rest of it, as long as its header says.
    size_t end = std::string::npos, length = 0;
    for (;;) {
        if (end == std::string::npos && (end = text.find("\r\n\r\n")) != std::string::npos) {
            const size_t at = text.find("Content-Length: ");
            ASSERT_NE(at, std::string::npos) << text.substr(0, end);
            length = std::stoul(text.substr(at + 16));
        }
        if (end != std::string::npos && text.size() >= end + 4 + length) break;
        pollfd q{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&q, 1, 30000), 1);
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        ASSERT_GT(n, 0) << "cut after " << text.size() << " bytes";
        text.append(buf, static_cast<size_t>(n));
    }
    ASSERT_EQ(text.rfind("HTTP/1.1 200", 0), 0u) << text.substr(0, 200);
    HttpReply read;
    read.status = 200;
    read.body = text.substr(end + 4);
    TDataSet ds;
    ds.SetData(read.Packet("ds0"));
    ASSERT_EQ(ds.RecordCount() % kLongListRows, 0);
    ASSERT_GT(ds.RecordCount(), 0);
    ds.Last();
    EXPECT_EQ(ds.FieldByName("cInvCode").AsString(), "F" + std::to_string(100000 + kLongListRows - 1));
    const std::string lastName = "长答复 " + std::to_string(kLongListRows - 1);
    EXPECT_EQ(ds.FieldByName("cInvName").AsString(), lastName + std::string(100 - lastName.size(), 'x'));
    EXPECT_EQ(ds.FieldByName("MemoText").AsString(), std::string(255, 'm'));
    // Read by an ordinary client, the same answer.
    EXPECT_EQ(server_->Post("DALURL_ServerScript_SelectFromSql", {{"cmdtext", sql}}, admin_).body, read.body);
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (filesOpen() > 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(filesOpen(), 0) << "the file outlived its answer";
}

// The caches a till loads after its login are long client-SQL answers that wait for it in temporary files: a
// login reading them on a slow link is served its next calls meanwhile, however long they are together (they
// were counted as memory held, and a third long answer put the login over its bound, so that every other call
// was refused as busy).
TEST_P(HttpFront, AnswersWaitingInTemporaryFilesLeaveTheLoginServed) {
    const std::string sql = LongListSql(std::max<long long>(KernelHolds(), 20 << 20));
    const std::string body = testkit::EncodeBody({{"cmdtext", sql}});
    const std::string call = "POST " + svc::RoutePath("DALURL_ServerScript_SelectFromSql") + " HTTP/1.1\r\nHost: x\r\n" +
                             "Authorization: Bearer " + admin_ + "\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\n\r\n" + body;
    constexpr size_t kReaders = 4;   // together past the login's bound of 48 MB even once the kernel holds some
    Sockets readers;
    for (size_t i = 0; i < kReaders; ++i) {
        readers.fds.push_back(Connect(server_->port(), 64 * 1024));
        ASSERT_GE(readers.fds.back(), 0);
        SendText(readers.fds.back(), call);
        char head[16] = {};
        pollfd p{readers.fds.back(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 60000), 1);
        ASSERT_GT(::recv(readers.fds.back(), head, 12, 0), 0);
        EXPECT_STREQ(head, "HTTP/1.1 200") << "reader " << i;
    }
    for (int i = 0; i < 3; ++i) {
        const HttpReply r = server_->Post("DALURL_Color_GetAll", {}, admin_);
        EXPECT_EQ(r.status, 200) << r.body;
    }
}

// Answers a client does not read hold memory: while a login's unread answers come to its bound, its next calls
// are refused before they run (another login is served); an answer its reader stops taking is cut, and what it
// held is counted free again.
TEST(HttpFrontMemory, UnreadAnswersAreBoundedPerLoginAndCutWhenNotRead) {
    constexpr size_t kAnswer = 16u << 20;
    svc::FrontLimits limits;
    limits.requestDeadline = std::chrono::seconds(1);
    limits.unsentBytesPerLogin = 40u << 20;   // room for three answers: the third starts below the bound
    // The window is far longer than the six calls take on a loaded machine: an answer cut before the last call
    // would give its room to a fourth.
    limits.progressWindow = std::chrono::seconds(5);
    std::atomic<int> calls{0};
    svc::HttpFront front(limits, "", "");
    const int port = front.Listen("127.0.0.1", 0, [&](const std::string&, const std::string&, const std::string&,
                                                      const std::string&) {
        ++calls;
        return svc::Answer(200, std::string(kAnswer, 'x'));
    });
    front.Start(2);
    const auto call = [](const std::string& login) {
        return "POST /big HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + login + "\r\nContent-Length: 0\r\n\r\n";
    };
    Sockets slow;
    const auto firstCall = Clock::now();
    for (int i = 0; i < 6; ++i) {
        slow.fds.push_back(Connect(port, 64 * 1024));
        ASSERT_GE(slow.fds.back(), 0);
        SendText(slow.fds.back(), call("A"));
        // The answer has begun (and is counted) before the next call goes.
        pollfd p{slow.fds.back(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1);
    }
    const auto lastCall = Clock::now();
    EXPECT_EQ(calls, 3) << "the six calls took " << std::chrono::duration<double>(lastCall - firstCall).count() << " s";
    for (size_t i = 3; i < slow.fds.size(); ++i) {
        char head[32] = {};
        pollfd p{slow.fds[i], POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 3000), 1);
        ASSERT_GT(::recv(slow.fds[i], head, sizeof head - 1, 0), 12);
        EXPECT_EQ(std::string(head).rfind("HTTP/1.1 503", 0), 0u) << head;
    }
    // Another login is served meanwhile.
    {
        httplib::Client other("127.0.0.1", port);
        other.set_read_timeout(10);
        auto r = other.Post("/big", httplib::Headers{{"Authorization", "Bearer B"}}, "", "text/plain");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body.size(), kAnswer);
    }
    // Unread for longer than the window, the three answers are cut: far less than one of them arrives before the end.
    std::this_thread::sleep_until(lastCall + std::chrono::seconds(9));
    for (size_t i = 0; i < 3; ++i) {
        size_t got = 0;
        char buf[65536];
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < until) {
            pollfd p{slow.fds[i], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(slow.fds[i], buf, sizeof buf, 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        EXPECT_LT(got, kAnswer) << "answer " << i << " was not cut";
    }
    // What they held is free again: the login is served.
    httplib::Client again("127.0.0.1", port);
    again.set_read_timeout(10);
    auto r = again.Post("/big", httplib::Headers{{"Authorization", "Bearer A"}}, "", "text/plain");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

// A till on a slow shop link reads a long answer far slower than the service could send it, but steadily: it
// gets the whole answer however long that takes (an answer read slower than 1 MB/s on average was cut once its
// time at that rate was up, and the till asked again through the same link, to be cut again).
TEST(HttpFrontMemory, ASlowButSteadyReaderGetsTheWholeAnswer) {
    // More than the service's send buffer can take with what is read before the old cut (10 s at 1 MB/s).
    constexpr size_t kAnswer = 10u << 20;
    constexpr size_t kPerTenth = 50u << 10;   // 500 KB/s
    svc::FrontLimits limits;
    limits.requestDeadline = std::chrono::seconds(1);
    svc::HttpFront front(limits, "", "");
    const int port = front.Listen("127.0.0.1", 0, [&](const std::string&, const std::string&, const std::string&,
                                                      const std::string&) {
        return svc::Answer(200, std::string(kAnswer, 'x'));
    });
    front.Start(2);
    Sockets reader;
    reader.fds.push_back(Connect(port, 64 * 1024));
    const int fd = reader.fds.back();
    ASSERT_GE(fd, 0);
    SendText(fd, "POST /big HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    size_t got = 0;
    std::vector<char> buf(kPerTenth);
    bool closed = false;
    auto next = Clock::now();
    while (!closed && got < kAnswer) {
        next += std::chrono::milliseconds(100);
        for (size_t tenth = 0; tenth < kPerTenth && !closed;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 30000) != 1) break;
            const ssize_t n = ::recv(fd, buf.data(), kPerTenth - tenth, 0);
            closed = n <= 0;
            if (n > 0) {
                tenth += static_cast<size_t>(n);
                got += static_cast<size_t>(n);
            }
        }
        std::this_thread::sleep_until(next);
    }
    EXPECT_GT(got, kAnswer) << "cut after " << got << " bytes";   // the body and its header
}

// An answer written piece by piece counts as unsent only for what has not been written yet: a client that has
// read most of a long answer is served its next call at once (the whole answer counted until its last piece
// had gone, so a client reading long answers one after another was refused the next one while the service
// finished writing the last).
constexpr size_t kLongAnswer = 16u << 20, kAnswerPiece = 1u << 20;

TEST(HttpFrontMemory, PiecesWrittenNoLongerCountAsUnsent) {
    constexpr size_t kAnswer = kLongAnswer;
    class Pieces : public svc::AnswerSource {
    public:
        size_t Size() const override { return kLongAnswer; }
        bool Next(std::string& out) override {
            if (left_ == 0) return false;
            const size_t n = std::min(left_, kAnswerPiece);
            out.append(n, 'x');
            left_ -= n;
            return true;
        }

    private:
        size_t left_ = kLongAnswer;
    };
    svc::FrontLimits limits;
    limits.unsentBytesPerLogin = 8u << 20;
    svc::HttpFront front(limits, "", "");
    const int port = front.Listen("127.0.0.1", 0, [](const std::string&, const std::string&, const std::string&,
                                                     const std::string&) {
        svc::Answer a;
        a.source = std::make_shared<Pieces>();
        return a;
    });
    front.Start(2);
    Sockets first;
    first.fds.push_back(Connect(port, 64 * 1024));
    ASSERT_GE(first.fds[0], 0);
    SendText(first.fds[0], "POST /big HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer A\r\nContent-Length: 0\r\n\r\n");
    // Three quarters of it read: at most a quarter is still to be written, below the login's bound.
    size_t got = 0;
    char buf[65536];
    while (got < kAnswer * 3 / 4) {
        pollfd p{first.fds[0], POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 30000), 1);
        const ssize_t n = ::recv(first.fds[0], buf, sizeof buf, 0);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    httplib::Client next("127.0.0.1", port);
    next.set_read_timeout(30);
    auto r = next.Post("/big", httplib::Headers{{"Authorization", "Bearer A"}}, "", "text/plain");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << "the next call of a login that has read most of its answer was refused";
    EXPECT_EQ(r->body.size(), kAnswer);
    // The first answer goes on to its end.
    while (true) {
        pollfd p{first.fds[0], POLLIN, 0};
        if (::poll(&p, 1, 30000) != 1) break;
        const ssize_t n = ::recv(first.fds[0], buf, sizeof buf, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        if (got >= kAnswer + 60) break;   // the body and a header of about this length
    }
    EXPECT_GT(got, kAnswer);
}

// A reader of a long answer is served as long as it takes the floor (progressBytes a window) and cut when it
// takes less, whatever the kernel holds for it: the service's send buffer grows to megabytes and a write waits until a
// third of them has gone, so a reader at 8 KB/s left a slice unwritten for minutes and was cut, however steadily it
// read. Each reader takes its pace for a few windows, then, if it is still served, all that comes.
TEST(HttpFrontSlowReaders, AReaderAboveTheFloorIsServedWholeAndOneBelowItIsCut) {
    svc::FrontLimits limits;
    limits.requestDeadline = std::chrono::seconds(1);
    limits.progressBytes = 4u << 10;
    limits.progressWindow = std::chrono::seconds(2);   // a floor of 2 KB/s
    // More than the kernel can hold for the reader, so that the answer waits for it.
    const size_t answer = static_cast<size_t>(KernelHolds()) + (2u << 20);
    svc::HttpFront front(limits, "", "");
    const int port = front.Listen("127.0.0.1", 0, [&](const std::string&, const std::string&, const std::string&,
                                                      const std::string&) {
        return svc::Answer(200, std::string(answer, 'x'));
    });
    front.Start(2);
    struct Case {
        const char* name;
        size_t perSecond;
        bool whole;
    };
    const Case cases[] = {{"a reader at 8 KB/s", 8u << 10, true},
                          {"a reader at 1 KB/s", 1u << 10, false},
                          {"a reader that stops", 0, false}};
    constexpr auto kPaced = std::chrono::seconds(8);
    struct Read {
        size_t got = 0, whole = 0;
    };
    std::vector<Read> reads(std::size(cases));
    Sockets readers;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // A small receive buffer: the reader's side acknowledges what it takes in steps of a few kilobytes.
        readers.fds.push_back(Connect(port, 4096));
        ASSERT_GE(readers.fds.back(), 0);
        ASSERT_TRUE(SendText(readers.fds.back(), "POST /big HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"));
        threads.emplace_back([&, i, fd = readers.fds.back()] {
            Read& r = reads[i];
            std::string head;
            std::vector<char> buf(1 << 16);
            // Reads up to `most` bytes of what has come within the wait; false at the end of the stream.
            const auto take = [&](size_t most, int waitMs) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, waitMs) != 1) return true;
                const ssize_t n = ::recv(fd, buf.data(), std::min(most, buf.size()), 0);
                if (n <= 0) return false;
                r.got += static_cast<size_t>(n);
                if (r.whole == 0) {
                    head.append(buf.data(), static_cast<size_t>(n));
                    if (const size_t end = head.find("\r\n\r\n"); end != std::string::npos)
                        r.whole = end + 4 + std::stoul(head.substr(head.find("Content-Length: ") + 16));
                }
                return true;
            };
            const size_t perTenth = cases[i].perSecond / 10;
            const auto start = Clock::now();
            bool open = take(16, 30000);   // the header's first bytes: the answer has begun
            for (auto next = start; open && Clock::now() - start < kPaced;) {
                next += std::chrono::milliseconds(100);
                for (size_t tenth = 0; open && tenth < perTenth;) {
                    const size_t before = r.got;
                    open = take(perTenth - tenth, 0);
                    if (r.got == before) break;
                    tenth += r.got - before;
                }
                std::this_thread::sleep_until(next);
            }
            // Then all that comes, until the end of the stream or of the answer; waits bounded by progress.
            while (open && (r.whole == 0 || r.got < r.whole)) {
                const size_t before = r.got;
                open = take(buf.size(), 30000);
                if (r.got == before) break;
            }
        });
    }
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_GT(reads[i].whole, answer);   // the header came
        if (cases[i].whole) EXPECT_EQ(reads[i].got, reads[i].whole) << "cut";
        else EXPECT_LT(reads[i].got, reads[i].whole) << "served whole";
    }
}

// The floor a long answer's reader must keep up with, against readers whose side acknowledges as real ones do: in
// lumps a little under a window's worth, steadily, not at all, fast and then not at all, below the floor, fast and
// then trickling. The floor here is 128 KB per 30 s (about 4.3 KB/s), looked at every 3.75 s as the front does.
TEST(HttpFrontSlowReaders, AReaderIsHeldToTheFloorOverTheAnswerNotToEachWindow) {
    constexpr size_t kKB = 1024;
    constexpr auto kWindow = std::chrono::seconds(30);
    constexpr auto kLook = std::chrono::milliseconds(3750);
    struct Case {
        const char* name;
        // What the reader's side has acknowledged after `s` seconds; SIZE_MAX once it has taken all that was written.
        std::function<size_t(double s)> taken;
        std::optional<double> cutAfter;   // seconds, at the look that finds it behind; none: still served after ten minutes
    };
    const auto lumps = [](double perSecond, size_t lump) {
        return [=](double s) { return static_cast<size_t>(s * perSecond / lump) * lump; };
    };
    const Case cases[] = {
        {"5 KB/s, acknowledged in lumps of 120 KB", lumps(5 * kKB, 120 * kKB), std::nullopt},
        {"4.5 KB/s, acknowledged in lumps of 100 KB", lumps(4.5 * kKB, 100 * kKB), std::nullopt},
        {"8 KB/s, steadily", lumps(8 * kKB, 4 * kKB), std::nullopt},
        {"a reader that takes nothing", [](double) { return size_t{0}; }, 30.0},
        {"10 MB in 10 s, then nothing", [](double s) { return static_cast<size_t>(std::min(s, 10.0) * kKB * kKB); }, 41.25},
        {"2 KB/s, below the floor", lumps(2 * kKB, 3 * kKB), 56.25},
        {"10 MB in 10 s, then 1 KB every 10 s",
         [](double s) { return static_cast<size_t>(std::min(s, 10.0) * kKB * kKB + std::max(0.0, s - 10) / 10 * kKB); }, 75.0},
        {"waits 5 minutes for the answer, then 5 KB/s in lumps of 120 KB",
         [&](double s) { return s < 300 ? SIZE_MAX : lumps(5 * kKB, 120 * kKB)(s - 300); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = Clock::now();
        svc::ReaderPace pace(128 * kKB, kWindow, 1000, start);
        std::optional<double> cut;
        size_t written = 0;
        for (auto at = start + kLook; at < start + std::chrono::minutes(10) && !cut; at += kLook) {
            const double s = std::chrono::duration<double>(at - start).count();
            const size_t taken = c.taken(s);
            svc::SocketProgress progress;
            if (taken == SIZE_MAX) {
                progress = {1000 + written, 0};
            } else {
                written = std::max(written, taken);
                progress = {1000 + written, 64 * kKB};
            }
            if (!pace.KeepsUp(progress, at)) cut = s;
        }
        if (!c.cutAfter) {
            EXPECT_FALSE(cut) << "cut after " << *cut << " s";
        } else {
            ASSERT_TRUE(cut) << "served for ten minutes";
            EXPECT_NEAR(*cut, *c.cutAfter, 0.01);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, HttpFront, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
