#include "FreshDatabase.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>

namespace testdb {

namespace {
std::string RandomName(const char* prefix) {
    static std::mt19937_64 rng{std::random_device{}()};
    return prefix + std::to_string(rng() % 1000000000000ULL);
}

// postgresql://user@host:port/dbname?x -> same with another dbname
std::string WithDatabase(const std::string& url, const std::string& name) {
    auto scheme = url.find("://");
    auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (slash == std::string::npos) return url + "/" + name;
    auto q = url.find('?', slash);
    return url.substr(0, slash + 1) + name + (q == std::string::npos ? "" : url.substr(q));
}

// What a test process keeps of its database servers. Each process migrates one database per backend the first
// time it needs one, and every migrated database after it starts as a copy of that one (the service's own
// start-up steps still run on each copy); migration tests ask for an empty database and migrate it themselves.
// A session on the PostgreSQL server is a process of its own, so the databases are made and dropped over one
// administrative connection.
class Stores {
public:
    ~Stores() {
        try {
            if (!pgTemplate_.empty()) Admin(adminUrl_, "DROP DATABASE IF EXISTS " + pgTemplate_ + " WITH (FORCE)");
            if (!sqliteTemplate_.empty()) std::filesystem::remove_all(sqliteTemplate_);
        } catch (...) {
        }
        if (admin_) PQfinish(admin_);
    }

    void Admin(const std::string& url, const std::string& sql) {
        std::lock_guard<std::mutex> lock(mutex_);
        AdminLocked(url, sql);
    }

    // creates the database name as a copy of a migrated one on the server of adminUrl; the files are copied
    // as they are where the server can: copying through the write-ahead log took the server over twice the
    // processor time
    void CopyPostgresTemplate(const std::string& adminUrl, const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string source = PostgresTemplateLocked(adminUrl);
        AdminLocked(adminUrl, "CREATE DATABASE " + name + " TEMPLATE " + source +
                                  (PQserverVersion(admin_) >= 150000 ? " STRATEGY FILE_COPY" : ""));
    }

    // copies a migrated SQLite data folder into dir
    void CopySqliteTemplate(const std::string& dir) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (sqliteTemplate_.empty()) {
            const std::string tpl = (std::filesystem::temp_directory_path() / RandomName("dumo-template-")).string();
            std::filesystem::create_directories(tpl);
            try {
                db::OpenDatabase(tpl, "", 4)->Migrate();
            } catch (...) {
                std::filesystem::remove_all(tpl);
                throw;
            }
            sqliteTemplate_ = tpl;
        }
        std::filesystem::copy(sqliteTemplate_, dir, std::filesystem::copy_options::recursive);
    }

private:
    // the name of a migrated PostgreSQL database, which no session holds open
    std::string PostgresTemplateLocked(const std::string& adminUrl) {
        if (pgTemplate_.empty()) {
            const std::string name = RandomName("tpl_");
            AdminLocked(adminUrl, "CREATE DATABASE " + name);
            try {
                db::OpenDatabase("", WithDatabase(adminUrl, name), 4, 0)->Migrate();
            } catch (...) {
                AdminLocked(adminUrl, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
                throw;
            }
            pgTemplate_ = name;
        }
        return pgTemplate_;
    }

    void AdminLocked(const std::string& url, const std::string& sql) {
        if (admin_ && (url != adminUrl_ || PQstatus(admin_) != CONNECTION_OK)) {
            PQfinish(admin_);
            admin_ = nullptr;
        }
        if (!admin_) {
            admin_ = PQconnectdb(url.c_str());
            adminUrl_ = url;
            if (PQstatus(admin_) != CONNECTION_OK) {
                const std::string msg = PQerrorMessage(admin_);
                PQfinish(admin_);
                admin_ = nullptr;
                throw std::runtime_error("test database server: " + msg);
            }
        }
        PGresult* r = PQexec(admin_, sql.c_str());
        const std::string err = PQresultStatus(r) == PGRES_COMMAND_OK ? "" : PQresultErrorMessage(r);
        PQclear(r);
        if (!err.empty()) throw std::runtime_error(sql + ": " + err);
    }

    std::mutex mutex_;
    PGconn* admin_ = nullptr;
    std::string adminUrl_, pgTemplate_, sqliteTemplate_;
};

Stores& TheStores() {
    static Stores stores;
    return stores;
}
}  // namespace

std::vector<std::string> Backends() {
    std::vector<std::string> out{"sqlite"};
    const char* pg = std::getenv("DUMO_TEST_PG");
    if (pg && *pg) out.push_back("postgresql");
    return out;
}

FreshDatabase::FreshDatabase(const std::string& backend, bool migrate, int spareConnections)
    : backend_(backend), spareConnections_(spareConnections) {
    if (backend == "postgresql") {
        const char* pg = std::getenv("DUMO_TEST_PG");
        if (!pg || !*pg) throw std::runtime_error("DUMO_TEST_PG is not set");
        adminUrl_ = pg;
        dbName_ = RandomName("t_");
        if (migrate) TheStores().CopyPostgresTemplate(adminUrl_, dbName_);
        else TheStores().Admin(adminUrl_, "CREATE DATABASE " + dbName_);
        url_ = WithDatabase(adminUrl_, dbName_);
    } else {
        dir_ = (std::filesystem::temp_directory_path() / RandomName("dumo-test-")).string();
        std::filesystem::create_directories(dir_);
        if (migrate) TheStores().CopySqliteTemplate(dir_);
    }
    db_ = db::OpenDatabase(dir_, url_, 16, spareConnections_);
    if (migrate) db_->Migrate();
}

void FreshDatabase::Reopen() {
    db_.reset();
    db_ = db::OpenDatabase(dir_, url_, 16, spareConnections_);
}

FreshDatabase::~FreshDatabase() {
    db_.reset();
    try {
        if (!dbName_.empty()) TheStores().Admin(adminUrl_, "DROP DATABASE IF EXISTS " + dbName_ + " WITH (FORCE)");
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    } catch (...) {
    }
}

}  // namespace testdb
