/*
 * Holds the helpers that do not depend on the backend: refusal messages built from the client
 * limits, the PostgreSQL turn lock, and the choice of backend by URL prefix.
 */
#include "server/db/Database.h"

#include "server/db/PostgresDatabase.h"
#include "server/db/SqliteDatabase.h"

namespace db {

std::string TimedOutText(const ClientLimits& l) {
    // Whole seconds, so the default 10000 ms gives 10.
    return "查询执行超过 " + std::to_string(l.statementMs / 1000) + " 秒，已停止，请缩小查询范围！";
}

std::string TooLargeText(const ClientLimits& l) {
    // Whole mebibytes, rounded down: 64 << 20 gives 64.
    return "查询结果超过 " + std::to_string(l.maxReplyBytes >> 20) + " MB，已拒绝，请缩小查询范围！";
}

void TakeTurn(Connection& c, int32_t space, const std::string& key) {
    if (c.backend() != Backend::PostgreSQL) return;
    c.Query("SELECT pg_advisory_xact_lock(CAST(@s AS integer), hashtext(lower(CAST(@k AS text))))",
            {{"s", Value(static_cast<int64_t>(space))}, {"k", Value(key)}});
}

std::unique_ptr<Database> OpenDatabase(const std::string& dataDir, const std::string& postgresUrl,
                                       int maxConnections, int spareConnections) {
    // Only a URL starting with either scheme opens PostgreSQL; an empty or any other URL falls to
    // SQLite.
    if (postgresUrl.rfind("postgresql://", 0) == 0 || postgresUrl.rfind("postgres://", 0) == 0)
        return std::make_unique<PostgresDatabase>(postgresUrl, maxConnections, spareConnections);
    return std::make_unique<SqliteDatabase>(dataDir, maxConnections);
}

}  // namespace db
