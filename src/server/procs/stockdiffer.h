#pragma once
// The count comparison: a stock-count sheet against the book stock of a store at the end of a day.
#include "server/http/Service.h"

namespace svc { class HttpService; }

namespace procs {

void RegisterStockDiffer(svc::HttpService& service);

}  // namespace procs
