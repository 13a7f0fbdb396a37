#include "FreshDatabase.h"

#include <libpq-fe.h>

#include "server/auth/Passwords.h"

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
// time it needs one (on the test script's own PostgreSQL cluster, one for all the processes of the run), and
// every migrated database after it starts as a copy of that one (the service's own start-up steps still run on
// each copy); migration tests ask for an empty database and migrate it themselves.
// A session on the PostgreSQL server is a process of its own, so the databases are made and dropped over one
// administrative connection.
class Stores {
public:
    ~Stores() {
        try {
            if (!pgTemplate_.empty() && !sharedTemplate_)
                Admin(adminUrl_, "DROP DATABASE IF EXISTS " + pgTemplate_ + " WITH (FORCE)");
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
        if (!pgTemplate_.empty()) return pgTemplate_;
        const std::string run = RunTemplateKey();
        if (run.empty()) {
            pgTemplate_ = MigratedDatabaseLocked(adminUrl);
            return pgTemplate_;
        }
        // The run's test processes share one: the first makes it under a lock of the server's, the others wait
        // for it. It is named only once it is whole, so a process that dies while migrating leaves no half of it.
        const std::string name = "tpl_" + run;
        AdminLocked(adminUrl, "SELECT pg_advisory_lock(7736002)");
        try {
            if (AdminLocked(adminUrl, "SELECT COUNT(*) FROM pg_database WHERE datname = '" + name + "'") == "0") {
                const std::string made = MigratedDatabaseLocked(adminUrl);
                AdminLocked(adminUrl, "ALTER DATABASE " + made + " RENAME TO " + name);
            }
        } catch (...) {
            AdminLocked(adminUrl, "SELECT pg_advisory_unlock(7736002)");
            throw;
        }
        AdminLocked(adminUrl, "SELECT pg_advisory_unlock(7736002)");
        pgTemplate_ = name;
        sharedTemplate_ = true;
        return pgTemplate_;
    }

    // a new database, migrated, and no session left on it
    std::string MigratedDatabaseLocked(const std::string& adminUrl) {
        const std::string name = RandomName("tpl_");
        AdminLocked(adminUrl, "CREATE DATABASE " + name);
        try {
            db::OpenDatabase("", WithDatabase(adminUrl, name), 4, 0)->Migrate();
        } catch (...) {
            AdminLocked(adminUrl, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
            throw;
        }
        return name;
    }

    // DUMO_TEST_PG_TEMPLATE: set by the test script for the cluster it starts and drops, the same for every
    // test process of the run; empty (each process migrates its own) when unset or not a plain name
    static std::string RunTemplateKey() {
        const char* key = std::getenv("DUMO_TEST_PG_TEMPLATE");
        if (!key || !*key) return {};
        const std::string k = key;
        if (k.size() > 40 || k.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) return {};
        return k;
    }

    // runs sql over the administrative session; the first value of its result, if any
    std::string AdminLocked(const std::string& url, const std::string& sql) {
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
        const ExecStatusType status = PQresultStatus(r);
        const std::string err = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? "" : PQresultErrorMessage(r);
        const std::string value = status == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0 ? PQgetvalue(r, 0, 0) : "";
        PQclear(r);
        if (!err.empty()) throw std::runtime_error(sql + ": " + err);
        return value;
    }

    std::mutex mutex_;
    PGconn* admin_ = nullptr;
    std::string adminUrl_, pgTemplate_, sqliteTemplate_;
    bool sharedTemplate_ = false;   // the run's, left for the other processes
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
    // Passwords that a test's accounts and logins hash cost the least the digest allows: at the service's own
    // cost each digest takes 64 MB and a tenth of a second, and most fixtures seed and log in for every test.
    // What a digest is and how it is checked stay the same; a test or benchmark of the cost itself sets it after.
    auth::SetMinimalPasswordHashCost();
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
    db_ = db::OpenDatabase(dir_, url_, kPoolConnections, spareConnections_);
    if (migrate) db_->Migrate();
}

void FreshDatabase::Reopen() {
    db_.reset();
    db_ = db::OpenDatabase(dir_, url_, kPoolConnections, spareConnections_);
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
