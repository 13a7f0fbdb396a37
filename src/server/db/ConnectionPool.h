#pragma once
// A bounded pool of connections shared by the request threads. A handle returns its connection when it
// is destroyed; a connection left in a transaction is rolled back first, one that is broken is dropped.
// A pool may keep a few spare connections open ahead of need, so that calls arriving while others hold the
// open ones do not each wait for a connection to be made; and it may close the ones a burst of calls opened
// once they have been idle a while, each of which holds its caches (schema, statements, pages) until closed.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/db/Database.h"

namespace db {

class ConnectionPool {
public:
    using Factory = std::function<std::unique_ptr<Connection>()>;
    // Makes the connection fit for the next user; false drops it.
    using Reset = std::function<bool(Connection&)>;
    // Asked of an idle connection as it is handed out (cheaply: it runs on every hand-out); false drops it, and
    // the caller gets another.
    using Ready = std::function<bool(Connection&)>;

    ConnectionPool(Factory factory, Reset reset, int maxConnections, Ready ready = {});
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    std::shared_ptr<Connection> Acquire();
    void CloseIdle();   // e.g. after migrations, so no connection keeps stale statement caches
    // From now on at least this many connections wait idle, within the bound: a thread of the pool's own
    // opens more whenever fewer are left, and readies each (warm, when given) before any caller gets it. The
    // ones opened first are handed out first, the spare ones (opened last) last.
    using Warm = std::function<void(Connection&)>;
    void KeepSpare(int spare, Warm warm = {});
    // From now on a connection left idle for `life` is closed by the pool's thread while more than `floor` (and
    // the spare ones) are idle, the ones opened last first: those a burst opened go, and those opened before it stay
    // (what a connection holds was taken as it was opened and used, amid the calls of that moment: one opened amid
    // a burst's calls keeps the heap's pages around it held after the burst). The process is then asked to give
    // its freed memory back (AskForHeapTrim).
    void CloseIdleAfter(std::chrono::milliseconds life, int floor);
    int IdleCount() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Idle {
        std::unique_ptr<Connection> connection;
        Clock::time_point since;   // when it was last given back
        unsigned long long born;   // the order it was opened in
    };
    struct State {
        mutable std::mutex mutex;
        std::condition_variable freed;
        std::condition_variable wanted;   // the pool's thread looks again
        std::vector<Idle> idle;   // the last opened first
        int open = 0;
        int max = 1;
        int spare = 0;
        Clock::duration life{};   // zero: idle connections stay open
        int floor = 0;
        unsigned long long opened = 0;   // connections opened so far
        bool keeperWaits = false;   // the pool's thread waits with no deadline: a connection given back wakes it
        bool stopping = false;
        Reset reset;
        Ready ready;
    };
    static void Release(const std::shared_ptr<State>& state, Connection* c, unsigned long long born);
    void StartKeeper();
    void Keep();

    Factory factory_;
    Warm warm_;   // under the state's mutex
    std::shared_ptr<State> state_;
    std::once_flag keeperStarted_;
    std::thread keeper_;
};

}  // namespace db
