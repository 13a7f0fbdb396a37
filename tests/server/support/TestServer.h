#pragma once
// dumoserver in-process on free loopback ports, over a fresh database, with the user "管理员" (password
// kAdminPassword), and a small client that speaks the wire as the gateway does.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/DataPacket.h"
#include "core/DataSet.h"
#include "TestDb.h"
#include "server/http/HttpService.h"

namespace testkit {

inline constexpr const char* kAdminPassword = "Test-Pass-1";

// One request row: (name, value); a missing value is sent as null.
using Row = std::pair<std::string, std::optional<std::string>>;

// Field values of one posted row by field name.
using Fields = std::map<std::string, ::Value>;
// The rows appended to ds (open, of the route's structure) and posted, as the packet a client posts.
TDataPacket RowsPacket(TDataSet& ds, const std::vector<Fields>& rows);

// A packet of these rows, each field typed by its value in the first row: an integer as an integer field, a
// double as a float field (so that any double travels as sent, where a money field holds no more than 9.2e14),
// a date as a date, the rest as text. A field a later row leaves out is sent as null in it.
using TypedRow = std::vector<std::pair<std::string, ::Value>>;
TDataPacket TypedRows(const std::vector<TypedRow>& rows);
inline TDataPacket OneTypedRow(const TypedRow& fields) { return TypedRows({fields}); }

// The body the clients post: "=" + URL-encoded base64 of the parameter-table packet.
std::string EncodeBody(const std::vector<Row>& rows, const std::vector<std::pair<std::string, TDataPacket>>& packets = {});

struct HttpReply {
    int status = 0;
    std::string body;
    std::string contentType;
    bool refusalHeader = false;
    bool IsPacket() const { return body.rfind("<?xml", 0) == 0; }
    // Reply rows by name without regard to case; "" / null packet when missing.
    std::string Value(const std::string& name) const;
    bool HasRow(const std::string& name) const;
    TDataPacket Packet(const std::string& name) const;
    std::vector<std::string> RowNames() const;
};

// The service of a new shop over the database as dumoserver starts it without demo data: the account named by
// its owner, opened with the owner's "管理员" password, every route, the data host and the directory on free
// loopback ports; started.
std::unique_ptr<svc::HttpService> StartNewShop(db::Database& database, const std::string& account,
                                               const std::string& adminPassword);

// Another service on the same PostgreSQL database, as behind a load balancer: its own connections, every route,
// on a free loopback port; started, and stopped with it.
class SecondService {
public:
    explicit SecondService(const std::string& postgresUrl);
    ~SecondService();
    int port() const { return service_->port(); }

private:
    std::unique_ptr<db::Database> db_;
    std::unique_ptr<svc::HttpService> service_;
};

// A body posted to a path of a loopback port, with the token when one is given.
HttpReply PostTo(int port, const std::string& path, const std::string& body, const std::string& token = {});

class TestServer {
public:
    // Eight threads unless the settings name a number (the client-SQL slots are sized to them).
    explicit TestServer(TestDb::Kind kind = TestDb::Kind::SQLite, svc::ServiceSettings settings = {});
    ~TestServer();
    svc::HttpService& service() { return *service_; }
    TestDb& db() { return *db_; }
    int port() const { return service_->port(); }

    HttpReply PostPath(const std::string& path, const std::string& body, const std::string& token = {}, int toPort = 0);
    HttpReply Post(const std::string& route, const std::vector<Row>& rows, const std::string& token = {},
                   const std::vector<std::pair<std::string, TDataPacket>>& packets = {});
    // Logs in; the token, or "" when refused.
    std::string Login(const std::string& user, const std::string& password, const std::string& account = "测试账号");
    // Adds an operator with this password and rights string.
    int AddOperator(const std::string& name, const std::string& password, const std::string& rights,
                    const std::string& type = "内勤人员", const std::string& storeCode = "");

private:
    std::unique_ptr<TestDb> db_;
    std::unique_ptr<svc::HttpService> service_;
};

}  // namespace testkit
