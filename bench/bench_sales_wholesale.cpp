// A wholesale sale of 200 lines x 10 sizes on loopback, and the return of the same bill, driven on the real
// windows (offscreen) against a dumoserver in this process: open the window, 新单, enter the 2,000 pieces by
// scanning, save, audit, the saved bill loaded into another window; then the return window the same way. Figures: wall time of each step and its HTTP
// round trips, counted by a relay in front of the service. SQLite, and PostgreSQL when DUMO_TEST_PG is set.
//   bench_sales_wholesale
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "bench/BenchTiming.h"
#include "tests/sales/TillService.h"
#include "CallCounter.h"
#include "core/AppPaths.h"
#include "gateway/BaseUrl.h"
#include "sales/frmSell.h"
#include "sales/frmSellBack.h"
#include "ui/DumoApplication.h"
#include "ui/Messages.h"

namespace {

using Clock = std::chrono::steady_clock;
const int kLines = BenchSize(200, 5), kSizes = BenchSize(10, 3);

// 200 goods codes in one colour and ten sizes, each cell with its barcode.
std::vector<std::string> MakeGoods(TTillService& s) {
    db::Connection& c = s.Sql();
    std::vector<int64_t> sizes;
    // Barcodes as the standard rule reads them: 7-character goods code, 2-digit colour code, 1-character size code.
    std::vector<std::string> sizeCodes;
    for (const auto& r : c.Query("select SizeID, SizeBarcode from BarcodeSize order by SizeID").rows)
        if (sizeCodes.size() < static_cast<size_t>(kSizes)) {
            sizes.push_back(r[0].AsInteger());
            sizeCodes.push_back(r[1].AsString());
        }
    sizes.resize(sizeCodes.size());
    const char* more = "7890";
    for (int i = static_cast<int>(sizes.size()); i < kSizes; ++i) {
        const int64_t id = c.Insert("insert into SizeTable (ItemNo, Name) values (@n, @name)",
                                    {{"n", i + 1}, {"name", "B" + std::to_string(i) + "|" + std::to_string(50 + i)}}, "SizeId");
        const std::string code(1, more[i - 6]);
        c.Execute("insert into BarcodeSize (SizeID, SizeBarcode) values (@i, @b)", {{"i", id}, {"b", code}});
        sizes.push_back(id);
        sizeCodes.push_back(code);
    }
    const db::ResultSet black = c.Query("select ColorId, BarCode from color where BarCode = '01'");
    const int64_t color = black.rows[0][0].AsInteger();
    const std::string colorCode = black.rows[0][1].AsString();
    std::vector<std::string> barcodes;
    for (int g = 0; g < kLines; ++g) {
        char code[16];
        std::snprintf(code, sizeof code, "W%06d", g + 1);
        const int64_t id = c.Insert("insert into inventory (cInvCode, cInvName, iInvOPrice, iInvCPrice, iPrice1) values "
                                    "(@c, @n, 100, 40, 80)", {{"c", code}, {"n", std::string("批发款") + code}}, "InventoryID");
        c.Execute("insert into colorgroup (inventoryid, colorid) values (@i, @c)", {{"i", id}, {"c", color}});
        for (int z = 0; z < kSizes; ++z) {
            const std::string barcode = std::string(code) + colorCode + sizeCodes[static_cast<size_t>(z)];
            c.Execute("insert into IBarcode (CBarcode, CInvCode, ColorId, SizeId) values (@b, @c, @k, @z)",
                      {{"b", barcode}, {"c", code}, {"k", color}, {"z", sizes[static_cast<size_t>(z)]}});
            barcodes.push_back(barcode);
        }
    }
    return barcodes;
}

struct Step {
    const char* name;
    double ms = 0;
    int calls = 0;
};

// Runs the step through the relay: its wall time and round trips.
Step Timed(TTillService& s, const char* name, const std::function<void()>& run) {
    CallCounter counter(s.Port());
    SetBaseUrl("http://127.0.0.1:" + std::to_string(counter.Port()));
    const auto t0 = Clock::now();
    run();
    Step step{name, std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), counter.Calls()};
    if (std::getenv("WHOLESALE_CALLS"))
        for (const auto& [path, n] : counter.ByPath()) std::fprintf(stderr, "  %s %4d %7.1f ms %s\n", name, n.first, n.second, path.c_str());
    SetBaseUrl("http://127.0.0.1:" + std::to_string(s.Port()));
    return step;
}

template <class TWindow>
std::vector<Step> Bill(TTillService& s, const std::vector<std::string>& barcodes, const char* what) {
    std::vector<Step> steps;
    std::unique_ptr<TWindow> w;
    steps.push_back(Timed(s, "open", [&] { w = std::make_unique<TWindow>(); }));
    steps.push_back(Timed(s, "new", [&] {
        w->acAdd->trigger();
        w->dbcmbCustomer->setCurrentIndex(w->dbcmbCustomer->findText("客户1"));
        w->dbcmbStore->setCurrentIndex(w->dbcmbStore->findText("一号店"));
    }));
    steps.push_back(Timed(s, "scan 2000", [&] {
        for (const std::string& b : barcodes) {
            w->edtBarcode->setText(QString::fromStdString(b));
            w->edtBarcodeKeyPress();
        }
    }));
    if (w->cdsDetail.RecordCount() != kLines)
        throw std::runtime_error(std::string(what) + ": " + std::to_string(w->cdsDetail.RecordCount()) + " lines of " +
                                 std::to_string(kLines));
    steps.push_back(Timed(s, "save", [&] { w->acSave->trigger(); }));
    if (w->EditState != 1) throw std::runtime_error(std::string(what) + ": not saved");
    steps.push_back(Timed(s, "audit", [&] { w->acCheck->trigger(); }));
    if (w->adsMain.FieldByName("iAuditing").AsInteger() != 1) throw std::runtime_error(std::string(what) + ": not audited");
    // The saved bill opened again in a window of its own, as the reports open one.
    const int id = w->CurrentId();
    TWindow again;
    steps.push_back(Timed(s, "load saved", [&] { again.LoadBill(id); }));
    if (again.cdsDetail.RecordCount() != kLines) throw std::runtime_error(std::string(what) + ": saved bill loaded short");
    return steps;
}

void Print(const char* backend, const char* what, const std::vector<Step>& steps) {
    for (const Step& st : steps)
        std::printf("%s, %s, %s: %.1f ms, %d HTTP round trips%s\n", backend, what, st.name, st.ms, st.calls,
                    st.ms < 300 ? "" : " (target < 300 ms)");
}

void Run(bool postgres) {
    TTillService service(postgres, db::kSpareConnections);
    const std::vector<std::string> barcodes = MakeGoods(service);
    service.Login();
    const char* backend = postgres ? "PostgreSQL" : "SQLite";
    Print(backend, "wholesale sale 200x10", Bill<TfrmSell>(service, barcodes, "sale"));
    Print(backend, "return of it", Bill<TfrmSellBack>(service, barcodes, "return"));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TDumoApplication app(argc, argv);
    QTemporaryDir folder;
    SetProgramFolder(folder.path().toStdString() + "/");
    // The return's replenishment warning is answered like every other box.
    SetMsgHandler([](const TMsgBox& box) {
        static int shown = 0;
        if (++shown <= 3) std::fprintf(stderr, "box: %s\n", box.Text.c_str());
        return (box.Buttons & mbYes) ? mbYes : mbOK;
    });
    return RunOnBothBackends("bench_sales_wholesale", Run);
}
