#include "server/sql/SqlGuard.h"

#include <algorithm>
#include <array>

#include "server/sql/GuardPolicy.h"
#include "server/wire/AsciiCase.h"

namespace sqlx {
namespace {

// Words that never occur in a statement a client may send, whatever its kind.
constexpr std::array kForbiddenWords = {
    "drop", "create", "alter", "attach", "detach", "pragma", "vacuum", "reindex", "analyze", "analyse",
    "grant", "revoke", "truncate", "copy", "exec", "execute", "call", "do", "begin", "commit", "rollback",
    "savepoint", "release", "declare", "merge", "listen", "notify", "lock", "reset", "checkpoint", "cluster",
    "shutdown", "openrowset", "opendatasource", "openquery", "bulk"};

// Words a read-only statement does not contain.
constexpr std::array kWriteWords = {"insert", "update", "delete", "upsert", "into", "returning", "set"};

// The functions the clients' own SQL texts call, with the type names their casts and converts take. Any other
// name followed by "(" is refused, however it is quoted: the engines hold functions that read files, change
// settings or run SQL of their own, and a deny list never knows them all.
constexpr std::array kAllowedFunctions = {
    "sum", "count", "max", "min", "avg", "abs", "round", "floor", "ceiling", "sign", "isnull", "coalesce",
    "nullif", "convert", "cast", "len", "left", "right", "substring", "ltrim", "rtrim", "trim", "upper", "lower",
    "replace", "charindex", "getdate", "year", "month", "day", "datediff", "dateadd", "datepart",
    // type names written with a length or precision
    "varchar", "nvarchar", "char", "nchar", "decimal", "numeric", "float"};

// What the translator writes for len, left/right, getdate and the convert styles.
constexpr std::array kEngineFunctions = {"substr", "length", "datetime", "date", "strftime", "to_char",
                                         "localtimestamp"};

// Words of the language itself that may stand before "(".
constexpr std::array kWordsBeforeParen = {
    "and", "or", "not", "in", "exists", "as", "on", "from", "join", "select", "where", "having", "when", "then",
    "else", "case", "values", "over", "any", "all", "some", "between", "like", "is", "union", "except",
    "intersect", "distinct", "by", "with", "top", "into", "using", "set", "end", "null"};

template <size_t N>
bool In(const std::array<const char*, N>& list, std::string_view lower) {
    return std::any_of(list.begin(), list.end(), [&](const char* w) { return lower == w; });
}

bool SystemName(std::string_view lower) {
    return lower.starts_with("sqlite_") || lower.starts_with("pg_") || lower == "information_schema" ||
           lower == "sys" || lower == "sysobjects" || lower == "syscolumns" || lower == "sysusers";
}

const Token* NextSignificant(const std::vector<Token>& t, size_t i) {
    for (size_t j = i + 1; j < t.size(); ++j)
        if (t[j].Significant()) return &t[j];
    return nullptr;
}

const Token* PreviousSignificant(const std::vector<Token>& t, size_t i) {
    for (size_t j = i; j-- > 0;)
        if (t[j].Significant()) return &t[j];
    return nullptr;
}

// Quoting forms one engine reads differently from the other, or from this lexer: PostgreSQL's dollar quotes,
// E'' (backslash escapes), B'', X'' and U&'' / U&"" forms, SQLite's backquoted names and $ parameters, and
// nested block comments (PostgreSQL nests them, SQLite does not). The clients' texts use none of them, and
// a text read one way here and another way by the engine could hide a call from the checks below.
void RefuseAmbiguousQuoting(const std::vector<Token>& tokens) {
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind == Tok::Op && (t.text == "$" || t.text == "`"))
            throw SqlRefused("拒绝执行：不支持的引号形式 " + std::string(t.text));
        if (t.kind == Tok::Comment && t.text.starts_with("/*") && t.text.find("/*", 2) != std::string_view::npos)
            throw SqlRefused("拒绝执行：不支持嵌套注释");
        if (t.kind != Tok::Ident || t.text.size() != 1 || i + 1 >= tokens.size()) continue;
        // A one-letter prefix written against a quote: E'..', B'..', X'..', U&'..', U&"..".
        const Token& next = tokens[i + 1];
        const bool quoted = next.kind == Tok::String || next.kind == Tok::NString || next.kind == Tok::QuotedIdent;
        const bool unicode = next.kind == Tok::Op && next.text == "&";
        if (quoted || unicode)
            throw SqlRefused("拒绝执行：不支持的引号形式 " + std::string(t.text) + std::string(next.text.substr(0, 2)));
    }
}

// The names of a leading WITH list that carry a column list ("with recursive c(x) as (...)"): written at the
// top level between WITH and the main SELECT, after WITH, RECURSIVE or a comma. Nothing else may stand there.
std::vector<bool> CommonTableNames(const std::vector<Token>& tokens) {
    std::vector<bool> names(tokens.size(), false);
    size_t i = 0;
    while (i < tokens.size() && !tokens[i].Significant()) ++i;
    if (i >= tokens.size() || !tokens[i].IsWord("with")) return names;
    int depth = 0;
    const Token* before = nullptr;
    for (++i; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (!t.Significant()) continue;
        if (t.IsOp('(')) ++depth;
        else if (t.IsOp(')')) --depth;
        else if (depth == 0 && t.IsWord("select")) break;
        else if (depth == 0 && (t.kind == Tok::Ident || t.kind == Tok::QuotedIdent) && before &&
                 (before->IsWord("with") || before->IsWord("recursive") || before->IsOp(',')))
            names[i] = true;
        before = &t;
    }
    return names;
}

// Every name called as a function must be one the clients use, unqualified.
void CheckCalls(const std::vector<Token>& tokens, Dialect dialect) {
    const std::vector<bool> commonTables = CommonTableNames(tokens);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind != Tok::Ident && t.kind != Tok::QuotedIdent) continue;
        if (commonTables[i]) continue;
        const Token* next = NextSignificant(tokens, i);
        if (!next || !next->IsOp('(')) continue;
        const std::string lower = wire::ToLowerAscii(t.body());
        if (t.kind == Tok::Ident && In(kWordsBeforeParen, lower)) continue;
        const Token* before = PreviousSignificant(tokens, i);
        // "insert into t (a, b)": a table and its columns, not a call.
        if (before && before->IsWord("into")) continue;
        if (before && before->IsOp('.'))
            throw SqlRefused("拒绝执行：不允许调用函数 " + std::string(t.text));
        if (dialect == Dialect::Engine && In(kEngineFunctions, lower)) continue;
        if (!In(kAllowedFunctions, lower)) throw SqlRefused("拒绝执行：不允许调用函数 " + std::string(t.text));
    }
}

}  // namespace

std::vector<Token> SqlGuard::Check(std::string_view sql, StatementKind kind, Dialect dialect) {
    std::vector<Token> tokens = Tokenize(sql);

    // One statement: a ";" may only end the text.
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != Tok::Semicolon) continue;
        for (size_t j = i + 1; j < tokens.size(); ++j)
            if (tokens[j].Significant()) throw SqlRefused("拒绝执行：一次只能执行一条 SQL 语句");
        tokens.resize(i);
        break;
    }

    const Token* first = nullptr;
    for (const Token& t : tokens)
        if (t.Significant()) { first = &t; break; }
    if (!first) throw SqlRefused("拒绝执行：SQL 语句为空");
    if (kind == StatementKind::Select) {
        if (!first->IsWord("select") && !first->IsWord("with"))
            throw SqlRefused("拒绝执行：查询只能是 SELECT 语句");
    } else {
        if (!first->IsWord("insert") && !first->IsWord("update") && !first->IsWord("delete"))
            throw SqlRefused("拒绝执行：只能执行 INSERT、UPDATE 或 DELETE 语句");
    }

    RefuseAmbiguousQuoting(tokens);
    CheckCalls(tokens, dialect);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind == Tok::Param) {
            if (t.text.size() < 2 || t.text[1] == '@') throw SqlRefused("拒绝执行：不允许使用系统变量 " + std::string(t.text));
            continue;
        }
        if (t.kind != Tok::Ident && t.kind != Tok::QuotedIdent) continue;
        const std::string lower = wire::ToLowerAscii(t.body());
        if (t.kind == Tok::Ident) {
            if (In(kForbiddenWords, lower)) throw SqlRefused("拒绝执行：语句中不允许使用 " + std::string(t.text));
            if (kind == StatementKind::Select && In(kWriteWords, lower))
                throw SqlRefused("拒绝执行：查询中不允许修改数据（" + std::string(t.text) + "）");
        }
        if (SystemName(lower) || sqlguard::IsProtectedTable(lower))
            throw SqlRefused("拒绝执行：不允许访问 " + std::string(t.body()));
        if (sqlguard::IsSecretColumn({}, lower))
            throw SqlRefused("拒绝执行：不允许访问密码列 " + std::string(t.body()));
    }
    return tokens;
}

}  // namespace sqlx
