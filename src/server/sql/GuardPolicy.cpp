#include "server/sql/GuardPolicy.h"

#include <algorithm>
#include <array>
#include <sqlite3.h>

#include "server/schema/Schema.h"
#include "server/sql/SqlLexer.h"
#include "server/wire/AsciiCase.h"

namespace sqlguard {
namespace {

// Operators and their password digests and session tokens; the storage's own tables all begin "dumo_"
// (credentials, accounts, migrations, column types); the schema marks any further one.
constexpr std::array<std::string_view, 2> kProtectedTables = {"operator", "apitoken"};

struct SecretColumn {
    std::string_view table;   // empty: any table
    std::string_view column;
};
constexpr std::array<SecretColumn, 5> kSecretColumns = {{
    {"", "cpassword"}, {"", "password"}, {"", "password2"}, {"", "pwd"}, {"", "vippwd"},
}};

constexpr std::array<std::string_view, 8> kDeniedFunctions = {
    "load_extension", "readfile", "writefile", "edit", "fts3_tokenizer", "sqlite_compileoption_get",
    "sqlite_offset", "unistr"};

}  // namespace

bool IsProtectedTable(std::string_view table) {
    const std::string t = wire::ToLowerAscii(table);
    for (std::string_view p : kProtectedTables)
        if (t == p) return true;
    if (t.starts_with("dumo_")) return true;
    const schema::TableDef* def = schema::FindTable(t);
    return def && def->isProtected;
}

bool IsSecretColumn(std::string_view table, std::string_view column) {
    const std::string c = wire::ToLowerAscii(column);
    for (const SecretColumn& s : kSecretColumns)
        if (c == s.column && (s.table.empty() || wire::EqualsNoCase(s.table, table))) return true;
    return false;
}

std::string MaskSecretSettings(std::string_view tsql) {
    static constexpr const char* kMasked =
        "(select userid, gpcode, itemcode, case when (gpcode = '102' and itemcode = 'pwd') or (gpcode = '101' and "
        "itemcode = 'vip_default_pwd') then '' else itemvalue end as itemvalue, optime, opname, cmemo from myset)";
    // Words that may follow a table name where no alias is written.
    static constexpr std::array<std::string_view, 22> kNoAlias = {
        "where", "join", "inner", "left", "right", "full", "cross", "on", "order", "group", "having", "union",
        "except", "intersect", "with", "limit", "outer", "natural", "using", "for", "as", "into"};
    std::vector<sqlx::Token> tokens;
    try {
        tokens = sqlx::Tokenize(tsql);
    } catch (const sqlx::SqlRefused&) {
        return std::string(tsql);   // the guard refuses it with its own message
    }
    bool found = false;
    std::string out;
    std::vector<size_t> outAt;   // where each token begins in out
    for (size_t i = 0; i < tokens.size(); ++i) {
        const sqlx::Token& t = tokens[i];
        outAt.push_back(out.size());
        const bool table = (t.kind == sqlx::Tok::Ident || t.kind == sqlx::Tok::QuotedIdent) &&
                           wire::EqualsNoCase(t.body(), "myset") && !(i + 1 < tokens.size() && tokens[i + 1].IsOp('.'));
        if (!table) {
            out.append(t.text);
            continue;
        }
        found = true;
        // A schema or database in front of the name ("public.myset", "db.dbo.myset") goes with it.
        for (size_t k = i; k >= 2 && tokens[k - 1].IsOp('.') &&
                           (tokens[k - 2].kind == sqlx::Tok::Ident || tokens[k - 2].kind == sqlx::Tok::QuotedIdent);
             k -= 2)
            out.resize(outAt[k - 2]);
        out.append(kMasked);
        size_t j = i + 1;
        while (j < tokens.size() && !tokens[j].Significant()) ++j;
        const bool aliased = j < tokens.size() && (tokens[j].kind == sqlx::Tok::Ident || tokens[j].kind == sqlx::Tok::QuotedIdent) &&
                             std::none_of(kNoAlias.begin(), kNoAlias.end(), [&](std::string_view w) {
                                 return tokens[j].kind == sqlx::Tok::Ident && wire::EqualsNoCase(tokens[j].text, w);
                             });
        const bool as = j < tokens.size() && tokens[j].IsWord("as");
        if (!aliased && !as) out.append(" myset");
    }
    return found ? out : std::string(tsql);
}

namespace {
// The widest a table declares a column of this name: a secret read as null has lost its declared width (SQLite
// drops the column's type), and a client that puts a new row's starting password in it must not have it cut.
int DeclaredWidth(const std::string& column) {
    int width = 0;
    for (const schema::TableDef& t : schema::Tables())
        if (const schema::ColumnDef* c = t.Find(column); c && c->kind == schema::Kind::Text) width = std::max(width, c->size);
    return width;
}
}  // namespace

std::vector<size_t> MaskSecretColumns(std::vector<db::Column>& columns) {
    std::vector<size_t> secret;
    for (size_t i = 0; i < columns.size(); ++i) {
        db::Column& col = columns[i];
        if (!IsSecretColumn({}, col.name)) continue;
        secret.push_back(i);
        if (const int width = DeclaredWidth(col.name); width > col.size) {
            col.type = FieldType::String;
            col.size = width;
        }
    }
    return secret;
}


int SqliteAuthorizer(void* state, int action, const char* a, const char* b, const char* /*db*/,
                     const char* trigger) {
    const auto* guard = static_cast<const SqliteGuardState*>(state);
    if (guard && !guard->active) return SQLITE_OK;
    const bool allowWrites = guard && guard->allowWrites;
    auto sv = [](const char* p) { return p ? std::string_view(p) : std::string_view(); };
    // A write to master data moves its version through the service's own trigger (client SQL makes none).
    if ((action == SQLITE_UPDATE || action == SQLITE_READ) && allowWrites &&
        wire::EqualsNoCase(sv(a), "dumo_master_version") && sv(trigger).find("_master_changed_") != std::string_view::npos)
        return SQLITE_OK;
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_READ: {
            if (IsProtectedTable(sv(a)) || wire::ToLowerAscii(sv(a)).starts_with("sqlite_")) return SQLITE_DENY;
            // A secret column reads as null, so "select *" still works and shows nothing secret.
            if (IsSecretColumn(sv(a), sv(b))) return SQLITE_IGNORE;
            return SQLITE_OK;
        }
        case SQLITE_FUNCTION: {
            const std::string f = wire::ToLowerAscii(sv(b));
            for (std::string_view d : kDeniedFunctions)
                if (f == d) return SQLITE_DENY;
            return SQLITE_OK;
        }
        case SQLITE_INSERT:
        case SQLITE_DELETE:
            if (!allowWrites || IsProtectedTable(sv(a))) return SQLITE_DENY;
            // AUTOINCREMENT keeps its counters here.
            if (wire::EqualsNoCase(sv(a), "sqlite_sequence")) return SQLITE_OK;
            return wire::ToLowerAscii(sv(a)).starts_with("sqlite_") ? SQLITE_DENY : SQLITE_OK;
        case SQLITE_UPDATE:
            if (!allowWrites || IsProtectedTable(sv(a))) return SQLITE_DENY;
            if (wire::EqualsNoCase(sv(a), "sqlite_sequence")) return SQLITE_OK;
            if (wire::ToLowerAscii(sv(a)).starts_with("sqlite_") || IsSecretColumn(sv(a), sv(b))) return SQLITE_DENY;
            return SQLITE_OK;
        default:
            // DDL, PRAGMA, ATTACH/DETACH, transactions, savepoints, ANALYZE, REINDEX, virtual tables ...
            return SQLITE_DENY;
    }
}

}  // namespace sqlguard
