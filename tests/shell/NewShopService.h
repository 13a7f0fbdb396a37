#pragma once
// dumoserver in this process as a new shop starts it: a fresh database without demo data (on the engine named, by
// default PostgreSQL when DUMO_TEST_PG holds a server URL, else SQLite), the account named by its owner and opened with the owner's
// "管理员" password, the data host and the directory on free loopback ports.
#include <cstdlib>
#include <memory>
#include <string>

#include "FreshDatabase.h"
#include "TestServer.h"

class TNewShopService {
public:
    TNewShopService(const std::string& account, const std::string& adminPassword,
                    const std::string& engine = std::getenv("DUMO_TEST_PG") && *std::getenv("DUMO_TEST_PG")
                                                    ? "postgresql" : "sqlite")
        : fresh_(engine)
        , service_(testkit::StartNewShop(fresh_.database(), account, adminPassword))
    {
    }
    ~TNewShopService() { service_->Stop(); }
    int DirectoryPort() const { return service_->directoryPort(); }
    int Port() const { return service_->port(); }
    db::Database& Data() { return fresh_.database(); }
    bool OnPostgres() const { return !fresh_.url().empty(); }

private:
    testdb::FreshDatabase fresh_;
    std::unique_ptr<svc::HttpService> service_;
};
