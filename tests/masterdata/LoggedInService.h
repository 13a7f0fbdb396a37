#pragma once
// dumoserver in this process over a fresh database (SQLite, or PostgreSQL when DUMO_TEST_PG holds a server URL)
// seeded with the demo account, with the client logged in as "管理员" and the caches built as after a login.
#include <cstdlib>
#include <memory>

#include "tests/sales/TillService.h"

class TLoggedInService {
public:
    static TLoggedInService& Get()
    {
        static TLoggedInService s;
        return s;
    }
    // The store behind the service, for test set-ups that the clients have no route for.
    db::Database& database() { return till_->Database(); }
    bool OnPostgres() const { return postgres_; }
    int Port() const { return till_->Port(); }

private:
    TLoggedInService()
    {
        const char* pg = std::getenv("DUMO_TEST_PG");
        postgres_ = pg && *pg;
        till_ = std::make_unique<TTillService>(postgres_);
        GatewayLogin(till_->Port(), till_->Account(), "管理员", TTillService::kPassword);
        CurrentUser.UserName = "管理员";
        CurrentUser.SetRights(std::string(180, '1'));
        CreateGlobals("", 0);
        CreateDalOption();
    }
    bool postgres_ = false;
    std::unique_ptr<TTillService> till_;
};
