#pragma once
// The allocation of a purchase order over the stores: the stored quantities of one order line, and the export
// of the order into a purchase receipt and one transfer per store, all in one transaction.
namespace svc { class HttpService; }

namespace procs {

void RegisterOrders(svc::HttpService& service);

}  // namespace procs
