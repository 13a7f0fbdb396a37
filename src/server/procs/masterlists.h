#pragma once
// The master-data routes that are more than one table: price lists with their lines, the customers' monthly
// targets against their sales, and the refill of the sale lines' cost prices.
namespace svc { class HttpService; }

namespace procs {

void RegisterMasterLists(svc::HttpService& service);

}  // namespace procs
