#pragma once
// The generic routes: client SQL (guarded and translated), server scripts and stored procedures by name,
// and the description of a table.
#include <string>
#include <vector>

#include "server/http/Service.h"
#include "server/sql/SqlGuard.h"

namespace svc { class HttpService; }

namespace procs {

void RegisterScriptRoutes(svc::HttpService& service);

// The procedure's arguments typed by its parameter list; Refusal 400 naming a value that does not fit.
svc::ProcArgs ProcArguments(const svc::ProcDef& def, const svc::Request& request);
// Runs a client's select under the guard, in its own read-only transaction: its rows as the reply's table.
svc::Reply RunClientQuery(svc::Context& ctx, const std::string& tsql);

}  // namespace procs
