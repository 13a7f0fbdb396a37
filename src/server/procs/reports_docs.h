#pragma once
// The document reports: purchases, purchase returns, sales and sales returns, transfers, gains and losses,
// and the purchase and sales orders, each as a detail (one row per document line) and a summary per goods
// and colour with its size rows. Every figure is summed by the database from the stored documents.
namespace svc { class HttpService; }

namespace procs {

void RegisterDocReports(svc::HttpService& service);

}  // namespace procs
