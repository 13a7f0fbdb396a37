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
int AppliedVersion(db::Connection& c);    // 0 on an empty database

// The restricted PostgreSQL role that client SQL runs under.
inline constexpr const char* kClientRole = "dumo_client";

}  // namespace schema
