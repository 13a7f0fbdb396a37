/*
 * Creates a second operator row in the test database, logs it in through the back-end login route
 * and puts its token into the session, putting the earlier token back on destruction. The operator
 * gets every right of auth::AllRights() except the listed ones. Refusal turns a call's EDumoError
 * into its message text.
 */
#include "SalesDocsSupport.h"

#include "core/Errors.h"
#include "gateway/NetRequest.h"
#include "gateway/UserInfo.h"
#include "server/auth/Operators.h"
#include "server/auth/Passwords.h"
#include "server/http/Service.h"
#include "TillFixture.h"

TOtherOperator::TOtherOperator(const char* name, std::initializer_list<int> withoutRights) : token_(CurrentUser.Token) {
    std::string rights = auth::AllRights();
    // Right n is character n-1 of the string, so for "111" right 3 gives "110".
    for (int r : withoutRights) rights[r - 1] = '0';
    Service().Sql().Insert("INSERT INTO operator (cUserName, cPassword, bSuper, cRight, cType, cClass, cWhCode) "
                           "VALUES (@n, @p, 0, @r, '内勤人员', '', '')",
                           {{"n", Value(name)}, {"p", Value(auth::HashPassword("other-pass-1"))}, {"r", Value(rights)}},
                           "OperatorID");
    TNetRequest login;
    login.AddParam("UserName", name);
    login.AddParam("Password", "other-pass-1");
    login.AddParam("UserAccount", Service().Account());
    login.Execute("DALURL_Login_BackEnd");
    CurrentUser.Token = login.GetValue("id_token");
}

// Only the token is restored; the inserted operator row stays in the database.
TOtherOperator::~TOtherOperator() { CurrentUser.Token = token_; }

std::string Refusal(const std::function<void()>& call) {
    try {
        call();
    } catch (const EDumoError& e) {
        return e.what();
    }
    return "accepted";
}
