#include "auth/LoginRoutes.h"
#include "http/HttpService.h"
#include "procs/ScriptRoutes.h"
#include "procs/masterdata.h"
#include "procs/reports.h"
#include "procs/SimpleValueProcs.h"

#if __has_include("entities/EntityRoutes.h")
#include "entities/EntityRoutes.h"
#define DUMO_HAS_ENTITY_ROUTES 1
#endif

#if __has_include("documents/DocumentRoutes.h")
#include "documents/DocumentRoutes.h"
#include "procs/members.h"
#include "procs/sales.h"
#include "procs/stock.h"
#include "procs/stockdiffer.h"
#include "procs/till.h"
#include "procs/stockdocs.h"
#define DUMO_HAS_DOCUMENT_ROUTES 1
#endif

namespace svc {

void RegisterAllRoutes(HttpService& service) {
    auth::RegisterLoginRoutes(service);
    procs::RegisterScriptRoutes(service);
    procs::RegisterSimpleValueProcs(service.procs());
    procs::RegisterMasterDataProcs(service.procs());
    procs::RegisterMasterDataRoutes(service.routes());
    procs::RegisterReportRoutes(service.routes());
#ifdef DUMO_HAS_ENTITY_ROUTES
    entities::Register(service.routes());
#endif
#ifdef DUMO_HAS_DOCUMENT_ROUTES
    documents::RegisterDocumentRoutes(service.routes());
    procs::RegisterStockRoutes(service.routes());
    procs::RegisterStockProcs(service.procs());
    procs::RegisterStockDifferProc(service.procs());
    procs::RegisterStockDocRoutes(service.routes());
    procs::RegisterSalesProcs(service.procs());
    procs::RegisterMemberProcs(service.procs());
    procs::RegisterMemberRoutes(service.routes());
    procs::RegisterTillRoutes(service.routes());
#endif
}

}  // namespace svc
