#include "server/auth/LoginRoutes.h"

#include "core/DateTime.h"
#include "core/LogFile.h"
#include "server/auth/LoginThrottle.h"
#include "server/auth/Operators.h"
#include "server/auth/Passwords.h"
#include "server/http/HttpService.h"
#include "server/http/RouteList.h"
#include "server/log/ServiceLog.h"
#include "server/wire/AsciiCase.h"
#include "server/wire/PacketWriter.h"

namespace auth {
namespace {

constexpr const char* kLoginBusyText = "登录请求过多，请稍后再试！";

constexpr const char* kOperatorColumns =
    "select OperatorID, cUserName, cPassword, bSuper, cRight, cType, cClass, cWhCode from operator ";

// Digests never leave the service.
TDataPacket OperatorPacket(db::ResultSet rs) {
    const int pwd = rs.ColumnIndex("cPassword");
    if (pwd >= 0)
        for (auto& row : rs.rows) row[static_cast<size_t>(pwd)] = Value(std::string());
    return TDataPacket(wire::WritePacket(rs));
}

// The token is stored on the second connection the login takes, after the password check. One that the database
// ended after the pool had checked it and handed it out fails before it stored anything: the token then goes on
// a fresh connection, once (the whole login is not run again, which would check the password twice).
std::string IssueToken(svc::Context& ctx, TokenStore& tokens, int operatorId) {
    try {
        return tokens.Issue(*ctx.conn, operatorId);
    } catch (const db::DbError& e) {
        if (e.kind() != db::DbError::Kind::Connection || !ctx.conn.LetGoUnwritten()) throw;
        svc::LogEvent(std::string("dumoserver: login stores its token on a fresh connection: ") + e.what(), "login|again");
    }
    return tokens.Issue(*ctx.conn, operatorId);
}

svc::Reply BackEndLogin(svc::Context& ctx, const svc::ServiceSettings& settings, TokenStore& tokens,
                        LoginThrottle& throttle) {
    svc::Reply r;
    const std::string user = ctx.request.value("UserName");
    if (ctx.request.value("UserAccount") != settings.account) {
        r.Value("ReturnValue", "账号不存在，请重新输入！");
        return r;
    }
    // Names compare without regard to case, so the throttle does too.
    const std::string key = wire::ToLowerAscii(user);
    if (const std::string wait = throttle.Admit(key, ctx.request.peer); !wait.empty()) {
        svc::LogEvent("dumoserver: login held back for user \"" + user + "\" from " + ctx.request.peer, "login-held|" + key);
        r.Value("ReturnValue", wait);
        return r;
    }
    std::optional<svc::Operator> op;
    try {
        const SuspectAttempt suspect(throttle.IsSuspect(key, ctx.request.peer));
        const UnlessAskerGone unlessGone(svc::CallerGone);
        op = Authenticate(ctx.conn.Release(), user, ctx.request.value("Password"));
    } catch (const DigestBusy&) {
        r.Value("ReturnValue", std::string(kLoginBusyText));
        return r;
    } catch (const AskerGone&) {
        return r;   // nobody reads it
    }
    if (!op) {
        throttle.Failed(key, ctx.request.peer);
        svc::LogEvent("dumoserver: login refused for user \"" + user + "\" from " + ctx.request.peer, "login|" + key);
        r.Value("ReturnValue", "用户名或密码错误！");
        return r;
    }
    throttle.Succeeded(key, ctx.request.peer);
    r.Value("id_token", IssueToken(ctx, tokens, op->id));
    r.Value("serverdate", FormatDateTime(kDateTimeFormat, Now()));
    r.Value("pricetype", std::to_string(settings.priceType));
    r.Value("ReturnValue", "ok");
    return r;
}

svc::Reply RouteTable(svc::Context&) {
    static const TDataPacket table = [] {
        std::vector<std::vector<Value>> rows;
        for (const svc::RouteEntry& e : svc::AllRoutes()) rows.push_back({Value(e.name), Value(e.path)});
        return TDataPacket(wire::WritePacket({{"name", FieldType::String, 255}, {"value", FieldType::String, 255}}, rows));
    }();
    svc::Reply r;
    r.Table("ds0", table);
    return r;
}

// Only the caller's own row, and only under its own name: a look-up by another name finds nothing.
svc::Reply OperatorByName(svc::Context& ctx) {
    db::ResultSet rs = ctx.conn->Query(std::string(kOperatorColumns) + "where OperatorID = @id", {{"@id", Value(ctx.op->id)}});
    if (!wire::EqualsNoCase(ctx.request.value("username"), ctx.op->name)) rs.rows.clear();
    svc::Reply r;
    r.Table("ds0", OperatorPacket(std::move(rs)));
    return r;
}

svc::Reply OperatorGetAll(svc::Context& ctx) {
    db::ResultSet rs;
    if (ctx.request.has("UserName"))
        rs = ctx.conn->Query(std::string(kOperatorColumns) + "where cUserName = @name order by OperatorID",
                             {{"@name", Value(ctx.request.value("UserName"))}});
    else
        rs = ctx.conn->Query(std::string(kOperatorColumns) + "order by OperatorID");
    svc::Reply r;
    r.Table("ds0", OperatorPacket(std::move(rs)));
    return r;
}

}  // namespace

void RegisterLoginRoutes(svc::HttpService& service) {
    svc::Registry& routes = service.routes();
    const svc::ServiceSettings& settings = service.settings();
    TokenStore& tokens = service.tokens();
    LoginThrottle& throttle = service.loginThrottle();
    routes.Add({"DALURL_Login_BackEnd", "",
                [&settings, &tokens, &throttle](svc::Context& ctx) { return BackEndLogin(ctx, settings, tokens, throttle); },
                false, {}, true});
    routes.Add("DALURL_Login_GetRouteTable", RouteTable);
    routes.Add("DALURL_Operator_ByName", OperatorByName);
    routes.Add("DALURL_Operator_GetAll", OperatorGetAll);
}

}  // namespace auth
