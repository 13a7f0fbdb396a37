#pragma once
// A bounded pool of connections shared by the request threads. A handle returns its connection when it
// is destroyed; a connection left in a transaction is rolled back first, one that is broken is dropped.
// A pool may keep a few spare connections open ahead of need, so that calls arriving while others hold the
// open ones do not each wait for a connection to be made.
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
    // ones used last are handed out first, the spare ones last.
    using Warm = std::function<void(Connection&)>;
    void KeepSpare(int spare, Warm warm = {});
    int IdleCount() const;

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable freed;
        std::condition_variable wanted;   // the spare opener looks again
        std::vector<std::unique_ptr<Connection>> idle;
        int open = 0;
        int max = 1;
        int spare = 0;
        bool stopping = false;
        Reset reset;
        Ready ready;
    };
    static void Release(const std::shared_ptr<State>& state, Connection* c);
    void OpenSpares();

    Factory factory_;
    Warm warm_;
    std::shared_ptr<State> state_;
    std::thread opener_;
};

}  // namespace db
