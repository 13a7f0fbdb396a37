#pragma once
// One libpq connection with a cache of named prepared statements.
#include <string>
#include <unordered_map>

#include "Database.h"
#include "ParamSql.h"
#include "PgCatalog.h"

typedef struct pg_result PGresult;

namespace db {

class PostgresConnection : public Connection {
public:
    PostgresConnection(const std::string& url, PgCatalog& catalog);
    ~PostgresConnection() override;

    Backend backend() const override { return Backend::PostgreSQL; }
    ResultSet Query(const std::string& sql, const Params& params = {}) override;
    int64_t Execute(const std::string& sql, const Params& params = {}) override;
    int64_t Insert(const std::string& sql, const Params& params, const std::string& keyColumn) override;
    void Begin(Access access = Access::ReadWrite) override;
    void Commit() override;
    void Rollback() override;
    void SetGuarded(bool on) override;
    bool InTransaction() const override { return inTx_; }

    bool Healthy() const;
    PGconn* handle() const { return conn_; }
    void ExecScript(const std::string& sql);   // several statements without parameters (migrations)

private:
    struct Prepared {
        std::string name;
        ParamSql ps;
    };
    PGresult* Run(const std::string& sql, const Params& params);
    void Simple(const char* sql);
    [[noreturn]] void Fail(PGresult* res);

    PGconn* conn_ = nullptr;
    PgCatalog& catalog_;
    std::unordered_map<std::string, Prepared> cache_;
    int nextName_ = 0;
    bool inTx_ = false;
    bool guarded_ = false;
};

}  // namespace db
