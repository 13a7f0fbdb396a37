#pragma once
// The stock reports' procedures: the stock summary (all stores, one store, or one row per store), recent
// sales beside it, the stock of every store side by side, slow-moving goods, the pieces transferred to each
// store, and the month-end closing with its list and its undoing.
namespace svc { class HttpService; }

namespace procs {

void RegisterStockReports(svc::HttpService& service);

}  // namespace procs
