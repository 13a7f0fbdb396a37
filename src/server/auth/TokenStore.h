#pragma once
// Bearer tokens: random, handed out once at login, stored only as their SHA-256 digest with an expiry that
// slides forward while the token is in use.
#include <chrono>
#include <optional>
#include <string>

#include "db/Database.h"
#include "http/Service.h"

namespace auth {

class TokenStore {
public:
    explicit TokenStore(std::chrono::seconds lifetime) : lifetime_(lifetime) {}
    // A new token for the operator; the clear token is returned and never stored.
    std::string Issue(db::Connection& c, int operatorId);
    // The token's operator when the token is known and not expired; extends the expiry.
    std::optional<svc::Operator> Validate(db::Connection& c, const std::string& token);
    std::chrono::seconds lifetime() const { return lifetime_; }

private:
    std::chrono::seconds lifetime_;
};

}  // namespace auth
