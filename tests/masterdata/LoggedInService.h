#pragma once
// The demo dumoserver in this process with the client logged in as "管理员" and the caches built, as after
// a login; tests read what the service stored through Sql().
#include "BaseUrl.h"
#include "DalGlobals.h"
#include "DalOption.h"
#include "../shell/DemoService.h"
#include "NetRequest.h"
#include "RouteTable.h"
#include "UserInfo.h"

class TLoggedInService {
public:
    static TLoggedInService& Get()
    {
        static TLoggedInService s;
        return s;
    }
    TDemoService service{"small", "Dumo-test-1"};

private:
    TLoggedInService()
    {
        SetBaseUrl("http://127.0.0.1:" + std::to_string(service.Port()));
        TNetRequest login;
        login.AddParam("UserName", "管理员");
        login.AddParam("Password", "Dumo-test-1");
        login.AddParam("UserAccount", "测试账号");
        login.Execute("DALURL_Login_BackEnd");
        CurrentUser.Token = login.GetValue("id_token");
        CurrentUser.UserName = "管理员";
        CurrentUser.SetRights(std::string(180, '1'));
        TNetRequest routes;
        routes.Execute("DALURL_Login_GetRouteTable");
        RouteTable().AddRoutes(routes.GetPacket());
        CreateGlobals("", 0);
        CreateDalOption();
    }
};
