#include "server/http/HttpFront.h"

#include <sys/resource.h>

#include <boost/asio/ip/tcp.hpp>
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
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/HeapPolicy.h"

namespace svc {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = net::ip::tcp;

namespace {

constexpr const char* kTooLarge = "请求数据太大，服务器拒绝接收！";
constexpr size_t kHeaderReadBytes = 8192, kBodyReadBytes = 64u << 10;   // the parser reads 64 KB at most

std::string CannotHandle(int status) { return "服务器不能处理此请求（HTTP " + std::to_string(status) + "）"; }

// Every idle connection holds a descriptor: let the service hold as many as the system allows.
void RaiseDescriptorLimit() {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
}

struct Listener {
    explicit Listener(net::io_context& ioc) : acceptor(ioc), retry(ioc) {}
    tcp::acceptor acceptor;
    net::steady_timer retry;   // accepting again after running out of descriptors
    FrontHandler handler;
    FrontGetHandler get;
};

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

}  // namespace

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

    void Accept(Listener& l);
    template <class Stream>
    void Run(Stream&& stream, Listener& l, Loop& loop);
    void Watch();
    void Help();
    void RunAsHelper(Loop& loop);

    FrontLimits limits;
    std::optional<ssl::context> tls;   // before the loops: streams still queued in them use the context
    std::vector<std::unique_ptr<Loop>> loops;
    net::io_context acceptIoc;   // after the loops: a pending accept holds a socket of a loop
    std::vector<std::unique_ptr<Listener>> listeners;
    std::vector<std::thread> threads;
    size_t nextLoop = 0;   // new connections go to the loops in turn

    // Helper threads, made when first needed and kept parked for the next stall.
    std::mutex helpMutex;
    std::condition_variable helpWanted;
    std::deque<Loop*> stalled;
    std::vector<std::thread> helpers;
    size_t parkedHelpers = 0;
    int maxHelpers = 0;
    bool stopping = false;
    std::condition_variable stopWatching;
    bool started = false;
};

namespace {

template <class Stream>
beast::tcp_stream& Lowest(Stream& s) {
    return beast::get_lowest_layer(s);
}

// One connection: waits (idle limit) for a request, reads it whole (request deadline), answers, repeats.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    Session(Stream&& stream, HttpFront::Impl& front, Listener& l, Loop& loop)
        : stream_(std::move(stream)), front_(front), listener_(l), loop_(loop) {
        beast::error_code ec;
        const tcp::endpoint remote = Lowest(stream_).socket().remote_endpoint(ec);
        if (!ec) peer_ = remote.address().to_string();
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
        if (ec) return Close();
        auto& req = parser_->get();
        if (beast::iequals(req[http::field::expect], "100-continue")) {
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

    void Dispatch() {
        Lowest(stream_).expires_never();
        auto req = std::make_shared<http::request<http::string_body>>(parser_->release());
        parser_.reset();
        // An idle connection keeps only a small buffer, whatever its last request was.
        if (buffer_.capacity() > kHeaderReadBytes && buffer_.size() == 0) buffer_.shrink_to_fit();
        keepAlive_ = req->keep_alive();
        version_ = req->version();
        std::string_view target = req->target();
        target = target.substr(0, target.find('?'));
        if (req->method() == http::verb::get && listener_.get) {
            std::optional<Answer> a;
            {
                CallScope call(loop_);
                a = listener_.get(std::string(target));
            }
            return Write(std::move(*a));
        }
        if (req->method() != http::verb::post) return Answer405();
        std::optional<Answer> a;
        {
            CallScope call(loop_);
            a = listener_.handler(std::string(target), req->body(), std::string(req->base()[http::field::authorization]),
                                  peer_);
        }
        Write(std::move(*a));
    }

    void Answer405() { Write(Answer{405, CannotHandle(405), true}); }

    // A request the front refuses by itself is answered and the connection closed (its rest is unread).
    void Refuse(int status, const std::string& text) {
        keepAlive_ = false;
        version_ = parser_ && parser_->is_header_done() ? parser_->get().version() : 11;
        Write(Answer{status, text, true});
    }

    void Write(Answer a) {
        if (a.source && a.status == 200 && a.contentType.empty() && !a.refusal) return WriteFromSource(std::move(a.source));
        res_ = {};
        res_.version(version_);
        res_.result(static_cast<unsigned>(a.status));
        if (!a.contentType.empty()) {
            res_.set(http::field::content_type, a.contentType);
        } else if (a.refusal) {
            res_.set("X-Dumo-Refusal", "1");
            res_.set(http::field::content_type, "text/plain; charset=UTF-8");
        } else {
            res_.set(http::field::content_type, "text/xml; charset=UTF-8");
        }
        res_.keep_alive(keepAlive_);
        res_.body() = std::move(a.body);
        res_.prepare_payload();
        Lowest(stream_).expires_after(front_.limits.requestDeadline);
        // Header and body leave in one gathered write.
        http::async_write(stream_, res_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->Close();
            if (!self->keepAlive_) return self->Linger();
            self->res_ = {};
            self->WaitForRequest();
        });
    }

    // A long reply leaves piece by piece as its source writes it: its length is known first, and each piece
    // is written while the client reads the one before.
    void WriteFromSource(std::shared_ptr<AnswerSource> source) {
        source_ = std::move(source);
        streamed_.emplace();
        streamed_->version(version_);
        streamed_->result(http::status::ok);
        streamed_->set(http::field::content_type, "text/xml; charset=UTF-8");
        streamed_->keep_alive(keepAlive_);
        streamed_->content_length(source_->Size());
        streamed_->body().data = nullptr;
        streamed_->body().more = true;
        serializer_.emplace(*streamed_);
        Lowest(stream_).expires_after(front_.limits.requestDeadline);
        http::async_write_header(stream_, *serializer_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->Close();
            self->WritePiece();
        });
    }

    void WritePiece() {
        piece_.clear();
        bool more = false;
        try {
            more = source_->Next(piece_);
        } catch (const std::exception&) {
            return Close();   // the length is promised already: the client sees a cut reply, never a wrong one
        }
        streamed_->body().data = piece_.empty() ? nullptr : piece_.data();
        streamed_->body().size = piece_.size();
        streamed_->body().more = more;
        http::async_write(stream_, *serializer_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            if (ec == http::error::need_buffer) ec = {};
            if (ec) return self->Close();
            if (!self->serializer_->is_done()) return self->WritePiece();
            self->serializer_.reset();
            self->streamed_.reset();
            self->source_.reset();
            self->piece_ = std::string();
            if (!self->keepAlive_) return self->Linger();
            self->WaitForRequest();
        });
    }

    // Closing with unread input would reset the connection and could destroy the answer before the
    // client reads it: say we are done, then drop what still arrives for a short while.
    void Linger() {
        beast::error_code ec;
        Lowest(stream_).socket().shutdown(tcp::socket::shutdown_send, ec);
        if (ec) return Close();
        Lowest(stream_).expires_after(std::chrono::seconds(2));
        buffer_.clear();
        Lowest(stream_).async_read_some(buffer_.prepare(65536),
                                        [self = this->shared_from_this()](beast::error_code ec, size_t) {
                                            if (ec) return self->Close();
                                            self->Linger();
                                        });
    }

    void Close() {
        beast::error_code ec;
        Lowest(stream_).socket().shutdown(tcp::socket::shutdown_both, ec);
        Lowest(stream_).close();
    }

    Stream stream_;
    HttpFront::Impl& front_;
    Listener& listener_;
    Loop& loop_;
    std::string peer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> res_;
    std::shared_ptr<AnswerSource> source_;
    std::optional<http::response<http::buffer_body>> streamed_;
    std::optional<http::response_serializer<http::buffer_body>> serializer_;
    std::string piece_;
    bool keepAlive_ = true;
    unsigned version_ = 11;
};

}  // namespace

template <class Stream>
void HttpFront::Impl::Run(Stream&& stream, Listener& l, Loop& loop) {
    auto session = std::make_shared<Session<std::decay_t<Stream>>>(std::forward<Stream>(stream), *this, l, loop);
    // The connection's first operation starts on its own loop, not on the accepting thread.
    net::dispatch(Lowest(session->stream()).get_executor(), [session] { session->Start(); });
}

void HttpFront::Impl::Accept(Listener& l) {
    Loop& loop = *loops[nextLoop++ % loops.size()];
    // A strand per connection: while a helper runs the loop too, one connection's handlers still run one at a time.
    l.acceptor.async_accept(net::make_strand(loop.ioc), [this, &l, &loop](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !l.acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors (or a connection reset before it was taken): try again shortly instead of
            // spinning on the same error.
            l.retry.expires_after(std::chrono::milliseconds(50));
            l.retry.async_wait([this, &l](beast::error_code e) {
                if (!e) Accept(l);
            });
            return;
        }
        socket.set_option(tcp::no_delay(true), ec);
        beast::tcp_stream plain(std::move(socket));
        if (tls) Run(beast::ssl_stream<beast::tcp_stream>(std::move(plain), *tls), l, loop);
        else Run(std::move(plain), l, loop);
        Accept(l);
    });
}

// Looks for loops whose every thread has been inside a call too long and sends each a helper.
void HttpFront::Impl::Watch() {
    const auto tick = std::max(limits.stallBeforeHelp / 2, std::chrono::milliseconds(1));
    std::unique_lock help(helpMutex);
    while (!stopWatching.wait_for(help, tick, [this] { return stopping; })) {
        const auto now = Clock::now();
        for (auto& loop : loops) {
            if (helpers.size() - parkedHelpers >= static_cast<size_t>(maxHelpers)) break;
            {
                std::lock_guard lock(loop->mutex);
                if (loop->inCall < loop->runners || now - loop->stalledSince < limits.stallBeforeHelp) continue;
                ++loop->runners;   // counted now, so the next look does not send a second helper for the same stall
            }
            stalled.push_back(loop.get());
            if (parkedHelpers >= stalled.size()) helpWanted.notify_one();
            else helpers.emplace_back([this] { Help(); });
        }
    }
}

void HttpFront::Impl::Help() {
    std::unique_lock help(helpMutex);
    for (;;) {
        ++parkedHelpers;
        helpWanted.wait(help, [this] { return stopping || !stalled.empty(); });
        --parkedHelpers;
        if (stopping) return;
        Loop* loop = stalled.front();
        stalled.pop_front();
        help.unlock();
        RunAsHelper(*loop);
        help.lock();
    }
}

// Runs the loop (already counted as one of its runners) until another of its threads is free.
void HttpFront::Impl::RunAsHelper(Loop& loop) {
    for (;;) {
        loop.ioc.run_one_for(std::chrono::milliseconds(5));
        {
            std::lock_guard lock(loop.mutex);
            if (!loop.ioc.stopped() && loop.runners - loop.inCall < 2) continue;
            --loop.runners;
        }
        // The handler just run may have queued its next step (the next read of a request, say) as a
        // continuation of this thread; leaving, the loop gets it without any thread being woken, while the
        // loop's own thread may wait in epoll with no deadline near. A handler posted from outside the loop
        // wakes that thread, which then runs the queue in order.
        net::post(loop.ioc, [] {});
        return;
    }
}

HttpFront::HttpFront(FrontLimits limits, const std::string& certFile, const std::string& keyFile)
    : impl_(std::make_unique<Impl>(limits, certFile, keyFile)) {}

HttpFront::~HttpFront() { Stop(); }

int HttpFront::Listen(const std::string& address, int port, FrontHandler handler, FrontGetHandler get) {
    auto l = std::make_unique<Listener>(impl_->acceptIoc);
    l->handler = std::move(handler);
    l->get = std::move(get);
    beast::error_code ec;
    const auto addr = net::ip::make_address(address, ec);
    if (ec) throw std::runtime_error("cannot bind " + address);
    const tcp::endpoint ep(addr, static_cast<unsigned short>(port));
    l->acceptor.open(ep.protocol(), ec);
    if (!ec) l->acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) l->acceptor.bind(ep, ec);
    if (!ec) l->acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) throw std::runtime_error("cannot bind " + address + ":" + std::to_string(port));
    const int bound = l->acceptor.local_endpoint().port();
    impl_->listeners.push_back(std::move(l));
    return bound;
}

void HttpFront::Start(int threads) {
    RaiseDescriptorLimit();
    threads = std::max(threads, 1);
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    KeepLargeBuffersInHeap(std::max(2, cores));
    // One loop per core at most; the rest of the threads are helpers for loops held by slow calls, or, where
    // calls wait on a database server, run the loops from the start.
    const int loopCount = std::min(threads, cores);
    impl_->maxHelpers = std::max(threads, 2);
    const int runners = impl_->limits.callsWaitOnServer ? std::max(1, threads / loopCount) : 1;
    for (int i = 0; i < loopCount; ++i) {
        impl_->loops.push_back(std::make_unique<Loop>());
        impl_->loops.back()->runners = runners;
    }
    for (auto& l : impl_->listeners) impl_->Accept(*l);
    for (auto& loop : impl_->loops)
        for (int i = 0; i < runners; ++i)
            impl_->threads.emplace_back([l = loop.get()] {
                const auto work = net::make_work_guard(l->ioc);
                l->ioc.run();
            });
    impl_->threads.emplace_back([this] {
        const auto work = net::make_work_guard(impl_->acceptIoc);
        impl_->acceptIoc.run();
    });
    impl_->threads.emplace_back([this] { impl_->Watch(); });
    impl_->started = true;
}

void HttpFront::Stop() {
    if (!impl_ || !impl_->started) return;
    impl_->started = false;
    {
        std::lock_guard help(impl_->helpMutex);
        impl_->stopping = true;
    }
    impl_->stopWatching.notify_all();
    impl_->helpWanted.notify_all();
    // Calls being handled finish; their answers find the loops stopped and are dropped with them.
    impl_->acceptIoc.stop();
    for (auto& loop : impl_->loops) loop->ioc.stop();
    for (auto& t : impl_->threads) t.join();
    impl_->threads.clear();
    for (auto& t : impl_->helpers) t.join();
    impl_->helpers.clear();
}

}  // namespace svc
