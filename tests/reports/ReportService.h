#pragma once
// A real dumoserver for the report tests, in the test process on a loopback port over a fresh database
// (SQLite, or PostgreSQL when DUMO_TEST_PG is set). The test writes its documents straight into the storage
// and reads the reports through the client's call, logged in as "管理员" or as a clerk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "FreshDatabase.h"
#include "GatewayLogin.h"
#include "LoopbackService.h"
#include "gateway/UserInfo.h"
#include "server/auth/Operators.h"
#include "server/auth/Passwords.h"
#include "server/http/HttpService.h"

namespace reporttest {

inline const char* kPassword = "rep-test-pass";

class Server {
public:
    static Server& Get() {
        static Server server;
        return server;
    }
    int64_t Insert(const std::string& sql, const db::Params& p, const std::string& key) { return conn_->Insert(sql, p, key); }
    int64_t Exec(const std::string& sql, const db::Params& p = {}) { return conn_->Execute(sql, p); }
    db::ResultSet Query(const std::string& sql, const db::Params& p = {}) { return conn_->Query(sql, p); }
    void LoginAdmin() { Login(auth::kAdminName); }
    void Login(const std::string& user) {
        GatewayLogin(service_->port(), service_->settings().account, user, kPassword);
        CurrentUser.UserName = user;
    }
    // A clerk of the store with the given rights.
    void AddClerk(const std::string& name, int storeId, std::initializer_list<int> rights) {
        std::string r(180, '0');
        for (int n : rights) r[static_cast<size_t>(n - 1)] = '1';
        Exec("insert into operator (cUserName, cPassword, bSuper, cRight, cType, cClass, cWhCode) values "
             "(@n, @p, 0, @r, '营业员', '', @s)",
             {{"n", name}, {"p", auth::HashPassword(kPassword)}, {"r", r}, {"s", std::to_string(storeId)}});
    }

private:
    Server() : fresh_(std::getenv("DUMO_TEST_PG") ? "postgresql" : "sqlite") {
        conn_ = fresh_.Connect();
        auth::EnsureAdmin(*conn_, kPassword);
        service_ = MakeLoopbackService(fresh_.database(), 4);
        service_->Start();
        LoginAdmin();
    }
    testdb::FreshDatabase fresh_;
    std::shared_ptr<db::Connection> conn_;
    std::unique_ptr<svc::HttpService> service_;
};

inline Server& S() { return Server::Get(); }

}  // namespace reporttest
