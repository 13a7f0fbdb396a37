#include "server/auth/LoginRoutes.h"
#include "server/documents/DocumentRoutes.h"
#include "server/documents/OptionRoutes.h"
#include "server/entities/EntityRoutes.h"
#include "server/entities/ImportFormatRoutes.h"
#include "server/http/HttpService.h"
#include "server/procs/ScriptRoutes.h"
#include "server/procs/SimpleValueProcs.h"
#include "server/procs/admin.h"
#include "server/procs/customers.h"
#include "server/procs/finance.h"
#include "server/procs/masterdata.h"
#include "server/procs/masterlists.h"
#include "server/procs/members.h"
#include "server/procs/memberwrites.h"
#include "server/procs/custreports.h"
#include "server/procs/ordercompare.h"
#include "server/procs/orders.h"
#include "server/procs/reports.h"
#include "server/procs/reports_docs.h"
#include "server/procs/sales.h"
#include "server/procs/salesanalysis.h"
#include "server/procs/salesdocs.h"
#include "server/procs/stock.h"
#include "server/procs/stockdiffer.h"
#include "server/procs/stockdocs.h"
#include "server/procs/stockreports.h"
#include "server/procs/till.h"
#include "server/procs/tillsale.h"

namespace svc {
namespace {

// Every module of the service registers its routes and procedures in one function; a route or procedure
// registered twice stops the start.
using RegisterModule = void (*)(HttpService&);

constexpr RegisterModule kModules[] = {
    auth::RegisterLoginRoutes,             // login, route table, the operator's own row
    procs::RegisterScriptRoutes,           // client SQL, scripts and procedures by name, table descriptions
    procs::RegisterSimpleValueProcs,       // the company's key/value settings
    procs::RegisterMasterData,             // server time, field dictionaries, orphan codes, user names
    procs::RegisterReportRoutes,           // print templates
    procs::RegisterAdmin,                  // operators and their rights, password changes, right names
    entities::Register,                    // the master-data entities
    entities::RegisterImportFormatRoutes,  // import formats
    documents::RegisterDocumentRoutes,     // bills: load, save, delete, audit; bill numbers
    documents::RegisterOptions,            // options, shop settings, the bill grids' colour groups
    procs::RegisterStock,                  // stock recomputation, ledgers, on-hand queries
    procs::RegisterStockDiffer,            // stock-count comparison
    procs::RegisterStockDocs,              // barcodes of a goods code
    procs::RegisterSales,                  // sales analyses, customer balances, costs
    procs::RegisterMembers,                // members, points, consumption passwords
    procs::RegisterMemberWrites,           // member, type, points, card change and password writes; member purchases
    procs::RegisterTill,                   // the till's receipts
    procs::RegisterDocReports,             // document reports: detail lines and size-matrix summaries
    procs::RegisterFinance,                // payment and cash vouchers, money reports
    procs::RegisterSalesDocs,              // wholesale sale and return accounts, refunds, stored-value top-ups
    procs::RegisterMasterLists,            // price lists, customer targets, the cost refill
    procs::RegisterStockReports,           // stock summary, stock by store, slow movers, month-end closing
    procs::RegisterOrderCompare,           // orders against their receipts and sales bills, size by size
    procs::RegisterOrders,                 // a purchase order allocated over the stores and exported
    procs::RegisterSalesAnalysis,          // best sellers, sales per store, customer, salesperson, member; profit
    procs::RegisterCustomerReports,        // the customers' shops: their stock at a date, their gross profit
    procs::RegisterCustomers,              // customer receipts, account periods, balances and statements
    procs::RegisterTillSale,               // the till's new sale and its goods codes, one call each
};

}  // namespace

void RegisterAllRoutes(HttpService& service) {
    for (const RegisterModule registerModule : kModules) registerModule(service);
}

}  // namespace svc
