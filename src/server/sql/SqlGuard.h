#pragma once
// The statement-level guard on client SQL: exactly one statement, of the kind the route allows, touching no
// credential or token table, secret column, system catalogue or engine command. The storage adds the
// engine-level guard (authorizer / restricted role) on top; both follow GuardPolicy.
#include <string_view>
#include <vector>

#include "server/sql/SqlLexer.h"

namespace sqlx {

enum class StatementKind {
    Select,   // SELECT or WITH ... SELECT, read only
    Write,    // one INSERT, UPDATE or DELETE on business tables
};

// Client: the T-SQL subset the clients write. Engine: a text the translator has already written for SQLite or
// PostgreSQL, which may also call the engine functions the translation puts in place of T-SQL ones.
enum class Dialect { Client, Engine };

class SqlGuard {
public:
    // The tokens of the one statement (a trailing ";" dropped); SqlRefused saying why otherwise.
    static std::vector<Token> Check(std::string_view sql, StatementKind kind, Dialect dialect = Dialect::Client);
};

}  // namespace sqlx
