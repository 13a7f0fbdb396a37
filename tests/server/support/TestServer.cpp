/*
 * Builds and reads the wire format the clients use, and runs the service in-process for tests.
 * Packets are built in a TDataSet (RowsPacket, TypedRows) and wrapped as rows of a parameter table
 * by EncodeBody; HttpReply parses a reply body the same way on each call. TestServer owns a fresh
 * TestDb and an HttpService over it, registers every route and makes the admin before Start, and
 * posts through PostTo with one httplib client per request. SecondService and StartNewShop start
 * further services over a given database.
 */
#include "TestServer.h"

#include <algorithm>
#include <stdexcept>
#include <httplib.h>

#include "core/Codec.h"
#include "core/DataSet.h"
#include "server/accounts/ShopAccount.h"
#include "server/auth/Operators.h"
#include "server/auth/Passwords.h"
#include "server/http/RouteList.h"
#include "server/wire/AsciiCase.h"

namespace testkit {

TDataPacket RowsPacket(TDataSet& ds, const std::vector<Fields>& rows) {
    for (const auto& r : rows) {
        ds.Append();
        for (const auto& [k, v] : r) ds.FieldByName(k).SetValue(v);
        ds.Post();
    }
    // The appended rows are merged into the data before the packet is taken.
    ds.MergeChangeLog();
    return ds.Data(false);
}

namespace {
const ::Value* FieldOf(const TypedRow& row, const std::string& name) {
    for (const auto& f : row)
        if (f.first == name) return &f.second;
    return nullptr;
}
}  // namespace

TDataPacket TypedRows(const std::vector<TypedRow>& rows) {
    TDataSet ds;
    // rows.at(0) throws std::out_of_range for an empty list. Each field's type comes from its
    // value in the first row; a string field is at least 100 wide, and wider when any row holds a
    // longer string, e.g. a 250-byte value gives 250.
    for (size_t i = 0; i < rows.at(0).size(); ++i) {
        const auto& [name, v] = rows[0][i];
        const FieldType type = v.kind() == ::Value::Kind::Int        ? FieldType::Integer
                               : v.kind() == ::Value::Kind::Float    ? FieldType::Float
                               : v.kind() == ::Value::Kind::DateTime ? FieldType::DateTime
                                                                     : FieldType::String;
        size_t width = 100;   // wide enough for the longest text sent: the field never cuts what a test sends
        for (const TypedRow& r : rows) {
            const ::Value* value = FieldOf(r, name);
            if (value && value->kind() == ::Value::Kind::String) width = std::max(width, value->AsBytes().size());
        }
        // Non-string fields pass width 0.
        ds.AddFieldDef(name, type, type == FieldType::String ? static_cast<int>(width) : 0);
    }
    ds.CreateDataSet();
    for (const TypedRow& r : rows) {
        for (const auto& f : r)
            if (!FieldOf(rows[0], f.first)) throw std::invalid_argument("field " + f.first + " is not in the first row");
        std::vector<::Value> values;
        for (const auto& f : rows[0]) {
            const ::Value* value = FieldOf(r, f.first);
            values.push_back(value ? *value : ::Value());   // a field a row leaves out is sent as null
        }
        ds.AppendRecord(values);
    }
    ds.MergeChangeLog();
    return ds.Data(false);
}

std::string EncodeBody(const std::vector<Row>& rows, const std::vector<std::pair<std::string, TDataPacket>>& packets) {
    TDataSet ds;
    ds.AddFieldDef("name", FieldType::String, 50);
    ds.AddFieldDef("datatype", FieldType::String, 20);
    ds.AddFieldDef("direction", FieldType::String, 20);
    ds.AddFieldDef("size", FieldType::Integer);
    ds.AddFieldDef("value", FieldType::String, 4000);
    ds.AddFieldDef("textvalue", FieldType::Memo);
    ds.CreateDataSet();
    for (const Row& r : rows)
        ds.AppendRecord({Value(r.first), Value(""), Value(""), Value(0), r.second ? Value(*r.second) : Value(), Value()});
    for (const auto& [name, packet] : packets)
        ds.AppendRecord({Value(name), Value(""), Value(""), Value(0), Value(""), Value(Base64Encode(packet.Xml()))});
    ds.MergeChangeLog();
    std::string body = "=";
    body += UrlEncodedBase64(ds.Data(false).Xml());
    return body;
}

namespace {

bool Locate(TDataSet& ds, const std::string& name) {
    // Scans from the first record and stops on the first case-insensitive name match, leaving the
    // cursor there for the caller's field read.
    for (ds.First(); !ds.Eof(); ds.Next())
        if (wire::EqualsNoCase(ds.FieldByName("name").AsString(), name)) return true;
    return false;
}

}  // namespace

std::string HttpReply::Value(const std::string& name) const {
    TDataSet ds;
    ds.SetData(TDataPacket(body));
    // Each accessor reparses the whole body, so every call costs a parse.
    return Locate(ds, name) ? ds.FieldByName("value").AsString() : std::string();
}

bool HttpReply::HasRow(const std::string& name) const {
    TDataSet ds;
    ds.SetData(TDataPacket(body));
    return Locate(ds, name);
}

TDataPacket HttpReply::Packet(const std::string& name) const {
    TDataSet ds;
    ds.SetData(TDataPacket(body));
    if (!Locate(ds, name)) return TDataPacket();
    const std::string text = ds.FieldByName("textvalue").AsString();
    // A row that is found but has an empty textvalue also gives an empty packet.
    return text.empty() ? TDataPacket() : TDataPacket(Base64Decode(text));
}

std::vector<std::string> HttpReply::RowNames() const {
    TDataSet ds;
    ds.SetData(TDataPacket(body));
    std::vector<std::string> names;
    for (ds.First(); !ds.Eof(); ds.Next()) names.push_back(ds.FieldByName("name").AsString());
    return names;
}

std::unique_ptr<svc::HttpService> StartNewShop(db::Database& database, const std::string& account,
                                               const std::string& adminPassword) {
    auto c = database.Acquire();
    svc::ServiceSettings settings;
    settings.port = 0;
    settings.directoryPort = 0;
    settings.threads = 8;
    settings.account = accounts::ServiceAccountName(*c, account, settings.account);
    // The account is opened on the database before the service is built, so it already exists when
    // the service starts.
    accounts::OpenAccount(*c, adminPassword);
    auto service = std::make_unique<svc::HttpService>(database, settings);
    svc::RegisterAllRoutes(*service);
    service->Start();
    return service;
}

TestServer::TestServer(TestDb::Kind kind, svc::ServiceSettings settings) : db_(std::make_unique<TestDb>(kind)) {
    settings.port = 0;
    settings.directoryPort = 0;
    if (settings.threads == 0) settings.threads = 8;   // the fewest the service starts on any machine
    service_ = std::make_unique<svc::HttpService>(db_->database(), settings);
    svc::RegisterAllRoutes(*service_);
    // The admin exists before Start, so the first request a test sends can already log in.
    auth::EnsureAdmin(*db_->Connect(), kAdminPassword);
    service_->Start();
}

// This database has its own pool of 16 connections and is migrated before the service is built
// over it; directoryPort -1 starts no directory endpoint.
SecondService::SecondService(const std::string& postgresUrl) : db_(db::OpenDatabase("", postgresUrl, 16)) {
    db_->Migrate();
    svc::ServiceSettings s;
    s.port = 0;
    s.directoryPort = -1;
    service_ = std::make_unique<svc::HttpService>(*db_, s);
    svc::RegisterAllRoutes(*service_);
    service_->Start();
}

SecondService::~SecondService() { service_->Stop(); }

// The service is stopped, then destroyed while db_ still exists, since it was built over db_'s
// database.
TestServer::~TestServer() {
    service_->Stop();
    service_.reset();
}

HttpReply TestServer::PostPath(const std::string& path, const std::string& body, const std::string& token, int toPort) {
    // toPort 0 means this server's own port.
    return PostTo(toPort ? toPort : port(), path, body, token);
}

HttpReply PostTo(int port, const std::string& path, const std::string& body, const std::string& token) {
    // One client is made per request, with 5 s to connect and 30 s to read. With no response at
    // all, the reply keeps status 0 and an empty body; refusalHeader is set only when
    // X-Dumo-Refusal is exactly "1".
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    auto res = client.Post(path.c_str(), headers, body, "application/x-www-form-urlencoded; charset=UTF-8");
    HttpReply r;
    if (!res) return r;
    r.status = res->status;
    r.body = res->body;
    r.contentType = res->get_header_value("Content-Type");
    r.refusalHeader = res->get_header_value("X-Dumo-Refusal") == "1";
    return r;
}

HttpReply TestServer::Post(const std::string& route, const std::vector<Row>& rows, const std::string& token,
                           const std::vector<std::pair<std::string, TDataPacket>>& packets) {
    return PostPath(svc::RoutePath(route), EncodeBody(rows, packets), token);
}

std::string TestServer::Login(const std::string& user, const std::string& password, const std::string& account) {
    const HttpReply r = Post("DALURL_Login_BackEnd", {{"UserName", user}, {"Password", password}, {"UserAccount", account}});
    // Any other status, or a ReturnValue other than "ok", yields an empty token, which the callers
    // test with empty().
    if (r.status != 200 || r.Value("ReturnValue") != "ok") return {};
    return r.Value("id_token");
}

int TestServer::AddOperator(const std::string& name, const std::string& password, const std::string& rights,
                            const std::string& type, const std::string& storeCode) {
    auto c = db_->Connect();
    // The password is stored hashed, and the operator is never super and has an empty class. The
    // new OperatorID is narrowed to int.
    return static_cast<int>(c->Insert(
        "insert into operator (cUserName, cPassword, bSuper, cRight, cType, cClass, cWhCode) "
        "values (@n, @p, 0, @r, @t, '', @w)",
        {{"@n", ::Value(name)}, {"@p", ::Value(auth::HashPassword(password))}, {"@r", ::Value(rights)},
         {"@t", ::Value(type)}, {"@w", ::Value(storeCode)}},
        "OperatorID"));
}

}  // namespace testkit
