#pragma once
// One SQLite connection: WAL, 5 s busy time-out (cut short when the service stops), foreign keys on, a cache of prepared statements.
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "server/db/Database.h"
#include "server/db/ParamSql.h"
#include "server/sql/GuardPolicy.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class RowStream;

class SqliteConnection : public Connection {
public:
    struct Options {
        // A connection for client reads: opened read-only, guarded for good (so its statements are cached
        // like any other), each statement stopped at the time-out and its rows at the reply limit.
        const ClientLimits* client = nullptr;
        std::atomic<uint64_t>* tokenGeneration = nullptr;   // moved on after a committed operator/token change
        const std::atomic<bool>* stopping = nullptr;        // the service is stopping: statements end at once
        const std::atomic<bool>* patient = nullptr;         // the write lock is waited for as long as it takes
    };
    // The room of a connection's cached statements: a day's saves of every length, each a statement of its own,
    // would otherwise leave every connection holding its 256 latest, tens of MB. A service's usual statements are a
    // few KB each: a few hundred of them fit.
    static constexpr size_t kStatementRoom = 1 << 20;
    SqliteConnection(const std::string& path, Options options);
    ~SqliteConnection() override;

    Backend backend() const override { return Backend::SQLite; }
    ResultSet Query(const std::string& sql, const Params& params = {}) override;
    void QueryRows(const std::string& sql, const Params& params, RowStream& rows);
    // One statement run once for each time `bind` binds its values (sqlite3_bind_*, by place, straight on the
    // statement) and returns true: many rows of one shape without a statement's text, a name matched or a Value
    // made per value. A value stays bound from one run to the next until bound again. Returns the rows changed.
    int64_t BindRows(const std::string& sql, const std::function<bool(sqlite3_stmt*)>& bind);
    // The statement's rows handed to `row` as the statement itself, its values read with sqlite3_column_*: many
    // rows of one shape read without a Value made per field.
    void StepRows(const std::string& sql, const Params& params, const std::function<void(sqlite3_stmt*)>& row);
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
        size_t bytes = 0;                              // counted against the room, once cached
        int users = 0;                                 // runs under way (a row stream may run another statement)
        std::list<const std::string*>::iterator used;  // its place among the cached ones
        ~Statement();
    };
    static constexpr size_t kStatementOverhead = 256;   // the cache's nodes and the statement's own struct
    // A prepared statement ready to step; guarded statements are not cached, because the guard decides at
    // prepare time and its verdict depends on the transaction's access.
    class Use;
    std::unique_ptr<Statement> Prepare(const std::string& sql);
    Statement* Cached(const std::string& sql);
    // Caches a statement just prepared (taken from `fresh`), the ones used longest ago making room.
    Statement* Keep(const std::string& sql, std::unique_ptr<Statement> fresh);
    static size_t Footprint(const std::string& sql, const Statement& st);
    void Bind(Statement& st, const Params& params);
    void BindValue(sqlite3_stmt* stmt, int idx, const Value& v);
    void Internal(const char* sql);
    [[noreturn]] void Fail(int rc, const std::string& what);
    void StartStatement();
    void AfterStatement();
    static int OnProgress(void* self);
    static int OnBusy(void* self, int tries);
    bool Stopping() const { return options_.stopping && options_.stopping->load(std::memory_order_acquire); }
    static void OnUpdate(void* self, int op, const char* database, const char* table, long long rowid);

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
    std::list<const std::string*> byUse_;   // the cached statements' texts, the one used last first
    size_t cacheBytes_ = 0;
    bool guarded_ = false;
    bool inTx_ = false;
    bool readOnly_ = false;
    sqlguard::SqliteGuardState guard_;
    Options options_;
    std::chrono::steady_clock::time_point deadline_{};
    std::chrono::steady_clock::time_point busySince_{};
    bool internal_ = false;   // an engine statement of our own (a rollback must not be cut short)
    bool tokenChange_ = false;
};

}  // namespace db
