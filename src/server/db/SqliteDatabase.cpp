#include "SqliteDatabase.h"

#include <filesystem>

#include "SqliteConnection.h"
#include "schema/Migrations.h"

namespace db {

namespace {
std::string MakePath(const std::string& dataDir) {
    std::filesystem::path dir = dataDir.empty() ? std::filesystem::path(".") : std::filesystem::path(dataDir);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return (dir / "dumo.db").string();
}
}  // namespace

SqliteDatabase::SqliteDatabase(const std::string& dataDir, int maxConnections)
    : path_(MakePath(dataDir)),
      pool_([this] { return std::make_unique<SqliteConnection>(path_); },
            [](Connection& c) {
                c.Rollback();
                c.SetGuarded(false);
                return true;
            },
            maxConnections) {}

void SqliteDatabase::Migrate() {
    {
        auto c = Acquire();
        schema::Migrate(*c);
    }
    pool_.CloseIdle();
}

}  // namespace db
