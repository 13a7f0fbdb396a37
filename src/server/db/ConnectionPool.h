#pragma once
// A bounded pool of connections shared by the request threads. A handle returns its connection when it
// is destroyed; a connection left in a transaction is rolled back first, one that is broken is dropped.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "server/db/Database.h"

namespace db {

class ConnectionPool {
public:
    using Factory = std::function<std::unique_ptr<Connection>()>;
    // Makes the connection fit for the next user; false drops it.
    using Reset = std::function<bool(Connection&)>;

    ConnectionPool(Factory factory, Reset reset, int maxConnections);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    std::shared_ptr<Connection> Acquire();
    void CloseIdle();   // e.g. after migrations, so no connection keeps stale statement caches

private:
    struct State {
        std::mutex mutex;
        std::condition_variable freed;
        std::vector<std::unique_ptr<Connection>> idle;
        int open = 0;
        int max = 1;
        Reset reset;
    };
    static void Release(const std::shared_ptr<State>& state, Connection* c);

    Factory factory_;
    std::shared_ptr<State> state_;
};

}  // namespace db
