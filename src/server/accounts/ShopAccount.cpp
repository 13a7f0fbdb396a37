/*
 * Checks account names, records which dumo_account row is this service's own (IsOwn = 1), and sets
 * up a new account. Both writers run in one transaction after TakeTurn, so services sharing a
 * database do them one at a time.
 */
#include "server/accounts/ShopAccount.h"

#include <stdexcept>

#include "core/Codec.h"
#include "core/DateTime.h"
#include "server/http/Service.h"
#include "server/schema/Schema.h"
#include "server/auth/Operators.h"
#include "server/procs/reports.h"

namespace accounts {

namespace {
// Services on one database that start together take turns recording and opening the account: each would find
// none recorded and record its own (the second one refused as a duplicate, or the account recorded twice).
void TakeTurn(db::Connection& c) { db::TakeTurn(c, db::kAccountTurn, "account"); }
}  // namespace

std::string AccountNameFault(const std::string& name) {
    try {
        // The name must pass the same column rules as any posted value; a Refusal's message is
        // handed back with a Chinese prefix.
        schema::CheckPostedValue(schema::ColumnOf("dumo_account", "AccountName"), Value(name));
    } catch (const svc::Refusal& e) {
        return std::string("账号名不能使用：") + e.what();
    }
    size_t at = FirstNonXmlChar(name);
    // Characters that XML cannot carry are looked for first, then silent ones; the first found is
    // named by its code point.
    if (at == std::string::npos) at = FirstSilentChar(name);
    if (at != std::string::npos)
        return "账号名含有控制字符或不显示的字符（" + CodePointName(CodePointAt(name, at)) + "），请换一个账号名！";
    return {};
}

std::string ServiceAccountName(db::Connection& c, const std::string& given, const std::string& fallback) {
    db::Transaction tx(c);
    TakeTurn(c);
    const db::ResultSet own = c.Query("SELECT AccountId, AccountName FROM dumo_account WHERE IsOwn = 1");
    // The name given wins, then the recorded one, then fallback. Given "" with "shopA" recorded,
    // the name is "shopA".
    const std::string name = !given.empty() ? given : !own.rows.empty() ? own.rows[0][1].AsString() : fallback;
    if (const std::string fault = AccountNameFault(name); !fault.empty()) throw std::runtime_error(fault);
    // The recorded name is unchanged, so nothing is written.
    if (!own.rows.empty() && own.rows[0][1].AsString() == name) return name;
    const db::ResultSet holder = c.Query("SELECT AccountId FROM dumo_account WHERE AccountName = @n", {{"n", Value(name)}});
    // This service already has its own row, so taking a name held by another row would give two
    // rows the name.
    if (!own.rows.empty() && !holder.rows.empty())
        throw std::runtime_error("the account name " + name + " belongs to another account of this service");
    if (!own.rows.empty())
        c.Execute("UPDATE dumo_account SET AccountName = @n WHERE AccountId = @i", {{"n", Value(name)}, {"i", own.rows[0][0]}});
    else if (!holder.rows.empty())   // the row the demo or the sign-up wrote for this service's account
        c.Execute("UPDATE dumo_account SET IsOwn = 1 WHERE AccountId = @i", {{"i", holder.rows[0][0]}});
    else
        c.Insert("INSERT INTO dumo_account (AccountName, IsOwn, CreatedAt) VALUES (@n, 1, @t)",
                 {{"n", Value(name)}, {"t", Value::FromDateTime(Now())}}, "AccountId");
    tx.Commit();
    return name;
}

bool OpenAccount(db::Connection& c, const std::string& adminPassword) {
    db::Transaction tx(c);
    TakeTurn(c);
    // When the admin already exists, the function returns before anything is seeded and without
    // Commit.
    if (!auth::AddAdmin(c, adminPassword)) return false;
    procs::SeedStarterReports(c);
    // The starter card kind gets empty user name and code.
    c.Insert("INSERT INTO bank (cBankName, cBankUserName, cBankCode) VALUES (@n, '', '')", {{"n", Value(kStarterCardKind)}},
             "bankId");
    tx.Commit();
    return true;
}

}  // namespace accounts
