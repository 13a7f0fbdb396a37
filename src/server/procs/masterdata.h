#pragma once
// Server scripts and procedures of the master data: server time, the field-hiding dictionaries, and the repair
// of goods codes and colours that documents use but master data lost.
#include "http/Service.h"

namespace procs {

void RegisterMasterDataProcs(svc::ProcRegistry& procs);
// Routes of the master data that no other part of the service registers (each added only when still missing).
void RegisterMasterDataRoutes(svc::Registry& routes);

}  // namespace procs
