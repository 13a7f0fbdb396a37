#pragma once
// What client SQL (the generic select/execute routes) may touch. The statement check (SqlGuard) and the
// storage's engine-level guard (SQLite authorizer, restricted PostgreSQL role) both follow this one list.
#include <string>
#include <string_view>
#include <vector>

#include "server/db/Database.h"

namespace sqlguard {

// Credential, token and bookkeeping tables: never readable or writable by client SQL.
bool IsProtectedTable(std::string_view table);
// Secret columns of business tables: reads come back null, writes are refused.
bool IsSecretColumn(std::string_view table, std::string_view column);

// The shop settings that hold secrets (the SMS password 102/pwd and the members' default password
// 101/vip_default_pwd) read as empty for a caller without the settings right: every reference to the settings
// table in a client's T-SQL text becomes a subquery that blanks them. Texts that do not read the table come
// back unchanged.
std::string MaskSecretSettings(std::string_view tsql);
// Secret columns of a client query's result, found by their names, come back null on every engine: the
// columns made as the masked answer has them; the places of the secret columns, whose values every row then
// leaves out.
std::vector<size_t> MaskSecretColumns(std::vector<db::Column>& columns);

// SQLite authorizer for guarded connections: install with sqlite3_set_authorizer(db, SqliteAuthorizer, &state)
// while the connection runs client SQL. allowWrites is false on the select routes.
// Setting the authorizer expires every prepared statement of the connection, so a connection may install it
// once and switch it with active instead (inactive: everything is allowed).
struct SqliteGuardState {
    bool active = true;
    bool allowWrites = false;
};
int SqliteAuthorizer(void* state, int action, const char* a, const char* b, const char* db, const char* trigger);

}  // namespace sqlguard
