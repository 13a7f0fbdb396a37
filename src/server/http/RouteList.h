#pragma once
// The service's one list of route names and their paths, as the route table delivers it at login.
#include <string>
#include <vector>

namespace svc {

struct RouteEntry {
    std::string name;   // "DALURL_Color_GetAll"
    std::string path;   // "/api/color/getall"
};

// Every route a client may call, including the built-in ones and the audit routes made at run time.
const std::vector<RouteEntry>& AllRoutes();
// The path of a route name (any case): the built-in path, else "/api/<entity>/<operation>" in lower case.
std::string RoutePath(const std::string& name);
// The routes that answer without a token (login, directory, sign-up).
bool IsOpenRoute(const std::string& name);

}  // namespace svc
