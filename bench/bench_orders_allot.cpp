// A purchase order of 500 lines x 10 sizes allocated over 200 stores (1,000,000 allocated cells) and exported
// into one purchase receipt and 200 transfers, against a dumoserver in this process: the allocation stored in the
// one save the allocation window makes of every changed line, the export in its one transaction, and the window
// itself opening the order and stepping through lines. SQLite, and PostgreSQL when DUMO_TEST_PG is set.
//   bench_orders_allot
#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "bench/BenchTiming.h"
#include "tests/sales/TillService.h"
#include "core/AppPaths.h"
#include "dal/DalOrders.h"
#include "orders/frmAllot.h"
#include "ui/DumoApplication.h"
#include "ui/Messages.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLines = 500, kSizes = 10, kStores = 200;

double Ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

struct Order {
    int id = 0;
    std::vector<std::string> codes;
    int color = 0;
    std::vector<int> sizes, stores;
};

// 500 goods in one colour, ten sizes, 200 stores and the order, written straight into the store.
Order MakeOrder(TTillService& s) {
    db::Connection& c = s.Sql();
    Order o;
    for (const auto& r : c.Query("select SizeId from SizeTable order by ItemNo").rows) o.sizes.push_back(static_cast<int>(r[0].AsInteger()));
    for (int i = static_cast<int>(o.sizes.size()); i < kSizes; ++i)
        o.sizes.push_back(static_cast<int>(c.Insert("insert into SizeTable (ItemNo, Name) values (@n, @name)",
                                                    {{"n", i + 1}, {"name", "B" + std::to_string(i) + "|" + std::to_string(50 + i)}},
                                                    "SizeId")));
    o.sizes.resize(kSizes);
    o.color = static_cast<int>(c.Query("select min(ColorId) from color").rows[0][0].AsInteger());
    for (int st = 0; st < kStores; ++st)
        o.stores.push_back(static_cast<int>(c.Insert("insert into store (StoreCode, cStoName) values (@c, @n)",
                                                     {{"c", "B" + std::to_string(st)}, {"n", "分店" + std::to_string(st + 1)}},
                                                     "StoreId")));
    const int64_t vendor = c.Query("select min(VendorID) from vendor").rows[0][0].AsInteger();
    o.id = static_cast<int>(c.Insert("insert into purorder (cCode, dDate, VendorID, cUserName, iFlag, iAuditing, iNum, iMoney) "
                                     "values ('CDBENCH', @d, @v, '管理员', 0, 0, @n, @m)",
                                     {{"d", Value::FromDateTime(Today())}, {"v", vendor}, {"n", kLines * kSizes * kStores * 1.0},
                                      {"m", kLines * kSizes * kStores * 40.0}},
                                     "PurOrderID"));
    for (int g = 0; g < kLines; ++g) {
        char code[16];
        std::snprintf(code, sizeof code, "A%05d", g + 1);
        o.codes.push_back(code);
        c.Insert("insert into inventory (cInvCode, cInvName, iInvOPrice, iInvIPrice) values (@c, @n, 100, 40)",
                 {{"c", code}, {"n", std::string("分配款") + code}}, "InventoryID");
        c.Execute("insert into purorderd (PurOrderID, itemno, cInvCode, ColorID, iNum, iPrice, iMoney) values "
                  "(@o, @i, @c, @k, @n, 40, @m)",
                  {{"o", o.id}, {"i", g + 1}, {"c", code}, {"k", o.color}, {"n", kSizes * kStores * 1.0}, {"m", kSizes * kStores * 40.0}});
        for (int z = 0; z < kSizes; ++z)
            c.Execute("insert into purorderds (PurOrderID, itemno, sizeid, inum) values (@o, @i, @z, @n)",
                      {{"o", o.id}, {"i", g + 1}, {"z", o.sizes[static_cast<size_t>(z)]}, {"n", kStores * 1.0}});
    }
    return o;
}

void Run(bool postgres) {
    TTillService service(postgres, db::kSpareConnections);
    const Order o = MakeOrder(service);
    service.Login();
    const char* backend = postgres ? "PostgreSQL" : "SQLite";

    // The window opening the order.
    {
        TfrmAllot w;
        auto t = Clock::now();
        w.SetOrder(o.id);
        std::printf("%s: allocation window opens the %d-line order: %.1f ms\n", backend, kLines, Ms(t));
    }

    // Every line given to every store, saved in the one call the window makes when the user saves or leaves.
    std::vector<Allotment::TLine> lines;
    for (const std::string& code : o.codes) {
        lines.push_back({code, o.color, {}});
        for (int st : o.stores)
            for (int z : o.sizes) lines.back().Cells.push_back({st, z, 1});
    }
    auto t = Clock::now();
    Allotment::Save(Allotment::kPurchaseOrder, o.id, lines);
    const double allot = Ms(t);
    std::printf("%s: allocation stored, %d lines x %zu cells in one save: %.1f ms\n", backend, kLines,
                lines[0].Cells.size(), allot);

    {
        TfrmAllot w;
        w.SetOrder(o.id);
        t = Clock::now();
        for (int i = 0; i < 20; ++i) w.cdsBill.Next();
        std::printf("%s: allocation window, next line with its %d stores: %.1f ms each\n", backend, kStores, Ms(t) / 20);
    }

    // Into a demo store the allocation leaves out, so each of the 200 stores gets its transfer.
    const int receiving = static_cast<int>(service.Number("select min(StoreId) from store"));
    t = Clock::now();
    const int transfers = Allotment::ExportToPurchase(o.id, receiving);
    const double exported = Ms(t);
    std::printf("%s: export into 1 receipt and %d transfers (%d size rows): %.1f ms\n", backend, transfers,
                static_cast<int>(service.Number("select count(*) from adjustds")), exported);
    std::printf("%s: allocation + export: %.1f ms (target < 2000)\n", backend, allot + exported);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TDumoApplication app(argc, argv);
    QTemporaryDir folder;
    SetProgramFolder(folder.path().toStdString() + "/");
    SetMsgHandler([](const TMsgBox& box) { return (box.Buttons & mbYes) ? mbYes : mbOK; });
    return RunOnBothBackends("bench_orders_allot", Run);
}
