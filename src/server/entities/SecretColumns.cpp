/*
 * Stores, checks and drops row secrets as password digests in dumo_credential, keyed by table
 * name, row id and column name. StoreSecrets hashes each distinct clear text once per call and
 * writes all rows in one upsert; the checks read the stored digest and compare it with
 * auth::VerifyPassword.
 */
#include "server/entities/SecretColumns.h"

#include <optional>

#include "server/auth/Passwords.h"
#include "server/db/BulkInsert.h"

namespace entities {

void StoreSecrets(db::Connection& c, const std::string& table, const std::vector<SecretWrite>& secrets) {
    std::map<std::string, std::string> digests;
    std::map<std::pair<int64_t, std::string>, size_t> slot;   // one row per key: an upsert may touch a row once
    std::vector<std::vector<Value>> rows;
    for (const SecretWrite& s : secrets) {
        // Digests are shared only within one call, keyed by the clear text.
        auto digest = digests.find(s.clear);
        if (digest == digests.end()) digest = digests.emplace(s.clear, auth::HashPassword(s.clear)).first;
        std::vector<Value> row{Value(table), Value(s.rowId), Value(s.column), Value(digest->second)};
        // A later write to the same row and column replaces the earlier row in its slot, so the
        // upsert never touches a key twice.
        auto [at, fresh] = slot.emplace(std::make_pair(s.rowId, s.column), rows.size());
        if (fresh) rows.push_back(std::move(row));
        else rows[at->second] = std::move(row);
    }
    // An existing key gets its Secret replaced; the other columns already match.
    db::InsertRows(c, "dumo_credential", {"TableName", "RowId", "ColumnName", "Secret"}, rows,
                   "ON CONFLICT (TableName, RowId, ColumnName) DO UPDATE SET Secret = excluded.Secret");
}

void StoreSecret(db::Connection& c, const std::string& table, int64_t rowId, const std::string& column,
                 const std::string& clear) {
    StoreSecrets(c, table, {{rowId, column, clear}});
}

namespace {
std::optional<std::string> StoredSecret(db::Connection& c, const std::string& table, int64_t rowId,
                                        const std::string& column) {
    auto rs = c.Query("SELECT Secret FROM dumo_credential WHERE TableName = @t AND RowId = @r AND ColumnName = @c",
                      {{"t", table}, {"r", rowId}, {"c", column}});
    // A null or empty stored digest counts as no secret.
    if (rs.rows.empty() || rs.rows[0][0].IsNull() || rs.rows[0][0].AsString().empty()) return std::nullopt;
    return rs.rows[0][0].AsString();
}
}  // namespace

bool CheckSecret(db::Connection& c, const std::string& table, int64_t rowId, const std::string& column,
                 const std::string& clear) {
    const auto stored = StoredSecret(c, table, rowId, column);
    // Without a stored digest this is false whatever was typed.
    return stored && auth::VerifyPassword(*stored, clear);
}

bool SecretMatchesOrIsUnset(db::Connection& c, const std::string& table, int64_t rowId, const std::string& column,
                            const std::string& typed) {
    const auto stored = StoredSecret(c, table, rowId, column);
    // With a digest the typed text must verify; without one only empty text matches.
    return stored ? auth::VerifyPassword(*stored, typed) : typed.empty();
}

void DropSecrets(db::Connection& c, const std::string& table, int64_t rowId) {
    // Removes every secret column of the row at once.
    c.Execute("DELETE FROM dumo_credential WHERE TableName = @t AND RowId = @r", {{"t", table}, {"r", rowId}});
}

}  // namespace entities
