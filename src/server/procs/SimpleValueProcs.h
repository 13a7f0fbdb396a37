#pragma once
// Server scripts of the company's key/value settings: "simplevalue-get", "simplevalue-insert",
// "simplevalue-update".
#include "http/Service.h"

namespace procs {
void RegisterSimpleValueProcs(svc::ProcRegistry& procs);
}
