#pragma once
// Routes of the stock documents and the goods master data that the generic entity routes do not cover.
#include "server/http/Service.h"

namespace svc { class HttpService; }

namespace procs {

void RegisterStockDocs(svc::HttpService& service);

}  // namespace procs
