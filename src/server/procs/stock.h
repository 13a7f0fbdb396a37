#pragma once
// Stock procedures (the recomputation after an audit, the full rebuild, the ledger and purchase-sell-stock
// queries) and the on-hand routes of the bill footers and the
// stock-by-store window.
#include "server/http/Service.h"

namespace svc { class HttpService; }

namespace procs {

void RegisterStock(svc::HttpService& service);

}  // namespace procs
