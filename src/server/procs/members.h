#pragma once
// Member procedures and scripts: points recomputed from the audited sales and returns, clearing points,
// the spending analysis, and the distinct card types and groups.
#include "http/Service.h"

namespace procs {

void RegisterMemberProcs(svc::ProcRegistry& procs);
// The member list with its filters (added only when no other part of the service serves it).
void RegisterMemberRoutes(svc::Registry& routes);

}  // namespace procs
