/*
 * Holds route definitions in registration order, with name and path maps whose lower-case keys
 * point by index into that list, so ByName and ByPath match in any case.
 */
#include "server/http/Service.h"

#include "server/http/RouteList.h"
#include "server/wire/AsciiCase.h"

namespace svc {

void Registry::Add(RouteDef def) {
    // The path is filled in before the duplicate check, so a derived path that collides with
    // another route's path is refused too.
    if (def.path.empty()) def.path = RoutePath(def.name);
    const std::string name = wire::ToLowerAscii(def.name);
    const std::string path = wire::ToLowerAscii(def.path);
    if (byName_.count(name) || byPath_.count(path))
        throw std::logic_error("route registered twice: " + def.name);
    routes_.push_back(std::move(def));
    byName_[name] = routes_.size() - 1;
    byPath_[path] = routes_.size() - 1;
}

void Registry::Add(const std::string& name, Handler handler, std::vector<int> anyOfRights) {
    RouteDef def;
    def.name = name;
    def.handler = std::move(handler);
    def.anyOfRights = std::move(anyOfRights);
    Add(std::move(def));
}

const RouteDef* Registry::ByPath(const std::string& path) const {
    auto it = byPath_.find(wire::ToLowerAscii(path));
    return it == byPath_.end() ? nullptr : &routes_[it->second];
}

const RouteDef* Registry::ByName(const std::string& name) const {
    auto it = byName_.find(wire::ToLowerAscii(name));
    return it == byName_.end() ? nullptr : &routes_[it->second];
}

}  // namespace svc
