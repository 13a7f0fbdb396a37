/*
 * Reads operators from the operator table and creates the built-in administrator. LoadOperator and
 * Authenticate both select through kSelect, whose column order OperatorFromRow relies on to build
 * an svc::Operator. Authenticate gives up its connection before any password is checked, and runs
 * a throwaway verification when no row matches. EnsureAdmin wraps AddAdmin in its own transaction,
 * while AddAdmin alone relies on the caller's.
 */
#include "server/auth/Operators.h"

#include "server/auth/Passwords.h"
#include "server/wire/AsciiCase.h"

namespace auth {
namespace {

const std::string kSelect = std::string("select ") + kOperatorSelect + " from operator o ";

}  // namespace

svc::Operator OperatorFromRow(const std::vector<Value>& r) {
    svc::Operator op;
    op.id = static_cast<int>(r[0].AsInteger());
    op.name = r[1].AsString();
    // Indexes follow kOperatorSelect: 3 is cRight, 4 cType and 5 cWhCode; the password digest in 2
    // is never copied.
    op.rights = r[3].AsString();
    op.userType = r[4].AsString();
    // Only this type gets a store, read from the cWhCode text; text that does not convert to an
    // integer gives -1.
    if (op.userType == "营业员") {
        try {
            op.storeId = static_cast<int>(Value(r[5].AsString()).AsInteger());
        } catch (const std::exception&) {
            op.storeId = -1;   // a clerk without a valid store sees no store's data
        }
    }
    return op;
}

std::string AllRights() { return std::string(180, '1'); }

std::optional<svc::Operator> LoadOperator(db::Connection& c, int operatorId) {
    const db::ResultSet rs = c.Query(kSelect + "where o.OperatorID = @id", {{"@id", Value(operatorId)}});
    if (rs.rows.empty()) return std::nullopt;
    return OperatorFromRow(rs.rows[0]);
}

std::optional<svc::Operator> Authenticate(std::shared_ptr<db::Connection> conn, const std::string& userName,
                                          const std::string& password) {
    // An unknown or empty name costs the same check as a known one, so the answer's time tells no names.
    static const std::string unknownNameDigest = HashPassword("unknown name");
    const db::ResultSet rs = userName.empty() ? db::ResultSet{}
                                              : conn->Query(kSelect + "where o.cUserName = @name", {{"@name", Value(userName)}});
    // Drops this call's hold on the connection, so the slow password check below does not keep it.
    conn.reset();
    // Several rows can come back because the lookup ignores case. The first exact match decides,
    // and a wrong password there ends the search without trying later rows.
    for (size_t i = 0; i < rs.rows.size(); ++i) {
        // The storage compares names without regard to case; blanks and every other byte must match.
        if (!wire::EqualsNoCase(rs.rows[i][1].AsString(), userName)) continue;
        if (!VerifyPassword(rs.rows[i][2].AsString(), password)) return std::nullopt;
        return OperatorFromRow(rs.rows[i]);
    }
    // The result is ignored; the call only spends the time of a real check.
    VerifyPassword(unknownNameDigest, password);
    return std::nullopt;
}

bool AddAdmin(db::Connection& c, const std::string& password) {
    const db::ResultSet rs = c.Query("select OperatorID from operator where cUserName = @name", {{"@name", Value(kAdminName)}});
    // Any existing row with the admin name means nothing is inserted.
    if (!rs.rows.empty()) return false;
    c.Insert("insert into operator (cUserName, cPassword, bSuper, cRight, cType, cClass, cWhCode) "
             "values (@name, @pwd, 1, @rights, @type, '', '')",
             {{"@name", Value(kAdminName)}, {"@pwd", Value(HashPassword(password))}, {"@rights", Value(AllRights())},
              {"@type", Value("内勤人员")}},
             "OperatorID");
    return true;
}

bool EnsureAdmin(db::Connection& c, const std::string& password) {
    db::Transaction tx(c);
    if (!AddAdmin(c, password)) return false;
    tx.Commit();
    return true;
}

}  // namespace auth
