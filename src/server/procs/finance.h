#pragma once
// Money: the supplier payment vouchers and the cash book (their routes and lists), and the money reports
// (payables statement, cash report, receivables summary and statement, store takings, card detail).
namespace svc { class HttpService; }

namespace procs {

void RegisterFinance(svc::HttpService& service);

}  // namespace procs
