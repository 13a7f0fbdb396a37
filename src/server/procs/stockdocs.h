#pragma once
// Routes of the stock documents and the goods master data that the generic entity routes do not cover.
#include "http/Service.h"

namespace procs {

void RegisterStockDocRoutes(svc::Registry& routes);

}  // namespace procs
