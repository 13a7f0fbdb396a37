#include "server/http/HttpFrontSession.h"

#include <malloc.h>
#include <sys/resource.h>

namespace svc {

using namespace front;

namespace {

// Every idle connection holds a descriptor: let the service hold as many as the system allows.
void RaiseDescriptorLimit() {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
}

thread_local const std::function<bool()>* callerGone = nullptr;

// What a loop keeps for good once it has made it, made as the loop starts: a connection's strand takes one of
// its loop's 193 strand locks, each made the first time a strand draws it, and an open socket takes its loop's
// reactor a record, kept for the next socket once it is closed. Made amid the first burst of connections, they
// would sit between the burst's own blocks, each holding the heap's page around it after the burst has freed
// the rest (a burst of 10,000 dropped connections left 10 MB held so); made by the loop's thread as it starts,
// they lie together. Drawing 4,096 strands leaves a lock undrawn about once in ten million starts; this many
// sockets at once is more than a loop of a busy service holds (a burst of 10,000 dropped connections took 80 a
// loop), and a socket beyond them is served all the same.
constexpr int kStrandDraws = 4096, kSocketsAhead = 256;
void MakeWhatTheLoopKeeps(net::io_context& ioc) {
    for (int i = 0; i < kStrandDraws; ++i) net::make_strand(ioc);
    std::vector<tcp::socket> sockets;
    sockets.reserve(kSocketsAhead);
    beast::error_code ec;
    for (int i = 0; i < kSocketsAhead && !ec; ++i) sockets.emplace_back(ioc).open(tcp::v4(), ec);
}

}  // namespace

bool CallerGone() { return callerGone && (*callerGone)(); }

int FrontLimits::DefaultWaitingCallThreads() {
    return std::max(12, 2 * static_cast<int>(std::thread::hardware_concurrency()));
}

front::CallerScope::CallerScope(std::function<bool()> gone) : gone_(std::move(gone)), previous_(callerGone) {
    callerGone = &gone_;
}
front::CallerScope::~CallerScope() { callerGone = previous_; }

void front::RunPlain(beast::tcp_stream&& stream, HttpFront::Impl& owner, Listener& l, Loop& loop) {
    Run(std::move(stream), owner, l, loop);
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
        Active();
        socket.set_option(tcp::no_delay(true), ec);
        beast::tcp_stream plain(std::move(socket));
        if (tls) front::RunTls(beast::ssl_stream<beast::tcp_stream>(std::move(plain), *tls), *this, l, loop);
        else front::RunPlain(std::move(plain), *this, l, loop);
        Accept(l);
    });
}

void HttpFront::Impl::Defer(std::function<void()> call) {
    {
        std::lock_guard lock(waitMutex);
        if (waitStopping) return;
        waiting.push_back(std::move(call));
    }
    waitWanted.notify_one();
}

void HttpFront::Impl::RunWaitingCalls() {
    size_t released = releaseRound.load();
    std::unique_lock lock(waitMutex);
    for (;;) {
        ++idleWaitThreads;
        waitWanted.wait(lock, [&] { return waitStopping || !waiting.empty() || releaseRound.load() != released; });
        --idleWaitThreads;
        if (waitStopping) return;
        if (ReleaseIfAsked(released) && waiting.empty()) continue;
        std::function<void()> call = std::move(waiting.front());
        waiting.pop_front();
        lock.unlock();
        call();
        call = nullptr;   // the connection it holds goes before the next call
        lock.lock();
    }
}

// The heap keeps what requests and answers freed (each of a service's heaps up to its trim threshold): given back
// to the system once no call has come for a while, so that a burst of calls still reuses it and an idle service
// settles back to what it holds; and now and then while calls keep coming. The free tops of the threads' heaps go
// back too: for a moment each loop's thread, and each parked helper and thread of waiting calls, frees a block into
// its heap under a policy that gives tops back (a thread inside a long call frees its block later, and its top
// waits for the next trim). Never amid a long call, nor between two of them (HeapInLongUse): the trim waits for
// its end and a quiet while after it.
void HttpFront::Impl::TrimWhenQuiet() {
    const auto now = Clock::now();
    if (trimUntil) {
        const bool longCall = HeapInLongUse(limits.trimAfter);
        if (threadsToRelease.load() > 0 && now < *trimUntil && !longCall) return;
        if (!longCall) malloc_trim(0);
        KeepHeapTopsAgain();
        trimUntil.reset();
        return;
    }
    if (TakeHeapTrimRequest()) trimWanted = true;
    if (!trimWanted) return;
    const Clock::time_point last{Clock::duration(lastActivity.load(std::memory_order_relaxed))};
    if (now - last < limits.trimAfter && now - lastTrim < limits.trimWhileBusy) return;
    if (HeapInLongUse(limits.trimAfter)) return;
    trimWanted = false;
    lastTrim = now;
    GiveBackHeapTops();
    {
        std::scoped_lock lock(helpMutex, waitMutex);
        threadsToRelease = static_cast<long>(loops.size() + parkedHelpers + idleWaitThreads);
        ++releaseRound;
    }
    helpWanted.notify_all();
    waitWanted.notify_all();
    for (auto& loop : loops)
        net::post(loop->ioc, [this] {
            ReleaseThisThreadsHeap();
            --threadsToRelease;
        });
    ReleaseThisThreadsHeap();
    trimUntil = now + std::chrono::milliseconds(100);
}

// Looks for loops whose every thread has been inside a call too long and sends each a helper.
void HttpFront::Impl::Watch() {
    const auto tick = std::max(limits.stallBeforeHelp / 2, std::chrono::milliseconds(1));
    std::unique_lock help(helpMutex);
    while (!stopWatching.wait_for(help, tick, [this] { return stopping; })) {
        help.unlock();
        TrimWhenQuiet();
        help.lock();
        for (const auto id : endedHelpers) {
            const auto ended = std::find_if(helpers.begin(), helpers.end(), [id](const std::thread& t) { return t.get_id() == id; });
            ended->join();
            helpers.erase(ended);
        }
        endedHelpers.clear();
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
    size_t released = releaseRound.load();
    std::unique_lock help(helpMutex);
    for (;;) {
        ++parkedHelpers;
        const bool wanted = helpWanted.wait_for(help, limits.helperIdleLife, [&] {
            return stopping || !stalled.empty() || releaseRound.load() != released;
        });
        --parkedHelpers;
        if (stopping) return;
        if (!wanted) {
            // No stall for a while: this thread ends (its stack and its cache of small blocks go back), and the
            // watcher joins it; the heap is trimmed after it.
            endedHelpers.push_back(std::this_thread::get_id());
            AskForHeapTrim();
            return;
        }
        if (ReleaseIfAsked(released) && stalled.empty()) continue;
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

int HttpFront::Listen(const std::string& address, int port, FrontHandler handler, FrontGetHandler get,
                      FrontAdmission admission) {
    return Listen(address, port,
                  [handler = std::move(handler)](FrontRequest& r) { return handler(r.path, r.body, r.authorization, r.peer); },
                  std::move(get), std::move(admission), {});
}

int HttpFront::Listen(const std::string& address, int port, FrontCallHandler handler, FrontGetHandler get,
                      FrontAdmission admission, FrontBodyReaders readers) {
    auto l = std::make_unique<Listener>(impl_->acceptIoc);
    l->handler = std::move(handler);
    l->get = std::move(get);
    l->admission = std::move(admission);
    l->readers = std::move(readers);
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
    impl_->heaps = std::max(2, cores);
    KeepLargeBuffersInHeap(impl_->heaps);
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
            impl_->threads.emplace_back([l = loop.get(), first = i == 0] {
                if (first) MakeWhatTheLoopKeeps(l->ioc);
                const auto work = net::make_work_guard(l->ioc);
                l->ioc.run();
            });
    impl_->threads.emplace_back([this] {
        const auto work = net::make_work_guard(impl_->acceptIoc);
        impl_->acceptIoc.run();
    });
    impl_->threads.emplace_back([this] { impl_->Watch(); });
    for (int i = 0; i < std::max(1, impl_->limits.waitingCallThreads); ++i)
        impl_->waitThreads.emplace_back([this] { impl_->RunWaitingCalls(); });
    impl_->started = true;
}

void HttpFront::Stop() {
    if (!impl_ || !impl_->started) return;
    impl_->started = false;
    {
        std::lock_guard help(impl_->helpMutex);
        impl_->stopping = true;
    }
    {
        std::lock_guard lock(impl_->waitMutex);
        impl_->waitStopping = true;
    }
    impl_->stopWatching.notify_all();
    impl_->helpWanted.notify_all();
    impl_->waitWanted.notify_all();
    // Calls being handled finish; their answers find the loops stopped and are dropped with them.
    impl_->acceptIoc.stop();
    for (auto& loop : impl_->loops) loop->ioc.stop();
    for (auto& t : impl_->threads) t.join();
    impl_->threads.clear();
    for (auto& t : impl_->helpers) t.join();
    impl_->helpers.clear();
    for (auto& t : impl_->waitThreads) t.join();
    impl_->waitThreads.clear();
    impl_->waiting.clear();
}

}  // namespace svc
