#pragma once
// Orders set against their deliveries size by size: a purchase order against the audited receipts carrying
// its number, and sales orders against chosen audited sales bills.
namespace svc { class HttpService; }

namespace procs {

void RegisterOrderCompare(svc::HttpService& service);

}  // namespace procs
