#pragma once
// Member procedures and scripts: points recomputed from the audited sales and returns, clearing points,
// the spending analysis, and the distinct card types and groups.
#include "server/http/Service.h"

namespace svc { class HttpService; }

namespace procs {

// With the member list and its filters, and the consumption password check of the till.
void RegisterMembers(svc::HttpService& service);

}  // namespace procs
