#pragma once
// dumoserver in this process: a fresh SQLite folder seeded with the demo account, both ports on free
// loopback ports. Used by the GUI login tests and the start-up benchmark.
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "server/db/Database.h"
#include "server/demo/Demo.h"
#include "server/http/HttpService.h"

class TDemoService {
public:
    // webHost: what the directory hands out as data host (empty: the service itself).
    explicit TDemoService(const std::string& scale = "small", const std::string& password = "Dumo-test-1",
                          const std::string& webHost = {})
    {
        database_ = db::OpenDatabase(folder_.path().toStdString(), {}, 16);
        database_->Migrate();
        demo::Seed(*database_, scale, password);
        Start(webHost);
    }
    // A second service on the same data, for instance behind a relay.
    void Start(const std::string& webHost)
    {
        svc::ServiceSettings settings;
        settings.port = 0;
        settings.directoryPort = 0;
        settings.threads = 8;
        settings.webHost = webHost;
        service_ = std::make_unique<svc::HttpService>(*database_, settings);
        svc::RegisterAllRoutes(*service_);
        service_->Start();
    }
    ~TDemoService()
    {
        if (service_)
            service_->Stop();
    }
    std::string DirectoryUrl() const
    {
        return "http://127.0.0.1:" + std::to_string(service_->directoryPort()) + "/dress";
    }
    int Port() const { return service_->port(); }
    db::Database& Data() { return *database_; }
    int DirectoryPort() const { return service_->directoryPort(); }

private:
    QTemporaryDir folder_;
    std::unique_ptr<db::Database> database_;
    std::unique_ptr<svc::HttpService> service_;
};
