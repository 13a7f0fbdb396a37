#pragma once
// The print templates: the report routes, and the starter templates installed with the demo data.
#include <string>
#include <vector>

#include "server/db/Database.h"
#include "server/http/Service.h"

namespace svc { class HttpService; }

namespace procs {

void RegisterReportRoutes(svc::HttpService& service);

struct StarterReport {
    const char* name;
    const char* reportClass;
    bool isTicket;
    bool isDefaultTicket;
    const char* file;   // the template's source file, for messages
    std::string_view bytes;
};
// Built from the template files at build time, in the order they are installed.
const std::vector<StarterReport>& StarterReports();
// Adds every starter template as a report row (ReportCId 0, IFlag 0).
void SeedStarterReports(db::Connection& c);

}  // namespace procs
