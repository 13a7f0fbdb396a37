#pragma once
// Turns the T-SQL subset of the clients' texts into SQLite or PostgreSQL: isnull, convert (with the date
// styles), cast, top N, len, getdate, left/right, N'..' strings, [bracketed] identifiers, "with (nolock)".
// Joins, unions, case, like, group by and "@name" parameters pass as they stand.
#include <string>
#include <string_view>
#include <vector>

#include "server/db/Database.h"
#include "server/sql/SqlGuard.h"
#include "server/sql/SqlLexer.h"

namespace sqlx {

struct TranslatedSql {
    std::string sql;                     // in the backend's dialect, parameters still written "@name"
    std::vector<std::string> paramNames; // every "@name" used, first spelling, each once (compared without case)
};

class SqlTranslator {
public:
    // SqlRefused for a construct outside the subset (an unknown convert style, "top" without a number ...).
    static TranslatedSql Translate(const std::vector<Token>& tokens, db::Backend backend);
    static TranslatedSql Translate(std::string_view tsql, db::Backend backend) {
        return Translate(Tokenize(tsql), backend);
    }
};

// Guard, then translate: the one way client SQL reaches a backend.
inline TranslatedSql PrepareClientSql(std::string_view tsql, StatementKind kind, db::Backend backend) {
    return SqlTranslator::Translate(SqlGuard::Check(tsql, kind), backend);
}

}  // namespace sqlx
