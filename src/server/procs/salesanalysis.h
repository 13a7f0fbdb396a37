#pragma once
// The sales analysis: best sellers, sales per store, customer, salesperson and member, gross profit per
// goods code, and restocking of a customer; sales less returns, audited, summed by the storage.
namespace svc { class HttpService; }

namespace procs {

void RegisterSalesAnalysis(svc::HttpService& service);

}  // namespace procs
