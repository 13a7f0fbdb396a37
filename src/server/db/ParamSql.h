#pragma once
// "@name" placeholders of service SQL turned into the backend's numbered placeholders, so that values are
// always bound and never spliced into the text.
#include <string>
#include <vector>

#include "server/db/Database.h"

namespace db {

enum class PlaceholderStyle { Question, Dollar };   // SQLite "?NNN", PostgreSQL "$N"

struct ParamSql {
    std::string text;                  // SQL with numbered placeholders
    std::vector<std::string> names;    // distinct names (lower case, without "@"), placeholder n = names[n-1]
};

// Skips quoted texts, quoted identifiers and comments; "@@" is left alone.
ParamSql RewriteParams(const std::string& sql, PlaceholderStyle style);

// The value for each name, matched without regard to case; DbError(BadParameter) when one is missing.
std::vector<const Value*> MatchParams(const ParamSql& ps, const Params& params);

}  // namespace db
