#include "auth/TokenStore.h"

#include "auth/Operators.h"
#include "auth/Passwords.h"

namespace auth {
namespace {

int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The expiry is written again only when it moved this far, so a busy till does not write on every call.
constexpr int64_t kSlideStep = 300;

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

std::optional<svc::Operator> TokenStore::Validate(db::Connection& c, const std::string& token) {
    if (token.size() != 64) return std::nullopt;
    const std::string digest = TokenDigest(token);
    // One statement per call: the token and its operator together.
    static const std::string sql = std::string("select ") + kOperatorSelect +
                                   ", t.ExpiresAt from apitoken t inner join operator o on o.OperatorID = t.OperatorID "
                                   "where t.TokenHash = @h";
    const db::ResultSet rs = c.Query(sql, {{"@h", Value(digest)}});
    if (rs.rows.empty()) return std::nullopt;
    const int64_t now = NowSeconds();
    const int64_t expires = rs.rows[0][6].AsInteger();
    if (expires <= now) return std::nullopt;
    std::optional<svc::Operator> op = OperatorFromRow(rs.rows[0]);
    const int64_t wanted = now + lifetime_.count();
    if (wanted - expires >= kSlideStep)
        c.Execute("update apitoken set ExpiresAt = @exp where TokenHash = @h", {{"@exp", Value(wanted)}, {"@h", Value(digest)}});
    return op;
}

}  // namespace auth
