// The stock reports on the demo account with two years of history, through the service, each beside the bare
// SQL of the same figures run straight on the storage (the floor): the stock summary of all goods today and
// at past dates, the ledger of one goods code over two years, purchase-sell-stock for a year, slow movers, the
// daily sales chart for a year, and the month-end closing of one month (and its undoing). SQLite, or
// PostgreSQL when DUMO_TEST_PG holds a server URL; DUMO_BENCH_STORE keeps the account (KeptAccount.h).
// Usage: bench_stock_reports [small|large] [report]
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "FreshDatabase.h"
#include "GatewayLogin.h"
#include "KeptAccount.h"
#include "LoopbackService.h"
#include "core/DataSet.h"
#include "gateway/UserInfo.h"
#include "gateway/WebHelper.h"
#include "dal/DalWeb.h"
#include "server/demo/Demo.h"
#include "server/demo/DemoHistory.h"
#include "server/documents/StockPosting.h"
#include "bills/BillKind.h"

namespace {

const char* const kPassword = TKeptAccount::kPassword;

std::string Dot(TDateTime d) { return FormatDateTime(kDotDateFormat, d); }

size_t Rows(const TDataPacket& p)
{
    TDataSet ds;
    ds.SetData(p);
    return ds.Active() ? static_cast<size_t>(ds.RecordCount()) : 0;
}

// The ledger's rows as bare SQL: one per moved line of the goods code before the day @e, with the bill's date
// and number, the store's name, the counterpart's name (customer, supplier or the other store), the colour's
// name and the pieces, in the order of date and number.
std::string LedgerRowsSql()
{
    struct Part {
        const char* kind;
        const char* store;
        const char* counterpart;   // joined as u, its name as u.n
    };
    const Part parts[] = {
        {"Sell", "StoreID", "(SELECT CustomerId AS id, cCusName AS n FROM customer) u ON u.id = h.CustomerID"},
        {"SellBack", "StoreID", "(SELECT CustomerId AS id, cCusName AS n FROM customer) u ON u.id = h.CustomerID"},
        {"Purchase", "StoreID", "(SELECT VendorID AS id, cVenName AS n FROM vendor) u ON u.id = h.VendorID"},
        {"PurBack", "StoreID", "(SELECT VendorID AS id, cVenName AS n FROM vendor) u ON u.id = h.VendorID"},
        {"Adjust", "StoreIDout", "(SELECT StoreId AS id, cStoName AS n FROM store) u ON u.id = h.StoreIDin"},
        {"Adjust", "StoreIDin", "(SELECT StoreId AS id, cStoName AS n FROM store) u ON u.id = h.StoreIDout"},
        {"CheckInv", "StoreID", "(SELECT 0 AS id, '' AS n) u ON u.id = 1"},
    };
    std::string sql;
    for (const Part& p : parts) {
        const bills::BillKind& k = *bills::FindBillKind(p.kind);
        sql += (sql.empty() ? "" : " UNION ALL ") + std::string("SELECT h.dDate AS ddate, h.cCode AS ccode, st.cStoName, u.n, ") +
               "c.Name, SUM(s.inum) FROM " + k.header + " h JOIN " + k.lines() + " d ON d." + k.key + " = h." + k.key +
               " JOIN " + k.sizes() + " s ON s." + k.key + " = d." + k.key + " AND s.itemno = d.itemno LEFT JOIN store st "
               "ON st.StoreId = h." + p.store + " LEFT JOIN color c ON c.ColorId = d.ColorID LEFT JOIN " + p.counterpart +
               " WHERE h.iAuditing = 1 AND h.dDate < @e AND d.cInvCode = @c GROUP BY h." + k.key + ", d.itemno, h.dDate, "
               "h.cCode, st.cStoName, u.n, c.Name";
    }
    return sql + " ORDER BY 1, 2";
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string scale = argc > 1 ? argv[1] : BenchSmallest() ? "small" : "large";
    const bool pg = std::getenv("DUMO_TEST_PG") != nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    TKeptAccount account(scale);
    const demo::HistoryCounts& made = account.made;
    std::printf("%s, %s demo: account and history %.1f s (%lld stores, %lld sales, %lld sale lines, %lld documents)\n",
                pg ? "PostgreSQL" : "SQLite", scale.c_str(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                static_cast<long long>(made.stores), static_cast<long long>(made.sales),
                static_cast<long long>(made.saleLines), static_cast<long long>(made.documents));
    std::fflush(stdout);
    auto conn = account.database().Acquire();
    conn->Execute("analyze");
    auto service = MakeLoopbackService(account.database(), 8);
    service->Start();
    GatewayLogin(service->port(), service->settings().account, "管理员", kPassword);
    CurrentUser.UserName = "管理员";

    const TDateTime today = Today();
    const TDateTime yearAgo = IncMonth(today, -12) + 1;
    const std::string code = [&] {
        const db::ResultSet rs = conn->Query("SELECT d.cInvCode FROM selld d GROUP BY d.cInvCode ORDER BY COUNT(*) DESC LIMIT 1");
        return rs.rows.empty() ? std::string() : rs.rows[0][0].AsString();
    }();

    const std::string cells = "StoreId, CInvCode, ColorId, SizeId";
    // The cells of a stock summary with the names and prices of their goods, which the head rows carry beside
    // their sums.
    auto withGoods = [](const std::string& cells, const std::string& order) {
        return "SELECT x.*, i.cInvName, i.iInvCPrice, i.iInvOPrice, i.DefaultDiscount FROM (" + cells +
               ") x LEFT JOIN inventory i ON i.cInvCode = x.CInvCode" + order;
    };
    struct Item {
        std::string what;
        std::function<size_t()> report;
        std::function<void()> floor;
        double target;
    };
    auto proc = [](const char* route, const std::string& name, TNameValues rows) {
        rows.insert(rows.begin(), {"cmdname", name});
        return DalSelectData(route, rows);
    };
    auto stockAt = [&](TDateTime day) {
        return Item{"stock summary at " + Dot(day),
                    [&, day] {
                        return Rows(proc("DALURL_ServerScript_SelectFromSP", "usp_Stock_EndDate;1",
                                         {{"@EndDate", Dot(day)}, {"@StoreId", "0"}, {"@BrandId", "0"}, {"@InvCode", ""},
                                          {"@InvCCode", "0"}, {"@Invname", ""}, {"@SeasonName", ""}, {"@StockType", "0"}}));
                    },
                    [&, day] {
                        db::Params p;
                        const std::string sql = withGoods("SELECT CInvCode, ColorId, SizeId, SUM(INum) AS INum FROM (" +
                                                          documents::StockPosting::StockBefore(*conn, day + 1, p) +
                                                          ") m GROUP BY CInvCode, ColorId, SizeId HAVING SUM(INum) <> 0",
                                                          "");
                        // without parallel workers, as the report's statement runs
                        if (pg) conn->Execute("SET max_parallel_workers_per_gather = 0");
                        conn->Query(sql, p);
                        if (pg) conn->Execute("RESET max_parallel_workers_per_gather");
                    },
                    1.0};
    };
    std::vector<Item> items = {
        {"stock summary today",
         [&] {
             return Rows(proc("DALURL_ServerScript_SelectFromSP", "usp_OnHand_SelectSummary;1",
                              {{"@AStoreID", "0"}, {"@ABrandID", "0"}, {"@AcInvCode", ""}, {"@AcInvCCode", "0"},
                               {"@AcInvName", ""}, {"@AcSeason", ""}}));
         },
         [&] {
             // the cells with stock, in the order of the reply: read from the index in that order (PostgreSQL
             // would rather hash the cells and then sort them, at about three times the cost)
             if (pg) conn->Execute("SET enable_hashagg = off");
             conn->Query(withGoods("SELECT CInvCode, ColorId, SizeId, SUM(INum) AS INum FROM OnHand GROUP BY CInvCode, "
                                   "ColorId, SizeId HAVING SUM(INum) <> 0",
                                   " ORDER BY x.CInvCode, x.ColorId, x.SizeId"));
             if (pg) conn->Execute("RESET enable_hashagg");
         },
         1.0},
        stockAt(today - 1),
        stockAt(yearAgo),
        {"ledger of " + code + ", two years",
         [&] {
             return Rows(proc("DALURL_ServerScript_SelectFromSP", "usp_Stock_Detail;1",
                              {{"@EndDate", Dot(today)}, {"@cInvCode", code}, {"@StoreId", "0"}, {"@ColorId", "0"}}));
         },
         [&] { conn->Query(LedgerRowsSql(), {{"c", code}, {"e", Value::FromDateTime(today + 1)}}); },
         1.0},
        {"purchase-sell-stock, a year",
         [&] {
             return Rows(proc("DALURL_ServerScript_SelectFromSql", "report-stock-pss2",
                              {{"@BeginDate", Dot(yearAgo)}, {"@EndDate", Dot(today)}, {"@StoreId", "0"}, {"@BrandId", "0"},
                               {"@NoColor", "0"}, {"@CInvcode", ""}, {"@CInvname", ""}, {"@CInvCCode", "0"},
                               {"@CSeason", ""}}));
         },
         [&] {
             db::Params p{{"b", Value::FromDateTime(yearAgo)}, {"e", Value::FromDateTime(today + 1)}};
             conn->Query("SELECT CInvCode, ColorId, SizeId, SUM(INum), SUM(CASE WHEN INum > 0 THEN INum ELSE 0 END) FROM (" +
                             documents::StockPosting::StockBefore(*conn, yearAgo, p) + " UNION ALL " +
                             documents::StockPosting::AuditedMovements("h.dDate >= @b AND h.dDate < @e") +
                             ") m GROUP BY CInvCode, ColorId, SizeId",
                         p);
         },
         3.0},
        {"slow movers, 30 days",
         [&] {
             return Rows(proc("DALURL_ServerScript_SelectFromSP", "usp_OnHand_OverStock;1",
                              {{"@StoreId", "0"}, {"@BrandId", "0"}, {"@Days", "30"}}));
         },
         [&] {
             // the goods and colours in stock that sold nothing, their cells, names and tag prices
             conn->Query("SELECT o.CInvCode, o.ColorId, o.SizeId, SUM(o.INum), MAX(i.cInvName), MAX(i.iInvOPrice) FROM "
                         "OnHand o JOIN (SELECT CInvCode, ColorId FROM OnHand GROUP BY CInvCode, ColorId HAVING "
                         "SUM(INum) > 0 EXCEPT SELECT d.cInvCode, d.ColorID FROM sell h JOIN selld d ON d.SellId = "
                         "h.SellId WHERE h.iAuditing = 1 AND h.dDate >= @s) g ON o.CInvCode = g.CInvCode AND o.ColorId "
                         "= g.ColorId LEFT JOIN inventory i ON i.cInvCode = o.CInvCode GROUP BY o.CInvCode, o.ColorId, "
                         "o.SizeId HAVING SUM(o.INum) <> 0 ORDER BY o.CInvCode, o.ColorId, o.SizeId",
                         {{"s", Value::FromDateTime(today - 30)}});
         },
         1.0},
        {"daily sales chart, a year",
         [&] {
             return Rows(proc("DALURL_ServerScript_SelectFromSP", "usp_Sell_Day;1",
                              {{"@BeginDate", Dot(yearAgo)}, {"@EndDate", Dot(today)}, {"@StoreID", "0"}, {"@BrandId", "0"},
                               {"@Season", "%"}, {"@CInvCCode", "0"}}));
         },
         [&] {
             conn->Query("SELECT h.dDate, SUM(d.iBMoney), SUM(d.iMoney), SUM(d.iNum) FROM sell h JOIN selld d ON d.SellId = "
                         "h.SellId WHERE h.iAuditing = 1 AND h.dDate >= @b AND h.dDate < @e GROUP BY h.dDate",
                         {{"b", Value::FromDateTime(yearAgo)}, {"e", Value::FromDateTime(today + 1)}});
         },
         1.0},
    };
    std::printf("%-40s %8s %10s %8s %6s %s\n", "report", "rows", "report ms", "floor ms", "ratio", "target");
    std::fflush(stdout);
    // A third argument keeps the reports whose name holds it (and skips the closing).
    const std::string only = argc > 2 ? argv[2] : "";
    for (const Item& it : items) {
        if (it.what.find(only) == std::string::npos) continue;
        size_t rows = 0;
        const double report = BestSeconds(3, [&] { rows = it.report(); });
        const double floor = BestSeconds(3, it.floor);
        std::printf("%-40s %8zu %10.1f %8.1f %6.1f < %.0f s%s\n", it.what.c_str(), rows, report * 1000, floor * 1000,
                    floor > 0 ? report / floor : 0, it.target, report > it.target || report > 2 * floor ? "  MISSED" : "");
        std::fflush(stdout);
    }
    if (!only.empty()) {
        service->Stop();
        return 0;
    }
    // Closing the next open month and undoing it; each run on the same books. The demo's books are closed up to
    // the month before last, so that is last month (from the last snapshot and a month of movements); books
    // with no month closed close the month of a year ago, from all the movements before its end.
    const db::ResultSet closed = conn->Query("SELECT MAX(cMonth) FROM Stock");
    TDateTime closeFirst = EncodeDate(DecodeDate(yearAgo).year, DecodeDate(yearAgo).month, 1);
    if (!closed.rows.empty() && !closed.rows[0][0].IsNull())
        closeFirst = IncMonth(ParseDateTime(closed.rows[0][0].AsString() + ".01", kDotDateFormat), 1);
    const TDateTime closeEnd = IncMonth(closeFirst, 1) - 1;
    double close = 0, unclose = 0;
    for (int i = 0; i < 2; ++i) {
        close = BestSeconds(1, [&] {
            DalExecute("DALURL_ServerScript_ExecuteSP",
                       {{"cmdname", "usp_Stock2_CloseAcc;1"}, {"@EndDate", FormatDateTime("yyyy-mm-dd 23:59:59", closeEnd)}});
        });
        unclose = BestSeconds(1, [&] { DalExecute("DALURL_ServerScript_ExecuteSP", {{"cmdname", "usp_Stock2_UnClose;1"}}); });
    }
    std::printf("month-end closing of %s: %.1f ms (target < 10 s), un-closing %.1f ms\n",
                FormatDateTime(kMonthFormat, closeEnd).c_str(), close * 1000, unclose * 1000);
    service->Stop();
    return 0;
}
