#pragma once
// The backends of a parameterized suite, as an enum for readable test names, over the shared fresh database.
#include <memory>
#include <string>
#include <vector>

#include "FreshDatabase.h"

namespace testkit {

class TestDb {
public:
    enum class Kind { SQLite, PostgreSQL };
    explicit TestDb(Kind kind = Kind::SQLite)
        : fresh_(kind == Kind::PostgreSQL ? "postgresql" : "sqlite") {}
    db::Database& database() { return fresh_.database(); }
    std::shared_ptr<db::Connection> Connect() { return fresh_.Connect(); }
    const std::string& url() const { return fresh_.url(); }   // PostgreSQL only

private:
    testdb::FreshDatabase fresh_;
};

// Every backend this run can reach: SQLite always, PostgreSQL when DUMO_TEST_PG is set.
std::vector<TestDb::Kind> Backends();
std::string BackendName(TestDb::Kind k);

}  // namespace testkit
