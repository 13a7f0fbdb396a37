#include "PostgresDatabase.h"

#include "PostgresConnection.h"
#include "schema/Migrations.h"

namespace db {

PostgresDatabase::PostgresDatabase(const std::string& url, int maxConnections)
    : url_(url),
      pool_([this] { return std::make_unique<PostgresConnection>(url_, catalog_); },
            [](Connection& c) {
                auto& pg = static_cast<PostgresConnection&>(c);
                pg.Rollback();
                pg.SetGuarded(false);
                return pg.Healthy();
            },
            maxConnections) {
    auto c = Acquire();
    catalog_.Load(static_cast<PostgresConnection&>(*c).handle());
}

void PostgresDatabase::Migrate() {
    {
        auto c = Acquire();
        schema::Migrate(*c);
        catalog_.Load(static_cast<PostgresConnection&>(*c).handle());
    }
    pool_.CloseIdle();
}

}  // namespace db
