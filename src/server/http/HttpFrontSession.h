// The HTTP front's connection: what HttpFront.cpp (plain connections) and HttpFrontTls.cpp (TLS connections)
// share. Each of the two compiles the session for one kind of stream, so that the two, each long to compile,
// build side by side.
#pragma once

#include "server/http/HttpFront.h"

#include <poll.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/range/iterator_range.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/HeapPolicy.h"
#include "server/http/SocketProgress.h"

namespace svc {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = net::ip::tcp;

namespace front {

constexpr const char* kTooLarge = "请求数据太大，服务器拒绝接收！";
constexpr const char* kBusy = "服务器忙，请稍后重试！";
// Answers and requests from this size on are counted as memory held, and freed memory is trimmed after them.
constexpr size_t kLargeBytes = 1u << 20;
constexpr size_t kHeaderReadBytes = 8192, kBodyReadBytes = 64u << 10;   // the parser reads 64 KB at most

inline std::string CannotHandle(int status) { return "服务器不能处理此请求（HTTP " + std::to_string(status) + "）"; }

struct Listener {
    explicit Listener(net::io_context& ioc) : acceptor(ioc), retry(ioc) {}
    tcp::acceptor acceptor;
    net::steady_timer retry;   // accepting again after running out of descriptors
    FrontCallHandler handler;
    FrontGetHandler get;
    FrontAdmission admission;
    FrontBodyReaders readers;
};

// The transfer codings a Transfer-Encoding field names, in order ("gzip, chunked"); false when its value is
// not a list of codings (a quoted string, a parameter without a value ...). Empty list elements are skipped.
struct Coding {
    std::string_view name;
    bool parameters = false;
};
inline bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}
inline bool ParseCodings(std::string_view v, std::vector<Coding>& out) {
    size_t i = 0;
    const auto blanks = [&] {
        while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    };
    const auto token = [&] {
        const size_t from = i;
        while (i < v.size() && IsTokenChar(v[i])) ++i;
        return v.substr(from, i - from);
    };
    for (;;) {
        blanks();
        if (i == v.size()) return true;
        if (v[i] == ',') {
            ++i;
            continue;
        }
        Coding coding{token()};
        if (coding.name.empty()) return false;
        for (blanks(); i < v.size() && v[i] == ';'; blanks()) {
            ++i;
            blanks();
            if (token().empty()) return false;
            blanks();
            if (i == v.size() || v[i] != '=') return false;
            ++i;
            blanks();
            if (i < v.size() && v[i] == '"') {
                for (++i; i < v.size() && v[i] != '"'; ++i)
                    if (v[i] == '\\') ++i;
                if (i >= v.size()) return false;
                ++i;
            } else if (token().empty()) {
                return false;
            }
            coding.parameters = true;
        }
        out.push_back(coding);
        if (i < v.size() && v[i] != ',') return false;
    }
}

// The status a request is refused with for its framing alone (0: none). A body length two parties could read
// differently lets a request hide inside another's body behind a proxy or load balancer: a request with a
// Transfer-Encoding field is taken only when its last coding is a lone "chunked" (a field naming no coding at
// all, or one quoted, would leave the body to be read as the next request), never beside a Content-Length; an
// HTTP/1.1 request names its Host once.
inline unsigned FramingFault(const http::request_parser<http::string_body>& parser) {
    const auto& req = parser.get();
    const size_t hosts = req.count(http::field::host);
    if (hosts > 1 || (hosts == 0 && req.version() >= 11)) return 400;
    if (req.count(http::field::transfer_encoding) == 0) return 0;
    std::vector<Coding> codings;
    for (const auto& field : boost::make_iterator_range(req.equal_range(http::field::transfer_encoding)))
        if (!ParseCodings(field.value(), codings)) return 400;
    if (codings.empty() || !beast::iequals(codings.back().name, "chunked") || codings.back().parameters ||
        req.count(http::field::content_length) > 0 || !parser.chunked())
        return 400;
    for (size_t i = 0; i + 1 < codings.size(); ++i)
        if (beast::iequals(codings[i].name, "chunked")) return 400;
    return codings.size() > 1 ? 501 : 0;   // a coding beside chunked (gzip ...) is not one the service decodes
}

// The path a request's target names, without its query: the target itself (origin form, "/api/..."), or the
// path of an absolute URI ("http://host:port/api/...", as sent to a proxy; a server takes it too).
inline std::string_view TargetPath(std::string_view target) {
    if (!target.empty() && target.front() != '/') {
        const size_t scheme = target.find("://");
        const std::string_view name = target.substr(0, scheme);
        if (scheme != std::string_view::npos && (beast::iequals(name, "http") || beast::iequals(name, "https"))) {
            const size_t path = target.find_first_of("/?", scheme + 3);
            if (path == std::string_view::npos || target[path] != '/') return "/";
            target.remove_prefix(path);
        }
    }
    return target.substr(0, target.find('?'));
}

// The Date field of an answer ("Sun, 06 Nov 1994 08:49:37 GMT"), worked out once a second on each thread.
inline const std::string& HttpDate() {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    thread_local std::time_t second = -1;
    thread_local std::string text;
    const std::time_t now = std::time(nullptr);
    if (now != second) {
        std::tm t{};
        gmtime_r(&now, &t);
        char buf[40];
        std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday], t.tm_mday,
                      kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
        text = buf;
        second = now;
    }
    return text;
}

// A fault of the request's own text (as against the connection ending or timing out).
inline bool MalformedRequest(const beast::error_code& ec) {
    return ec.category() == http::make_error_code(http::error::bad_target).category() && ec != http::error::end_of_stream &&
           ec != http::error::partial_message && ec != http::error::short_read;
}

using Clock = std::chrono::steady_clock;

// One event loop, normally run by one thread of its own: a call is handled on the thread that read it,
// so a request and its answer never wake another thread. When every thread running the loop has been
// inside a call for longer than FrontLimits::stallBeforeHelp, a helper thread runs the loop too until one
// of them is free again, so a slow call holds up the other connections of its loop only that long.
struct Loop {
    net::io_context ioc;
    std::mutex mutex;
    int runners = 0;                // threads running ioc
    int inCall = 0;                 // of those, inside a call
    Clock::time_point stalledSince; // when inCall reached runners
};

// While it lives, CallerGone() on this thread asks `gone`.
class CallerScope {
public:
    explicit CallerScope(std::function<bool()> gone);
    ~CallerScope();
    CallerScope(const CallerScope&) = delete;
    CallerScope& operator=(const CallerScope&) = delete;

private:
    std::function<bool()> gone_;
    const std::function<bool()>* previous_;
};

// Marks the calling thread as inside a call of its loop for its lifetime.
class CallScope {
public:
    explicit CallScope(Loop& loop) : loop_(loop) {
        std::lock_guard lock(loop_.mutex);
        if (++loop_.inCall == loop_.runners) loop_.stalledSince = Clock::now();
    }
    ~CallScope() {
        std::lock_guard lock(loop_.mutex);
        --loop_.inCall;
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    Loop& loop_;
};

}  // namespace front

class HttpFront::Impl {
public:
    Impl(FrontLimits l, const std::string& cert, const std::string& key) : limits(l) {
        if (cert.empty() || key.empty()) return;
        tls.emplace(ssl::context::tls_server);
        tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                         ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
        boost::system::error_code ec;
        tls->use_certificate_chain_file(cert, ec);
        if (!ec) tls->use_private_key_file(key, ssl::context::pem, ec);
        if (ec) throw std::runtime_error("cannot use the certificate " + cert + " with the key " + key);
    }

    void Accept(front::Listener& l);
    // Queues a call that waits for one of the threads kept for such calls.
    void Defer(std::function<void()> call);
    void RunWaitingCalls();
    void Watch();
    void Help();
    void RunAsHelper(front::Loop& loop);

    FrontLimits limits;
    // Bytes of answers being written, by login and in all. Before the loops, as the context is: a session still
    // queued in a loop gives its bytes back when the loop ends it, after every member declared below the loops is gone.
    std::mutex unsentMutex;
    std::unordered_map<uint64_t, size_t> unsentByLogin;
    std::atomic<size_t> unsentInAll{0};   // written under unsentMutex
    // Calls came and went: the heap is trimmed once none has come for a while (the watcher does it).
    std::atomic<bool> trimWanted{false};
    std::atomic<front::Clock::rep> lastActivity{0};
    front::Clock::time_point lastTrim{};   // the watcher's own
    int heaps = 2;                          // the heaps the threads share
    // A trim under way: until when the watcher waits for the threads' heaps (its own), and how many are left. The
    // loops' threads, and the helpers and the threads of waiting calls that are parked, each free a block into
    // their heap: the ones parked are woken for it by a new round.
    std::optional<front::Clock::time_point> trimUntil;
    std::atomic<long> threadsToRelease{0};
    std::atomic<size_t> releaseRound{0};
    // A parked thread that last released in `seen` releases its heap if a round has begun since.
    bool ReleaseIfAsked(size_t& seen) {
        const size_t round = releaseRound.load();
        if (round == seen) return false;
        seen = round;
        ReleaseThisThreadsHeap();
        --threadsToRelease;
        return true;
    }
    std::optional<ssl::context> tls;   // before the loops: streams still queued in them use the context
    std::vector<std::unique_ptr<front::Loop>> loops;
    net::io_context acceptIoc;   // after the loops: a pending accept holds a socket of a loop
    std::vector<std::unique_ptr<front::Listener>> listeners;
    std::vector<std::thread> threads;
    size_t nextLoop = 0;   // new connections go to the loops in turn

    // Helper threads, made when first needed and kept parked for the next stall, for a while (then they end, and
    // the watcher joins them).
    std::mutex helpMutex;
    std::condition_variable helpWanted;
    std::deque<front::Loop*> stalled;
    std::vector<std::thread> helpers;
    std::vector<std::thread::id> endedHelpers;
    size_t parkedHelpers = 0;
    int maxHelpers = 0;
    bool stopping = false;
    std::condition_variable stopWatching;
    bool started = false;

    // False when a login's next call must wait for the answers still being written to it.
    bool MayAnswer(uint64_t login) {
        if (unsentInAll.load(std::memory_order_relaxed) == 0) return true;   // the usual case takes no lock
        std::lock_guard lock(unsentMutex);
        const auto it = unsentByLogin.find(login);
        // A login with nothing unsent is always served: one large answer being sent never stops the others.
        return it == unsentByLogin.end() || (it->second < limits.unsentBytesPerLogin && unsentInAll < limits.unsentBytesInAll);
    }
    void Unsent(uint64_t login, size_t bytes, bool add) {
        {
            std::lock_guard lock(unsentMutex);
            size_t& mine = unsentByLogin[login];
            mine = add ? mine + bytes : mine - std::min(mine, bytes);
            const size_t all = unsentInAll.load(std::memory_order_relaxed);
            unsentInAll.store(add ? all + bytes : all - std::min(all, bytes), std::memory_order_relaxed);
            if (mine == 0) unsentByLogin.erase(login);
        }
    }
    // A connection, a request or an answer came or went, whatever its size: ten thousand small ones leave as
    // much free memory in the heap as one large one.
    void Active() {
        lastActivity.store(front::Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        if (!trimWanted.load(std::memory_order_relaxed)) trimWanted = true;
    }
    void TrimWhenQuiet();

    // Bytes of bodies being read or handled, by login.
    std::mutex bodyMutex;
    std::unordered_map<uint64_t, size_t> bodyByLogin;
    // Room for a body of this many bytes for the login; false when it would bring the login past its bound.
    bool TakeBodyRoom(uint64_t login, size_t bytes) {
        std::lock_guard lock(bodyMutex);
        size_t& mine = bodyByLogin[login];
        if (mine > 0 && mine + bytes > limits.bodyBytesPerLogin) return false;
        mine += bytes;
        return true;
    }
    void GiveBodyRoom(uint64_t login, size_t bytes) {
        std::lock_guard lock(bodyMutex);
        const auto it = bodyByLogin.find(login);
        if (it == bodyByLogin.end()) return;
        it->second -= std::min(it->second, bytes);
        if (it->second == 0) bodyByLogin.erase(it);
    }

    // Calls that wait (Answer::deferred): queued, holding no thread, until one of their own threads is free.
    std::mutex waitMutex;
    std::condition_variable waitWanted;
    std::deque<std::function<void()>> waiting;
    std::vector<std::thread> waitThreads;
    size_t idleWaitThreads = 0;
    bool waitStopping = false;
};

namespace front {

template <class Stream>
beast::tcp_stream& Lowest(Stream& s) {
    return beast::get_lowest_layer(s);
}

// One connection: waits (idle limit) for a request, reads it whole (request deadline), answers, repeats.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    Session(Stream&& stream, HttpFront::Impl& owner, Listener& l, Loop& loop)
        : stream_(std::move(stream)), front_(owner), listener_(l), loop_(loop), watch_(Lowest(stream_).get_executor()) {
        beast::error_code ec;
        const tcp::endpoint remote = Lowest(stream_).socket().remote_endpoint(ec);
        if (!ec) peer_ = remote.address().to_string();
    }
    ~Session() {
        res_ = {};
        source_.reset();
        Release();
    }

    Stream& stream() { return stream_; }

    void Start() {
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            Lowest(stream_).expires_after(front_.limits.requestDeadline);
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (!ec) self->WaitForRequest();
                                    });
        } else {
            WaitForRequest();
        }
    }

private:
    // Between requests only the short idle limit runs; the request deadline starts with its first byte.
    void WaitForRequest() {
        if (buffer_.size() > 0) return ReadHeader();
        Lowest(stream_).expires_after(front_.limits.idleKeepAlive);
        stream_.async_read_some(buffer_.prepare(kHeaderReadBytes),
                                [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                                    if (ec) return self->Close();
                                    self->buffer_.commit(n);
                                    self->ReadHeader();
                                });
    }

    void ReadHeader() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(front_.limits.maxHeaderBytes));
        parser_->body_limit(front_.limits.maxBodyBytes);
        Lowest(stream_).expires_after(front_.limits.requestDeadline);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](beast::error_code ec, size_t) {
                                    self->OnHeader(ec);
                                });
    }

    void OnHeader(beast::error_code ec) {
        if (ec == http::error::header_limit) return Refuse(431, CannotHandle(431));
        // A declared length over the limit: the body is not read at all and must never pass for an empty call.
        if (ec == http::error::body_limit) return Refuse(413, kTooLarge);
        if (ec && MalformedRequest(ec)) return Refuse(400, CannotHandle(400));
        if (ec) return Close();
        if (const unsigned fault = FramingFault(*parser_)) return Refuse(fault, CannotHandle(static_cast<int>(fault)));
        auto& req = parser_->get();
        // The call is refused or taken before a long body is read: a caller without a valid token never has
        // the service hold what it sends.
        const auto length = parser_->content_length();
        if (listener_.admission && req.method() == http::verb::post &&
            (parser_->chunked() || (length && *length > front_.limits.bodyBeforeAdmission))) {
            const std::string_view target = TargetPath(req.target());
            std::optional<Answer> refused;
            {
                CallScope call(loop_);
                refused = listener_.admission(std::string(target), std::string(req[http::field::authorization]));
            }
            if (refused) return Refuse(refused->status, refused->body);
        }
        // An HTTP/1.0 client knows no interim answer: it sends its body anyway.
        if (req.version() >= 11 && beast::iequals(req[http::field::expect], "100-continue")) {
            auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, req.version());
            http::async_write(stream_, *cont, [self = this->shared_from_this(), cont](beast::error_code ec, size_t) {
                if (ec) return self->Close();
                self->ReadBody();
            });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        if (listener_.readers && parser_->get().method() == http::verb::post && !parser_->chunked()) {
            const auto length = parser_->content_length();
            const std::string path(TargetPath(parser_->get().target()));
            if (length && *length > 0)
                if (auto reader = listener_.readers(path, static_cast<size_t>(*length))) return TakeBody(std::move(reader), *length);
        }
        // The parser reads as much as the buffer has room for: the 8 KB a request starts with would take a
        // save of a few hundred kilobytes in dozens of reads, each a trip through the loop.
        if (const auto length = parser_->content_length(); length && *length > buffer_.size())
            buffer_.reserve(std::min<size_t>(*length, kBodyReadBytes));
        http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            // A body over the limit is not read at all: it must never pass for an empty call.
            if (ec == http::error::body_limit) return self->Refuse(413, kTooLarge);
            if (ec) return self->Close();
            self->Dispatch();
        });
    }

    // A body of `length` bytes fed to its reader as it arrives, its room held for its login meanwhile and while
    // its call is handled.
    void TakeBody(std::shared_ptr<BodyReader> reader, uint64_t length) {
        const std::string_view authorization = parser_->get()[http::field::authorization];
        login_ = std::hash<std::string_view>{}(authorization.empty() ? std::string_view(peer_) : authorization);
        const size_t bytes = static_cast<size_t>(length);
        std::shared_ptr<void> held;
        if (bytes >= kLargeBytes) {
            if (!front_.TakeBodyRoom(login_, bytes)) return Refuse(BusyAnswer());
            held = std::shared_ptr<void>(nullptr, [&front = front_, login = login_, bytes](void*) { front.GiveBodyRoom(login, bytes); });
        }
        ReadInto(std::move(reader), length, std::move(held));
    }

    void ReadInto(std::shared_ptr<BodyReader> reader, uint64_t left, std::shared_ptr<void> held) {
        const size_t have = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), left));
        if (have > 0) {
            reader->Feed(std::string_view(static_cast<const char*>(buffer_.data().data()), have));
            buffer_.consume(have);
            left -= have;
        }
        if (left == 0) return Dispatch(std::move(reader), std::move(held));
        const size_t room = static_cast<size_t>(std::min<uint64_t>(left, kBodyReadBytes));
        stream_.async_read_some(buffer_.prepare(room), [self = this->shared_from_this(), reader = std::move(reader), left,
                                                        held = std::move(held)](beast::error_code ec, size_t n) mutable {
            if (ec) return self->Close();
            self->buffer_.commit(n);
            self->ReadInto(std::move(reader), left, std::move(held));
        });
    }

    void Dispatch(std::shared_ptr<BodyReader> reader = nullptr, std::shared_ptr<void> held = nullptr) {
        Lowest(stream_).expires_never();
        auto req = std::make_shared<http::request<http::string_body>>(parser_->release());
        parser_.reset();
        // The request's body goes with the call, and counts for the trim once it is freed.
        struct FreedBody {
            HttpFront::Impl& front;
            const std::shared_ptr<http::request<http::string_body>>& req;
            ~FreedBody() {
                req->body() = std::string();
                front.Active();
            }
        } freed{front_, req};
        // An idle connection keeps only a small buffer, whatever its last request was.
        if (buffer_.capacity() > kHeaderReadBytes && buffer_.size() == 0) buffer_.shrink_to_fit();
        keepAlive_ = req->keep_alive();
        version_ = req->version();
        head_ = req->method() == http::verb::head;
        const std::string_view target = TargetPath(req->target());
        if ((req->method() == http::verb::get || head_) && listener_.get) {
            std::optional<Answer> a;
            {
                CallScope call(loop_);
                a = listener_.get(std::string(target));
            }
            return Write(std::move(*a));
        }
        if (req->method() != http::verb::post) return Answer405();
        // A client that reset the connection after sending its call (one that gave up) reads no answer: the call
        // is not run, and takes no database connection, buffers or answer for nobody.
        if (Reset()) return Close();
        const std::string_view authorization = req->base()[http::field::authorization];
        login_ = std::hash<std::string_view>{}(authorization.empty() ? std::string_view(peer_) : authorization);
        if (!front_.MayAnswer(login_)) return Write(BusyAnswer());
        std::optional<Answer> a;
        {
            CallScope call(loop_);
            const HeapWork work;
            FrontRequest request{std::string(target), std::move(req->body()), std::move(reader), std::string(authorization),
                                 peer_, std::move(held)};
            a = listener_.handler(request);
        }
        if (a->deferred) return Defer(std::move(a->deferred));
        Write(std::move(*a));
    }

    // The answer is worked out on a thread for calls that wait, and written back on this connection's strand. A
    // call whose client has closed the connection by its turn (a till that gave up waiting) is dropped.
    void Defer(std::function<Answer()> call) {
        front_.Defer([self = this->shared_from_this(), call = std::move(call)] {
            if (self->Gone()) return net::post(Lowest(self->stream_).get_executor(), [self] { self->Close(); });
            Answer answer;
            try {
                const CallerScope caller([&self] { return self->Gone(); });
                const HeapWork work;
                answer = call();
            } catch (const std::exception&) {
                answer = Answer{500, CannotHandle(500), true};
            }
            net::post(Lowest(self->stream_).get_executor(),
                      [self, answer = std::move(answer)]() mutable { self->Write(std::move(answer)); });
        });
    }

    void Answer405() {
        allow_ = listener_.get ? "GET, HEAD, POST" : "POST";
        Write(Answer{405, CannotHandle(405), true});
    }

    // A request the front refuses by itself is answered and the connection closed (its rest is unread).
    void Refuse(int status, const std::string& text) { Refuse(Answer{status, text, true}); }
    void Refuse(Answer answer) {
        keepAlive_ = false;
        const bool header = parser_ && parser_->is_header_done();
        version_ = header ? parser_->get().version() : 11;
        head_ = header && parser_->get().method() == http::verb::head;
        Write(std::move(answer));
    }
    // A call turned away before it ran, while its login's answers or bodies hold their room: it may come again.
    static Answer BusyAnswer() {
        Answer a{503, kBusy, true};
        a.retryAfter = kBusyRetryAfterSeconds;
        return a;
    }

    // The header every answer carries, for the answer's status and kind.
    template <class Body>
    void Head(http::response<Body>& res, const Answer& a) {
        res.version(version_);
        res.result(static_cast<unsigned>(a.status));
        if (!a.contentType.empty()) {
            res.set(http::field::content_type, a.contentType);
        } else if (a.refusal) {
            res.set("X-Dumo-Refusal", "1");
            if (a.retryAfter > 0) res.set(http::field::retry_after, std::to_string(a.retryAfter));
            res.set(http::field::content_type, "text/plain; charset=UTF-8");
        } else {
            res.set(http::field::content_type, "text/xml; charset=UTF-8");
        }
        res.set(http::field::date, HttpDate());
        res.keep_alive(keepAlive_);
        if (!allow_.empty()) res.set(http::field::allow, std::exchange(allow_, {}));
    }

    void Write(Answer a) {
        if (head_) return WriteHead(std::move(a));
        // A long answer leaves a slice at a time, so that its reader's progress is seen.
        if (a.source || a.body.size() > front_.limits.progressBytes) return WriteInSlices(std::move(a));
        res_ = {};
        Head(res_, a);
        res_.body() = std::move(a.body);
        res_.prepare_payload();
        Hold(res_.body().size(), res_.body().size());
        Lowest(stream_).expires_after(front_.limits.requestDeadline);
        // Header and body leave in one gathered write.
        http::async_write(stream_, res_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            self->res_ = {};
            self->Release();
            if (ec) return self->Close();
            if (!self->keepAlive_) return self->Linger();
            self->WaitForRequest();
        });
    }

    // The answer to HEAD: the header a GET would have, with its length, and no body.
    void WriteHead(Answer a) {
        head_ = false;
        auto res = std::make_shared<http::response<http::empty_body>>();
        Head(*res, a);
        res->content_length(a.source ? a.source->Size() : a.body.size());
        Lowest(stream_).expires_after(front_.limits.requestDeadline);
        http::async_write(stream_, *res, [self = this->shared_from_this(), res](beast::error_code ec, size_t) {
            if (ec) return self->Close();
            if (!self->keepAlive_) return self->Linger();
            self->WaitForRequest();
        });
    }

    // A long answer: its length is known first, then its pieces (a source writes each while the client reads the
    // one before; a body in memory is one piece) leave in slices, while the reader is watched.
    void WriteInSlices(Answer a) {
        const size_t size = a.source ? a.source->Size() : a.body.size();
        const size_t inMemory = a.source ? a.source->InMemory() : a.body.size();
        source_ = std::move(a.source);
        piece_ = std::move(a.body);
        sliceAt_ = 0;
        lastPiece_ = !source_;
        streamed_.emplace();
        Head(*streamed_, a);
        streamed_->content_length(size);
        streamed_->body().data = nullptr;
        streamed_->body().more = true;
        serializer_.emplace(*streamed_);
        toSend_ = size;
        Hold(size, inMemory);
        Lowest(stream_).expires_after(front_.limits.requestDeadline);
        http::async_write_header(stream_, *serializer_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->Close();
            self->WatchReader();
            self->WriteSlice();
        });
    }

    void WriteSlice() {
        if (sliceAt_ == piece_.size() && !lastPiece_) {
            piece_.clear();
            sliceAt_ = 0;
            try {
                lastPiece_ = !source_->Next(piece_);
            } catch (const std::exception&) {
                return Close();   // the length is promised already: the client sees a cut reply, never a wrong one
            }
        }
        const size_t slice = std::min(piece_.size() - sliceAt_, std::max<size_t>(front_.limits.progressBytes, 1));
        streamed_->body().data = slice == 0 ? nullptr : piece_.data() + sliceAt_;
        streamed_->body().size = slice;
        sliceAt_ += slice;
        streamed_->body().more = !lastPiece_ || sliceAt_ < piece_.size();
        if (pace_) Lowest(stream_).expires_never();
        else Lowest(stream_).expires_after(front_.limits.progressWindow);
        http::async_write(stream_, *serializer_, [self = this->shared_from_this()](beast::error_code ec, size_t written) {
            if (ec == http::error::need_buffer) ec = {};
            if (ec) {
                self->source_.reset();
                self->Release();
                return self->Close();
            }
            self->Sent(written);
            if (!self->serializer_->is_done()) return self->WriteSlice();
            self->watch_.cancel();
            self->serializer_.reset();
            self->streamed_.reset();
            self->source_.reset();
            self->piece_ = std::string();
            self->Release();
            if (!self->keepAlive_) return self->Linger();
            self->WaitForRequest();
        });
    }

    // The reader of a long answer must keep up with progressBytes per progress window (ReaderPace), or the answer is
    // cut. What it has taken is what its side has acknowledged: a write completes once the kernel has room for it, and the
    // kernel, holding megabytes for the connection, makes room only when a third or so of them has gone (a reader at
    // 8 KB/s waited minutes for one slice). A reader that has taken all that was written waits for the answer, not
    // the other way round. Where the kernel does not say, each slice must be written within the window instead.
    void WatchReader() {
        const auto progress = ProgressOf(Lowest(stream_).socket().native_handle());
        pace_.reset();
        if (!progress) return;
        pace_.emplace(front_.limits.progressBytes, front_.limits.progressWindow, progress->acknowledged, Clock::now());
        LookAgain();
    }

    void LookAgain() {
        watch_.expires_after(std::max(front_.limits.progressWindow / 8, std::chrono::milliseconds(1)));
        watch_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (!ec && self->serializer_) self->LookAtReader();
        });
    }

    void LookAtReader() {
        const auto progress = ProgressOf(Lowest(stream_).socket().native_handle());
        if (!progress) return Close();   // the socket has gone
        if (!pace_->KeepsUp(*progress, Clock::now())) return Close();
        LookAgain();
    }

    // Closing with unread input would reset the connection and could destroy the answer before the
    // client reads it: say we are done, then drop what still arrives for a short while (a few seconds in all,
    // however long the client goes on sending, in a small buffer).
    void Linger() {
        beast::error_code ec;
        Lowest(stream_).socket().shutdown(tcp::socket::shutdown_send, ec);
        if (ec) return Close();
        Lowest(stream_).expires_after(std::chrono::seconds(2));
        buffer_ = beast::flat_buffer();
        Drain();
    }

    void Drain() {
        buffer_.clear();
        Lowest(stream_).async_read_some(buffer_.prepare(65536),
                                        [self = this->shared_from_this()](beast::error_code ec, size_t) {
                                            if (ec) return self->Close();
                                            self->Drain();
                                        });
    }

    // An answer of `bytes` bytes is being written, `inMemory` of them held in memory (the rest waits in a
    // temporary file): the memory is counted for its login while the answer is unsent.
    void Hold(size_t bytes, size_t inMemory) {
        held_ = bytes;
        if (inMemory < kLargeBytes) return;
        unsent_ = inMemory;
        front_.Unsent(login_, inMemory, true);
    }

    // Bytes of the answer written to the client: of an answer from a source, what is left to write is all that
    // can still be held for it, so that a client that has read a long answer up to its last pieces is served its
    // next call.
    void Sent(size_t bytes) {
        toSend_ -= std::min(toSend_, bytes);
        if (!source_) return;   // a body in memory is held whole until its last byte has gone
        const size_t n = unsent_ - std::min(unsent_, toSend_);
        if (n == 0) return;
        unsent_ -= n;
        front_.Unsent(login_, n, false);
    }

    void Release() {
        if (unsent_ > 0) front_.Unsent(login_, std::exchange(unsent_, 0), false);
        if (std::exchange(held_, 0) > 0) front_.Active();
    }

    // Whether the client has closed its side or reset the connection. Asked while no operation of the session
    // is under way (a deferred call waits for its turn), so it reads nothing.
    bool Gone() {
        pollfd p{Lowest(stream_).socket().native_handle(), POLLRDHUP, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

    // Whether the client has reset the connection or closed it both ways (not merely ended its request: a client
    // that closed its sending side still reads its answer). Reads nothing.
    bool Reset() {
        pollfd p{Lowest(stream_).socket().native_handle(), 0, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
    }

    void Close() {
        watch_.cancel();
        beast::error_code ec;
        Lowest(stream_).socket().shutdown(tcp::socket::shutdown_both, ec);
        Lowest(stream_).close();
    }

    Stream stream_;
    HttpFront::Impl& front_;
    Listener& listener_;
    Loop& loop_;
    net::steady_timer watch_;   // looks at the reader of a long answer now and then
    std::optional<ReaderPace> pace_;   // set while a long answer's reader is watched by what its side acknowledged
    std::string peer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> res_;
    std::shared_ptr<AnswerSource> source_;
    std::optional<http::response<http::buffer_body>> streamed_;
    std::optional<http::response_serializer<http::buffer_body>> serializer_;
    std::string piece_;   // of a long answer: the piece being written, from sliceAt_ on
    size_t sliceAt_ = 0;
    bool lastPiece_ = false;
    size_t toSend_ = 0;   // bytes of the long answer not written yet
    std::string allow_;   // the methods a 405 answer names
    uint64_t login_ = 0;  // whose answer this connection writes
    size_t unsent_ = 0;   // bytes of it counted as held for its login
    size_t held_ = 0;     // bytes of the answer being written
    bool keepAlive_ = true;
    bool head_ = false;   // the answer goes without its body
    unsigned version_ = 11;
};

// Starts a connection's session on its loop: one for each kind of stream, each in a source of its own.
template <class Stream>
void Run(Stream&& stream, HttpFront::Impl& owner, Listener& l, Loop& loop) {
    auto session = std::make_shared<Session<std::decay_t<Stream>>>(std::forward<Stream>(stream), owner, l, loop);
    // The connection's first operation starts on its own loop, not on the accepting thread.
    net::dispatch(Lowest(session->stream()).get_executor(), [session] { session->Start(); });
}
void RunPlain(beast::tcp_stream&& stream, HttpFront::Impl& owner, Listener& l, Loop& loop);
void RunTls(beast::ssl_stream<beast::tcp_stream>&& stream, HttpFront::Impl& owner, Listener& l, Loop& loop);

}  // namespace front

}  // namespace svc
