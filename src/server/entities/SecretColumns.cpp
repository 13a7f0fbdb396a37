#include "server/entities/SecretColumns.h"

#include <optional>

#include "server/auth/Passwords.h"

namespace entities {

void StoreSecret(db::Connection& c, const std::string& table, int64_t rowId, const std::string& column,
                 const std::string& clear, std::map<std::string, std::string>* digests) {
    std::string digest;
    if (!digests) {
        digest = auth::HashPassword(clear);
    } else {
        auto at = digests->find(clear);
        if (at == digests->end()) at = digests->emplace(clear, auth::HashPassword(clear)).first;
        digest = at->second;
    }
    const db::Params p{{"t", table}, {"r", rowId}, {"c", column}, {"s", digest}};
    if (c.Execute("UPDATE dumo_credential SET Secret = @s WHERE TableName = @t AND RowId = @r AND ColumnName = @c",
                  p) == 0)
        c.Execute("INSERT INTO dumo_credential (TableName, RowId, ColumnName, Secret) VALUES (@t, @r, @c, @s)", p);
}

namespace {
std::optional<std::string> StoredSecret(db::Connection& c, const std::string& table, int64_t rowId,
                                        const std::string& column) {
    auto rs = c.Query("SELECT Secret FROM dumo_credential WHERE TableName = @t AND RowId = @r AND ColumnName = @c",
                      {{"t", table}, {"r", rowId}, {"c", column}});
    if (rs.rows.empty() || rs.rows[0][0].IsNull() || rs.rows[0][0].AsString().empty()) return std::nullopt;
    return rs.rows[0][0].AsString();
}
}  // namespace

bool CheckSecret(db::Connection& c, const std::string& table, int64_t rowId, const std::string& column,
                 const std::string& clear) {
    const auto stored = StoredSecret(c, table, rowId, column);
    return stored && auth::VerifyPassword(*stored, clear);
}

bool SecretMatchesOrIsUnset(db::Connection& c, const std::string& table, int64_t rowId, const std::string& column,
                            const std::string& typed) {
    const auto stored = StoredSecret(c, table, rowId, column);
    return stored ? auth::VerifyPassword(*stored, typed) : typed.empty();
}

void DropSecrets(db::Connection& c, const std::string& table, int64_t rowId) {
    c.Execute("DELETE FROM dumo_credential WHERE TableName = @t AND RowId = @r", {{"t", table}, {"r", rowId}});
}

}  // namespace entities
