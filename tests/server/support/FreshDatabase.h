#pragma once
// A fresh, migrated database for one test: SQLite in a temporary folder, or (when DUMO_TEST_PG holds a
// server URL) a new PostgreSQL database that is dropped afterwards. Its PostgreSQL pools keep no spare
// connections unless asked: each is a server process, and most tests never wait for one.
#include <memory>
#include <string>
#include <vector>

#include "server/db/Database.h"

namespace testdb {

// The connections a fresh database's pool holds at most.
inline constexpr int kPoolConnections = 16;

class FreshDatabase {
public:
    explicit FreshDatabase(const std::string& backend, bool migrate = true, int spareConnections = 0);
    ~FreshDatabase();
    db::Database& database() { return *db_; }
    std::shared_ptr<db::Connection> Connect() { return db_->Acquire(); }
    const std::string& dataDir() const { return dir_; }
    const std::string& url() const { return url_; }   // PostgreSQL only
    void Reopen();                                     // a new Database object on the same store

private:
    std::string backend_, dir_, url_, adminUrl_, dbName_;
    int spareConnections_;
    std::unique_ptr<db::Database> db_;
};

// "sqlite" always, "postgresql" when DUMO_TEST_PG is set: the value list of parameterized suites.
std::vector<std::string> Backends();

}  // namespace testdb
