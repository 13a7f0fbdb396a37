#pragma once
// Sales procedures and scripts: the analyses, the customer's balance and returnable money, quantities sold
// to a customer, the moving-average cost price, the stock summaries and the member card of a sale.
#include <optional>
#include <string>

#include "core/Currency.h"
#include "server/db/Database.h"
#include "server/http/Service.h"

namespace svc { class HttpService; }

namespace procs {

// What the customer may still return of a season: the season's audited sales times the customer's return
// rate, less the season's audited returns; nothing for an unknown customer.
std::optional<Currency> ReturnAllowance(db::Connection& c, int64_t customerId, int64_t seasonId);

// Moving-average cost of a goods code: received amount over received pieces of the audited purchases, the
// goods' own cost price until anything was received; nothing for an unknown code.
std::optional<double> MovingCostPrice(db::Connection& c, const std::string& code);

void RegisterSales(svc::HttpService& service);

}  // namespace procs
