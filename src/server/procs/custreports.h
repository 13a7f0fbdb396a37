#pragma once
// The reports on the wholesale customers' own shops: their stock at a date (per goods and colour, per goods,
// per customer and colour) and the gross profit of the sales they report.
namespace svc { class HttpService; }

namespace procs {

void RegisterCustomerReports(svc::HttpService& service);

}  // namespace procs
