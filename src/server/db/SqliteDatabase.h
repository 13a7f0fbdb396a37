/*
 * Serves the Database interface from one SQLite file. Acquire draws from pool_ and AcquireClient
 * from clientPool_, both opened on path_. Idle-closing settings always go to both pools alike.
 */
#pragma once
// The embedded store: one file DIR/dumo.db shared by a pool of connections.
#include <string>

#include "server/db/ConnectionPool.h"
#include "server/db/Database.h"

namespace db {

class SqliteDatabase : public Database {
public:
    SqliteDatabase(const std::string& dataDir, int maxConnections);
    Backend backend() const override { return Backend::SQLite; }
    std::shared_ptr<Connection> Acquire() override { return pool_.Acquire(); }
    std::shared_ptr<Connection> AcquireClient() override { return clientPool_.Acquire(); }
    void Migrate() override;
    void CloseIdleAfter(std::chrono::milliseconds life, int floor) override {
        pool_.CloseIdleAfter(life, floor);
        clientPool_.CloseIdleAfter(life, floor);
    }
    const std::string& path() const { return path_; }

private:
    // Declared before the pools, so it is set before their initializers run. Their factories open
    // each connection on it.
    std::string path_;
    ConnectionPool pool_, clientPool_;
};

}  // namespace db
