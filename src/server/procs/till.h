#pragma once
// The till's receipts: a sale's payment stored with its stored-value and points spending booked in the
// same transaction, and the sale's received amount with it.
#include "server/http/Service.h"

namespace svc { class HttpService; }

namespace procs {

// vipmoney / vippile source types of a receipt's spending (the bills' own points use 1 and 2).
inline constexpr int kReceiptSource = 3;

void RegisterTill(svc::HttpService& service);

}  // namespace procs
