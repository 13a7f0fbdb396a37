#pragma once
// Bearer tokens: random, handed out once at login, stored only as their SHA-256 digest with an expiry that
// slides forward while the token is in use. Checked in memory: a digest seen once keeps its operator,
// rights and expiry until the database's token generation moves on (an operator changed or a token
// ended, here or in another service on the same database).
#include <chrono>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "server/db/Database.h"
#include "server/http/Service.h"

namespace auth {

class TokenStore {
public:
    // database: whose token generation invalidates the cache; null: no cache (every call reads the table).
    explicit TokenStore(std::chrono::seconds lifetime, const db::Database* database = nullptr)
        : lifetime_(lifetime), database_(database) {}
    // A new token for the operator; the clear token is returned and never stored.
    std::string Issue(db::Connection& c, int operatorId);
    // The token's operator when the token is known and not expired; extends the expiry.
    std::optional<svc::Operator> Validate(db::Connection& c, const std::string& token);
    // The same on a call's connection, taken only when the token is not known here or its expiry moves on.
    std::optional<svc::Operator> Validate(svc::CallConnection& c, const std::string& token);
    std::chrono::seconds lifetime() const { return lifetime_; }

private:
    struct Entry {
        svc::Operator op;
        int64_t expires = 0;
    };
    std::optional<svc::Operator> ValidateStored(db::Connection& c, const std::string& digest, int64_t now, Entry& entry);
    template <class Connect>
    std::optional<svc::Operator> ValidateWith(const Connect& connect, const std::string& token);
    void Remember(const std::string& digest, const Entry& entry, uint64_t generation);

    std::chrono::seconds lifetime_;
    const db::Database* database_;
    std::shared_mutex mutex_;
    std::unordered_map<std::string, Entry> cache_;
    uint64_t cacheGeneration_ = 0;
};

}  // namespace auth
