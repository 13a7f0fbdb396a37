#include "server/auth/TokenStore.h"

#include <mutex>

#include "server/auth/Operators.h"
#include "server/auth/Passwords.h"

namespace auth {
namespace {

int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The expiry is written again only when it moved this far, so a busy till does not write on every call.
constexpr int64_t kSlideStep = 300;
// Far above the tokens of a chain's tills; reached only by churn, and then the cache starts over.
constexpr size_t kCacheLimit = 100000;

}  // namespace

std::string TokenStore::Issue(db::Connection& c, int operatorId) {
    const std::string token = NewToken();
    const int64_t now = NowSeconds();
    db::Transaction tx(c);
    // Expired tokens are of no use to anyone: drop them while we are here.
    c.Execute("delete from apitoken where ExpiresAt < @now", {{"@now", Value(now)}});
    c.Execute("insert into apitoken (TokenHash, OperatorID, ExpiresAt, CreatedAt) values (@h, @op, @exp, @now)",
              {{"@h", Value(TokenDigest(token))}, {"@op", Value(operatorId)},
               {"@exp", Value(now + lifetime_.count())}, {"@now", Value(now)}});
    tx.Commit();
    return token;
}

std::optional<svc::Operator> TokenStore::ValidateStored(db::Connection& c, const std::string& digest, int64_t now,
                                                        Entry& entry) {
    // One statement per call: the token and its operator together.
    static const std::string sql = std::string("select ") + kOperatorSelect +
                                   ", t.ExpiresAt from apitoken t inner join operator o on o.OperatorID = t.OperatorID "
                                   "where t.TokenHash = @h";
    const db::ResultSet rs = c.Query(sql, {{"@h", Value(digest)}});
    if (rs.rows.empty()) return std::nullopt;
    entry.expires = rs.rows[0][6].AsInteger();
    if (entry.expires <= now) return std::nullopt;
    std::optional<svc::Operator> op = OperatorFromRow(rs.rows[0]);
    if (!op) return std::nullopt;
    entry.op = *op;
    return op;
}

void TokenStore::Remember(const std::string& digest, const Entry& entry, uint64_t generation) {
    std::unique_lock lock(mutex_);
    // Entries read before the generation moved may be stale: they go, and entries of an older read never
    // replace newer ones.
    if (generation < cacheGeneration_) return;
    if (generation != cacheGeneration_ || cache_.size() >= kCacheLimit) {
        cache_.clear();
        cacheGeneration_ = generation;
    }
    cache_[digest] = entry;
}

std::optional<svc::Operator> TokenStore::Validate(db::Connection& c, const std::string& token) {
    return ValidateWith([&c]() -> db::Connection& { return c; }, token);
}

std::optional<svc::Operator> TokenStore::Validate(svc::CallConnection& c, const std::string& token) {
    return ValidateWith([&c]() -> db::Connection& { return *c; }, token);
}

template <class Connect>
std::optional<svc::Operator> TokenStore::ValidateWith(const Connect& connect, const std::string& token) {
    if (token.size() != 64) return std::nullopt;
    const std::string digest = TokenDigest(token);
    const int64_t now = NowSeconds();
    // Read before the table: a change committed after this read moves the generation, so what the table
    // says now is never kept past that change.
    const uint64_t generation = database_ ? database_->tokenGeneration() : 0;
    Entry entry;
    bool cached = false;
    if (database_) {
        std::shared_lock lock(mutex_);
        if (cacheGeneration_ == generation) {
            auto it = cache_.find(digest);
            if (it != cache_.end() && it->second.expires > now) {
                entry = it->second;
                cached = true;
            }
        }
    }
    if (!cached && !ValidateStored(connect(), digest, now, entry)) return std::nullopt;
    const int64_t wanted = now + lifetime_.count();
    if (wanted - entry.expires >= kSlideStep) {
        // Written through; a token ended meanwhile is not brought back.
        if (connect().Execute("update apitoken set ExpiresAt = @exp where TokenHash = @h", {{"@exp", Value(wanted)}, {"@h", Value(digest)}}) == 0)
            return std::nullopt;
        entry.expires = wanted;
        cached = false;
    }
    if (database_ && !cached) Remember(digest, entry, generation);
    return entry.op;
}

}  // namespace auth
