// A purchase order of 500 lines x 10 sizes allocated over 200 stores (1,000,000 allocated cells) and exported
// into one purchase receipt and 200 transfers, against a dumoserver in this process: the allocation stored in the
// one save the allocation window makes of every changed line, the export in its one transaction, and the window
// itself opening the order and stepping through lines. Beside it the floor: the same rows (the allocation, the
// receipt and the transfers with their lines and size rows) written again by bare SQL, in one transaction, into
// empty tables of the same shape (keys and indexes). SQLite, and PostgreSQL when DUMO_TEST_PG is set.
//   bench_orders_allot
#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <map>

#include "bench/BenchTiming.h"
#include "tests/sales/TillService.h"
#include "core/AppPaths.h"
#include "dal/DalOrders.h"
#include "orders/frmAllot.h"
#include "ui/DumoApplication.h"
#include "ui/Messages.h"

namespace {

using Clock = std::chrono::steady_clock;
const int kLines = BenchSize(500, 5), kSizes = BenchSize(10, 3), kStores = BenchSize(200, 4);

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

// The tables the allocation and its export write, each with the key column that picks this run's rows.
struct Written {
    const char* table;
    const char* key;
};
const Written kWritten[] = {{"allotd", "billid"},        {"purchase", "PurchaseID"}, {"purchased", "PurchaseID"},
                            {"purchaseds", "PurchaseID"}, {"adjust", "AdjustId"},     {"adjustd", "AdjustId"},
                            {"adjustds", "AdjustId"}};

// An empty table of the same shape as `table` (columns, key, indexes), named floor_<table>.
void CopyShape(db::Connection& c, bool postgres, const std::string& table) {
    const std::string copy = "floor_" + table;
    if (postgres) {
        c.Execute("CREATE TABLE " + copy + " (LIKE " + table + " INCLUDING ALL)");
        return;
    }
    for (const auto& row : c.Query("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = @t AND sql IS NOT NULL "
                                   "ORDER BY type DESC",
                                   {{"t", table}})
                               .rows) {
        std::string sql = row[2].AsString();
        if (row[0].AsString() == "table") {
            sql.replace(sql.find(table), table.size(), copy);
        } else {
            const std::string name = row[1].AsString(), on = " ON " + table;
            sql.replace(sql.find(name), name.size(), "floor_" + name);
            sql.replace(sql.find(on), on.size(), " ON " + copy);
        }
        c.Execute(sql);
    }
}

// The rows the allocation and its export wrote (keys from `first` on), written again by bare SQL into empty tables
// of the same shape, each of the two in one transaction: what the engine itself needs to store them. Milliseconds
// for the allocation's rows and for the export's.
std::pair<double, double> Floor(TTillService& s, bool postgres, const std::map<std::string, int64_t>& first) {
    db::Connection& c = s.Sql();
    for (const Written& w : kWritten) CopyShape(c, postgres, w.table);
    double ms[2] = {0, 0};
    for (int part = 0; part < 2; ++part) {
        const auto t = Clock::now();
        db::Transaction tx(c);
        for (const Written& w : kWritten)
            if ((w.table == std::string("allotd")) == (part == 0))
                c.Execute(std::string("INSERT INTO floor_") + w.table + " SELECT * FROM " + w.table + " WHERE " +
                              w.key + " >= @k",
                          {{"k", first.at(w.table)}});
        tx.Commit();
        ms[part] = Ms(t);
    }
    for (const Written& w : kWritten) c.Execute(std::string("DROP TABLE floor_") + w.table);
    return {ms[0], ms[1]};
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
    std::map<std::string, int64_t> first{{"allotd", o.id}};
    for (const char* bill : {"purchase", "adjust"})
        first[bill] = first[std::string(bill) + "d"] = first[std::string(bill) + "ds"] =
            static_cast<int64_t>(service.Number(std::string("select coalesce(max(") + (bill[0] == 'p' ? "PurchaseID" : "AdjustId") +
                                                "), 0) + 1 from " + bill));
    t = Clock::now();
    const int transfers = Allotment::ExportToPurchase(o.id, receiving);
    const double exported = Ms(t);
    std::printf("%s: export into 1 receipt and %d transfers (%d size rows): %.1f ms\n", backend, transfers,
                static_cast<int>(service.Number("select count(*) from adjustds")), exported);
    const auto [allotFloor, exportFloor] = Floor(service, postgres, first);
    const double floor = allotFloor + exportFloor;
    std::printf("%s: floor, the same rows by bare SQL: allocation %.1f ms (%.2fx), export %.1f ms (%.2fx)\n", backend,
                allotFloor, allot / allotFloor, exportFloor, exported / exportFloor);
    std::printf("%s: allocation + export: %.1f ms (target < %d), floor %.1f ms (%.2fx); load %s\n", backend,
                allot + exported, postgres ? 4000 : 2000, floor, (allot + exported) / floor, LoadAverage().c_str());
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
