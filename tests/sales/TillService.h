#pragma once
// A dumoserver in this process over a fresh database (SQLite, or PostgreSQL when DUMO_TEST_PG holds a server
// URL) seeded with the small demo account, and a client session logged in as "管理员" with the login's
// caches, options and settings. Shared by the till's tests and its benchmark.
#include <memory>
#include <string>

#include "core/Errors.h"
#include "GatewayLogin.h"
#include "gateway/BaseUrl.h"
#include "dal/DalGlobals.h"
#include "dal/DalOption.h"
#include "dal/MySet.h"
#include "FreshDatabase.h"
#include "gateway/NetRequest.h"
#include "gateway/RouteTable.h"
#include "gateway/UserInfo.h"
#include "server/auth/Operators.h"
#include "server/db/Database.h"
#include "server/demo/Demo.h"
#include "LoopbackService.h"

class TTillService {
public:
    // spareConnections: the PostgreSQL pools' spare connections, none for a test; a benchmark keeps the service's.
    explicit TTillService(bool postgres = false, int spareConnections = 0)
        : fresh_(std::make_unique<testdb::FreshDatabase>(postgres ? "postgresql" : "sqlite", true, spareConnections)) {
        demo::Seed(fresh_->database(), "small", kPassword);
        conn_ = fresh_->Connect();
        auth::EnsureAdmin(*conn_, kPassword);
        service_ = MakeLoopbackService(fresh_->database(), 8);
        service_->Start();
        account_ = service_->settings().account;
    }
    ~TTillService() {
        FreeGlobals();
        service_->Stop();
        service_.reset();
        conn_.reset();
        fresh_.reset();
    }

    // The session of the till: token, route table, the user, caches, options and settings.
    void Login() {
        CurrentUser = TUserInfo();
        GatewayLogin(service_->port(), account_, auth::kAdminName, kPassword);
        CurrentUser.UserName = auth::kAdminName;
        CurrentUser.UserKind = 1;
        CurrentUser.SetRights(std::string(180, '1'));
        CreateMySettings(CurrentUser.UserName);
        SetDalOption(std::make_unique<TDalOption>());
        CreateGlobals("", 0);
    }

    // Only the back-end login of another user: token and route table. True when the service let it in.
    bool LoginAs(const std::string& userName, const std::string& password) {
        CurrentUser.Token.clear();
        try {
            GatewayLogin(service_->port(), account_, userName, password);
        } catch (const EDumoError&) {
            return false;   // refused: no token for the route table either
        }
        CurrentUser.UserName = userName;
        return !CurrentUser.Token.empty();
    }

    db::Connection& Sql() { return *conn_; }
    db::Database& Database() { return fresh_->database(); }
    Value Scalar(const std::string& sql, const db::Params& p = {}) {
        const db::ResultSet rs = conn_->Query(sql, p);
        return rs.rows.empty() || rs.rows[0].empty() ? Value() : rs.rows[0][0];
    }
    double Number(const std::string& sql, const db::Params& p = {}) {
        const Value v = Scalar(sql, p);
        return v.IsNull() ? 0 : v.AsFloat();
    }
    // Option n on or off, and the client's options read again.
    void SetOption(int n, bool on) {
        conn_->Execute("update toption set bValue = @v where OptionID = @n", {{"v", on ? 1 : 0}, {"n", n}});
        SetDalOption(std::make_unique<TDalOption>());
    }
    int Port() const { return service_->port(); }
    const std::string& Account() const { return account_; }

    static constexpr const char* kPassword = "Till-test-1";

private:
    std::unique_ptr<testdb::FreshDatabase> fresh_;
    std::string account_;
    std::shared_ptr<db::Connection> conn_;
    std::unique_ptr<svc::HttpService> service_;
};
