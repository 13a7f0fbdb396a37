#pragma once
// Secrets that belong to business rows (customer and store logins, salesperson passwords, member
// consumption passwords) live hashed in a credential table keyed by table, row and column; the visible
// column stays empty on both backends, so no reply and no client SQL can read them.
#include <map>
#include <string>

#include "server/db/Database.h"

namespace entities {

// digests, when given, holds the digest made for each secret within one save: the rows of one posted packet
// that carry the same secret (an import's new rows with the shop's starting passwords) share one digest rather
// than each taking a slow hash of its own.
void StoreSecret(db::Connection& c, const std::string& table, int64_t rowId, const std::string& column,
                 const std::string& clear, std::map<std::string, std::string>* digests = nullptr);
bool CheckSecret(db::Connection& c, const std::string& table, int64_t rowId, const std::string& column,
                 const std::string& clear);   // false when nothing is stored
void DropSecrets(db::Connection& c, const std::string& table, int64_t rowId);
// A member without a consumption password is matched by an empty one.
bool SecretMatchesOrIsUnset(db::Connection& c, const std::string& table, int64_t rowId, const std::string& column,
                            const std::string& typed);

// The member's consumption password, kept like the other row secrets.
inline constexpr const char* kMemberTable = "vip";
inline constexpr const char* kMemberPassword = "vippwd";

}  // namespace entities
