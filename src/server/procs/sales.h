#pragma once
// Sales procedures and scripts: the analyses, the customer's balance and returnable money, quantities sold
// to a customer, the moving-average cost price, the stock summaries and the member card of a sale.
#include "server/http/Service.h"

namespace svc { class HttpService; }

namespace procs {

void RegisterSales(svc::HttpService& service);

}  // namespace procs
