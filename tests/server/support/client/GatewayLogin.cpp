/*
 * Sets the gateway's base URL to the loopback port, runs the back-end login and stores its
 * id_token as the current user's token, then loads the service's route table into the gateway's
 * route table.
 */
#include "GatewayLogin.h"

#include "gateway/BaseUrl.h"
#include "gateway/NetRequest.h"
#include "gateway/RouteTable.h"
#include "gateway/UserInfo.h"

void GatewayLogin(int port, const std::string& account, const std::string& userName, const std::string& password)
{
    SetBaseUrl("http://127.0.0.1:" + std::to_string(port));
    TNetRequest login;
    login.AddParam("UserName", userName);
    login.AddParam("Password", password);
    login.AddParam("UserAccount", account);
    login.Execute("DALURL_Login_BackEnd");
    CurrentUser.Token = login.GetValue("id_token");
    TNetRequest routes;
    routes.Execute("DALURL_Login_GetRouteTable");
    RouteTable().AddRoutes(routes.GetPacket());
}
