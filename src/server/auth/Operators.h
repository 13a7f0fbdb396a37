#pragma once
// Operators (program users) as the service needs them: who a token belongs to, login by name and password,
// and the built-in "管理员" of a new account.
#include <memory>
#include <optional>
#include <string>

#include "server/db/Database.h"
#include "server/http/Service.h"

namespace auth {

inline constexpr const char* kAdminName = "管理员";

// The operator of a result row read with kOperatorSelect (first columns: OperatorID, cUserName, cPassword,
// cRight, cType, cWhCode).
inline constexpr const char* kOperatorSelect = "o.OperatorID, o.cUserName, o.cPassword, o.cRight, o.cType, o.cWhCode";
svc::Operator OperatorFromRow(const std::vector<Value>& row);
// The operator with this key; nothing when it is gone.
std::optional<svc::Operator> LoadOperator(db::Connection& c, int operatorId);
// The operator whose name is exactly this text (blanks count; letters without regard to case) and whose
// password verifies; nothing otherwise. The name is looked up on `conn`, which goes back to its pool before the
// password is checked: a check may wait for its slot, and a crowd of logins must not hold the connections the
// other calls need meanwhile.
std::optional<svc::Operator> Authenticate(std::shared_ptr<db::Connection> conn, const std::string& userName,
                                          const std::string& password);
// Creates "管理员" with every right when it does not exist yet. False when it already existed.
bool EnsureAdmin(db::Connection& c, const std::string& password);
// The same inside the caller's transaction.
bool AddAdmin(db::Connection& c, const std::string& password);
// Every right: 180 characters "1".
std::string AllRights();

}  // namespace auth
