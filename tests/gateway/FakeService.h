#pragma once
// An in-process data web service on a loopback port for the gateway's wire tests: it records every
// request as it arrived and answers with what the test set.
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/AppPaths.h"
#include "gateway/BaseUrl.h"
#include "core/Codec.h"
#include "core/DataSet.h"
#include "gateway/NetRequest.h"
#include "gateway/RouteTable.h"
#include "gateway/UserInfo.h"

struct RecordedRequest {
    std::string method, path, body;
    std::multimap<std::string, std::string, httplib::detail::ci> headers;

    bool HasHeader(const std::string& name) const { return headers.count(name) > 0; }
    std::string Header(const std::string& name) const
    {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    // The parameter table's XML text, undoing "=" + URL encoding + base64.
    std::string ParamsXml() const { return Base64Decode(UrlDecode(body.substr(1))); }
};

struct CannedReply {
    int status = 200;
    std::string contentType = "text/xml; charset=UTF-8";
    std::string body;
    std::multimap<std::string, std::string> headers;
};

class FakeService {
public:
    FakeService()
    {
        // Read through a content reader: the library refuses form bodies above 8 KB otherwise.
        server_.Post(R"(.*)", [this](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& read) {
            std::string body;
            read([&](const char* data, size_t n) {
                body.append(data, n);
                return true;
            });
            CannedReply reply;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back({req.method, req.path, body, {req.headers.begin(), req.headers.end()}});
                reply = reply_;
            }
            res.status = reply.status;
            for (auto& [k, v] : reply.headers) res.set_header(k, v);
            res.set_content(reply.body, reply.contentType);
        });
        // The client keeps its connection alive between calls; a connection closed after each answer lets
        // stop() end at once instead of waiting out the idle client.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeService()
    {
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void Reply(CannedReply reply)
    {
        std::lock_guard lock(mutex_);
        reply_ = std::move(reply);
    }
    void ReplyRows(const std::vector<std::vector<Value>>& rows) { Reply({200, "text/xml", ReplyPacket(rows), {}}); }
    std::vector<RecordedRequest> Requests()
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    RecordedRequest Last()
    {
        std::lock_guard lock(mutex_);
        return requests_.empty() ? RecordedRequest{} : requests_.back();
    }

    // A reply table (name, value, textvalue) as the service writes it; textvalue given as plain text
    // is sent base64-encoded.
    static std::string ReplyPacket(const std::vector<std::vector<Value>>& rows)
    {
        TDataSet reply;
        reply.AddFieldDef("name", FieldType::String, 50);
        reply.AddFieldDef("value", FieldType::String, 4000);
        reply.AddFieldDef("textvalue", FieldType::Memo);
        reply.CreateDataSet();
        for (auto row : rows) {
            row.resize(3);
            if (!row[2].IsNull()) row[2] = Value(Base64Encode(row[2].AsString()));
            reply.AppendRecord(row);
        }
        reply.MergeChangeLog();
        return reply.Data().Xml();
    }
    // A small table as a packet, for replies carrying tables.
    static std::string Table(const std::string& column, const std::vector<std::string>& values)
    {
        TDataSet t;
        t.AddFieldDef(column, FieldType::String, 100);
        t.CreateDataSet();
        for (const auto& v : values) t.AppendRecord({Value(v)});
        t.MergeChangeLog();
        return t.Data().Xml();
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    CannedReply reply_;
    std::vector<RecordedRequest> requests_;
};

// Routes (name, path) added to the client's route table, as a login adds the service's.
inline void AddRoutes(const std::vector<std::pair<std::string, std::string>>& named)
{
    TDataSet routes;
    routes.AddFieldDef("name", FieldType::String, 255);
    routes.AddFieldDef("value", FieldType::String, 255);
    routes.CreateDataSet();
    for (const auto& [name, path] : named) routes.AppendRecord({Value(name), Value(path)});
    RouteTable().AddRoutes(routes.Data());
}

// The rows of a parameter table as the service would read them: name -> value (and textvalue).
struct SentRow {
    std::string name, datatype, direction, value, textvalue;
    int64_t size = 0;
    bool valueNull = false, textNull = false;
};

inline std::vector<SentRow> SentRows(const std::string& paramsXml)
{
    TDataSet t;
    t.SetData(TDataPacket(paramsXml));
    std::vector<SentRow> rows;
    for (t.First(); !t.Eof(); t.Next()) {
        SentRow r;
        r.name = t.FieldByName("name").AsString();
        r.datatype = t.FieldByName("datatype").AsString();
        r.direction = t.FieldByName("direction").AsString();
        r.size = t.FieldByName("size").AsInteger();
        r.value = t.FieldByName("value").AsString();
        r.valueNull = t.FieldByName("value").IsNull();
        r.textvalue = t.FieldByName("textvalue").AsString();
        r.textNull = t.FieldByName("textvalue").IsNull();
        rows.push_back(r);
    }
    return rows;
}

// A test with its own program folder (for the log and "dumoconfig.txt") and the service as BaseUrl.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // what the test changes of the process's session is given back at its end, for the tests that run
        // after it in the same program
        savedUser_ = CurrentUser;
        savedBaseUrl_ = GetBaseUrl();
        savedFolder_ = ProgramFolder();
        char tmpl[] = "/tmp/dumo-gw-XXXXXX";
        dir_ = mkdtemp(tmpl);
        SetProgramFolder(dir_);
        SetBaseUrl(service_.Url());
        SetNetTimeouts(TNetTimeouts{});
        CurrentUser.Token.clear();
        service_.ReplyRows({{"ReturnValue", "ok"}});
    }
    void TearDown() override
    {
        CurrentUser = savedUser_;
        SetBaseUrl(savedBaseUrl_);
        SetProgramFolder(savedFolder_);
        std::filesystem::remove_all(dir_);
    }

    std::string dir_;
    FakeService service_;

private:
    TUserInfo savedUser_;
    std::string savedBaseUrl_, savedFolder_;
};
