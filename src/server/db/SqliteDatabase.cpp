#include "server/db/SqliteDatabase.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "server/db/SqliteConnection.h"
#include "server/schema/Migrations.h"

namespace db {

namespace {
// The database, its journal and the service's log live in the data folder, so the service writes there or does
// not start, saying why.
std::string MakePath(const std::string& dataDir) {
    std::filesystem::path dir = dataDir.empty() ? std::filesystem::path(".") : std::filesystem::path(dataDir);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        throw DbError(DbError::Kind::Connection, "数据目录 " + dir.string() + " 不能写入：" + std::strerror(errno));
    return (dir / "dumo.db").string();
}
}  // namespace

SqliteDatabase::SqliteDatabase(const std::string& dataDir, int maxConnections)
    : path_(MakePath(dataDir)),
      pool_([this] {
                return std::make_unique<SqliteConnection>(
                    path_, SqliteConnection::Options{nullptr, &tokenGeneration_, &interrupted_, &starting_});
            },
            [](Connection& c) {
                c.Rollback();
                c.SetGuarded(false);
                return true;
            },
            maxConnections),
      clientPool_([this] { return std::make_unique<SqliteConnection>(path_, SqliteConnection::Options{&clientLimits_, nullptr, &interrupted_}); },
                  [](Connection& c) {
                      c.Rollback();
                      return true;
                  },
                  maxConnections) {
    CloseIdleAfter(kIdleConnectionLife, kIdleConnectionFloor);
}

void SqliteDatabase::Migrate() {
    {
        auto c = Acquire();
        schema::Migrate(*c);
        // A changed password or a removed operator ends the tokens handed out before, whichever code changed it.
        c->Execute("CREATE TRIGGER IF NOT EXISTS operator_password_ends_tokens AFTER UPDATE OF cPassword ON operator "
                   "WHEN NEW.cPassword IS NOT OLD.cPassword BEGIN DELETE FROM apitoken WHERE OperatorID = NEW.OperatorID; END");
        c->Execute("CREATE TRIGGER IF NOT EXISTS operator_removal_ends_tokens AFTER DELETE ON operator "
                   "BEGIN DELETE FROM apitoken WHERE OperatorID = OLD.OperatorID; END");
    }
    pool_.CloseIdle();
    clientPool_.CloseIdle();
}

}  // namespace db
