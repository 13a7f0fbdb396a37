#pragma once
// dumoserver in this process over a fresh SQLite folder seeded with the demo account, with the client logged
// in as "管理员" and the caches built as after a login.
#include <QTemporaryDir>
#include <memory>

#include "GatewayLogin.h"
#include "gateway/BaseUrl.h"
#include "dal/DalGlobals.h"
#include "dal/DalOption.h"
#include "gateway/NetRequest.h"
#include "gateway/RouteTable.h"
#include "gateway/UserInfo.h"
#include "server/db/Database.h"
#include "server/demo/Demo.h"
#include "LoopbackService.h"

class TLoggedInService {
public:
    static TLoggedInService& Get()
    {
        static TLoggedInService s;
        return s;
    }
    ~TLoggedInService()
    {
        if (service_) service_->Stop();
    }
    // The store behind the service, for test set-ups that the clients have no route for.
    db::Database& database() { return *database_; }

private:
    TLoggedInService()
    {
        database_ = db::OpenDatabase(folder_.path().toStdString(), {}, 16);
        database_->Migrate();
        demo::Seed(*database_, "small", "Dumo-test-1");
        service_ = MakeLoopbackService(*database_, 8);
        service_->Start();

        GatewayLogin(service_->port(), service_->settings().account, "管理员", "Dumo-test-1");
        CurrentUser.UserName = "管理员";
        CurrentUser.SetRights(std::string(180, '1'));
        CreateGlobals("", 0);
        CreateDalOption();
    }
    QTemporaryDir folder_;
    std::unique_ptr<db::Database> database_;
    std::unique_ptr<svc::HttpService> service_;
};
