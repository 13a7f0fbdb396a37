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

// Functions that reach outside the database or change the session.
constexpr std::array kForbiddenFunctions = {
    "load_extension", "readfile", "writefile", "edit", "fts3_tokenizer", "lo_import", "lo_export", "lo_get",
    "lo_put", "lo_from_bytea", "dblink", "dblink_exec", "set_config", "current_setting", "query_to_xml",
    "table_to_xml", "database_to_xml", "xp_cmdshell", "sp_executesql"};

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

}  // namespace

std::vector<Token> SqlGuard::Check(std::string_view sql, StatementKind kind) {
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
            const Token* next = NextSignificant(tokens, i);
            if (next && next->IsOp('(') && In(kForbiddenFunctions, lower))
                throw SqlRefused("拒绝执行：不允许调用函数 " + std::string(t.text));
        }
        if (SystemName(lower) || sqlguard::IsProtectedTable(lower))
            throw SqlRefused("拒绝执行：不允许访问 " + std::string(t.body()));
        if (sqlguard::IsSecretColumn({}, lower))
            throw SqlRefused("拒绝执行：不允许访问密码列 " + std::string(t.body()));
    }
    return tokens;
}

}  // namespace sqlx
