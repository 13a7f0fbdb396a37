#pragma once
// The PostgreSQL store (--db postgresql://...): a pool of libpq connections of the service, a pool of
// connections logged in as the client role for client SQL, and a listener that hears other services on
// the same database end tokens or change operators.
#include <atomic>
#include <string>
#include <thread>

#include "server/db/ConnectionPool.h"
#include "server/db/Database.h"
#include "server/db/PgCatalog.h"
#include "server/db/PostgresConnection.h"

namespace db {

class PostgresDatabase : public Database {
public:
    PostgresDatabase(const std::string& url, int maxConnections, int spareConnections = kSpareConnections);
    ~PostgresDatabase() override;
    Backend backend() const override { return Backend::PostgreSQL; }
    std::shared_ptr<Connection> Acquire() override { return pool_.Acquire(); }
    std::shared_ptr<Connection> AcquireClient() override { return clientPool_.Acquire(); }
    void Migrate() override;
    void CloseIdleAfter(std::chrono::milliseconds life, int floor) override {
        pool_.CloseIdleAfter(life, floor);
        clientPool_.CloseIdleAfter(life, floor);
    }
    void Interrupt() override;

private:
    void PrepareClientAccess(Connection& c);
    void PrepareClientAccessOnce(Connection& c);
    void Listen();

    std::string url_;
    int spareConnections_;
    std::string clientLogin_, clientPassword_;   // known after Migrate
    PgCatalog catalog_;
    std::shared_ptr<RecentStatements> recent_, clientRecent_;   // before the pools
    LiveConnections live_{interrupted_};                         // before the pools
    ConnectionPool pool_, clientPool_;
    std::atomic<bool> stopping_{false};
    std::thread listener_;
};

}  // namespace db
