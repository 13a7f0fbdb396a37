#pragma once
// The PostgreSQL store (--db postgresql://...): a pool of libpq connections to one database.
#include <string>

#include "ConnectionPool.h"
#include "Database.h"
#include "PgCatalog.h"

namespace db {

class PostgresDatabase : public Database {
public:
    PostgresDatabase(const std::string& url, int maxConnections);
    Backend backend() const override { return Backend::PostgreSQL; }
    std::shared_ptr<Connection> Acquire() override { return pool_.Acquire(); }
    void Migrate() override;

private:
    std::string url_;
    PgCatalog catalog_;
    ConnectionPool pool_;
};

}  // namespace db
