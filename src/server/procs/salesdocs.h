#pragma once
// The wholesale side of sales: the sale's and the return's customer account worked out at every save, the
// refund checked against what the return leaves owed to the customer, the stored-value top-up stored with
// its receipt, and the queries of the return window.
#include "server/db/Database.h"
#include "server/http/Service.h"

namespace svc { class HttpService; }

namespace procs {

// vipmoney source type of a top-up (a till receipt's spending is kReceiptSource).
inline constexpr int kTopUpSource = 4;

// What a refund of the return may pay back at most: what the return leaves owed to the customer, never
// below 0.
double RefundDue(db::Connection& c, int64_t saleReturnId);

void RegisterSalesDocs(svc::HttpService& service);

}  // namespace procs
