#include "auth/LoginRoutes.h"
#include "http/HttpService.h"
#include "procs/ScriptRoutes.h"
#include "procs/SimpleValueProcs.h"

#if __has_include("entities/EntityRoutes.h")
#include "entities/EntityRoutes.h"
#define DUMO_HAS_ENTITY_ROUTES 1
#endif

namespace svc {

void RegisterAllRoutes(HttpService& service) {
    auth::RegisterLoginRoutes(service);
    procs::RegisterScriptRoutes(service);
    procs::RegisterSimpleValueProcs(service.procs());
#ifdef DUMO_HAS_ENTITY_ROUTES
    entities::Register(service.routes());
#endif
}

}  // namespace svc
