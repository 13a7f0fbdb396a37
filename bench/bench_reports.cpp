// The reports on the large demo account with two years of history: each report for the last month and for
// the last year through the service, beside the bare SQL aggregate of the same figures run straight on the
// storage (the floor); and shaping 100,000 summary rows with their size rows. SQLite, or PostgreSQL when
// DUMO_TEST_PG holds a server URL. "lines": the sale lines of a year through the sales report window itself,
// each step of the way timed (the call, the reading of the packet, the grid). DUMO_BENCH_STORE keeps a seeded
// account between runs: a folder for SQLite, a database URL for PostgreSQL. "lines-service": the service's part of
// "lines" alone, with the processor time it took (all threads) and the page faults it took, beside the floor of
// the same run (the same rows read straight from the storage): builds timed apart on a busy machine compare by
// their ratios to it. DUMO_BENCH_ONLY=REPORT or REPORT:TAB runs that
// report alone (for a profile), and DUMO_BENCH_REPS sets the runs of each timing (the best is shown, 3 by
// default). "lines-memory": the client's memory for the year's sale lines, the service in a process of its own:
// the largest resident size while the call is read into the window's dataset, beside what the loaded dataset
// keeps; then the sales report window asked for them, and asked again (its largest resident size the second time
// against the first: the old rows are let go before the new ones arrive).
// Usage: bench_reports [small|large|shaping|lines|lines-service|lines-memory]
#include <QApplication>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BenchTiming.h"
#include "FreshDatabase.h"
#include "GatewayLogin.h"
#include "KeptAccount.h"
#include "core/DataSetImpl.h"
#include "core/PacketReader.h"
#include "LoopbackService.h"
#include "dal/DalGlobals.h"
#include "reports/ReportCall.h"
#include "reports/ReportDef.h"
#include "reports/frmReport.h"
#include "ui/DumoGrid.h"
#include "gateway/NetRequest.h"
#include "gateway/ParamDataSet.h"
#include "gateway/Params.h"
#include "gateway/WebHelper.h"
#include "gateway/RouteTable.h"
#include "gateway/UserInfo.h"
#include "server/demo/Demo.h"
#include "server/demo/DemoHistory.h"
#include "server/wire/PacketWriter.h"

namespace {

// The large demo account with its history; the small one when the benchmark only checks that it still runs.
std::string DemoScale() { return BenchSmallest() ? "small" : "large"; }


const char* const kPassword = TKeptAccount::kPassword;

struct Floor {
    const char* what;
    std::vector<std::string> sql;   // @b, @e: the period
    std::vector<std::string> rowsAlone = {};   // a detail's rows without names, shown beside it
};

// The best of at least `reps` runs, and of more while the runs so far took under a third of a second (up to 30):
// a report of a few milliseconds is timed often enough that a busy moment of the machine does not decide it.
template <class F>
double BestSecondsOfMany(int reps, F&& f)
{
    double best = 1e9, spent = 0;
    for (int i = 0; i < reps || (i < 30 && spent < 0.3); ++i) {
        const double t = BestSeconds(1, f);
        best = std::min(best, t);
        spent += t;
    }
    return best;
}

// A family of documents as a report reads it: a second family of the report (returns) counts with sign -1;
// orders count once saved, the other documents once audited.
struct Docs {
    const char* h;
    const char* k;
    int sign = 1;
    bool audited = true;
};

const Docs kPurchases{"purchase", "PurchaseID"}, kPurchaseReturnsNet{"purback", "PurBackID", -1};
const Docs kSales{"sell", "SellId"}, kSalesReturnsNet{"sellback", "SellBackID", -1};

// joins: more tables joined after the lines (and size cells).
std::string From(const Docs& f, bool sizes = false, const std::string& joins = "")
{
    const std::string h = f.h, k = f.k;
    std::string sql = " from " + h + " h join " + h + "d d on d." + k + " = h." + k;
    if (sizes) sql += " join " + h + "ds s on s." + k + " = d." + k + " and s.itemno = d.itemno";
    if (!joins.empty()) sql += " " + joins;
    return sql + " where " + (f.audited ? "h.iAuditing = 1 and " : "") + "h.dDate >= @b and h.dDate < @e";
}

std::string Signed(const Docs& f, const std::string& expr) { return f.sign < 0 ? "-1 * (" + expr + ")" : expr; }

// Values of several families summed by the key's columns: a single family is grouped as it is, several are
// grouped over their union. Named: the summed rows with their colour's name and these columns of their goods
// (i.), joined once the rows are summed, as the report shows them.
std::string GroupedSums(const std::vector<Docs>& families, const std::vector<std::string>& keys,
                        const std::vector<std::string>& values, bool sizes, const char* goods = nullptr)
{
    std::string outerKeys, sums;
    for (size_t i = 0; i < keys.size(); ++i) outerKeys += std::string(i ? ", " : "") + "k" + std::to_string(i);
    std::string grouped;
    if (families.size() == 1) {
        std::string select, groupBy;
        for (size_t i = 0; i < keys.size(); ++i) {
            select += (i ? ", " : "") + keys[i] + " as k" + std::to_string(i);
            groupBy += (i ? ", " : "") + keys[i];
        }
        for (size_t i = 0; i < values.size(); ++i)
            select += ", sum(" + Signed(families[0], values[i]) + ") as v" + std::to_string(i);
        grouped = "select " + select + From(families[0], sizes) + " group by " + groupBy;
    } else {
        std::string inner;
        for (const Docs& f : families) {
            std::string select = "select ";
            for (size_t i = 0; i < keys.size(); ++i) select += (i ? ", " : "") + keys[i] + " as k" + std::to_string(i);
            for (size_t i = 0; i < values.size(); ++i) select += ", " + Signed(f, values[i]) + " as v" + std::to_string(i);
            inner += (inner.empty() ? "" : " union all ") + select + From(f, sizes);
        }
        for (size_t i = 0; i < values.size(); ++i)
            sums += std::string(i ? ", " : "") + "sum(v" + std::to_string(i) + ") as v" + std::to_string(i);
        grouped = "select " + outerKeys + ", " + sums + " from (" + inner + ") x group by " + outerKeys;
    }
    if (!goods) return grouped;
    return "select g.*, c.Name" + std::string(*goods ? ", " : "") + goods + " from (" + grouped +
           ") g left join color c on c.ColorId = g.k1" +
           (*goods ? " left join inventory i on i.cInvCode = g.k0" : "");
}

// A summary's figures summed by the storage alone: the lines' sums by goods and colour (and price where the
// report keeps prices apart) with the names and goods' columns the report shows, and the pieces by goods,
// colour and size.
std::vector<std::string> Summed(const std::vector<Docs>& families, const std::vector<std::string>& values,
                                const char* goods, bool byPrice = false)
{
    std::vector<std::string> keys = {"d.cInvCode", "d.ColorID"};
    if (byPrice) keys.push_back("d.iPrice");
    std::vector<std::string> sizeKeys = keys;
    sizeKeys.push_back("s.sizeid");
    return {GroupedSums(families, keys, values, false, goods), GroupedSums(families, sizeKeys, {"s.inum"}, true)};
}
// What the summaries show of their goods beside the colour's name.
const char* const kNoGoods = "";
const char* const kGoodsName = "i.cInvName";
const char* const kGoodsPrices = "i.iInvOPrice, i.DefaultDiscount";
const std::vector<std::string> kPiecesAndMoney = {"d.iNum", "d.iMoney"};
// Sales also sum the tag amounts and the discounted amounts.
const std::vector<std::string> kSaleSums = {"d.iNum", "d.iMoney", "d.iBMoney", "d.iSPrice * d.iNum"};

// A detail's rows as the storage holds them, without names, in the report's order: what the storage must
// read whatever the report shows.
std::vector<std::string> RowsAlone(const std::vector<Docs>& families)
{
    std::string sql;
    for (const Docs& f : families)
        sql += (sql.empty() ? "" : " union all ") + std::string("select h.") + f.k + ", h.dDate, h.cCode, d.cInvCode, " +
               "d.ColorID, " + Signed(f, "d.iNum") + ", d.iPrice, " + Signed(f, "d.iMoney") + From(f);
    return {sql + " order by 2, 3"};
}

// A detail as the report shows it: every column of its rows, the names joined to their ids as a statement
// written straight on the storage would, in the report's order.
std::vector<std::string> Rows(const std::vector<Docs>& families, std::string (*columns)(const Docs&),
                              const std::string& joins)
{
    std::string sql;
    for (const Docs& f : families)
        sql += (sql.empty() ? "" : " union all ") + std::string("select h.") + f.k + ", h.dDate, h.cCode, " +
               columns(f) + From(f, false, joins);
    return {sql + " order by 2, 3"};
}

std::string PurchaseColumns(const Docs& f)
{
    return "v.cVenName, st.cStoName, d.cInvCode, i.cInvName, d.ColorID, coalesce(c.Name, d.ColorName), " +
           Signed(f, "d.iNum") + ", d.iPrice, " + Signed(f, "d.iMoney") + ", h.CMemo, h.DPrintTime";
}
const std::string kPurchaseJoins = "left join vendor v on v.VendorID = h.VendorID left join store st on st.StoreId = "
                                   "h.StoreID left join inventory i on i.cInvCode = d.cInvCode left join color c on "
                                   "c.ColorId = d.ColorID";

std::string Ratio(const std::string& num, const std::string& den)
{
    return "case when " + den + " <> 0 then cast(round(cast(" + num + " * 1.0 / " + den + " as numeric), 4) as float) end";
}
std::string SaleColumns(const Docs& f)
{
    const bool sale = std::string(f.h) == "sell";
    return "st.cStoName, cu.cCusShortName, d.cInvCode, " + Signed(f, "d.iNum") + ", coalesce(c.Name, d.ColorName), " +
           "d.iPrice, " + Signed(f, "d.iBMoney") + ", d.iDiscount, " + Ratio("d.iMoney", "d.iNum") + ", " +
           Signed(f, "d.iSPrice * d.iNum") + ", " + Signed(f, "d.iMoney") + ", " + Ratio("d.iMoney", "d.iBMoney") +
           ", d.VipCardId, h.CMemo, " + (sale ? "d.MemoText" : "h.CMemo") + ", h.DPrintTime, b.CBraName, " +
           "k.CInvCName, i.cSeason";
}
const std::string kSaleJoins = "left join store st on st.StoreId = h.StoreID left join customer cu on cu.CustomerId = "
                               "h.CustomerID left join color c on c.ColorId = d.ColorID left join inventory i on "
                               "i.cInvCode = d.cInvCode left join brand b on b.BrandId = i.BrandId left join "
                               "InventoryC k on k.InventoryCId = i.InventoryCId";

// A statement's rows in date order with the balance after each row, from an opening row (k = 0).
std::string WithBalance(const std::string& rows)
{
    return "select x.id, x.d, x.c, x.m, sum(x.m) over (order by x.k, x.d, x.c, x.id rows between unbounded preceding "
           "and current row) from (" + rows + ") x order by x.k, x.d, x.c, x.id";
}

// The payables statement of one vendor: what was owed before the period, and the period's receipts, returns
// and payments in date order, with what is owed after each.
std::vector<std::string> Payables()
{
    const std::string docs = " where VendorID = 1 and iAuditing = 1";
    const std::string owed = "select coalesce(sum(case when coalesce(iPay, 1) <> 0 then iMoney else 0 end), 0) from ";
    const std::string in = " and dDate >= @b and dDate < @e";
    return {WithBalance("select 0 as id, 0 as k, null as d, '' as c, (" + owed + "purchase" + docs + " and dDate < @b) - (" +
                        owed + "purback" + docs + " and dDate < @b) - (select coalesce(sum(iMoney), 0) from pay where "
                        "VendorID = 1 and dDate < @b) as m union all select PurchaseID, 1, dDate, cCode, iMoney from "
                        "purchase" + docs + in + " union all select PurBackID, 1, dDate, cCode, -1 * iMoney from purback" +
                        docs + in + " union all select PayID, 1, dDate, cCode, -1 * iMoney from pay where VendorID = 1" +
                        in)};
}

// The cash book: the balance before the period, and the period's income and expense in date order, with the
// balance after each.
std::vector<std::string> CashBook()
{
    const std::string in = "case when cOpType = '收入' then iMoney else 0 end",
                      out = "case when cOpType = '支出' then iMoney else 0 end";
    return {WithBalance("select 0 as id, 0 as k, null as d, '' as c, (select coalesce(sum(" + in + " - " + out +
                        "), 0) from Cash where dDate < @b) as m union all select CashID, 1, dDate, cCode, " + in + " - " +
                        out + " from Cash where dDate >= @b and dDate < @e")};
}

// The four non-cash tenders of the period, each summed by its own key (refunds counted back).
std::vector<std::string> CardSums()
{
    const std::string sign = "case when r.RecieveType = '退款' then -1 else 1 end";
    std::vector<std::string> sql;
    for (const auto& [key, money] : {std::pair{"CardId", "ICardMoney"}, {"TicketNum", "ITicketMoney"},
                                     {"VipCardId", "IPileMoney"}, {"cBankName", "IBankMoney"}})
        sql.push_back(std::string("select r.") + key + ", sum(" + sign + " * r." + money + ")" +
                      (std::string(key) == "VipCardId" ? ", sum(" + sign + " * r.IPile)" : std::string()) +
                      " from recieve r where r.dDate >= @b and r.dDate < @e and coalesce(r." + money + ", 0) <> 0 " +
                      "group by r." + key + " order by r." + key);
    return sql;
}

// The receivables summary's figures summed by the storage alone: each movement table once for what was owed
// before the period and once for the period's own figures.
std::vector<std::string> Receivables()
{
    const std::string sale = "h.iMoney * coalesce(h.ITotalDiscount, 1) + coalesce(h.IYF, 0)";
    const std::string back = "h.iMoney + coalesce(h.IYF, 0)";
    const auto signedSum = [](const char* column) {
        return std::string("sum(case when r.RecieveType = '退款' then -1 else 1 end * coalesce(r.") + column + ", 0))";
    };
    const std::string before = " and dDate < @b group by CustomerID", in = " and dDate >= @b and dDate < @e group by CustomerID";
    const std::string sales = " from sell h where h.iAuditing = 1 and h.CustomerID is not null";
    const std::string backs = " from sellback h where h.iAuditing = 1 and h.CustomerID is not null";
    const std::string takings = " from recieve r where r.IAuditing = 1 and r.CustomerID is not null";
    return {"select h.CustomerID, sum(" + sale + ")" + sales + before,
            "select h.CustomerID, sum(" + sale + "), sum(h.iNum)" + sales + in,
            "select h.CustomerID, sum(" + back + ")" + backs + before,
            "select h.CustomerID, sum(" + back + "), sum(h.iNum)" + backs + in,
            "select r.CustomerID, " + signedSum("IMoney") + takings + before,
            "select r.CustomerID, " + signedSum("IMoney") + ", " + signedSum("ICashMoney") + ", " + signedSum("IBankMoney") +
                ", max(r.cBankName), " + signedSum("ITicketMoney") + ", " + signedSum("ICardMoney") + ", " +
                signedSum("IPileMoney") + takings + in};
}

void Shaping()
{
    TDataSet lines, sizes, summary;
    for (TDataSet* ds : {&lines, &summary}) {
        ds->AddFieldDef("cinvcode", FieldType::String, 20);
        ds->AddFieldDef("ColorID", FieldType::Integer);
        ds->AddFieldDef("iPrice", FieldType::Float);
        if (ds == &summary)
            for (int s = 1; s <= 6; ++s) ds->AddFieldDef("S_" + std::to_string(s), FieldType::Float);
        ds->AddFieldDef("iNum", FieldType::Float);
        ds->AddFieldDef("iMoney", FieldType::Float);
        ds->CreateDataSet();
    }
    summary.LogChanges = false;   // as the report windows keep their summaries
    sizes.AddFieldDef("CInvCode", FieldType::String, 20);
    sizes.AddFieldDef("ColorId", FieldType::Integer);
    sizes.AddFieldDef("sizeid", FieldType::Integer);
    sizes.AddFieldDef("INum", FieldType::Float);
    sizes.CreateDataSet();
    for (int i = 0; i < BenchSize(50000, 500); ++i)
        for (int color = 1; color <= 2; ++color) {
            const std::string code = std::string("D").append(std::to_string(100000 + i));
            lines.Append();
            lines.Fields(0).SetAsString(code);
            lines.Fields(1).SetAsInteger(color);
            lines.Fields(2).SetAsFloat(99);
            lines.Fields(3).SetAsFloat(6);
            lines.Fields(4).SetAsFloat(594);
            lines.Post();
            for (int s = 1; s <= 3; ++s) {
                sizes.Append();
                sizes.Fields(0).SetAsString(code);
                sizes.Fields(1).SetAsInteger(color);
                sizes.Fields(2).SetAsInteger((i + s) % 6 + 1);
                sizes.Fields(3).SetAsFloat(2);
                sizes.Post();
            }
        }
    const double t = BestSeconds(3, [&] { ShapeSummary(lines, sizes, summary, {"CInvCode", "ColorId"}); });
    std::printf("shaping %d summary rows from %d size rows: %.0f ms (target < 200 ms)\n", summary.RecordCount(),
                sizes.RecordCount(), t * 1000);
}

// The sale lines of the last year, step by step: the service alone (statement, names, packet and reply text,
// without HTTP), the transfer (the call less the service and the reading of its reply), the reading of the
// reply text up to the packet, the reading of the packet into the dataset, and the sales report window's whole
// query of its detail tab (call, reading, grid), beside the rows in order read straight from the storage.
double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The sales report's detail tab and the last year as its criteria, logged in as the administrator to the
// service on this port.
struct SaleLinesCall {
    const TReportDef& sales = *FindReportDef("TfrmSellReport");
    const TReportTab& lines = sales.Tabs.at(0);
    TCriteriaValues v;
};

SaleLinesCall LogInForSaleLines(int port, const std::string& account)
{
    GatewayLogin(port, account, "管理员", kPassword);
    CurrentUser.UserName = "管理员";
    CurrentUser.SetRights(std::string(180, '1'));
    CreateGlobals("", 0);
    SaleLinesCall call;
    call.v.Begin = IncMonth(Today(), -12) + 1;
    call.v.End = Today();
    return call;
}

int SaleLines(int argc, char** argv, bool serviceAlone)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool pg = std::getenv("DUMO_TEST_PG") != nullptr;
    TKeptAccount account(DemoScale());
    db::Database& database = account.database();
    auto service = MakeLoopbackService(database, 8);
    service->Start();
    const SaleLinesCall yearLines = LogInForSaleLines(service->port(), service->settings().account);
    const TReportDef& sales = yearLines.sales;
    const TReportTab& lines = yearLines.lines;
    const TCriteriaValues& v = yearLines.v;
    const int reps = std::getenv("DUMO_BENCH_REPS") ? std::atoi(std::getenv("DUMO_BENCH_REPS")) : 3;

    // The request as the call sends it: the rows' names and values.
    TNetRequest request;
    for (const TRequestRow& row : RequestRows(sales, lines, v)) request.AddParam(row.Name, row.Value);
    const std::string body = EncodeRequestBody(request.GetParamsXml());
    const std::string path = RouteTable().GetPath("DALURL_ServerScript_SelectFromSP");
    std::string answer;
    double serviceCpu = 1e9;
    long serviceFaults = 0;   // of the run with the least processor time
    const double serviceOnly = BestSeconds(reps, [&] {
        const double cpu0 = ProcessCpuSeconds();
        const long faults0 = MinorFaults();
        answer = service->Handle(path, body, "Bearer " + CurrentUser.Token).body;
        const double cpu = ProcessCpuSeconds() - cpu0;
        if (cpu < serviceCpu) serviceFaults = MinorFaults() - faults0;
        serviceCpu = std::min(serviceCpu, cpu);
    });
    const size_t replyBytes = answer.size();
    // The reply's bytes, to compare between builds (SQLite keeps the order of lines that tie from run to run).
    uint64_t replyHash = 1469598103934665603ULL;
    for (const char ch : answer) replyHash = (replyHash ^ static_cast<unsigned char>(ch)) * 1099511628211ULL;
    auto conn = database.Acquire();
    const auto timeStatements = [&](const std::vector<std::string>& statements) {
        return BestSeconds(reps, [&] {
            for (const std::string& sql : statements)
                conn->Query(sql, {{"b", Value::FromDateTime(v.Begin)}, {"e", Value::FromDateTime(v.End + 1)}});
        });
    };
    if (serviceAlone) {
        // The same rows read straight from the storage in the same run, after the service's runs: the service's
        // time against it can be compared between builds timed minutes apart on a shared machine.
        answer.clear();
        answer.shrink_to_fit();
        double floorCpu = 1e9;
        const double floor = BestSeconds(reps, [&] {
            const double cpu0 = ProcessCpuSeconds();
            conn->Query(Rows({kSales, kSalesReturnsNet}, SaleColumns, kSaleJoins)[0],
                        {{"b", Value::FromDateTime(v.Begin)}, {"e", Value::FromDateTime(v.End + 1)}});
            floorCpu = std::min(floorCpu, ProcessCpuSeconds() - cpu0);
        });
        double load[3] = {};
        getloadavg(load, 3);
        std::printf("%s: sale lines of a year, reply %.1f MB (hash %016llx): service %.0f ms, processor time %.0f ms, "
                    "%ld page faults; floor %.0f ms, processor time %.0f ms: service %.2fx the floor, processor time "
                    "%.2fx (load %.1f)\n",
                    pg ? "PostgreSQL" : "SQLite", replyBytes / 1e6, static_cast<unsigned long long>(replyHash),
                    serviceOnly * 1000, serviceCpu * 1000, serviceFaults, floor * 1000, floorCpu * 1000,
                    serviceOnly / floor, serviceCpu / floorCpu, load[0]);
        service->Stop();
        return 0;
    }
    TDataPacket packet;
    const double replyRead = BestSeconds(reps, [&] {
        std::string text = answer;   // given up by the reading: a fresh copy each time, outside the timing
        const auto t0 = std::chrono::steady_clock::now();
        TNetRequest reading;
        reading.ReadReply(std::move(text));
        packet = reading.GetPacket("ds0");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    });
    answer.clear();
    answer.shrink_to_fit();

    std::vector<TDataPacket> reply;
    const double call = BestSeconds(reps, [&] { reply = CallReport(sales, lines, v); });
    // Lines of one bill tie in the report's order, which the storage need not keep from one run to the next
    // (PostgreSQL does not): the same rows give a packet of the same length.
    if (reply.empty() || reply.at(0).Xml().size() != packet.Xml().size()) {
        std::fprintf(stderr, "the call's packet differs from the service's own reply read back\n");
        return 1;
    }
    packet = TDataPacket();
    TDataSet ds;
    const double read = BestSeconds(reps, [&] { ds.SetData(reply.at(0)); });
    // The same packet through the general XML reader alone, which reads the packets of other forms.
    const double readXml = BestSeconds(reps, [&] {
        TableData t;
        ReadPacket(reply.at(0).Xml(), t, TRowReading::XmlReader);
    });
    TfrmReport w(sales);
    w.resize(1280, 720);
    w.show();
    w.SetDates(v.Begin, v.End);
    w.ShowTab(0);
    const double window = BestSeconds(reps, [&] {
        w.QueryTab(0);
        QApplication::processEvents();
    });
    const double floor = timeStatements(Rows({kSales, kSalesReturnsNet}, SaleColumns, kSaleJoins));
    const double rowsAlone = timeStatements(RowsAlone({kSales, kSalesReturnsNet}));
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("%s: sale lines of a year, %d rows x %d columns, packet %.1f MB, reply %.1f MB (load %.1f)\n",
                pg ? "PostgreSQL" : "SQLite", ds.RecordCount(), ds.FieldCount(), reply.at(0).Xml().size() / 1e6,
                replyBytes / 1e6, load[0]);
    std::printf("service %.0f ms, transfer %.0f ms, reply text read %.0f ms, packet read %.0f ms (XML reader alone "
                "%.0f ms), grid %.0f ms\n",
                serviceOnly * 1000, (call - serviceOnly - replyRead) * 1000, replyRead * 1000, read * 1000,
                readXml * 1000, (window - call - read) * 1000);
    std::printf("call %.0f ms, the window's query %.0f ms (target < 3000), floor %.0f ms (%.1fx); the rows alone, "
                "without names and 15 of the columns, %.0f ms (%.1fx)\n", call * 1000, window * 1000, floor * 1000,
                window / floor, rowsAlone * 1000, window / rowsAlone);
    w.close();
    service->Stop();
    return 0;
}


// The client's resident size in megabytes.
double RssMb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The largest resident size while `step` runs, looked at every 2 ms.
template <class F>
double PeakRssMbWhile(F&& step)
{
    std::atomic<bool> done{false};
    std::atomic<double> peak{RssMb()};
    std::thread watch([&] {
        while (!done) {
            peak = std::max(peak.load(), RssMb());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    step();
    done = true;
    watch.join();
    return std::max(peak.load(), RssMb());
}

int SaleLinesMemory(int argc, char** argv)
{
    const bool pg = std::getenv("DUMO_TEST_PG") != nullptr;
    // The account in a store both processes open: the one named, else a fresh one made here.
    std::optional<testdb::FreshDatabase> fresh;
    std::string folder;
    if (!std::getenv("DUMO_BENCH_STORE")) {
        if (pg) {
            fresh.emplace("postgresql", false);
            setenv("DUMO_BENCH_STORE", fresh->url().c_str(), 1);
        } else {
            char name[] = "/tmp/bench-lines-XXXXXX";
            folder = mkdtemp(name);
            setenv("DUMO_BENCH_STORE", folder.c_str(), 1);
        }
    }
    { TKeptAccount seeded(DemoScale()); }
    int ports[2], stop[2];
    if (pipe(ports) != 0 || pipe(stop) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
        // The service: it answers until the client closes its end of the pipe.
        close(ports[0]);
        close(stop[1]);
        TKeptAccount account(DemoScale());
        auto service = MakeLoopbackService(account.database(), 8);
        service->Start();
        const int port = service->port();
        if (write(ports[1], &port, sizeof port) != sizeof port) _exit(1);
        char c;
        while (read(stop[0], &c, 1) > 0) {
        }
        service->Stop();
        _exit(0);
    }
    close(ports[1]);
    close(stop[0]);
    int port = 0;
    if (read(ports[0], &port, sizeof port) != sizeof port) return 1;

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const SaleLinesCall yearLines = LogInForSaleLines(port, svc::ServiceSettings{}.account);
    const TReportDef& sales = yearLines.sales;
    const TReportTab& lines = yearLines.lines;
    const TCriteriaValues& v = yearLines.v;
    // Once first, so that what stays for good (the names, the connection, the code's first use) is not counted.
    {
        TDataSet warm;
        warm.SetData(CallReport(sales, lines, v).at(0));
    }
    malloc_trim(0);
    const double before = RssMb();
    TDataSet ds;
    const double peak = PeakRssMbWhile([&] {
        std::vector<TDataPacket> reply = CallReport(sales, lines, v);
        ds.SetData(reply.at(0));
    });
    malloc_trim(0);
    const double loaded = RssMb();
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("%s: sale lines of a year into the client, %d rows x %d columns (load %.1f)\n", pg ? "PostgreSQL" : "SQLite",
                ds.RecordCount(), ds.FieldCount(), load[0]);
    std::printf("client RSS before %.0f MB, peak %.0f MB (+%.0f MB), with the dataset loaded %.0f MB (+%.0f MB): peak %.2fx "
                "the loaded dataset (target <= 2x)\n", before, peak, peak - before, loaded, loaded - before,
                (peak - before) / std::max(loaded - before, 1.0));
    const double dataset = loaded - before;
    ds.Close();
    malloc_trim(0);

    // The window's detail tab, as the user asks for it and then asks again.
    const double windowBefore = RssMb();
    {
        TfrmReport w(sales);
        w.SetDates(v.Begin, v.End);
        w.ShowTab(0);
        const double once = PeakRssMbWhile([&] { w.QueryTab(0); }) - windowBefore;
        const int rows = w.Data(0).RecordCount();
        const double again = PeakRssMbWhile([&] { w.QueryTab(0); }) - windowBefore;
        getloadavg(load, 3);
        std::printf("the sales report window, %d rows: peak +%.0f MB asked once, +%.0f MB asked again (%.2fx; the dataset "
                    "alone %.0f MB, so asked again it holds %.2f of them at its peak against %.2f once; load %.1f)\n",
                    rows, once, again, again / std::max(once, 1.0), dataset, again / std::max(dataset, 1.0),
                    once / std::max(dataset, 1.0), load[0]);
    }
    close(stop[1]);
    waitpid(child, nullptr, 0);
    if (!folder.empty()) std::filesystem::remove_all(folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string scale = argc > 1 ? argv[1] : DemoScale();
    if (scale == "lines" || scale == "lines-service") return SaleLines(argc, argv, scale == "lines-service");
    if (scale == "lines-memory") return SaleLinesMemory(argc, argv);
    Shaping();
    if (scale == "shaping") return 0;
    const bool pg = std::getenv("DUMO_TEST_PG") != nullptr;
    // A kept account skips the seeding, and its timing.
    std::optional<TKeptAccount> kept;
    std::optional<testdb::FreshDatabase> fresh;
    if (std::getenv("DUMO_BENCH_STORE")) {
        kept.emplace(scale);
        std::printf("%s, %s demo: kept account\n", pg ? "PostgreSQL" : "SQLite", scale.c_str());
    } else {
        fresh.emplace(pg ? "postgresql" : "sqlite");
        const double seed = BestSeconds(1, [&] { demo::Seed(fresh->database(), scale, kPassword); });
        demo::HistoryCounts made;
        const double history = BestSeconds(1, [&] { made = demo::SeedHistory(fresh->database(), scale); });
        std::printf("%s, %s demo: account %.1f s; history %.1f s (%lld stores, %lld sales, %lld sale lines, %lld documents)\n",
                    pg ? "PostgreSQL" : "SQLite", scale.c_str(), seed, history, static_cast<long long>(made.stores),
                    static_cast<long long>(made.sales), static_cast<long long>(made.saleLines),
                    static_cast<long long>(made.documents));
        fresh->database().Acquire()->Execute("analyze");
    }
    db::Database& database = kept ? kept->database() : fresh->database();
    auto conn = database.Acquire();
    auto service = MakeLoopbackService(database, 8);
    // The cheapest call a report can make: a procedure that answers an empty table.
    service->procs().Add({"bench_empty", {}, true, {}, [](svc::Context&, const svc::ProcArgs&) {
                              db::ResultSet none;
                              none.columns.push_back({"id", FieldType::Integer, 0});
                              svc::Reply r;
                              r.Table("ds0", TDataPacket(wire::WritePacket(none)));
                              return r;
                          }});
    service->Start();
    GatewayLogin(service->port(), service->settings().account, "管理员", kPassword);
    CurrentUser.UserName = "管理员";

    const TDateTime today = Today();
    struct Period { const char* name; TDateTime begin, end; };
    const DateParts now = DecodeDate(today);
    const TDateTime monthStart = EncodeDate(now.year, now.month, 1);
    const Period periods[] = {{"month", IncMonth(monthStart, -1), monthStart - 1}, {"year", IncMonth(today, -12) + 1, today}};

    struct Item { const char* report; int tab; Floor floor; bool party = false; };
    const std::vector<Item> items = {
        {"TfrmPurchaseReport", 1, {"purchases less returns", Summed({kPurchases, kPurchaseReturnsNet}, kPiecesAndMoney, kNoGoods)}},
        {"TfrmPurchaseReport", 0, {"purchase lines", Rows({kPurchases, kPurchaseReturnsNet}, PurchaseColumns, kPurchaseJoins),
                                     RowsAlone({kPurchases, kPurchaseReturnsNet})}},
        {"TfrmPurbackReport", 1, {"purchase returns", Summed({{"purback", "PurBackID"}}, kPiecesAndMoney, kNoGoods, true)}},
        {"TfrmSellReport", 1, {"sales", Summed({kSales, kSalesReturnsNet}, kSaleSums, kGoodsPrices)}},
        {"TfrmSellReport", 0, {"sale lines", Rows({kSales, kSalesReturnsNet}, SaleColumns, kSaleJoins),
                                 RowsAlone({kSales, kSalesReturnsNet})}},
        {"TfrmSellReport", 3, {"sales returns", Summed({{"sellback", "SellBackID"}}, kSaleSums, kGoodsPrices)}},
        {"TfrmAdjustReport", 1, {"transfers", Summed({{"adjust", "AdjustId"}}, kPiecesAndMoney, kNoGoods)}},
        {"TfrmCheckInvReport", 1, {"gains and losses", Summed({{"checkinv", "CheckInvId"}}, kPiecesAndMoney, kGoodsName)}},
        {"TfrmPurOrderReport", 0, {"purchase orders", Summed({{"purorder", "PurOrderID", 1, false}}, kPiecesAndMoney, kGoodsName)}},
        {"TfrmSellOrderReport", 0, {"sales orders", Summed({{"sellorder", "SellOrderID", 1, false}}, kPiecesAndMoney, kGoodsName)}},
        {"TfrmPayReportList", 0, {"payables", Payables()}, true},
        {"TfrmCashReport", 0, {"cash book", CashBook()}},
        // Per customer, the period's sales, returns, pieces and receipts by tender (refunds counted back), and
        // what was owed before the period: the report's figures, without names or closed account periods.
        {"TfrmRecieveReport", 0, {"receivables", Receivables()}},
        // Every receipt of the period with the sale or return it settles: the report lists them.
        {"TfrmRecieveSummary", 0, {"takings", {"select r.dDate, r.RecieveType, r.cCode, r.cUserName, r.IMoney, r.ICashMoney, "
                                              "r.IBankMoney, r.cBankName, r.ITicketMoney, r.ICardMoney, r.IPileMoney, "
                                              "s.cCode, s.StoreID, s.iNum, sb.cCode, sb.StoreID, sb.iNum from recieve r "
                                              "left join sell s on s.SellId = r.SID left join sellback sb on "
                                              "sb.SellBackID = r.SBID where r.dDate >= @b and r.dDate < @e order by "
                                              "r.dDate, r.cCode"}}},
        // The four tenders of the report, each summed by its own key.
        {"TfrmRecieveCardDetail", 0, {"card detail", CardSums()}},
    };
    const std::string only = std::getenv("DUMO_BENCH_ONLY") ? std::getenv("DUMO_BENCH_ONLY") : "";
    const int reps = std::getenv("DUMO_BENCH_REPS") ? std::max(1, std::atoi(std::getenv("DUMO_BENCH_REPS"))) : 3;
    // Through the reports' own client path (request table, call, reply read into a dataset): the part of every
    // report's time that no statement can save.
    const double emptyCall = BestSeconds(std::max(reps, 20), [&] {
        TParamDataSet table;
        table.SetData(ParamsToPacket(TParams()));
        AppendParamRow(table, "cmdname", "", "", 0, "bench_empty;1", std::nullopt);
        TDataSet ds;
        ds.SetData(TWebHelper::SelectDataArray("DALURL_ServerScript_SelectFromSP", &table).at(0));
    });
    std::printf("the cheapest call (an empty procedure through the same client path): %.2f ms\n", emptyCall * 1000);
    // "less call": the report less the cheapest call's time, against the floor; where a floor is a fraction of a
    // millisecond the call itself decides the ratio.
    std::printf("%-24s %-4s %-6s %10s %10s %8s %8s %10s\n", "report", "tab", "period", "rows", "report ms", "floor ms",
                "ratio", "less call");
    for (const Period& p : periods) {
        for (const Item& it : items) {
            if (!only.empty() && only != it.report && only != std::string(it.report) + ":" + std::to_string(it.tab))
                continue;
            const TReportDef& reportDef = *FindReportDef(it.report);
            TCriteriaValues v;
            v.Begin = p.begin;
            v.End = p.end;
            // Only the report that needs a party is given one: the others cover every vendor and customer, as
            // their floors do.
            v.Vendor = it.party ? 1 : 0;
            size_t rows = 0;
            const double report = BestSecondsOfMany(reps, [&] {
                const std::vector<TDataPacket> reply = CallReport(reportDef, reportDef.Tabs.at(static_cast<size_t>(it.tab)), v);
                TDataSet ds;
                ds.SetData(reply.at(0));
                rows = static_cast<size_t>(ds.RecordCount());
            });
            const auto timeStatements = [&](const std::vector<std::string>& statements) {
                return BestSecondsOfMany(reps, [&] {
                    for (const std::string& sql : statements)
                        conn->Query(sql, {{"b", Value::FromDateTime(p.begin)}, {"e", Value::FromDateTime(p.end + 1)}});
                });
            };
            const double floor = timeStatements(it.floor.sql);
            std::printf("%-24s %-4d %-6s %10zu %10.1f %8.1f %8.1f %10.1f\n", it.report, it.tab, p.name, rows,
                        report * 1000, floor * 1000, floor > 0 ? report / floor : 0,
                        floor > 0 ? std::max(0.0, report - emptyCall) / floor : 0);
            if (!it.floor.rowsAlone.empty()) {
                const double alone = timeStatements(it.floor.rowsAlone);
                std::printf("%-24s %-4s %-6s %10s %10s %8.1f %8.1f %10.1f\n", "  the rows alone, no names", "", "", "",
                            "", alone * 1000, report / alone, std::max(0.0, report - emptyCall) / alone);
            }
        }
    }
    service->Stop();
    return 0;
}
