#include "FreshDatabase.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace testdb {

namespace {
std::string RandomName(const char* prefix) {
    static std::mt19937_64 rng{std::random_device{}()};
    return prefix + std::to_string(rng() % 1000000000000ULL);
}

void Admin(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("test database server: " + msg);
    }
    PGresult* r = PQexec(c, sql.c_str());
    std::string err = PQresultStatus(r) == PGRES_COMMAND_OK ? "" : PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (!err.empty()) throw std::runtime_error(sql + ": " + err);
}

// postgresql://user@host:port/dbname?x -> same with another dbname
std::string WithDatabase(const std::string& url, const std::string& name) {
    auto scheme = url.find("://");
    auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (slash == std::string::npos) return url + "/" + name;
    auto q = url.find('?', slash);
    return url.substr(0, slash + 1) + name + (q == std::string::npos ? "" : url.substr(q));
}
}  // namespace

std::vector<std::string> Backends() {
    std::vector<std::string> out{"sqlite"};
    const char* pg = std::getenv("DUMO_TEST_PG");
    if (pg && *pg) out.push_back("postgresql");
    return out;
}

FreshDatabase::FreshDatabase(const std::string& backend, bool migrate) : backend_(backend) {
    if (backend == "postgresql") {
        const char* pg = std::getenv("DUMO_TEST_PG");
        if (!pg || !*pg) throw std::runtime_error("DUMO_TEST_PG is not set");
        adminUrl_ = pg;
        dbName_ = RandomName("t_");
        Admin(adminUrl_, "CREATE DATABASE " + dbName_);
        url_ = WithDatabase(adminUrl_, dbName_);
    } else {
        dir_ = (std::filesystem::temp_directory_path() / RandomName("dumo-test-")).string();
        std::filesystem::create_directories(dir_);
    }
    db_ = db::OpenDatabase(dir_, url_, 16);
    if (migrate) db_->Migrate();
}

void FreshDatabase::Reopen() {
    db_.reset();
    db_ = db::OpenDatabase(dir_, url_, 16);
}

FreshDatabase::~FreshDatabase() {
    db_.reset();
    try {
        if (!dbName_.empty()) Admin(adminUrl_, "DROP DATABASE IF EXISTS " + dbName_ + " WITH (FORCE)");
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    } catch (...) {
    }
}

}  // namespace testdb
