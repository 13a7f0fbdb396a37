// Load on the data web service: N clients over keep-alive loopback connections doing master-data reads
// (entity GetAll and GetById, a goods list through SelectFromSql) and 20-line saves, against an
// in-process dumoserver on a fresh store with demo data. Each kind of call runs three ways in the same
// run: over HTTP, handed to the service's handler in-process (no transport), and as the same statements
// directly on the store; "overhead" is direct over HTTP, what the service itself costs. Then one client saves
// large documents one after another, through the program's own client (its keep-alive connection and reply
// buffer), as a clerk stores an allocation line: milliseconds per save, typical and worst.
//
//   bench_server_load [--clients N] [--seconds S] [--requests N] [--demo small|large] [--pg URL] [--no-sqlite]
//                     [--only getall|byid|list|save|bill|mix|large|fresh]   (one kind of call, e.g. under a profiler)
//                     [--serve DIR [--tokens N]]   (no load: writes each read's path, body and reply bytes and N
//                                      logins' tokens into DIR, serves until stdin closes; bench/wrk_server.sh
//                                      drives it with wrk)
//                     [--minutes M]   (the long run: the mix over HTTP for M minutes against the service in a process
//                                      of its own, its bills of 1 to 100 lines as a shop's are (the service's
//                                      statements differ with their lines), its resident and anonymous memory and
//                                      its allocator's heap in use and held every twentieth of the time, the
//                                      anonymous memory fifteen times as often (each half's mean, peak and trend);
//                                      at the end the calls failed, by route and status, with the first bodies of
//                                      each; a client SQL refused as busy is sent again a little later, as a clerk
//                                      told to try again would)
//                     [--slow-readers 2,5,8,16,32 [--answer-mb 29] [--bound-minutes 20]]
//                                     (no load: one reader per rate, in KB/s, of a client SQL answer of that
//                                      many MB, each on a connection of its own: served whole or cut, and after
//                                      how long; a reader still being served at the bound is said to be)
//
// PostgreSQL runs when --pg (or the environment variable DUMO_TEST_PG) names a server: a throwaway
// database is created there and dropped afterwards (the tests' fresh-database helper).
#include <httplib.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchTiming.h"
#include "BarcodePacket.h"
#include "BillPackets.h"
#include "core/Codec.h"
#include "core/DataSet.h"
#include "FreshDatabase.h"
#include "GatewayLogin.h"
#include "RawConnection.h"
#include "gateway/NetRequest.h"
#include "gateway/ReplyDataSet.h"
#include "server/db/BulkInsert.h"
#include "server/db/Database.h"
#include "server/db/PostgresConnection.h"
#include "server/demo/Demo.h"
#include "server/http/HttpService.h"
#include "server/http/RouteList.h"
#include "server/procs/ClientSqlSlots.h"
#include "server/sql/SqlTranslator.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPassword = "Bench-Pass-1";
constexpr int kSaveLines = 20;
constexpr int kLongBillLinesMost = 100;   // the long run's bills, as a shop's vary
// A large save: as many rows as an allocation line of 200 stores and 10 sizes.
const int kLargeSaveRows = BenchSize(2000, 20), kLargeSaves = BenchSize(60, 2);
// A goods list as a sales window asks for it: one brand, a page of codes from a starting code.
constexpr const char* kGoodsListSql =
    "select top 50 cInvCode, cInvName, cSeason, isnull(iInvOPrice, 0) as iInvOPrice, iInvCPrice "
    "from inventory where BrandId = @BrandId and cInvCode >= @cInvCode order by cInvCode";
constexpr const char* kColorGetAllSql = "SELECT * FROM color WHERE COALESCE(IsClosed, 0) = 0 ORDER BY ColorId";
constexpr const char* kGoodsByIdSql = "SELECT * FROM inventory WHERE InventoryID = @id";
constexpr const char* kBillHeaderSql =
    "INSERT INTO purchase (iAuditing, cCode, StoreID, dDate) VALUES (0, @c, @s, @d)";
constexpr const char* kBarcodeInsertSql =
    "INSERT INTO IBarcode (CBarcode, CInvCode, ColorId, SizeId) VALUES (@v1, @v2, @v3, @v4)";

struct Options {
    int clients = BenchSize(32, 2);
    double seconds = BenchSmallest() ? 0.2 : 3;
    long requests = BenchSize(500000, 200);   // per phase and side, so a run always ends
    std::string scale = "small";
    std::string pgUrl;
    bool sqlite = true;
    std::string only;
    std::string serveDir;
    int tokens = 1;
    double minutes = 0;
    std::vector<double> slowRates;   // KB/s
    double answerMb = 29;
    double boundMinutes = 20;
};

[[noreturn]] void Usage(const std::string& why) {
    std::fprintf(stderr, "%s\nusage: bench_server_load [--clients N] [--seconds S] [--requests N] "
                         "[--demo small|large] [--pg URL] [--no-sqlite]\n"
                         "                         [--only getall|byid|list|save|bill|mix|large|fresh] [--serve DIR [--tokens N]]\n"
                         "                         [--minutes M]\n"
                         "                         [--slow-readers KB/s,... [--answer-mb MB] [--bound-minutes M]]\n",
                 why.c_str());
    std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    if (const char* pg = std::getenv("DUMO_TEST_PG"); pg && *pg) o.pgUrl = pg;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) Usage(a + " needs a value");
            return argv[++i];
        };
        if (a == "--clients") o.clients = std::stoi(next());
        else if (a == "--seconds") o.seconds = std::stod(next());
        else if (a == "--requests") o.requests = std::stol(next());
        else if (a == "--demo") o.scale = next();
        else if (a == "--pg") o.pgUrl = next();
        else if (a == "--no-sqlite") o.sqlite = false;
        else if (a == "--only") o.only = next();
        else if (a == "--serve") o.serveDir = next();
        else if (a == "--tokens") o.tokens = std::stoi(next());
        else if (a == "--minutes") o.minutes = std::stod(next());
        else if (a == "--slow-readers") {
            const std::string list = next();
            for (size_t at = 0; at < list.size();) {
                const size_t comma = std::min(list.find(',', at), list.size());
                o.slowRates.push_back(std::stod(list.substr(at, comma - at)));
                at = comma + 1;
            }
        } else if (a == "--answer-mb") o.answerMb = std::stod(next());
        else if (a == "--bound-minutes") o.boundMinutes = std::stod(next());
        else Usage("unknown argument " + a);
    }
    if (o.clients < 1 || o.seconds <= 0 || o.requests < 1 || o.tokens < 1 || o.minutes < 0)
        Usage("clients, seconds, requests and tokens must be positive");
    if (std::any_of(o.slowRates.begin(), o.slowRates.end(), [](double r) { return r <= 0; }) || o.answerMb <= 0 ||
        o.boundMinutes <= 0)
        Usage("rates, the answer's size and the bound must be positive");
    return o;
}

// ---- the load itself

// How a call came out. Client SQL runs a few statements at a time (per login, per operator, in all) and refuses
// one beyond that at once (503, with its text), leaving the service's other threads to the other calls: a
// client that sends nothing but lists, or many clients of one operator, meet that refusal by design, and it is
// counted apart from the calls that failed. Only the calls served count towards calls per second.
enum class Outcome { Served, Busy, Failed };

// Runs work(client, rng) on every client until the time or the request budget is spent; the first tenth
// of the time warms caches and connections and is not counted. Returns calls served per second.
struct PhaseResult {
    double perSecond = 0;
    long calls = 0;
    long busy = 0;
    long failures = 0;
};

PhaseResult RunPhase(int clients, double seconds, long budget, const std::function<Outcome(int, std::mt19937&)>& work) {
    std::atomic<bool> counting{false}, stop{false};
    std::atomic<long> calls{0}, served{0}, busy{0}, failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            std::mt19937 rng(static_cast<unsigned>(i * 7919 + 17));
            while (!stop.load(std::memory_order_relaxed)) {
                const Outcome outcome = work(i, rng);
                if (!counting.load(std::memory_order_relaxed)) continue;
                (outcome == Outcome::Served ? served : outcome == Outcome::Busy ? busy : failures)
                    .fetch_add(1, std::memory_order_relaxed);
                if (calls.fetch_add(1, std::memory_order_relaxed) + 1 >= budget) stop = true;
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 10));
    counting = true;
    const auto start = Clock::now();
    while (!stop && Clock::now() - start < std::chrono::duration<double>(seconds))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const long counted = served.load();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    for (auto& t : threads) t.join();
    return {counted / elapsed, counted, busy.load(), failures.load()};
}

enum class Kind { ColorGetAll, GoodsById, GoodsList, Save, Bill, Mix };
constexpr Kind kKinds[] = {Kind::ColorGetAll, Kind::GoodsById, Kind::GoodsList, Kind::Save, Kind::Bill, Kind::Mix};
constexpr const char* kKindFlags[] = {"getall", "byid", "list", "save", "bill", "mix"};

const char* KindName(Kind k) {
    switch (k) {
        case Kind::ColorGetAll: return "colour GetAll (entity)";
        case Kind::GoodsById: return "goods GetById (entity)";
        case Kind::GoodsList: return "goods list (SelectFromSql)";
        case Kind::Save: return "20-row barcode save";
        case Kind::Bill: return "20-line purchase bill save";
        case Kind::Mix: return "mix 20/40/30/10";
    }
    return "";
}

// The mix of a shop's day: mostly lookups and lists, one save in ten calls.
Kind Pick(Kind k, std::mt19937& rng) {
    if (k != Kind::Mix) return k;
    const unsigned r = rng() % 10;
    return r < 2 ? Kind::ColorGetAll : r < 6 ? Kind::GoodsById : r < 9 ? Kind::GoodsList : Kind::Bill;
}

// What the reads ask for, drawn from the demo data.
struct Catalogue {
    std::vector<int64_t> goodsIds;
    std::vector<std::string> goodsCodes;
    std::vector<int64_t> brandIds;
    std::vector<std::pair<int64_t, int64_t>> cells;   // colour, size of a barcode
    int64_t storeId = 0;
    testkit::BillTemplate bill;                        // a new bill's empty structures, as the service gives them
    int billLinesMost = 0;                             // bills of 1 to this many lines; 0: kSaveLines each
    std::atomic<long> saveSerial{0};
};

void LoadCatalogue(db::Connection& c, Catalogue& cat) {
    for (const auto& r : c.Query("SELECT InventoryID, cInvCode FROM inventory ORDER BY InventoryID").rows) {
        cat.goodsIds.push_back(r[0].AsInteger());
        cat.goodsCodes.push_back(r[1].AsString());
    }
    for (const auto& r : c.Query("SELECT BrandId FROM brand").rows) cat.brandIds.push_back(r[0].AsInteger());
    for (const auto& r : c.Query("SELECT DISTINCT ColorId, SizeId FROM IBarcode ORDER BY ColorId, SizeId").rows)
        cat.cells.emplace_back(r[0].AsInteger(), r[1].AsInteger());
    cat.storeId = c.Query("SELECT MIN(StoreId) FROM store").rows.at(0).at(0).AsInteger();
    if (cat.goodsIds.empty() || cat.brandIds.empty() || cat.cells.empty())
        throw std::runtime_error("the demo data has no goods");
}

// One saved document's lines: new barcodes of one goods, unique across the run.
using SaveLine = testkit::BarcodeLine;

std::vector<SaveLine> NextSave(Catalogue& cat, std::mt19937& rng) {
    const long serial = cat.saveSerial.fetch_add(1);
    const std::string& goods = cat.goodsCodes[rng() % cat.goodsCodes.size()];
    std::vector<SaveLine> lines;
    for (int i = 0; i < kSaveLines; ++i) {
        const auto& cell = cat.cells[static_cast<size_t>(i) % cat.cells.size()];
        std::string barcode(1, 'L');   // (GCC 12 warns falsely on "L" + std::string)
        barcode += std::to_string(serial);
        barcode += '-';
        barcode += std::to_string(i);
        lines.push_back({std::move(barcode), goods, cell.first, cell.second});
    }
    return lines;
}

// One large save: kLargeSaveRows new barcodes over the goods and cells, unique across the run.
std::vector<SaveLine> NextLargeSave(Catalogue& cat) {
    const long serial = cat.saveSerial.fetch_add(1);
    std::vector<SaveLine> lines;
    for (int i = 0; i < kLargeSaveRows; ++i) {
        const auto& cell = cat.cells[static_cast<size_t>(i) % cat.cells.size()];
        std::string barcode(1, 'G');
        barcode += std::to_string(serial);
        barcode += '-';
        barcode += std::to_string(i);
        lines.push_back({std::move(barcode), cat.goodsCodes[static_cast<size_t>(i) % cat.goodsCodes.size()], cell.first,
                         cell.second});
    }
    return lines;
}

// One purchase bill: a header and kSaveLines lines (or 1 to the catalogue's most) of one piece each, one size row
// per line.
using BillLine = testkit::BillLine;
struct BillDraft {
    std::string code;
    std::vector<BillLine> lines;
};

BillDraft NextBill(Catalogue& cat, std::mt19937& rng) {
    BillDraft b;
    b.code = "PB" + std::to_string(cat.saveSerial.fetch_add(1));
    const int lines = cat.billLinesMost > 0 ? 1 + static_cast<int>(rng() % static_cast<unsigned>(cat.billLinesMost)) : kSaveLines;
    for (int i = 0; i < lines; ++i) {
        const auto& cell = cat.cells[rng() % cat.cells.size()];
        b.lines.push_back({cat.goodsCodes[rng() % cat.goodsCodes.size()], cell.first, cell.second, 59.0 + i});
    }
    return b;
}

std::string Body(TNetRequest& r) { return EncodeRequestBody(r.GetParamsXml()); }

// One client of the service: its own keep-alive connection and token. Given the service itself, it hands
// the same bodies to the service's handler without HTTP, which tells the transport's share of the cost.
class ServiceClient {
public:
    ServiceClient(int port, svc::HttpService* inProcess) : http_("127.0.0.1", port), inProcess_(inProcess) {
        http_.set_keep_alive(true);
        http_.set_tcp_nodelay(true);
        http_.set_connection_timeout(5);
        http_.set_read_timeout(60);
    }

    void Login(const std::string& user = "管理员") {
        TNetRequest r;
        r.AddParam("UserName", user);
        r.AddParam("Password", kPassword);
        r.AddParam("UserAccount", demo::kAccount);
        const std::string reply = Post("DALURL_Login_BackEnd", Body(r));
        TReplyDataSet rows;
        rows.SetData(TDataPacket(reply));
        if (!rows.FindRow("id_token")) throw std::runtime_error("login refused: " + reply.substr(0, 200));
        authorization_ = "Bearer " + rows.FieldByName("value").AsString();
        headers_ = {{"Authorization", authorization_}};
    }

    // The reply body; empty when the call failed or did not answer a packet (lastFailure() then says how).
    std::string Post(const std::string& route, const std::string& body) {
        if (inProcess_) {
            svc::Answer a = inProcess_->Handle(svc::RoutePath(route), body, authorization_);
            if (a.status == 200 && !a.refusal) return std::move(a.body);
            failure_ = {route, a.status, std::move(a.body)};
            return {};
        }
        auto res = http_.Post(svc::RoutePath(route), headers_, body, "application/x-www-form-urlencoded; charset=UTF-8");
        if (!res) {
            failure_ = {route, 0, httplib::to_string(res.error())};
            return {};
        }
        if (res->status != 200 || res->body.rfind("<?xml", 0) != 0) {
            failure_ = {route, res->status, std::move(res->body)};
            return {};
        }
        return std::move(res->body);
    }

    // How the last failed call failed: its route, its status (0: no answer, the text then says why) and its body.
    struct Failure {
        std::string route;
        int status = 0;
        std::string body;
    };
    const Failure& lastFailure() const { return failure_; }

    Outcome Call(Kind k, Catalogue& cat, std::mt19937& rng) {
        auto [route, body] = Request(k, cat, rng);
        return Send(route, body);
    }

    Outcome Send(const std::string& route, const std::string& body) {
        if (!Post(route, body).empty()) return Outcome::Served;
        return failure_.status == 503 && failure_.body == procs::kClientSqlBusyText ? Outcome::Busy : Outcome::Failed;
    }

    const std::string& authorization() const { return authorization_; }

    // The route and body of one call of the kind.
    std::pair<std::string, std::string> Request(Kind k, Catalogue& cat, std::mt19937& rng) {
        TNetRequest r;
        const char* route = nullptr;
        switch (k) {
            case Kind::ColorGetAll:
                route = "DALURL_Color_GetAll";
                r.AddParam("IsDeleted", "0");
                break;
            case Kind::GoodsById:
                route = "DALURL_Inventory_GetById";
                r.AddParam("id", std::to_string(cat.goodsIds[rng() % cat.goodsIds.size()]));
                break;
            case Kind::GoodsList:
                route = "DALURL_ServerScript_SelectFromSql";
                r.AddParam("cmdtext", kGoodsListSql);
                r.AddParam("@BrandId", std::to_string(cat.brandIds[rng() % cat.brandIds.size()]));
                r.AddParam("@cInvCode", cat.goodsCodes[rng() % cat.goodsCodes.size()]);
                break;
            case Kind::Save: {
                route = "DALURL_IBarcode_InsertOrUpdate";
                r.AddPacketParam("ds0", testkit::NewBarcodesPacket(NextSave(cat, rng)));
                break;
            }
            case Kind::Bill: {
                route = "DALURL_Purchase_InsertOrUpdate";
                const BillDraft b = NextBill(cat, rng);
                for (const auto& [name, packet] : testkit::NewBillPackets(cat.bill, b.code, cat.storeId, b.lines))
                    r.AddPacketParam(name, packet);
                break;
            }
            case Kind::Mix: return Request(Pick(k, rng), cat, rng);
        }
        return {route, Body(r)};
    }

private:
    httplib::Client http_;
    svc::HttpService* inProcess_;
    std::string authorization_;
    httplib::Headers headers_;
    Failure failure_;
};

// Failed calls counted by route and status, with the first few bodies of each, for the long run's end.
class FailureTally {
public:
    void Add(const ServiceClient::Failure& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        Entry& e = entries_[{f.route, f.status}];
        ++e.count;
        if (e.samples.size() < 3) e.samples.push_back(f.body.substr(0, 300));
    }

    void Print() const {
        std::lock_guard<std::mutex> lock(mutex_);
        if (entries_.empty()) return;
        std::printf("calls failed, by route and status (0: no answer), with the first bodies of each:\n");
        for (const auto& [key, e] : entries_) {
            std::printf("  %-36s %4d %8ld\n", key.first.c_str(), key.second, e.count);
            for (const std::string& body : e.samples) std::printf("      %s\n", body.c_str());
        }
    }

private:
    struct Entry {
        long count = 0;
        std::vector<std::string> samples;
    };
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, Entry> entries_;
};

// The same statements on a pooled connection of the store, without the service.
class DirectClient {
public:
    DirectClient(db::Database& database, const std::string& goodsListSql)
        : conn_(database.Acquire()), goodsListSql_(goodsListSql) {
        // a bill's lines and size rows in one multi-row statement each, as the service writes them
        billLinesSql_ = "INSERT INTO purchased (PurchaseID, itemno, cInvCode, ColorID, iMoney) VALUES ";
        billSizesSql_ = "INSERT INTO purchaseds (PurchaseID, itemno, sizeid, inum) VALUES ";
        for (int i = 0; i < kSaveLines; ++i) {
            const std::string n = std::to_string(i);
            billLinesSql_ += (i ? ", " : "") + ("(@i" + n + ", @n" + n + ", @g" + n + ", @c" + n + ", @m" + n + ")");
            billSizesSql_ += (i ? ", " : "") + ("(@i" + n + ", @n" + n + ", @z" + n + ", @q" + n + ")");
        }
    }

    Outcome Call(Kind k, Catalogue& cat, std::mt19937& rng) {
        try {
            return Run(k, cat, rng) ? Outcome::Served : Outcome::Failed;
        } catch (const db::DbError&) {
            return Outcome::Failed;
        }
    }

private:
    bool Run(Kind k, Catalogue& cat, std::mt19937& rng) {
        db::Connection& c = *conn_;
        switch (k) {
            case Kind::ColorGetAll: return !c.Query(kColorGetAllSql).rows.empty();
            case Kind::GoodsById:
                return c.Query(kGoodsByIdSql, {{"id", Value(cat.goodsIds[rng() % cat.goodsIds.size()])}}).rows.size() == 1;
            case Kind::GoodsList:
                c.Query(goodsListSql_, {{"BrandId", Value(std::to_string(cat.brandIds[rng() % cat.brandIds.size()]))},
                                        {"cInvCode", Value(cat.goodsCodes[rng() % cat.goodsCodes.size()])}});
                return true;
            case Kind::Save: {
                db::Transaction tx(c);
                for (const SaveLine& l : NextSave(cat, rng))
                    c.Insert(kBarcodeInsertSql, {{"v1", Value(l.barcode)}, {"v2", Value(l.goods)}, {"v3", Value(l.color)},
                                                 {"v4", Value(l.size)}}, "ibarcodeid");
                tx.Commit();
                return true;
            }
            case Kind::Bill: {
                const BillDraft b = NextBill(cat, rng);
                db::Transaction tx(c);
                const int64_t id = c.Insert(kBillHeaderSql, {{"c", Value(b.code)}, {"s", Value(cat.storeId)},
                                                             {"d", Value::FromDateTime(Today())}}, "PurchaseID");
                db::Params lines, sizes;
                for (size_t i = 0; i < b.lines.size(); ++i) {
                    const std::string n = std::to_string(i);
                    const BillLine& l = b.lines[i];
                    for (auto [name, v] : {std::pair{"i", Value(id)}, {"n", Value(static_cast<int64_t>(i + 1))},
                                           {"g", Value(l.goods)}, {"c", Value(l.color)}, {"m", Value(l.money)}})
                        lines.emplace_back(name + n, v);
                    for (auto [name, v] : {std::pair{"i", Value(id)}, {"n", Value(static_cast<int64_t>(i + 1))},
                                           {"z", Value(l.size)}, {"q", Value(1.0)}})
                        sizes.emplace_back(name + n, v);
                }
                c.Execute(billLinesSql_, lines);
                c.Execute(billSizesSql_, sizes);
                tx.Commit();
                return true;
            }
            case Kind::Mix: return Run(Pick(k, rng), cat, rng);
        }
        return false;
    }

    std::shared_ptr<db::Connection> conn_;
    std::string goodsListSql_, billLinesSql_, billSizesSql_;
};

// Each read answers what the statement answers directly, so the two sides do the same work.
TDataPacket ReplyTable(const std::string& reply, const std::string& name) {
    TReplyDataSet rows;
    rows.SetData(TDataPacket(reply));
    if (!rows.FindRow(name)) throw std::runtime_error("reply without " + name + ": " + reply.substr(0, 200));
    return TDataPacket(Base64Decode(rows.FieldByName("textvalue").AsString()));
}

// A new bill's structures, as a bill window asks for them.
void LoadBillStructures(ServiceClient& client, Catalogue& cat) {
    TNetRequest r;
    r.AddParam("id", "-1");
    const std::string reply = client.Post("DALURL_Purchase_GetById", Body(r));
    if (reply.empty()) throw std::runtime_error("no empty purchase bill");
    cat.bill = {ReplyTable(reply, "ds0"), ReplyTable(reply, "ds1"), ReplyTable(reply, "ds2")};
}

void CheckReplies(ServiceClient& client, db::Connection& c, Catalogue& cat, const std::string& goodsListSql) {
    auto rowsOf = [](const std::string& reply) {
        TDataSet table;
        table.SetData(ReplyTable(reply, "ds0"));
        return table.RecordCount();
    };
    TNetRequest colors;
    colors.AddParam("IsDeleted", "0");
    TNetRequest byId;
    byId.AddParam("id", std::to_string(cat.goodsIds.front()));
    TNetRequest list;
    list.AddParam("cmdtext", kGoodsListSql);
    list.AddParam("@BrandId", std::to_string(cat.brandIds.front()));
    list.AddParam("@cInvCode", cat.goodsCodes.front());
    const struct {
        const char* route;
        std::string body;
        size_t direct;
    } checks[] = {
        {"DALURL_Color_GetAll", Body(colors), c.Query(kColorGetAllSql).rows.size()},
        {"DALURL_Inventory_GetById", Body(byId), 1},
        {"DALURL_ServerScript_SelectFromSql", Body(list),
         c.Query(goodsListSql, {{"BrandId", Value(std::to_string(cat.brandIds.front()))},
                                {"cInvCode", Value(cat.goodsCodes.front())}}).rows.size()},
    };
    for (const auto& check : checks) {
        const std::string reply = client.Post(check.route, check.body);
        if (reply.empty()) throw std::runtime_error(std::string(check.route) + " failed");
        const int n = rowsOf(reply);
        if (n != static_cast<int>(check.direct) || n == 0)
            throw std::runtime_error(std::string(check.route) + ": " + std::to_string(n) + " rows, directly " +
                                     std::to_string(check.direct));
    }
    // the first bill of the run is stored with all its lines and size rows
    std::mt19937 rng;
    const long first = cat.saveSerial;
    if (client.Call(Kind::Bill, cat, rng) != Outcome::Served) throw std::runtime_error("the bill save failed");
    const auto counts = c.Query("SELECT COUNT(*), COUNT(DISTINCT s.sizeid) FROM purchase h JOIN purchased d ON "
                                "d.PurchaseID = h.PurchaseID JOIN purchaseds s ON s.PurchaseID = h.PurchaseID AND "
                                "s.itemno = d.itemno WHERE h.cCode = @c", {{"c", Value("PB" + std::to_string(first))}});
    if (counts.rows.at(0).at(0).AsInteger() != kSaveLines)
        throw std::runtime_error("the saved bill has " + counts.rows[0][0].AsString() + " lines");
}

void WriteFile(const std::filesystem::path& p, const std::string& text) {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) throw std::runtime_error("cannot write " + p.string());
    std::fclose(f);
}

// The load generator's logins are spread over this many operators, as the tills of a chain are: client SQL runs
// a few statements at a time per login and per operator, and a figure taken through one login or one operator
// would measure those limits instead of the service.
constexpr int kServeOperators = 8;

// Operators alike to the demo's manager (same password and rights), so that logins can be spread.
std::vector<std::string> AddServeOperators(db::Connection& c) {
    std::vector<std::string> names{"管理员"};
    for (int i = 1; i < kServeOperators; ++i) {
        names.push_back("压测" + std::to_string(i));
        c.Execute("INSERT INTO operator (cUserName, cPassword, bSuper, cRight, cType, cClass, cWhCode) "
                  "SELECT @n, cPassword, bSuper, cRight, cType, cClass, cWhCode FROM operator WHERE cUserName = @a",
                  {{"n", Value(names.back())}, {"a", Value(names.front())}});
    }
    return names;
}

// For a load generator of its own (wrk): each read's path, body and reply bytes, the port, and "tokens": one
// "Bearer ..." line per login, the logins taken in turn over the operators; "ready" last. Serves until stdin
// closes.
void Serve(const std::filesystem::path& dir, svc::HttpService& service, db::Database& database, ServiceClient& client,
           Catalogue& cat, int tokens) {
    std::mt19937 rng(7);
    for (size_t n = 0; n < std::size(kKinds); ++n) {
        const Kind k = kKinds[n];
        if (k != Kind::ColorGetAll && k != Kind::GoodsById && k != Kind::GoodsList) continue;
        auto [route, body] = client.Request(k, cat, rng);
        const std::string reply = client.Post(route, body);
        if (reply.empty()) throw std::runtime_error(std::string("no reply to ") + route);
        WriteFile(dir / (std::string(kKindFlags[n]) + ".path"), svc::RoutePath(route));
        WriteFile(dir / (std::string(kKindFlags[n]) + ".body"), body);
        WriteFile(dir / (std::string(kKindFlags[n]) + ".reply"), reply);
    }
    const std::vector<std::string> operators = AddServeOperators(*database.Acquire());
    std::string lines;
    ServiceClient login(service.port(), nullptr);
    for (int i = 0; i < tokens; ++i) {
        login.Login(operators[static_cast<size_t>(i) % operators.size()]);
        lines += login.authorization() + "\n";
    }
    WriteFile(dir / "tokens", lines);
    WriteFile(dir / "port", std::to_string(service.port()));
    WriteFile(dir / "ready", "");
    while (std::getchar() != EOF) {}
    service.Stop();
}

// Milliseconds per save over kLargeSaves saves in a row, after one that warms connection and statements:
// the median, and the worst, where a save held up by the transport shows.
struct SaveTimes {
    double median = 0, worst = 0;
};

// next() prepares a save (not timed) and returns it; the save itself is timed.
SaveTimes TimeSaves(const std::function<std::function<void()>()>& next) {
    next()();
    std::vector<double> ms;
    for (int i = 0; i < kLargeSaves; ++i) {
        const std::function<void()> save = next();
        const auto t = Clock::now();
        save();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

void RunLargeSaves(svc::HttpService& service, db::Database& database, Catalogue& cat, ServiceClient& handler) {
    constexpr const char* kRoute = "DALURL_IBarcode_InsertOrUpdate";
    GatewayLogin(service.port(), demo::kAccount, "管理员", kPassword);
    const SaveTimes http = TimeSaves([&] {
        auto r = std::make_shared<TNetRequest>();
        r->AddPacketParam("ds0", testkit::NewBarcodesPacket(NextLargeSave(cat)));
        return std::function<void()>([r] { r->Execute(kRoute); });
    });
    const SaveTimes inProcess = TimeSaves([&] {
        TNetRequest r;
        r.AddPacketParam("ds0", testkit::NewBarcodesPacket(NextLargeSave(cat)));
        return std::function<void()>([&handler, body = Body(r)] {
            if (handler.Post(kRoute, body).empty()) throw std::runtime_error("the large save failed in-process");
        });
    });
    const std::shared_ptr<db::Connection> conn = database.Acquire();
    const SaveTimes direct = TimeSaves([&] {
        std::vector<std::vector<Value>> rows;
        for (SaveLine& l : NextLargeSave(cat))
            rows.push_back({Value(std::move(l.barcode)), Value(std::move(l.goods)), Value(l.color), Value(l.size)});
        return std::function<void()>([&conn, rows = std::move(rows)] {
            db::Transaction tx(*conn);
            db::InsertRows(*conn, "IBarcode", {"CBarcode", "CInvCode", "ColorId", "SizeId"}, rows);
            tx.Commit();
        });
    });
    std::printf("%-32s %10s %10s %10s\n", "ms per save (median / worst)", "HTTP", "handler", "direct");
    std::printf("%-32s %4.1f/%5.1f %4.1f/%5.1f %4.1f/%5.1f\n", "2,000-row barcode save, 1 client", http.median,
                http.worst, inProcess.median, inProcess.worst, direct.median, direct.worst);
    std::fflush(stdout);
}

// The first statement (a goods read by id) on new connections of a PostgreSQL pool, taken one after another and
// held, as calls arriving at once take them: the ones the pool's spare opener made and readied beforehand, and
// the ones a caller that found none idle had to make.
void RunFreshConnections(const testdb::FreshDatabase& store, Catalogue& cat) {
    std::unique_ptr<db::Database> database = db::OpenDatabase(store.dataDir(), store.url(), 64);
    database->Migrate();
    const auto read = [&](db::Connection& c) {
        return c.Query(kGoodsByIdSql, {{"id", Value(cat.goodsIds[0])}}).rows.size() == 1;
    };
    read(*database->Acquire());   // a working pool has prepared it
    std::vector<double> readied, made;
    std::vector<std::shared_ptr<db::Connection>> held;
    for (int i = 0; i < 40; ++i) {
        held.push_back(database->Acquire());
        const bool warm = static_cast<db::PostgresConnection&>(*held.back()).StatementsSent() > 0;
        const auto t = Clock::now();
        if (!read(*held.back())) throw std::runtime_error("the goods read found nothing");
        (warm ? readied : made).push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 2 ? 0 : 150));
    }
    const auto median = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("%-32s %10s %10s\n", "first read on a new connection", "readied", "made");
    std::printf("%-32s %5.1f (%2zu) %5.1f (%2zu)\n", "ms, median (connections)", median(readied), readied.size(),
                median(made), made.size());
    std::fflush(stdout);
}

// A process's resident and anonymous (not file-mapped: its own, not the database's pages) memory in MB, its
// threads, and what its allocator hands out (in use) and holds in its heaps (in use or free), in MB.
struct ProcessMemory {
    double rss = 0, anon = 0;
    int threads = 0;
    double heapUsed = 0, heapHeld = 0;
};

// The allocator's figures of the calling process, in MB: in use, and held (in use or free).
std::pair<double, double> HeapMb() {
    const struct mallinfo2 m = mallinfo2();
    return {static_cast<double>(m.uordblks + m.hblkhd) / 1048576, static_cast<double>(m.arena + m.hblkhd) / 1048576};
}

// The service's process, seen from the benchmark's: /proc for its memory, a pair of pipes for its allocator's
// figures (a byte asks, two doubles answer; the asking pipe's end stops it).
struct ServiceProcess {
    pid_t pid = 0;
    int ask = -1, answer = -1;
};
ProcessMemory MemoryOf(const ServiceProcess& service, bool withHeap = true) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(service.pid) + "/status").c_str(), "r");
    ProcessMemory m;
    char line[256];
    while (f && std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) m.rss = std::atof(line + 6) / 1024;
        if (std::strncmp(line, "RssAnon:", 8) == 0) m.anon = std::atof(line + 8) / 1024;
        if (std::strncmp(line, "Threads:", 8) == 0) m.threads = std::atoi(line + 8);
    }
    if (f) std::fclose(f);
    double heap[2] = {0, 0};
    if (withHeap && write(service.ask, "m", 1) == 1 && read(service.answer, heap, sizeof heap) == sizeof heap) {
        m.heapUsed = heap[0];
        m.heapHeld = heap[1];
    }
    return m;
}

// A call refused as busy is sent again, as a clerk asked to try again would: first this long after, each pause
// twice the one before, at most this often.
constexpr auto kBusyPause = std::chrono::milliseconds(100);
constexpr int kBusyTries = 5;

// The long run: every client calls the mix through HTTP without pause for the whole time; the service's memory is
// read every twentieth of it. Levelled means the second half adds little beside the first.
void RunLong(const Options& o, std::vector<std::unique_ptr<ServiceClient>>& clients, Catalogue& cat,
             const ServiceProcess& service) {
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0}, busy{0}, servedAgain{0}, failures{0};
    FailureTally tally;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < clients.size(); ++i)
        threads.emplace_back([&, i] {
            std::mt19937 rng(static_cast<unsigned>(i * 7919 + 17));
            ServiceClient& client = *clients[i];
            while (!stop.load(std::memory_order_relaxed)) {
                const auto [route, body] = client.Request(Kind::Mix, cat, rng);
                Outcome outcome = client.Send(route, body);
                if (outcome == Outcome::Busy) {
                    busy.fetch_add(1, std::memory_order_relaxed);
                    for (int n = 1; n < kBusyTries && outcome == Outcome::Busy; ++n) {
                        std::this_thread::sleep_for(kBusyPause * (1 << (n - 1)));
                        outcome = client.Send(route, body);
                    }
                    if (outcome == Outcome::Served) servedAgain.fetch_add(1, std::memory_order_relaxed);
                }
                if (outcome != Outcome::Served) {
                    failures.fetch_add(1, std::memory_order_relaxed);
                    tally.Add(client.lastFailure());
                }
                calls.fetch_add(1, std::memory_order_relaxed);
            }
        });
    const double total = o.minutes * 60, step = total / 20;
    // Between the printed twentieths the anonymous memory is read every so often too: the service gives its freed
    // memory back now and then under load, so a single reading may fall just before or just after that, and a
    // half's level is the mean and the peak of its readings.
    constexpr int kReadingsPerStep = 15;
    const auto start = Clock::now();
    std::vector<ProcessMemory> curve;
    std::vector<std::pair<double, double>> readings;   // (seconds, anonymous MB)
    std::printf("%-8s %10s %9s %9s %9s %9s %8s %6s   (the service's process)\n", "minute", "calls", "RSS MB",
                "anon MB", "heap use", "heap held", "threads", "load");
    for (int n = 0; n <= 20 * kReadingsPerStep; ++n) {
        const double at = n * step / kReadingsPerStep;
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(at)));
        if (n % kReadingsPerStep != 0) {
            readings.emplace_back(at, MemoryOf(service, false).anon);
            continue;
        }
        curve.push_back(MemoryOf(service));
        readings.emplace_back(at, curve.back().anon);
        double load[1] = {0};
        getloadavg(load, 1);
        std::printf("%-8.1f %10ld %9.1f %9.1f %9.1f %9.1f %8d %6.1f\n", at / 60, calls.load(), curve.back().rss,
                    curve.back().anon, curve.back().heapUsed, curve.back().heapHeld, curve.back().threads, load[0]);
        std::fflush(stdout);
    }
    stop = true;
    for (auto& t : threads) t.join();
    const auto& first = curve[1];   // after the warm-up's first twentieth
    const auto& half = curve[10];
    const auto& last = curve.back();
    // A half's readings (the first after the warm-up's twentieth): mean, peak, and the least-squares trend in MB a
    // minute.
    struct Level { double mean = 0, peak = 0, perMinute = 0; };
    const auto levelOf = [&](double from, double to) {
        Level l;
        double n = 0, st = 0, sa = 0, stt = 0, sta = 0;
        for (const auto& [t, a] : readings) {
            if (t < from || t > to) continue;
            n += 1; st += t; sa += a; stt += t * t; sta += t * a;
            l.peak = std::max(l.peak, a);
        }
        if (n < 2) return l;
        l.mean = sa / n;
        l.perMinute = (n * sta - st * sa) / (n * stt - st * st) * 60;
        return l;
    };
    const Level h1 = levelOf(step, total / 2), h2 = levelOf(total / 2, total);
    std::printf("the service's anonymous memory: %.1f MB after the first twentieth, %.1f MB at half time, %.1f MB at "
                "the end: the second half added %.1f MB against %.1f MB in the first\n",
                first.anon, half.anon, last.anon, last.anon - half.anon, half.anon - first.anon);
    std::printf("read every %.1f s: the first half (after the first twentieth) %.1f MB on average, %.1f at most, trend "
                "%+.2f MB a minute; the second half %.1f MB on average, %.1f at most, trend %+.2f MB a minute\n",
                step / kReadingsPerStep, h1.mean, h1.peak, h1.perMinute, h2.mean, h2.peak, h2.perMinute);
    std::printf("the service's heap in use: %.1f, %.1f and %.1f MB (the second half added %.1f MB against %.1f MB); "
                "held: %.1f, %.1f and %.1f MB\n",
                first.heapUsed, half.heapUsed, last.heapUsed, last.heapUsed - half.heapUsed,
                half.heapUsed - first.heapUsed, first.heapHeld, half.heapHeld, last.heapHeld);
    std::printf("%ld calls: %ld failed; %ld client SQL refused as busy (503 with its text), %ld of them served when sent "
                "again (up to %d tries, the first %lld ms after, each pause twice the last)\n",
                calls.load(), failures.load(), busy.load(), servedAgain.load(), kBusyTries,
                static_cast<long long>(kBusyPause.count()));
    tally.Print();
}

// The long run's service in a process of its own, forked before this one holds anything else open, so that the
// memory read is the service's alone; the clients and the catalogue they draw on stay here.
void RunLongApart(const Options& o, const testdb::FreshDatabase& store, std::unique_ptr<db::Database>& database,
                  int poolSize) {
    database.reset();
    int ports[2], stop[2], heap[2];
    if (pipe(ports) != 0 || pipe(stop) != 0 || pipe(heap) != 0) throw std::runtime_error("no pipe for the service's process");
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(ports[0]);
        close(stop[1]);
        close(heap[0]);
        std::unique_ptr<db::Database> own = db::OpenDatabase(store.dataDir(), store.url(), poolSize);
        svc::ServiceSettings settings;
        settings.port = 0;
        settings.directoryPort = -1;
        settings.threads = 0;
        svc::HttpService service(*own, settings);
        svc::RegisterAllRoutes(service);
        service.Start();
        const int port = service.port();
        if (write(ports[1], &port, sizeof port) != sizeof port) _exit(1);
        char c;
        while (read(stop[0], &c, 1) > 0) {
            const auto [used, held] = HeapMb();
            const double figures[2] = {used, held};
            if (write(heap[1], figures, sizeof figures) != sizeof figures) break;
        }
        service.Stop();
        _exit(0);
    }
    close(ports[1]);
    close(stop[0]);
    close(heap[1]);
    int port = 0;
    if (read(ports[0], &port, sizeof port) != sizeof port) throw std::runtime_error("the service's process did not start");
    database = db::OpenDatabase(store.dataDir(), store.url(), poolSize);
    Catalogue cat;
    LoadCatalogue(*database->Acquire(), cat);
    cat.billLinesMost = kLongBillLinesMost;
    std::vector<std::unique_ptr<ServiceClient>> clients;
    for (int i = 0; i < o.clients; ++i) {
        clients.push_back(std::make_unique<ServiceClient>(port, nullptr));
        clients.back()->Login();
    }
    LoadBillStructures(*clients.front(), cat);
    RunLong(o, clients, cat, ServiceProcess{child, stop[1], heap[0]});
    close(stop[1]);
    close(heap[0]);
    waitpid(child, nullptr, 0);
}

// ---- slow readers

// A client SQL list of goods rows stored for it, about 400 bytes of text each.
constexpr const char* kSlowAnswerSql =
    "select cInvCode, cInvName, MemoText from inventory where cInvCode like 'SR%' order by cInvCode";

void AddSlowAnswerRows(db::Connection& c, int from, int count) {
    std::vector<std::vector<Value>> rows;
    for (int i = from; i < from + count; ++i) {
        std::string name = "慢读 " + std::to_string(i);
        name += std::string(100 - name.size(), 'x');
        rows.push_back({Value("SR" + std::to_string(1000000 + i)), Value(std::move(name)), Value(std::string(255, 'm'))});
    }
    db::Transaction tx(c);
    db::InsertRows(c, "inventory", {"cInvCode", "cInvName", "MemoText"}, rows);
    tx.Commit();
}

struct SlowRead {
    std::string outcome = "not answered";
    double seconds = 0;   // from the call to the outcome
    size_t got = 0;       // bytes taken, header and body
    size_t whole = 0;     // the header's and the body's length, once the header came
};

// The service's end of a connection from a loopback port, as the kernel lists it: whether it is still open, and
// the bytes it holds for the reader, unsent or unacknowledged.
struct ServiceEnd {
    bool found = false, open = false;
    size_t queued = 0;
};
ServiceEnd ServiceEndOf(int servicePort, int readerPort) {
    char local[8], remote[8];
    std::snprintf(local, sizeof local, "%04X", servicePort);
    std::snprintf(remote, sizeof remote, "%04X", readerPort);
    std::ifstream in("/proc/net/tcp");
    std::string line, slot, from, to, state, queues;
    std::getline(in, line);
    while (in >> slot >> from >> to >> state >> queues) {
        std::getline(in, line);
        if (from.substr(from.find(':') + 1) != local || to.substr(to.find(':') + 1) != remote) continue;
        return {true, state == "01", std::stoul(queues.substr(0, queues.find(':')), nullptr, 16)};
    }
    return {};
}

// Takes the answer on fd at most kbPerSecond, a tenth of a second's worth at a time (what the link did not bring
// in one tenth is not made up later beyond a second's worth), until it is whole, cut, or the bound comes. A cut
// is seen when the service closes its end: the kernel still brings the reader what the service had written (at the
// reader's pace, minutes of it), so the answer was cut when that falls short of the whole.
SlowRead ReadSlowly(int fd, int servicePort, double kbPerSecond, Clock::time_point start, Clock::time_point bound) {
    SlowRead r;
    sockaddr_in own{};
    socklen_t ownSize = sizeof own;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownSize);
    bool writtenWhole = false;
    int tick = 0;
    const double perTick = kbPerSecond * 1024 / 10;
    double allowance = 0;
    std::string head;
    std::vector<char> buf(1 << 16);
    for (auto next = start;;) {
        next += std::chrono::milliseconds(100);
        allowance = std::min(allowance + perTick, perTick * 10);
        while (allowance >= 1 && (r.whole == 0 || r.got < r.whole)) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) != 1) break;
            const ssize_t n = ::recv(fd, buf.data(), std::min(buf.size(), static_cast<size_t>(allowance)), 0);
            if (n <= 0) {
                r.outcome = "cut";
                r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
                return r;
            }
            allowance -= static_cast<double>(n);
            r.got += static_cast<size_t>(n);
            if (r.whole > 0) continue;
            head.append(buf.data(), static_cast<size_t>(n));
            const size_t end = head.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            const size_t length = head.find("Content-Length: ");
            if (head.rfind("HTTP/1.1 200", 0) != 0 || length == std::string::npos || length > end) {
                r.outcome = "refused: " + head.substr(0, head.find("\r\n"));
                return r;
            }
            r.whole = end + 4 + std::stoul(head.substr(length + 16));
        }
        r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!writtenWhole && ++tick % 10 == 0) {
            const ServiceEnd end = ServiceEndOf(servicePort, ntohs(own.sin_port));
            if (!end.found || !end.open) {
                int unread = 0;
                ::ioctl(fd, FIONREAD, &unread);
                writtenWhole = r.whole > 0 && r.got + static_cast<size_t>(std::max(unread, 0)) + end.queued >= r.whole;
                if (!writtenWhole) {
                    r.outcome = "cut";
                    return r;
                }
            }
        }
        if (r.whole > 0 && r.got >= r.whole) {
            r.outcome = "served whole";
            return r;
        }
        if (next >= bound) {
            r.outcome = "still served at the bound";
            return r;
        }
        std::this_thread::sleep_until(next);
    }
}

// One reader per rate of one long client SQL answer, each on its own connection with a receive buffer of 64 KB
// (as a till's line brings it, not as loopback could), the service's limits its own.
void RunSlowReaders(const Options& o, svc::HttpService& service, db::Database& database) {
    const double target = o.answerMb * 1048576;
    ServiceClient client(service.port(), nullptr);
    client.Login();
    TNetRequest call;
    call.AddParam("cmdtext", kSlowAnswerSql);
    const std::string body = Body(call);
    const auto answerBytes = [&] {
        const size_t n = client.Post("DALURL_ServerScript_SelectFromSql", body).size();
        if (n == 0) throw std::runtime_error("the long list failed: " + client.lastFailure().body.substr(0, 200));
        return n;
    };
    constexpr int kFirstRows = 10000;
    AddSlowAnswerRows(*database.Acquire(), 0, kFirstRows);
    const int rows = static_cast<int>(kFirstRows * target / static_cast<double>(answerBytes())) + 1;
    if (rows > kFirstRows) AddSlowAnswerRows(*database.Acquire(), kFirstRows, rows - kFirstRows);
    const size_t size = answerBytes();
    std::printf("a client SQL answer of %.1f MB (%d rows), one reader per rate, each with a receive buffer of 64 KB; "
                "bound %.0f minutes\n", static_cast<double>(size) / 1048576, std::max(rows, kFirstRows), o.boundMinutes);
    std::fflush(stdout);
    const std::string request = "POST " + svc::RoutePath("DALURL_ServerScript_SelectFromSql") +
                                " HTTP/1.1\r\nHost: x\r\nAuthorization: " + client.authorization() +
                                "\r\nContent-Type: application/x-www-form-urlencoded; charset=UTF-8\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    const auto bound = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.boundMinutes * 60));
    std::vector<SlowRead> results(o.slowRates.size());
    std::vector<std::thread> readers;
    std::vector<int> fds;
    for (size_t i = 0; i < o.slowRates.size(); ++i) {
        const int fd = testkit::ConnectLoopback(service.port(), 64 << 10);
        if (fd < 0) throw std::runtime_error("cannot connect a reader");
        fds.push_back(fd);
        const auto start = Clock::now();
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            throw std::runtime_error("cannot send a reader's call");
        // Client SQL runs a few statements at a time per login: the next call goes once this one is answering.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 120000) != 1) throw std::runtime_error("no answer began within two minutes");
        readers.emplace_back([&, i, fd, start] { results[i] = ReadSlowly(fd, service.port(), o.slowRates[i], start, bound); });
    }
    for (auto& t : readers) t.join();
    for (int fd : fds) ::close(fd);
    std::printf("%-10s %-28s %10s %16s\n", "KB/s", "outcome", "after s", "MB taken");
    for (size_t i = 0; i < results.size(); ++i)
        std::printf("%-10.0f %-28s %10.1f %7.2f of %5.2f\n", o.slowRates[i], results[i].outcome.c_str(),
                    results[i].seconds, static_cast<double>(results[i].got) / 1048576,
                    static_cast<double>(results[i].whole) / 1048576);
    std::fflush(stdout);
}

void RunBackend(const Options& o, bool postgres) {
    testdb::FreshDatabase store(postgres ? "postgresql" : "sqlite", false);
    // every service thread and every direct client holds a connection at once
    const int poolSize = std::max(64, o.clients) + o.clients + 8;
    std::unique_ptr<db::Database> database = db::OpenDatabase(store.dataDir(), store.url(), poolSize);
    database->Migrate();
    const auto seedStart = Clock::now();
    demo::Seed(*database, o.scale, kPassword);
    std::printf("\n== %s, demo data %s (seeded in %.1f s), %d clients, %.1f s per phase\n",
                postgres ? "PostgreSQL" : "SQLite", o.scale.c_str(),
                std::chrono::duration<double>(Clock::now() - seedStart).count(), o.clients, o.seconds);
    if (o.minutes > 0) return RunLongApart(o, store, database, poolSize);

    svc::ServiceSettings settings;
    settings.port = 0;
    settings.directoryPort = -1;
    settings.threads = 0;   // the service's own choice: workers sized to the cores
    svc::HttpService service(*database, settings);
    svc::RegisterAllRoutes(service);
    service.Start();
    if (!o.slowRates.empty()) return RunSlowReaders(o, service, *database);

    Catalogue cat;
    LoadCatalogue(*database->Acquire(), cat);
    const std::string goodsListSql =
        sqlx::PrepareClientSql(kGoodsListSql, sqlx::StatementKind::Select, database->backend()).sql;

    std::vector<std::unique_ptr<ServiceClient>> clients, handlers;
    for (int i = 0; i < o.clients; ++i) {
        clients.push_back(std::make_unique<ServiceClient>(service.port(), nullptr));
        clients.back()->Login();
        handlers.push_back(std::make_unique<ServiceClient>(service.port(), &service));
        handlers.back()->Login();
    }
    LoadBillStructures(*clients.front(), cat);
    CheckReplies(*clients.front(), *database->Acquire(), cat, goodsListSql);
    if (!o.serveDir.empty()) return Serve(o.serveDir, service, *database, *clients.front(), cat, o.tokens);

    if (o.only != "large" && o.only != "fresh")
        std::printf("%-32s %10s %10s %10s %9s %9s %s\n", "calls served/s", "HTTP", "handler", "direct", "overhead",
                    "failures", "busy (HTTP/handler)");
    for (size_t n = 0; n < std::size(kKinds); ++n) {
        const Kind k = kKinds[n];
        if (!o.only.empty() && o.only != kKindFlags[n]) continue;
        const PhaseResult viaService = RunPhase(o.clients, o.seconds, o.requests, [&](int i, std::mt19937& rng) {
            return clients[static_cast<size_t>(i)]->Call(k, cat, rng);
        });
        const PhaseResult viaHandler = RunPhase(o.clients, o.seconds, o.requests, [&](int i, std::mt19937& rng) {
            return handlers[static_cast<size_t>(i)]->Call(k, cat, rng);
        });
        std::vector<std::unique_ptr<DirectClient>> direct;
        for (int i = 0; i < o.clients; ++i) direct.push_back(std::make_unique<DirectClient>(*database, goodsListSql));
        const PhaseResult viaStore = RunPhase(o.clients, o.seconds, o.requests, [&](int i, std::mt19937& rng) {
            return direct[static_cast<size_t>(i)]->Call(k, cat, rng);
        });
        std::printf("%-32s %10.0f %10.0f %10.0f %8.2fx %9ld %6ld/%ld\n", KindName(k), viaService.perSecond,
                    viaHandler.perSecond, viaStore.perSecond, viaStore.perSecond / std::max(viaService.perSecond, 1e-9),
                    viaService.failures + viaHandler.failures + viaStore.failures, viaService.busy, viaHandler.busy);
        std::fflush(stdout);
    }
    if (o.only.empty() || o.only == "large") RunLargeSaves(service, *database, cat, *handlers.front());
    if (postgres && (o.only.empty() || o.only == "fresh")) RunFreshConnections(store, cat);
    service.Stop();
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = ParseOptions(argc, argv);
    // the throwaway PostgreSQL database is made where DUMO_TEST_PG points
    if (!o.pgUrl.empty()) setenv("DUMO_TEST_PG", o.pgUrl.c_str(), 1);
    try {
        if (o.sqlite) RunBackend(o, false);
        if (!o.pgUrl.empty()) RunBackend(o, true);
        else std::printf("\n(PostgreSQL skipped: give --pg URL or set DUMO_TEST_PG)\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_server_load: %s\n", e.what());
        return 1;
    }
    return 0;
}
