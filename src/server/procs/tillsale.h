#pragma once
// What the till asks while a sale is typed, one call each: a new sale's number, the server's time and the
// customer's balance; when a goods code is first met, its stock by colour and size in the store with its
// moving cost and its entry in the store's price list; and when the sale is paid, its receipt rows with the
// number of a new receipt when it has none.
#include "server/http/Service.h"

namespace svc { class HttpService; }

namespace procs {

void RegisterTillSale(svc::HttpService& service);

}  // namespace procs
