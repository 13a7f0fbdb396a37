#pragma once
// Server scripts and procedures of the master data: server time, the field-hiding dictionaries, and the repair
// of goods codes and colours that documents use but master data lost.
#include "server/http/Service.h"

namespace svc { class HttpService; }

namespace procs {

void RegisterMasterData(svc::HttpService& service);

}  // namespace procs
