#pragma once
// A dumoserver in this process over a fresh database (SQLite, or PostgreSQL when DUMO_TEST_PG holds a server
// URL) seeded with the small demo account, and a client session logged in as "管理员" with the login's
// caches, options and settings. Shared by the till's tests and its benchmark.
#include <libpq-fe.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "core/Errors.h"
#include "GatewayLogin.h"
#include "gateway/BaseUrl.h"
#include "dal/DalGlobals.h"
#include "dal/DalOption.h"
#include "dal/MySet.h"
#include "gateway/NetRequest.h"
#include "gateway/RouteTable.h"
#include "gateway/UserInfo.h"
#include "server/auth/Operators.h"
#include "server/db/Database.h"
#include "server/demo/Demo.h"
#include "LoopbackService.h"

class TTillService {
public:
    explicit TTillService(bool postgres = false) {
        static std::mt19937_64 rng{std::random_device{}()};
        const std::string tag = std::to_string(rng() % 1000000000000ULL);
        dir_ = (std::filesystem::temp_directory_path() / ("dumo-till-" + tag)).string();
        std::filesystem::create_directories(dir_);
        std::string url;
        if (postgres) {
            const char* pg = std::getenv("DUMO_TEST_PG");
            if (!pg || !*pg) throw std::runtime_error("DUMO_TEST_PG is not set");
            admin_ = pg;
            name_ = "till_" + tag;
            Admin("CREATE DATABASE " + name_);
            const auto slash = admin_.find('/', admin_.find("://") + 3);
            const auto q = admin_.find('?', slash == std::string::npos ? 0 : slash);
            url = slash == std::string::npos ? admin_ + "/" + name_
                                             : admin_.substr(0, slash + 1) + name_ + (q == std::string::npos ? "" : admin_.substr(q));
        }
        database_ = db::OpenDatabase(dir_, url, 16);
        database_->Migrate();
        demo::Seed(*database_, "small", kPassword);
        conn_ = database_->Acquire();
        auth::EnsureAdmin(*conn_, kPassword);
        service_ = MakeLoopbackService(*database_, 8);
        service_->Start();
        account_ = service_->settings().account;
    }
    ~TTillService() {
        FreeGlobals();
        service_->Stop();
        service_.reset();
        conn_.reset();
        database_.reset();
        if (!name_.empty()) {
            try {
                Admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
            } catch (...) {
            }
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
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
    db::Database& Database() { return *database_; }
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
    void Admin(const std::string& sql) {
        PGconn* c = PQconnectdb(admin_.c_str());
        const bool ok = PQstatus(c) == CONNECTION_OK;
        std::string err = ok ? "" : PQerrorMessage(c);
        if (ok) {
            PGresult* r = PQexec(c, sql.c_str());
            if (PQresultStatus(r) != PGRES_COMMAND_OK) err = PQresultErrorMessage(r);
            PQclear(r);
        }
        PQfinish(c);
        if (!err.empty()) throw std::runtime_error(sql + ": " + err);
    }

    std::string dir_, admin_, name_, account_;
    std::unique_ptr<db::Database> database_;
    std::shared_ptr<db::Connection> conn_;
    std::unique_ptr<svc::HttpService> service_;
};
