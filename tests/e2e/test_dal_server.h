#pragma once
// A real dumoserver for the data-access tests: started once per test program on a free loopback port over a
// fresh database (SQLite, or PostgreSQL when DUMO_TEST_PG is set), logged in as "管理员" through the wire, with
// the route table of the service. Tests add the rows they need directly in the database (Sql) and read what the
// service stored the same way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "gateway/BaseUrl.h"
#include "FreshDatabase.h"
#include "GatewayLogin.h"
#include "LoopbackService.h"
#include "gateway/NetRequest.h"
#include "gateway/RouteTable.h"
#include "gateway/UserInfo.h"
#include "server/auth/Operators.h"
#include "server/http/HttpService.h"

namespace dale2e {

inline const char* kPassword = "h8-e2e-pass";

class Server {
public:
    static Server& Get() {
        static Server server;
        return server;
    }
    db::Connection& Sql() { return *conn_; }
    int64_t Insert(const std::string& sql, const db::Params& p, const std::string& key) { return conn_->Insert(sql, p, key); }
    int64_t Exec(const std::string& sql, const db::Params& p = {}) { return conn_->Execute(sql, p); }
    db::ResultSet Query(const std::string& sql, const db::Params& p = {}) { return conn_->Query(sql, p); }
    Value Scalar(const std::string& sql, const db::Params& p = {}) {
        auto rs = conn_->Query(sql, p);
        return rs.rows.empty() ? Value() : rs.rows[0][0];
    }

private:
    Server() : fresh_(std::getenv("DUMO_TEST_PG") ? "postgresql" : "sqlite") {
        conn_ = fresh_.Connect();
        auth::EnsureAdmin(*conn_, kPassword);
        service_ = MakeLoopbackService(fresh_.database(), 4);
        service_->Start();
        GatewayLogin(service_->port(), service_->settings().account, auth::kAdminName, kPassword);
        CurrentUser.UserName = auth::kAdminName;
    }
    testdb::FreshDatabase fresh_;
    std::shared_ptr<db::Connection> conn_;
    std::unique_ptr<svc::HttpService> service_;
};

inline Server& S() { return Server::Get(); }

// The service runs before the first test, so that a test may begin with a client call.
class Environment : public ::testing::Environment {
public:
    void SetUp() override { Server::Get(); }
};
inline ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace dale2e
