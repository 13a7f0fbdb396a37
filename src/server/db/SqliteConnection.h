#pragma once
// One SQLite connection: WAL, 5 s busy time-out, foreign keys on, a cache of prepared statements.
#include <memory>
#include <string>
#include <unordered_map>

#include "Database.h"
#include "ParamSql.h"
#include "sql/GuardPolicy.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class SqliteConnection : public Connection {
public:
    explicit SqliteConnection(const std::string& path);
    ~SqliteConnection() override;

    Backend backend() const override { return Backend::SQLite; }
    ResultSet Query(const std::string& sql, const Params& params = {}) override;
    int64_t Execute(const std::string& sql, const Params& params = {}) override;
    int64_t Insert(const std::string& sql, const Params& params, const std::string& keyColumn) override;
    void Begin(Access access = Access::ReadWrite) override;
    void Commit() override;
    void Rollback() override;
    void SetGuarded(bool on) override;
    bool InTransaction() const override { return inTx_; }

    sqlite3* handle() const { return db_; }

private:
    struct Statement {
        sqlite3_stmt* stmt = nullptr;
        ParamSql ps;
        ~Statement();
    };
    // A prepared statement ready to step; guarded statements are not cached, because the guard decides at
    // prepare time and its verdict depends on the transaction's access.
    class Use;
    std::unique_ptr<Statement> Prepare(const std::string& sql);
    void Bind(Statement& st, const Params& params);
    void Internal(const char* sql);
    [[noreturn]] void Fail(int rc, const std::string& what);

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
    bool guarded_ = false;
    bool inTx_ = false;
    bool readOnly_ = false;
    sqlguard::SqliteGuardState guard_;
};

}  // namespace db
