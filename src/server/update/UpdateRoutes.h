#pragma once
// The update service on the directory port: answers the two questions of the client's update check from a
// folder of published packages and hands the packages out. The folder holds "update.ini" (section [update]:
// build, package, mandatory), written by the publishing tool after the package itself, and the packages.
#include <string>

#include "server/http/HttpFront.h"

namespace svc {

inline constexpr const char* kUpdateUrlPath = "/update/dumonet.ashx";
inline constexpr const char* kMustUpdatePath = "/update/dumonet_mustupdate.ashx";
inline constexpr const char* kUpdatePackagesPath = "/update/packages/";
inline constexpr const char* kPublishedUpdateFile = "update.ini";

class UpdateRoutes {
public:
    // folder: the published packages; linkBase: scheme, host and port under which clients reach this port.
    UpdateRoutes(std::string folder, std::string linkBase);
    bool Handles(const std::string& path) const;   // a path below "/update/"
    // POST "version=<build>" to one of the two question paths.
    Answer Post(const std::string& path, const std::string& body) const;
    // GET of a published package.
    Answer Get(const std::string& path) const;

private:
    std::string folder_, linkBase_;
};

}  // namespace svc
