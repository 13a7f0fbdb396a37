#pragma once
// Secrets that belong to business rows (customer and store logins, salesperson passwords, member
// consumption passwords) live hashed in a credential table keyed by table, row and column; the visible
// column stays empty on both backends, so no reply and no client SQL can read them.
#include <map>
#include <string>
#include <vector>

#include "server/db/Database.h"

namespace entities {

struct SecretWrite {
    int64_t rowId = 0;
    std::string column, clear;
};
// The secrets of one save, replacing what the rows held, in a few statements. The rows that carry the same
// secret (an import's new rows with the shop's starting passwords) share one digest rather than each taking
// a slow hash of its own. Of two writes to one row's column the later counts.
void StoreSecrets(db::Connection& c, const std::string& table, const std::vector<SecretWrite>& secrets);
void StoreSecret(db::Connection& c, const std::string& table, int64_t rowId, const std::string& column,
                 const std::string& clear);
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
