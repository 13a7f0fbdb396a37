// Loads every master-data cache the way the login does, against an in-process dumoserver holding the large demo
// scale (50,000 goods, 300,000 goods barcodes), then times lookups answered from the caches.
//   bench_dal_caches [--goods N] [--barcodes N] [--lookups N] [--pg URL]
// Prints load times, lookup times (ns per lookup) and the memory the loaded caches hold.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchTiming.h"
#include "FreshDatabase.h"
#include "GatewayLogin.h"
#include "gateway/BaseUrl.h"
#include "dal/DalGlobals.h"
#include "dal/KeyIndex.h"
#include "gateway/NetRequest.h"
#include "gateway/RouteTable.h"
#include "gateway/UserInfo.h"
#include "server/auth/Operators.h"
#include "server/db/Database.h"
#include "server/http/HttpService.h"

namespace {

using Clock = std::chrono::steady_clock;
// Seconds from a to b as a double.
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Reads one kB figure from this process's status, or 0 when the key is absent.
long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

// The full scale by default. The smallest mode and the command-line flags change only goods and
// barcodes.
struct Scale {
    int goods = 50000, barcodes = 300000, colors = 60, sizes = 12, stores = 40, customers = 2000, vendors = 200,
        categories = 80, brands = 30, employ = 300, areas = 40;
};

// For example, i = 1 gives G100001. Codes keep six digits while i < 900000.
std::string Code(int i) {
    std::string code = "G";
    code += std::to_string(100000 + i);
    return code;
}

// The demo account at the chosen scale, written in one transaction.
void Seed(db::Connection& c, const Scale& s) {
    db::Transaction tx(c);
    for (int i = 1; i <= s.colors; ++i)
        c.Execute("insert into color (Name, BarCode, IsClosed) values (@n, @b, 0)",
                  {{"@n", "颜色" + std::to_string(i)}, {"@b", std::to_string(i)}});
    for (int i = 1; i <= s.sizes; ++i) {
        c.Execute("insert into SizeTable (ItemNo, Name) values (@i, @n)", {{"@i", i}, {"@n", "码" + std::to_string(i)}});
        c.Execute("insert into BarcodeSize (SizeID, SizeBarcode) values (@i, @b)", {{"@i", i}, {"@b", std::to_string(i)}});
    }
    for (int i = 1; i <= s.categories; ++i)
        c.Execute("insert into InventoryC (CInvCCode, CInvCName) values (@c, @n)",
                  {{"@c", std::to_string(10 + i)}, {"@n", "类别" + std::to_string(i)}});
    for (int i = 1; i <= s.brands; ++i) c.Execute("insert into brand (CBraName, IsClosed) values (@n, 0)", {{"@n", "品牌" + std::to_string(i)}});
    for (int i = 1; i <= s.stores; ++i)
        c.Execute("insert into store (cStoName, PriceType, pricelistid, IsClosed) values (@n, 1, 0, 0)", {{"@n", "门店" + std::to_string(i)}});
    for (int i = 1; i <= s.areas; ++i)
        c.Execute("insert into Area (cArCode, CArName) values (@c, @n)", {{"@c", std::to_string(10 + i)}, {"@n", "地区" + std::to_string(i)}});
    for (int i = 1; i <= s.customers; ++i)
        c.Execute("insert into customer (cCusCode, cCusShortName, cCusName, AreaID, iPricePolicy, IsClosed) values (@c, @n, @n, 1, 1, 0)",
                  {{"@c", "C" + std::to_string(i)}, {"@n", "客户" + std::to_string(i)}});
    for (int i = 1; i <= s.vendors; ++i)
        c.Execute("insert into vendor (cVenCode, cVenName, IsClosed) values (@c, @n, 0)", {{"@c", "V" + std::to_string(i)}, {"@n", "供应商" + std::to_string(i)}});
    for (int i = 1; i <= s.employ; ++i)
        c.Execute("insert into employ (EmployNo, Name, StoreId) values (@c, @n, @s)",
                  {{"@c", "E" + std::to_string(i)}, {"@n", "员工" + std::to_string(i)}, {"@s", 1 + i % s.stores}});
    c.Execute("insert into bank (cBankName) values ('工商银行'), ('建设银行'), ('农业银行')");
    // Every 50th goods (i = 0, 50, …) is closed. The colorgroup rows take i + 1 as the goods id,
    // which matches inventory rows only when those are numbered from 1 in insert order.
    for (int i = 0; i < s.goods; ++i) {
        c.Execute("insert into inventory (cInvCode, cInvName, cInvBarcode, InventoryCId, BrandId, cSeason, iInvOPrice, iInvIPrice, "
                  "iInvCPrice, iPrice1, DefaultDiscount, bClosed) values (@c, @n, @b, @k, @r, '春', 199, 80, 85, 180, 1, @x)",
                  {{"@c", Code(i)}, {"@n", "货品" + std::to_string(i)}, {"@b", "69" + std::to_string(10000000 + i)},
                   {"@k", 1 + i % s.categories}, {"@r", 1 + i % s.brands}, {"@x", i % 50 == 0 ? 1 : 0}});
        // Three colours per goods, seven apart: goods 0 gets colours 1, 8 and 15.
        for (int k = 0; k < 3; ++k)
            c.Execute("insert into colorgroup (inventoryid, colorid) values (@g, @c)", {{"@g", i + 1}, {"@c", 1 + (i + k * 7) % s.colors}});
    }
    // g cycles through the goods and cs counts the rounds. The size is 1 + cs % sizes, and the
    // colour moves on only every `sizes` rounds. At full scale cs runs from 0 to 5, so goods 3
    // gets sizes 1 to 6 in colour 4.
    for (int i = 0; i < s.barcodes; ++i) {
        const int g = i % s.goods, cs = i / s.goods;
        c.Execute("insert into IBarcode (CBarcode, CInvCode, ColorId, SizeId) values (@b, @c, @k, @z)",
                  {{"@b", "B" + std::to_string(1000000 + i)}, {"@c", Code(g)}, {"@k", 1 + (g + (cs / s.sizes) * 7) % s.colors},
                   {"@z", 1 + cs % s.sizes}});
    }
    tx.Commit();
}

void Login(const svc::HttpService& service, const std::string& password) {
    GatewayLogin(service.port(), service.settings().account, auth::kAdminName, password);
}

// The lambda gets the call's index, and the result is the mean time per call over n calls.
template <typename F>
double NsPerCall(long n, F f) {
    const auto a = Clock::now();
    for (long i = 0; i < n; ++i) f(i);
    return Seconds(a, Clock::now()) * 1e9 / static_cast<double>(n);
}

}  // namespace

int main(int argc, char** argv) {
    Scale scale;
    long lookups = BenchSize(1000000, 1000);
    if (BenchSmallest()) {
        scale.goods = 500;
        scale.barcodes = 3000;
    }
    std::string pg;
    // Flags are read in pairs. A flag left without a value at the end is ignored, and unknown
    // flags are skipped along with their value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--goods") scale.goods = std::atoi(argv[i + 1]);
        else if (a == "--barcodes") scale.barcodes = std::atoi(argv[i + 1]);
        else if (a == "--lookups") lookups = std::atol(argv[i + 1]);
        else if (a == "--pg") pg = argv[i + 1];
    }
    // A throwaway store: a temporary folder, or a new database on the PostgreSQL server dropped afterwards.
    if (!pg.empty()) ::setenv("DUMO_TEST_PG", pg.c_str(), 1);
    testdb::FreshDatabase store(pg.empty() ? "sqlite" : "postgresql", false);
    // A new random admin password every run.
    const std::string password = "bench-" + std::to_string(std::random_device{}());
    {
        auto database = db::OpenDatabase(store.dataDir(), store.url());
        database->Migrate();
        auto conn = database->Acquire();
        auth::EnsureAdmin(*conn, password);
        auto t0 = Clock::now();
        Seed(*conn, scale);
        std::printf("seeded %d goods, %d goods barcodes in %.2f s (%s)\n", scale.goods, scale.barcodes,
                    Seconds(t0, Clock::now()), pg.empty() ? "SQLite" : "PostgreSQL");
        // The seeding connection is released before the service starts working on the same
        // database.
        conn.reset();

        svc::ServiceSettings settings;
        settings.port = 0;
        settings.directoryPort = -1;
        settings.threads = 8;   // the fewest workers the service starts with; the caches load beside the scans
        svc::HttpService service(*database, settings);
        svc::RegisterAllRoutes(service);
        service.Start();
        Login(service, password);

        // The baselines are taken after the login, so they cover only cache loading. mallinfo2's
        // uordblks is the heap bytes in use, the in-process service's allocations included.
        const long rss0 = StatusKb("VmRSS:");
        const size_t heap0 = mallinfo2().uordblks;
        t0 = Clock::now();
        int steps = 0;
        std::vector<double> stepTimes;
        auto last = t0;
        // The callback runs after each login step. Each entry is the time since the previous step,
        // the first measured from t0.
        CreateGlobals("", 0, [&] {
            ++steps;
            const auto now = Clock::now();
            stepTimes.push_back(Seconds(last, now));
            last = now;
        });
        const auto t1 = Clock::now();
        // The goods cache is loaded explicitly here, and the barcode cache on its first lookup
        // below, so each has its own time.
        DalInventory->LoadData();
        const auto t2 = Clock::now();
        std::string barcode;
        DalIBarcode->GetBarcode(Code(1), 1, 1, barcode);   // the first use loads it
        const auto t3 = Clock::now();
        const long rss1 = StatusKb("VmRSS:");
        const size_t heap1 = mallinfo2().uordblks;
        std::printf("login caches (%d steps): %.3f s; goods cache (%d rows): %.3f s; goods-barcode cache (%d rows): %.3f s; "
                    "all: %.3f s\n",
                    steps, Seconds(t0, t1), DalInventory->InventoryData.RecordCount(), Seconds(t1, t2),
                    DalIBarcode->IBarcodeData.RecordCount(), Seconds(t2, t3), Seconds(t0, t3));

        std::printf("  per cache, in the login's order:");
        for (double t : stepTimes) std::printf(" %.3f", t);
        std::printf("\n");

        // A fixed seed gives the same goods each run. 65,536 entries, a power of two, lets the
        // index wrap with a mask instead of a modulo.
        std::mt19937 rnd(7);
        std::vector<int> goods(1 << 16);
        for (int& g : goods) {
        // Multiples of 50 are drawn again, matching the goods Seed marks closed.
        do g = static_cast<int>(rnd() % static_cast<unsigned>(scale.goods));
        while (g % 50 == 0);   // closed goods are not cached: their lookups go to the service
    }
        std::vector<std::string> codes, goodsBarcodes, cellBarcodes;
        for (int g : goods) {
            codes.push_back(Code(g));
            goodsBarcodes.push_back("69" + std::to_string(10000000 + g));
        }
        // 65,535: i & mask cycles through the tables above.
        const size_t mask = goods.size() - 1;
        // Warm the indexes (each builds on its first lookup).
        std::string s;
        // One lookup of each kind before timing, so index building is not counted.
        DalInventory->GetCodeByCodeOrBarcode(codes[0], s);
        TKeyIndex byBarcode(DalInventory->InventoryData, "CInvBarcode", true);
        byBarcode.Find(Value(goodsBarcodes[0]));
        long sink = 0;   // printed, so the lookups are not optimised away

        const double codeNs = NsPerCall(lookups, [&](long i) {
            DalInventory->GetCodeByCodeOrBarcode(codes[static_cast<size_t>(i) & mask], s);
            sink += static_cast<long>(s.size());
        });
        const double barcodeNs = NsPerCall(lookups, [&](long i) { sink += byBarcode.Find(Value(goodsBarcodes[static_cast<size_t>(i) & mask])); });
        const double cellNs = NsPerCall(lookups, [&](long i) {
            const int g = goods[static_cast<size_t>(i) & mask];
            DalIBarcode->GetBarcode(codes[static_cast<size_t>(i) & mask], 1 + g % scale.colors, 1 + g % scale.sizes, s);
            sink += static_cast<long>(s.size());
        });
        const double fieldsNs = NsPerCall(lookups / 4, [&](long i) {
            auto v = DalInventory->GetFieldValues(codes[static_cast<size_t>(i) & mask], {"cInvName", "iInvOPrice"});
            sink += static_cast<long>(v->size());
        });
        const double colorNs = NsPerCall(lookups, [&](long i) {
            DalColor->GetNameById(1 + static_cast<int>(i % scale.colors), s);
            sink += static_cast<long>(s.size());
        });
        const double sizeNs = NsPerCall(lookups, [&](long i) {
            DalSize->GetNameById(1 + static_cast<int>(i % scale.sizes), s);
            sink += static_cast<long>(s.size());
        });
        const double storeNs = NsPerCall(lookups, [&](long i) {
            DalStore->GetNameById(1 + static_cast<int>(i % scale.stores), s);
            sink += static_cast<long>(s.size());
        });
        // Colour barcodes were seeded as the numbers 1 to 60, so this string finds a colour's own
        // barcode.
        const double colorByCodeNs = NsPerCall(lookups, [&](long i) { sink += DalColor->GetIdByBarcodeOrName(std::to_string(1 + i % scale.colors)); });

        std::printf("lookups (%ld each, ns per lookup):\n", lookups);
        std::printf("  goods code by code (GetCodeByCodeOrBarcode, cache hit) %8.0f\n", codeNs);
        std::printf("  goods row by goods barcode (cache index)               %8.0f\n", barcodeNs);
        std::printf("  goods barcode by code, colour, size (IBarcode cache)   %8.0f\n", cellNs);
        std::printf("  two fields of a goods code (GetFieldValues)            %8.0f\n", fieldsNs);
        std::printf("  colour name by id                                      %8.0f\n", colorNs);
        std::printf("  size name by id                                        %8.0f\n", sizeNs);
        std::printf("  store name by id                                       %8.0f\n", storeNs);
        std::printf("  colour id by colour code (GetIdByBarcodeOrName)        %8.0f\n", colorByCodeNs);
        // The heap figure is in bytes and the resident figures in kB, hence the two divisors.
        std::printf("memory: the loaded caches hold %.1f MB of heap; resident set grew by %.1f MB while they loaded "
                    "(peak resident %.1f MB, in-process service included)\n",
                    static_cast<double>(heap1 - heap0) / (1024.0 * 1024.0), static_cast<double>(rss1 - rss0) / 1024.0,
                    static_cast<double>(StatusKb("VmHWM:")) / 1024.0);

        // The first scan right after a login, as the till makes it: the goods-barcode and goods caches load on
        // their worker threads and the scan (barcode to goods, colour and size; name and tag price) is answered
        // by the service meanwhile.
        FreeGlobals();
        CreateGlobals("", 0);
        const auto l0 = Clock::now();
        // StartCacheLoads starts the loads, and the scans below run while they are in progress.
        StartCacheLoads();
        std::vector<double> scans, barcodeParts;
        for (int i = 0; i < 5; ++i) {
            const auto a = Clock::now();
            std::string code;
            int color = 0, size = 0;
            // Barcodes 7919, 15838, and so on, in steps of 7,919. At full scale all five fall in
            // the first round, so each is size 1 of goods 7919 × (i + 1).
            const bool found = DalIBarcode->FindBarcode("B" + std::to_string(1000000 + 7919 * (i + 1)), code, color, size);
            const auto b = Clock::now();
            const auto values = DalInventory->GetFieldValues(code, {"cInvName", "iInvOPrice"});
            scans.push_back(Seconds(a, Clock::now()) * 1000.0);
            barcodeParts.push_back(Seconds(a, b) * 1000.0);
            // A scan counts toward the checksum only when its barcode was found.
            sink += found ? static_cast<long>(values->size()) : 0;
        }
        while (!AdoptLoadedCaches()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::printf("first scans after the login, caches loading: %.1f ms (then %.1f %.1f %.1f %.1f ms); the caches "
                    "were taken in %.3f s after the login\n",
                    scans[0], scans[1], scans[2], scans[3], scans[4], Seconds(l0, Clock::now()));
        std::printf("  of which the barcode's goods, colour and size: %.1f ms (then %.1f %.1f %.1f %.1f ms), the rest "
                    "the goods' name and tag price\n",
                    barcodeParts[0], barcodeParts[1], barcodeParts[2], barcodeParts[3], barcodeParts[4]);
        // The globals are freed before the service stops.
        FreeGlobals();
        service.Stop();
        // Printed so the compiler cannot drop the lookups whose results fed it.
        std::printf("(checksum %ld)\n", sink);
    }
    return 0;
}
