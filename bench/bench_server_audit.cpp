// Save and audit of a 2,000-line x 30-size purchase and transfer through dumoserver on loopback, on SQLite and
// (when DUMO_TEST_PG holds a server URL) PostgreSQL. Each audit is set against a bare SQL update of the same
// stock rows in the same run; the target is an audit within 3x of that update.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <strings.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/Codec.h"
#include "core/DataSet.h"
#include "core/DateTime.h"
#include "server/auth/Operators.h"
#include "server/auth/Passwords.h"
#include "server/http/HttpService.h"
#include "server/http/RouteList.h"
#include "server/schema/Schema.h"
#include "BenchTiming.h"
#include "TestServer.h"

namespace {

// Full sizes give bills of 2,000 lines with 30 sizes each, which is 60,000 size rows per bill; the
// second argument of each BenchSize call is the reduced size.
const int kLines = BenchSize(2000, 20), kSizes = BenchSize(30, 3), kRounds = BenchSize(5, 1);
constexpr const char* kPassword = "Bench-Pass-1";

using Clock = std::chrono::steady_clock;

// Converts a steady_clock span to fractional milliseconds, so sub-millisecond steps still show.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sorts a copy and takes the element at size/2: the middle of an odd count (index 2 of 5 rounds)
// and the upper middle of an even one. The vector must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// An HTTP client bound to loopback on the service's port, plus the bearer token that is filled in
// after login and sent on every later call.
struct Client {
    httplib::Client http;
    std::string token;
    // httplib reads this timeout in seconds, so a 60,000-row save or audit has ten minutes to
    // answer.
    explicit Client(int port) : http("127.0.0.1", port) { http.set_read_timeout(600); }

    // Reply rows by name (any case); aborts on a refusal, as a benchmark of failures means nothing.
    std::string Call(const std::string& route, const std::vector<std::pair<std::string, std::string>>& values,
                  const std::vector<std::pair<std::string, TDataPacket>>& packets = {}) {
        httplib::Headers h;
        // The token is still empty for the login call, so that request goes out without an
        // Authorization header.
        if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
        std::vector<testkit::Row> rows(values.begin(), values.end());
        const std::string body = testkit::EncodeBody(rows, packets);
        if (getenv("BENCH_VERBOSE")) std::fprintf(stderr, "%s: %zu bytes\n", route.c_str(), body.size());
        auto res = http.Post(svc::RoutePath(route).c_str(), h, body, "application/x-www-form-urlencoded; charset=UTF-8");
        // A missing reply or any status other than 200 prints the body and exits the process with
        // 1. Nothing is thrown, so Run never reaches service.Stop.
        if (!res || res->status != 200) {
            std::fprintf(stderr, "%s failed: %s\n", route.c_str(), res ? res->body.c_str() : "no answer");
            std::exit(1);
        }
        return res->body;
    }
    // Loads the reply as a dataset and returns the first row whose name column matches, ignoring
    // case. It returns the Base64-decoded textvalue when packet is set, and the value column
    // otherwise. It returns an empty string when no row matches.
    static std::string Row(const std::string& body, const std::string& name, bool packet = false) {
        TDataSet reply;
        reply.SetData(TDataPacket(body));
        for (reply.First(); !reply.Eof(); reply.Next())
            if (strcasecmp(reply.FieldByName("name").AsString().c_str(), name.c_str()) == 0)
                return packet ? Base64Decode(reply.FieldByName("textvalue").AsString()) : reply.FieldByName("value").AsString();
        return {};
    }
};

// A bill of the kind ("Purchase", "Adjust") with its stores set in the header fields given.
std::vector<std::pair<std::string, TDataPacket>> BigBill(Client& client, const std::string& kind,
                                                         const std::vector<std::pair<const char*, int>>& stores) {
    // Asking for id -1 returns a reply whose ds0, ds1 and ds2 rows hold the empty header, detail
    // and size-row datasets. These give the field layout the bill is built on.
    const std::string empty = client.Call("DALURL_" + kind + "_GetById", {{"id", "-1"}});
    TDataSet h, d, s;
    h.SetData(TDataPacket(Client::Row(empty, "ds0", true)));
    d.SetData(TDataPacket(Client::Row(empty, "ds1", true)));
    s.SetData(TDataPacket(Client::Row(empty, "ds2", true)));
    h.AppendRecord({});
    h.Edit();
    h.FieldByName("cCode").SetValue("CR-BENCH");
    h.FieldByName("dDate").SetValue(Value::FromDateTime(Today()));
    for (const auto& [field, store] : stores) h.FieldByName(field).SetValue(store);
    h.Post();
    for (int line = 1; line <= kLines; ++line) {
        d.Append();
        d.FieldByName("itemno").SetValue(line);
        std::string code(1, 'G');
        code += std::to_string(line);
        d.FieldByName("cInvCode").SetValue(code);
        d.FieldByName("ColorID").SetValue(line % 7);
        d.FieldByName("iPrice").SetValue(99.5);
        // The line's count equals kSizes, because the loop below adds kSizes size rows of 1.0 each
        // for the line.
        d.FieldByName("iNum").SetValue(static_cast<double>(kSizes));
        d.Post();
        // The four values are positional, so their order must follow the field order of the
        // size-row packet taken from the empty bill.
        for (int size = 1; size <= kSizes; ++size) s.AppendRecord({Value(0), Value(line), Value(size), Value(1.0)});
    }
    // Folds each set's change log into its data before the packets are taken for sending.
    for (TDataSet* ds : {&h, &d, &s}) ds->MergeChangeLog();
    return {{"ds0", h.Data(false)}, {"ds1", d.Data(false)}, {"ds2", s.Data(false)}};
}

// The store, goods, colours and sizes the bill names: the service refuses a bill of unknown ones.
void AddMasterData(db::Database& database) {
    // All master rows go in one transaction. If any insert throws, the commit is never reached.
    auto conn = database.Acquire();
    db::Transaction tx(*conn);
    // Store ids 1 and 2 are the ones the Purchase and Adjust bills name in their header fields.
    conn->Execute("INSERT INTO store (StoreId, StoreCode, cStoName, IsClosed) VALUES (1, 'S1', '总仓', 0)");
    conn->Execute("INSERT INTO store (StoreId, StoreCode, cStoName, IsClosed) VALUES (2, 'S2', '一店', 0)");
    for (int color = 1; color < 7; ++color)
        conn->Execute("INSERT INTO color (ColorId, Name, BarCode, IsClosed) VALUES (@i, @n, '', 0)",
                      {{"i", color}, {"n", "色" + std::to_string(color)}});
    for (int size = 1; size <= kSizes; ++size)
        conn->Execute("INSERT INTO SizeTable (SizeId, ItemNo, Name) VALUES (@i, @i, @n)",
                      {{"i", size}, {"n", std::to_string(size)}});
    for (int line = 1; line <= kLines; ++line)
        conn->Execute("INSERT INTO inventory (cInvCode, cInvName) VALUES (@c, @n)",
                      {{"c", std::string("G").append(std::to_string(line))}, {"n", std::string("货品").append(std::to_string(line))}});
    // The rows above carry explicit ids, so each table's key sequence is brought into step with
    // them.
    for (const char* table : {"store", "SizeTable", "color"}) schema::SyncKeySequence(*conn, table);
    tx.Commit();
}

void Run(const std::string& name, db::Database& database) {
    database.Migrate();
    auth::EnsureAdmin(*database.Acquire(), kPassword);
    AddMasterData(database);
    svc::ServiceSettings settings;
    // Port 0 leaves the choice of port to the service. The Client reads the chosen port back
    // through service.port().
    settings.port = 0;
    settings.directoryPort = -1;
    settings.threads = 4;
    svc::HttpService service(database, settings);
    svc::RegisterAllRoutes(service);
    service.Start();

    Client client(service.port());
    // Logs in as the admin created above; the id_token row of the reply becomes the bearer token.
    const std::string login = client.Call("DALURL_Login_BackEnd", {{"UserName", auth::kAdminName}, {"Password", kPassword},
                                                          {"UserAccount", settings.account}});
    client.token = Client::Row(login, "id_token");
    // This connection bypasses the HTTP service and runs the bare updates against the same
    // database.
    auto conn = database.Acquire();
    // Saves the bill, then audits and un-audits it a few times beside the bare update, timed in turns.
    const auto measure = [&](const std::string& kind, const std::vector<std::pair<std::string, TDataPacket>>& bill,
                             const std::function<void(int64_t id)>& bareUpdate) {
        auto t0 = Clock::now();
        const std::string saved = client.Call("DALURL_" + kind + "_InsertOrUpdate", {}, bill);
        const double save = Ms(Clock::now() - t0);
        const std::string id = Client::Row(saved, "id");
        std::vector<double> audits, unaudits, bare;
        // Each round audits, then un-audits, which returns the bill to its unaudited state so the
        // next Check has work to do. After that the round runs the bare update.
        for (int round = 0; round < kRounds; ++round) {
            t0 = Clock::now();
            client.Call("DALURL_" + kind + "_Check", {{"id", id}});
            audits.push_back(Ms(Clock::now() - t0));
            t0 = Clock::now();
            client.Call("DALURL_" + kind + "_UnCheck", {{"id", id}});
            unaudits.push_back(Ms(Clock::now() - t0));
            t0 = Clock::now();
            {
                // The bare update runs in its own transaction, so its commit is timed just as the
                // audit's is.
                db::Transaction tx(*conn);
                bareUpdate(std::stoll(id));
                tx.Commit();
            }
            bare.push_back(Ms(Clock::now() - t0));
        }
        // The ratio compares medians. For example, an audit of 120 ms against an update of 40 ms
        // gives 3.00x, which is just within the target.
        const double audit = Median(audits), update = Median(bare);
        std::printf("%-10s %-8s save %8.1f ms  audit %7.1f ms  un-audit %7.1f ms  bare update %7.1f ms  audit/update "
                    "%.2fx (target <= 3x)\n",
                    name.c_str(), kind.c_str(), save, audit, Median(unaudits), update, audit / update);
    };
    // Adds one to each existing OnHand row of store 1 whose goods code appears in the bill. Goods
    // without an OnHand row are left as they are.
    measure("Purchase", BigBill(client, "Purchase", {{"StoreID", 1}}), [&](int64_t id) {
        conn->Execute("UPDATE OnHand SET INum = INum + 1 WHERE StoreId = 1 AND CInvCode IN "
                      "(SELECT cInvCode FROM purchased WHERE PurchaseID = @id)",
                      {{"id", id}});
    });
    // A transfer's bare update: the same cells taken from one store and added to the other, one statement each.
    measure("Adjust", BigBill(client, "Adjust", {{"StoreIDout", 1}, {"StoreIDin", 2}}), [&](int64_t id) {
        // PostgreSQL refuses to let one INSERT ... ON CONFLICT touch the same row twice, so there
        // the cells are summed per key first. SQLite upserts row by row.
        const bool pg = conn->backend() == db::Backend::PostgreSQL;
        // Store 1 is the outgoing store, so its quantities are multiplied by -1; store 2 is
        // incoming and gets +1.
        for (const auto& [store, dir] : {std::pair{1, -1}, std::pair{2, 1}})
            conn->Execute(std::string("INSERT INTO OnHand (StoreId, CInvCode, ColorId, SizeId, INum) SELECT @s, d.cInvCode, "
                                      "COALESCE(d.ColorID, 0), z.sizeid, ") +
                              (pg ? "SUM(z.inum)" : "z.inum") +
                              " * @dir FROM adjustd d JOIN adjustds z ON z.AdjustId = d.AdjustId AND z.itemno = d.itemno "
                              "WHERE d.AdjustId = @id" +
                              (pg ? " GROUP BY d.cInvCode, COALESCE(d.ColorID, 0), z.sizeid" : "") +
                              " ON CONFLICT (StoreId, CInvCode, ColorId, SizeId) DO UPDATE SET INum = OnHand.INum + "
                              "excluded.INum",
                          {{"s", store}, {"dir", dir}, {"id", id}});
    });
    service.Stop();
}

}  // namespace

int main() {
    // Lowers the password hash cost before EnsureAdmin and the login hash the password.
    auth::SetMinimalPasswordHashCost();
    std::printf("bills of %d lines x %d sizes (%d size rows), median of %d rounds; load %s\n", kLines, kSizes,
                kLines * kSizes, kRounds, LoadAverage().c_str());
    // The directory is named after the process id, so concurrent runs do not share files.
    const auto dir = std::filesystem::temp_directory_path() / ("dumo-bench-audit-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        auto sqlite = db::OpenDatabase(dir.string());
        Run("SQLite", *sqlite);
    }
    if (!getenv("BENCH_KEEP")) std::filesystem::remove_all(dir);
    else std::printf("kept %s\n", dir.c_str());

    const char* pg = std::getenv("DUMO_TEST_PG");
    if (pg && *pg) {
        const std::string url = pg, name = "dumo_bench_audit_" + std::to_string(getpid());
        auto admin = db::OpenDatabase(dir.string(), url, 1);
        admin->Acquire()->Execute("CREATE DATABASE " + name);
        {
            const auto slash = url.rfind('/');
            const auto q = url.find('?', slash);
            auto database = db::OpenDatabase(dir.string(), url.substr(0, slash + 1) + name +
                                                               (q == std::string::npos ? "" : url.substr(q)));
            Run("PostgreSQL", *database);
        }
        // Runs after the inner block has closed the bench database. FORCE ends any sessions still
        // attached so the drop succeeds.
        admin->Acquire()->Execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    } else {
        std::printf("PostgreSQL: skipped (DUMO_TEST_PG not set)\n");
    }
    // The load average is printed both before and after, so a busy machine can be told from a slow
    // audit.
    std::printf("load after: %s\n", LoadAverage().c_str());
    return 0;
}
