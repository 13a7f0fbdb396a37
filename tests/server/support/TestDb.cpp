/*
 * Translates the shared backend names into the Kind enum, and Kind into test-name suffixes.
 */
#include "TestDb.h"

namespace testkit {

std::vector<TestDb::Kind> Backends() {
    std::vector<TestDb::Kind> kinds;
    for (const std::string& b : testdb::Backends())
        kinds.push_back(b == "postgresql" ? TestDb::Kind::PostgreSQL : TestDb::Kind::SQLite);
    return kinds;
}

std::string BackendName(TestDb::Kind k) { return k == TestDb::Kind::SQLite ? "SQLite" : "PostgreSQL"; }

}  // namespace testkit
