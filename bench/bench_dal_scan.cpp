// Scan-to-cell: 100,000 scanned barcodes parsed by the position rule and placed into a sale's size matrix, with
// the login's caches loaded from an in-process dumoserver holding the large demo account (no service call for a
// cached barcode); then one points recompute for a member with 1,000 audited sales.
//   bench_dal_scan [--scans N] [--sales N] [--pg URL]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "GatewayLogin.h"
#include "dal/BarcodeRule.h"
#include "gateway/BaseUrl.h"
#include "dal/DalGlobals.h"
#include "dal/DalVip.h"
#include "gateway/NetRequest.h"
#include "gateway/RouteTable.h"
#include "gateway/UserInfo.h"
#include "server/auth/Operators.h"
#include "server/db/Database.h"
#include "server/demo/Demo.h"
#include "server/http/HttpService.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void Login(const svc::HttpService& service, const std::string& password) {
    GatewayLogin(service.port(), service.settings().account, auth::kAdminName, password);
}

}  // namespace

int main(int argc, char** argv) {
    long scans = BenchSize(100000, 1000);
    int sales = BenchSize(1000, 20);
    std::string pg;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--scans") scans = std::atol(argv[i + 1]);
        else if (a == "--sales") sales = std::atoi(argv[i + 1]);
        else if (a == "--pg") pg = argv[i + 1];
    }
    const auto dir = std::filesystem::temp_directory_path() / ("bench_scan_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string password = "bench-" + std::to_string(std::random_device{}());
    {
        auto database = db::OpenDatabase(dir.string(), pg);
        database->Migrate();
        auto t0 = Clock::now();
        const char* scale = BenchSmallest() ? "small" : "large";
        demo::Seed(*database, scale, password);
        std::printf("%s demo seeded in %.2f s (%s)\n", scale, Seconds(t0, Clock::now()), pg.empty() ? "SQLite" : "PostgreSQL");
        auto conn = database->Acquire();
        auth::EnsureAdmin(*conn, password);
        conn->Execute("delete from SimpleValue where KeyName = 'Rule'");
        conn->Execute("insert into SimpleValue (KeyName, KeyValue) values ('Rule', '0')");
        const db::ResultSet codes = conn->Query("select CBarcode from IBarcode order by ibarcodeid");

        svc::ServiceSettings settings;
        settings.port = 0;
        settings.directoryPort = -1;
        settings.threads = 8;   // the fewest workers the service starts with; the caches load beside the scans
        svc::HttpService service(*database, settings);
        svc::RegisterAllRoutes(service);
        service.Start();
        Login(service, password);
        CreateGlobals("", 0);
        DalInventory->LoadData();

        TStringList rules;
        GetBarcodeRuleNames(rules);
        int selected = 0;
        LoadBarcodeRule(rules.Strings(0));
        // A sale's matrix: one column per size of the size table.
        TDataSet detail;
        detail.AddFieldDef("cinvcode", FieldType::String, 50);
        detail.AddFieldDef("ColorID", FieldType::Integer);
        detail.AddFieldDef("ColorName", FieldType::String, 50);
        detail.AddFieldDef("idiscount", FieldType::Float);
        for (int i = 0; i < DalSize->IdNameList.Count(); ++i)
            detail.AddFieldDef("S_" + DalSize->IdNameList.Names(i), FieldType::Float);
        detail.CreateDataSet();
        // A till's bill holds a few dozen lines: the scans cycle over 40 goods cells.
        std::vector<std::string> barcodes;
        for (size_t i = 0; i < codes.rows.size() && barcodes.size() < 40 * 6; i += 1) barcodes.push_back(codes.rows[i][0].AsString());
        t0 = Clock::now();
        for (long i = 0; i < scans; ++i)
            ScanBarcodeIntoBill(detail, barcodes[static_cast<size_t>(i) % barcodes.size()], "", 0, rules, selected);
        const double perScan = Seconds(t0, Clock::now()) / static_cast<double>(scans);
        std::printf("scan to cell: %ld scans, %d lines, %.2f us a scan (target < 20)\n", scans, detail.RecordCount(), perScan * 1e6);

        // Points: one member with `sales` audited sales of one line each.
        conn->Execute("insert into vip (vipcardid, vipname, iDiscount) values ('BENCH-VIP', 'bench', 1)");
        db::Transaction tx(*conn);
        for (int i = 0; i < sales; ++i) {
            const int64_t id = conn->Insert("insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iNum, iMoney, iFlag) "
                                            "values ('B', @d, 1, 1, 1, 1, 100, 0)", {{"@d", Value::FromDateTime(Now())}}, "SellId");
            conn->Execute("insert into selld (SellId, itemno, cInvCode, ColorID, iNum, iMoney, VipCardId, IsNotPile) "
                          "values (@id, 1, 'D000001', 1, 1, 100, 'BENCH-VIP', 0)", {{"@id", id}});
        }
        tx.Commit();
        conn.reset();
        t0 = Clock::now();
        TDalVip::UpdatePile("BENCH-VIP");
        const double recompute = Seconds(t0, Clock::now());
        std::string pile;
        TDalVip::GetPileText("BENCH-VIP", pile);
        std::printf("points recompute, member with %d sales: %.1f ms (balance %s)\n", sales, recompute * 1e3, pile.c_str());
        service.Stop();
    }
    std::filesystem::remove_all(dir);
    return 0;
}
