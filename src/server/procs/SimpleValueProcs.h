#pragma once
// Server scripts of the company's key/value settings: "simplevalue-get", "simplevalue-insert",
// "simplevalue-update".
#include "server/http/Service.h"

namespace svc { class HttpService; }

namespace procs {
void RegisterSimpleValueProcs(svc::HttpService& service);
}
