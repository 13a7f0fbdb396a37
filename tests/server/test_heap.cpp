// What the service's threads free goes back to the system: after a burst of calls that each took and freed tens of
// megabytes on the front's threads, a quiet service holds little more than before the burst.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/HeapPolicy.h"
#include "server/db/ConnectionPool.h"
#include "server/http/HttpFront.h"
#include "Eventually.h"
#include "RawConnection.h"
#include "SanitizerHeap.h"

#ifndef HEAP_IS_THE_SANITIZERS
// Blocks taken by new and not given back yet, in the whole program (the sanitizer's allocator is left alone).
static std::atomic<long> blocksAlive{0};
void* operator new(std::size_t size) {
    if (void* p = std::malloc(size ? size : 1)) {
        blocksAlive.fetch_add(1, std::memory_order_relaxed);
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    if (!p) return;
    blocksAlive.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#endif

namespace {

// The process's own memory (not the files it maps), in MB.
double AnonymousMb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("RssAnon:", 0) == 0) return std::stod(line.substr(8)) / 1024.0;
    return 0;
}

// Calls held together until all have come (or a while has passed), each holding its blocks meanwhile.
class Gate {
public:
    explicit Gate(int calls) : calls_(calls) {}
    void Arrive() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        peak_ = std::max(peak_, AnonymousMb());
        opened_.notify_all();
        opened_.wait_for(lock, std::chrono::seconds(5), [this] { return arrived_ >= calls_; });
    }
    double Peak() {
        std::lock_guard lock(mutex_);
        return peak_;
    }

private:
    const int calls_;
    std::mutex mutex_;
    std::condition_variable opened_;
    int arrived_ = 0;
    double peak_ = 0;
};


// A front whose calls to `path` are answered by `work`, on the loop's thread or deferred to a thread of calls that
// wait; every other path answers "ok" at once. Returns its port.
int ListenFor(svc::HttpFront& front, const std::string& path, bool deferred, std::function<svc::Answer()> work) {
    return front.Listen("127.0.0.1", 0, [path, deferred, work = std::move(work)](const std::string& p, const std::string&,
                                                                                const std::string&, const std::string&) {
        if (p != path) return svc::Answer(200, "ok");
        if (!deferred) return work();
        svc::Answer later;
        later.deferred = work;
        return later;
    });
}

// Small calls coming every 10 ms, from its making to its end, when `on`.
class SteadyCalls {
public:
    SteadyCalls(int port, bool on) {
        if (on)
            thread_ = std::thread([this, port] {
                httplib::Client c("127.0.0.1", port);
                while (!stop_) {
                    c.Post("/steady", "x", "text/plain");
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            });
    }
    ~SteadyCalls() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Eight calls at once, each taking 8 MB in blocks of 64 KB (as a request's read buffers and an answer's pieces
// are), written through, then freed: on whichever of the front's loop threads runs it, or on the threads of calls
// that wait for their turn (a password check), whose heaps need not be any loop's.
struct BurstCase {
    const char* where;
    int loops;      // the front's threads: one loop each, up to the cores
    bool deferred;  // the memory is taken by the call's deferred answer
    bool waiting = false;  // a call waits all along (for the store's write lock, say), working at nothing
    bool steady = false;   // small calls keep coming all along: the service is never quiet
};

void BurstGivesBack(const BurstCase& k) {
    constexpr int kCalls = 8;
    constexpr size_t kBlock = 64u << 10, kBlocksPerCall = 128;   // 8 MB a call
    constexpr double kBurstMb = kCalls * kBlock * kBlocksPerCall / 1048576.0;
    svc::FrontLimits limits;
    limits.trimAfter = std::chrono::milliseconds(100);
    if (k.steady) limits.trimWhileBusy = std::chrono::milliseconds(500);
    limits.stallBeforeHelp = std::chrono::milliseconds(2);
    limits.waitingCallThreads = kCalls;
    auto gate = std::make_shared<Gate>(kCalls);
    const auto take = [gate] {
        std::vector<std::unique_ptr<char[]>> blocks;
        for (size_t i = 0; i < kBlocksPerCall; ++i) {
            blocks.emplace_back(new char[kBlock]);
            std::memset(blocks.back().get(), static_cast<int>(i), kBlock);
        }
        gate->Arrive();
        return svc::Answer(200, std::to_string(blocks.size()));
    };
    svc::HttpFront front(limits, "", "");
    const int port = ListenFor(front, "/burst", k.deferred, take);
    front.Start(k.loops);
    httplib::Client warm("127.0.0.1", port);
    ASSERT_TRUE(warm.Post("/warm", "x", "text/plain"));
    std::mutex waitMutex;
    std::condition_variable waitEnds;
    bool ended = false;
    std::thread waiting;
    if (k.waiting)
        waiting = std::thread([&] {
            const HeapWork call;
            std::unique_lock lock(waitMutex);
            waitEnds.wait_for(lock, std::chrono::seconds(30), [&] { return ended; });
        });
    struct EndWait {
        std::mutex& m;
        std::condition_variable& ends;
        bool& ended;
        std::thread& t;
        ~EndWait() {
            {
                std::lock_guard lock(m);
                ended = true;
            }
            ends.notify_all();
            if (t.joinable()) t.join();
        }
    } endWait{waitMutex, waitEnds, ended, waiting};
    SteadyCalls steady(port, k.steady);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double before = AnonymousMb();

    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    for (int i = 0; i < kCalls; ++i)
        clients.emplace_back([&] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(30);
            if (auto r = c.Post("/burst", "x", "text/plain"); r && r->body == std::to_string(kBlocksPerCall)) ++answered;
        });
    for (auto& t : clients) t.join();
    ASSERT_EQ(answered, kCalls);
    ASSERT_GT(gate->Peak() - before, kBurstMb / 4) << "the burst did not take the memory it was meant to";

    // Quiet (or busy) for at least ten times (twice) the front's wait before it trims; a busy machine may run the
    // trim later, so the memory is looked at again for a while before it counts as kept.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double after = AnonymousMb();
    for (int i = 0; i < 90 && after - before >= kBurstMb / 16; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = AnonymousMb();
    }
    EXPECT_LT(after - before, kBurstMb / 16) << "of " << kBurstMb << " MB taken and freed by the burst, " << after - before
                                             << " MB are still held (" << before << " MB before, peak "
                                             << gate->Peak() << " MB)";
}

TEST(ServiceHeap, MemoryFreedByABurstOfCallsGoesBackOnceQuiet) {
    if (kHeapIsTheSanitizers) GTEST_SKIP() << "the sanitizer's allocator, not the C library's heaps";
    const BurstCase cases[] = {
        {"the loops' threads", 8, false},
        {"the threads of waiting calls", 1, true},
        {"a call waiting all along", 8, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.where);
        BurstGivesBack(k);
    }
}

// A till's service is seldom quiet for a second in a busy hour: what a burst freed goes back while small calls keep
// coming, not only once they stop.
TEST(ServiceHeap, MemoryFreedByABurstOfCallsGoesBackWhileCallsKeepComing) {
    if (kHeapIsTheSanitizers) GTEST_SKIP() << "the sanitizer's allocator, not the C library's heaps";
    const BurstCase cases[] = {
        {"the loops' threads", 8, false, false, true},
        {"the threads of waiting calls", 1, true, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.where);
        BurstGivesBack(k);
    }
}

#ifndef HEAP_IS_THE_SANITIZERS
// What the front keeps for good (its loops' strand locks, their reactors' records of sockets) is made as it starts,
// not amid the first burst of connections, where each block would hold the heap's page around it once the burst's
// own blocks are freed: after a burst of connections opened at once and reset, no more blocks are alive than
// before it.
TEST(ServiceHeap, ABurstOfConnectionsLeavesNoBlocksBornInIt) {
    constexpr int kLoops = 4, kRounds = 5, kAtOnce = 100;
    svc::FrontLimits limits;
    svc::HttpFront front(limits, "", "");
    const int port = front.Listen("127.0.0.1", 0, [](const std::string&, const std::string&, const std::string&,
                                                     const std::string&) { return svc::Answer(200, "ok"); });
    front.Start(kLoops);
    for (int i = 0; i < 2 * kLoops; ++i) {   // a connection on each loop, once it has started
        httplib::Client c("127.0.0.1", port);
        ASSERT_TRUE(c.Post("/warm", "x", "text/plain"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long before = blocksAlive.load();
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<testkit::RawConnection>> burst;
        for (int i = 0; i < kAtOnce; ++i) {
            burst.push_back(std::make_unique<testkit::RawConnection>(port, false));
            burst.back()->Send("POST /dropped HTTP/1.1\r\nHost: x\r\n");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (auto& c : burst) c->Reset();
    }
    // The burst's sessions end as their resets are read; a busy machine reads them later.
    long born = blocksAlive.load() - before;
    for (int i = 0; i < 100 && born > 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        born = blocksAlive.load() - before;
    }
    EXPECT_LE(born, 50) << "blocks born in a burst of " << kRounds * kAtOnce << " connections and alive after it";
}
#endif

// A connection that holds 4 MB of its own from its opening to its closing, as a session's buffers and caches do.
class HeavyConnection : public db::Connection {
public:
    HeavyConnection() {
        for (int i = 0; i < 64; ++i) {
            blocks_.emplace_back(new char[64u << 10]);
            std::memset(blocks_.back().get(), i, 64u << 10);
        }
    }
    db::Backend backend() const override { return db::Backend::SQLite; }
    db::ResultSet Query(const std::string&, const db::Params&) override { return {}; }
    int64_t Execute(const std::string&, const db::Params&) override { return 0; }
    int64_t Insert(const std::string&, const db::Params&, const std::string&) override { return 0; }
    void Begin(db::Access) override {}
    void Commit() override {}
    void Rollback() override {}
    void SetGuarded(bool) override {}
    bool InTransaction() const override { return false; }

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
};

// Spare connections are opened by the pool's own thread, in its heap, which none of the service's trims reaches:
// when that thread closes the ones a burst left idle, what they held goes back at once.
TEST(ServiceHeap, WhatClosedIdleConnectionsHeldGoesBack) {
    if (kHeapIsTheSanitizers) GTEST_SKIP() << "the sanitizer's allocator, not the C library's heaps";
    KeepLargeBuffersInHeap(8);   // as the service keeps its heaps
    db::ConnectionPool pool([] { return std::make_unique<HeavyConnection>(); }, [](db::Connection&) { return true; }, 16);
    pool.KeepSpare(6);
    ASSERT_TRUE(Eventually([&] { return pool.IdleCount() == 6; }));
    {
        std::vector<std::shared_ptr<db::Connection>> burst;
        for (int i = 0; i < 6; ++i) burst.push_back(pool.Acquire());
        ASSERT_TRUE(Eventually([&] { return pool.IdleCount() == 6; })) << "the spare ones taken were not replaced";
    }
    const double held = AnonymousMb();
    pool.CloseIdleAfter(std::chrono::milliseconds(200), 0);
    ASSERT_TRUE(Eventually([&] { return pool.IdleCount() == 6; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double after = AnonymousMb();
    EXPECT_LT(after, held - 16) << "six connections of 4 MB closed, and the process holds " << held << " -> " << after << " MB";
}


// Pages this thread has faulted in so far, and the processor time it has taken.
long ThreadFaults() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}
std::chrono::nanoseconds ThreadProcessorTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// What makes a trim of the heap come due amid a long call.
enum class DueBy {
    Asking,             // memory let go outside any call (a helper ended, idle connections closed)
    SteadyCalls,        // small calls keep coming all along
    ClosingIdle,        // the pool's own thread closes idle connections
};
struct LongCallCase {
    const char* what;
    DueBy due;
    bool deferred;   // the call is worked out on a thread of waiting calls
};

// A long call frees and takes again a block of 16 MB for a while (as a long report's buffers grow and are let go),
// and a trim comes due once it has worked a while: the pages it faulted in from then on.
long FaultsOfALongCall(const LongCallCase& k) {
    using Clock = std::chrono::steady_clock;
    constexpr size_t kBlock = 16u << 20;
    svc::FrontLimits limits;
    limits.trimAfter = std::chrono::milliseconds(100);
    limits.trimWhileBusy = std::chrono::milliseconds(500);
    limits.stallBeforeHelp = std::chrono::milliseconds(2);
    std::optional<db::ConnectionPool> pool;
    if (k.due == DueBy::ClosingIdle) {
        pool.emplace([] { return std::make_unique<HeavyConnection>(); }, [](db::Connection&) { return true; }, 16);
        pool->KeepSpare(6);
        EXPECT_TRUE(Eventually([&] { return pool->IdleCount() == 6; }));
        std::vector<std::shared_ptr<db::Connection>> burst;   // six more left idle, beyond the spare ones
        for (int i = 0; i < 6; ++i) burst.push_back(pool->Acquire());
        EXPECT_TRUE(Eventually([&] { return pool->IdleCount() == 6; }));
    }
    long faults = -1;
    const auto work = [&] {
        std::unique_ptr<char[]> pin;   // taken after the first block: the block is freed amid the heap, not at its top
        const auto takeAgain = [&] {
            char* block = static_cast<char*>(std::malloc(kBlock));
            if (!pin) pin.reset(new char[64]);
            std::memset(block, 1, kBlock);
            asm volatile("" : : "r"(block) : "memory");   // the block is used: the pair is not left out
            std::free(block);
        };
        // Working all along at first, as a long call does; then free half the time, as a trim finds it.
        for (const auto start = ThreadProcessorTime(); ThreadProcessorTime() - start < std::chrono::milliseconds(300);)
            takeAgain();
        const long from = ThreadFaults();
        const auto begun = Clock::now();
        int due = 0;   // trims made due so far
        for (auto now = begun; now - begun < std::chrono::milliseconds(1500); now = Clock::now()) {
            takeAgain();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (due < 2 && now - begun >= std::chrono::milliseconds(due == 0 ? 100 : 700)) {
                ++due;
                if (k.due == DueBy::Asking) AskForHeapTrim();
                if (k.due == DueBy::ClosingIdle) pool->CloseIdleAfter(std::chrono::milliseconds(1), 0);
            }
        }
        faults = ThreadFaults() - from;
        return svc::Answer(200, "done");
    };
    svc::HttpFront front(limits, "", "");
    const int port = ListenFor(front, "/long", k.deferred, work);
    front.Start(4);
    SteadyCalls steady(port, k.due == DueBy::SteadyCalls);
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60);
    const auto r = c.Post("/long", "x", "text/plain");
    steady.Stop();
    EXPECT_TRUE(r && r->body == "done");
    return faults;
}

// A trim that comes due while a long call is under way waits for its end: given back amid it, the memory the call
// frees and takes again is faulted in afresh, page by page, at every take (the year's sale lines took half again
// their time).
TEST(ServiceHeap, ALongCallKeepsItsHeapThroughTrimsThatComeDue) {
    if (kHeapIsTheSanitizers) GTEST_SKIP() << "the sanitizer's allocator, not the C library's heaps";
    const LongCallCase cases[] = {
        {"a trim asked for", DueBy::Asking, false},
        {"a trim asked for, the call deferred", DueBy::Asking, true},
        {"calls keep coming", DueBy::SteadyCalls, true},
        {"the pool closes idle connections", DueBy::ClosingIdle, true},
    };
    constexpr long kBlockPages = (16 << 20) / 4096;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const long faults = FaultsOfALongCall(k);
        EXPECT_GE(faults, 0);
        EXPECT_LT(faults, kBlockPages / 4) << "pages faulted in by a call that takes again the 16 MB it freed";
    }
}

}  // namespace
