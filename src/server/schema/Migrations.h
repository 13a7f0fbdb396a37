#pragma once
// Numbered migrations: each runs once per database, in order, inside one transaction with its version row.
#include <functional>
#include <string>
#include <vector>

#include "server/db/Database.h"

namespace schema {

struct Migration {
    int version;
    std::string name;
    std::function<void(db::Connection&)> apply;
};

const std::vector<Migration>& AllMigrations();
void Migrate(db::Connection& c);          // applies what is missing; safe to call at every start
// PostgreSQL: the lock a migrating service holds (to its transaction's end), taken before anything is read.
inline constexpr int64_t kMigrationLock = 7736000;
int AppliedVersion(db::Connection& c);    // 0 on an empty database

// The master data the service answers from what it holds: every statement that writes one of these tables, by
// whatever road (a route, client SQL, an import, a procedure, another service on the same database, a migration),
// moves the table's version in dumo_master_version within its own transaction, and on PostgreSQL says so with
// the notice kMasterChangedNotice.
const std::vector<std::string>& MasterDataTables();
inline constexpr const char* kMasterChangedNotice = "dumo_master_changed";

// The restricted PostgreSQL role that client SQL runs under.
inline constexpr const char* kClientRole = "dumo_client";

}  // namespace schema
