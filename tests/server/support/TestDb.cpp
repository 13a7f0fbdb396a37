#include "TestDb.h"

#include <cstdlib>
#include <filesystem>
#include <libpq-fe.h>
#include <random>
#include <stdexcept>

namespace testkit {
namespace {

std::string RandomSuffix() {
    static thread_local std::mt19937_64 rng(std::random_device{}());
    const char* hex = "0123456789abcdef";
    std::string s;
    uint64_t v = rng();
    for (int i = 0; i < 12; ++i, v >>= 4) s.push_back(hex[v & 15]);
    return s;
}

void AdminExec(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("PostgreSQL: " + msg);
    }
    PGresult* r = PQexec(c, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    std::string msg = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error("PostgreSQL: " + msg);
}

// The URL with its database name replaced.
std::string WithDatabase(const std::string& url, const std::string& name) {
    const size_t scheme = url.find("://");
    const size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    const size_t query = url.find('?');
    std::string base = slash == std::string::npos ? url.substr(0, query) : url.substr(0, slash);
    std::string rest = query == std::string::npos ? "" : url.substr(query);
    return base + "/" + name + rest;
}

}  // namespace

bool TestDb::PostgresAvailable() {
    const char* url = std::getenv("DUMO_TEST_PG");
    return url && *url;
}

TestDb::TestDb(Kind kind) {
    if (kind == Kind::PostgreSQL) {
        pgAdminUrl_ = std::getenv("DUMO_TEST_PG");
        pgName_ = "t_" + RandomSuffix();
        AdminExec(pgAdminUrl_, "CREATE DATABASE " + pgName_);
        database_ = db::OpenDatabase({}, WithDatabase(pgAdminUrl_, pgName_), 16);
    } else {
        dir_ = (std::filesystem::temp_directory_path() / ("dumotest-" + RandomSuffix())).string();
        std::filesystem::create_directories(dir_);
        database_ = db::OpenDatabase(dir_, {}, 16);
    }
    database_->Migrate();
}

TestDb::~TestDb() {
    database_.reset();
    if (!pgName_.empty()) {
        try {
            AdminExec(pgAdminUrl_, "DROP DATABASE IF EXISTS " + pgName_ + " WITH (FORCE)");
        } catch (...) {
        }
    }
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

std::vector<TestDb::Kind> Backends() {
    std::vector<TestDb::Kind> k = {TestDb::Kind::SQLite};
    if (TestDb::PostgresAvailable()) k.push_back(TestDb::Kind::PostgreSQL);
    return k;
}

std::string BackendName(TestDb::Kind k) { return k == TestDb::Kind::SQLite ? "SQLite" : "PostgreSQL"; }

}  // namespace testkit
