#pragma once
// Stock procedures (the recomputation after an audit, the full rebuild, the ledger and purchase-sell-stock
// queries) with the other procedures of the bill windows, and the on-hand routes of the bill footers and the
// stock-by-store window.
#include "http/Service.h"

namespace procs {

void RegisterStockProcs(svc::ProcRegistry& procs);
void RegisterStockRoutes(svc::Registry& routes);

}  // namespace procs
