#pragma once
// A fresh, migrated database for one test: SQLite in a temporary folder, or, when DUMO_TEST_PG holds a
// PostgreSQL URL, a new database on that server (dropped again afterwards).
#include <memory>
#include <string>

#include "db/Database.h"

namespace testkit {

class TestDb {
public:
    enum class Kind { SQLite, PostgreSQL };
    explicit TestDb(Kind kind = Kind::SQLite);
    ~TestDb();
    db::Database& database() { return *database_; }
    std::shared_ptr<db::Connection> Connect() { return database_->Acquire(); }
    const std::string& dir() const { return dir_; }
    static bool PostgresAvailable();   // DUMO_TEST_PG is set

private:
    std::string dir_, pgAdminUrl_, pgName_;
    std::unique_ptr<db::Database> database_;
};

// Test parameter: every backend this run can reach.
std::vector<TestDb::Kind> Backends();
std::string BackendName(TestDb::Kind k);

}  // namespace testkit
