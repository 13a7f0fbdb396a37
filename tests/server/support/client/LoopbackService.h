#pragma once
// dumoserver in the test's own process: every route, a free loopback port, no directory endpoint. Callers
// may register more before they start it.
#include <memory>

#include "server/http/HttpService.h"

inline std::unique_ptr<svc::HttpService> MakeLoopbackService(db::Database& database, int threads)
{
    svc::ServiceSettings settings;
    settings.port = 0;
    settings.directoryPort = -1;
    settings.threads = threads;
    auto service = std::make_unique<svc::HttpService>(database, settings);
    svc::RegisterAllRoutes(*service);
    return service;
}
