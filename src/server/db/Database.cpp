#include "Database.h"

#include "PostgresDatabase.h"
#include "SqliteDatabase.h"

namespace db {

std::unique_ptr<Database> OpenDatabase(const std::string& dataDir, const std::string& postgresUrl,
                                       int maxConnections) {
    if (postgresUrl.rfind("postgresql://", 0) == 0 || postgresUrl.rfind("postgres://", 0) == 0)
        return std::make_unique<PostgresDatabase>(postgresUrl, maxConnections);
    return std::make_unique<SqliteDatabase>(dataDir, maxConnections);
}

}  // namespace db
