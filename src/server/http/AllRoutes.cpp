#include "auth/LoginRoutes.h"
#include "documents/DocumentRoutes.h"
#include "documents/OptionRoutes.h"
#include "entities/EntityRoutes.h"
#include "entities/ImportFormatRoutes.h"
#include "http/HttpService.h"
#include "procs/ScriptRoutes.h"
#include "procs/SimpleValueProcs.h"
#include "procs/masterdata.h"
#include "procs/members.h"
#include "procs/reports.h"
#include "procs/sales.h"
#include "procs/stock.h"
#include "procs/stockdiffer.h"
#include "procs/stockdocs.h"
#include "procs/till.h"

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
    entities::Register,                    // the master-data entities
    entities::RegisterImportFormatRoutes,  // import formats
    documents::RegisterDocumentRoutes,     // bills: load, save, delete, audit; bill numbers
    documents::RegisterOptions,            // options, shop settings, the bill grids' colour groups
    procs::RegisterStock,                  // stock recomputation, ledgers, on-hand queries
    procs::RegisterStockDiffer,            // stock-count comparison
    procs::RegisterStockDocs,              // barcodes of a goods code
    procs::RegisterSales,                  // sales analyses, customer balances, costs
    procs::RegisterMembers,                // members, points, consumption passwords
    procs::RegisterTill,                   // the till's receipts
};

}  // namespace

void RegisterAllRoutes(HttpService& service) {
    for (const RegisterModule registerModule : kModules) registerModule(service);
}

}  // namespace svc
