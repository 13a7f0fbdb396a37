#pragma once
// Login, route table and the operator's own row.
namespace svc { class HttpService; }

namespace auth {
void RegisterLoginRoutes(svc::HttpService& service);
}
