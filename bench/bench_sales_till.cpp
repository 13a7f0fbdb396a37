// A whole retail sale at the till on loopback: 新单, 20 scanned lines, save, the payment window in two tenders
// and the saved receipt, driven on the real windows (offscreen) against a dumoserver in this process; once
// with 20 different goods codes, once with 10 goods codes in two colours each.
// Figures: wall time from the first scan to the saved receipt (and from 新单), and the HTTP round trips of
// one sale, counted by a relay in front of the service (TILL_CALLS=1 lists them by route). SQLite, and
// PostgreSQL when DUMO_TEST_PG is set. A sale that is refused on the way (a box other than a question, the
// payment not taken, no receipt stored) ends the benchmark with a failure: a timing of a refused sale is a
// timing of less work.
//   bench_sales_till [--runs N]
#include <httplib.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>
#include <mutex>
#include <cstdio>
#include <thread>

#include "bench/BenchTiming.h"
#include "tests/sales/TillService.h"
#include "CallCounter.h"
#include "core/AppPaths.h"
#include "gateway/BaseUrl.h"
#include "ui/DumoApplication.h"
#include "ui/Messages.h"
#include "sales/ModalSeam.h"
#include "sales/frmRcSell.h"
#include "sales/frmRecieveSell.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double fromScan = 0, fromNew = 0;
};

// The boxes shown since the last look, but questions (answered yes): each is a step refused.
std::vector<std::string> refusals;

void ThrowOnRefusal(const char* step) {
    if (refusals.empty()) return;
    const std::string text = std::string(step) + " was refused: " + refusals.front();
    refusals.clear();
    throw std::runtime_error(text);
}

// One sale of 20 lines paid by bank card (through the shop's bank) and cash; throws when a step was refused.
Figures Sale(TTillService& service, TfrmRcSell& w, const std::vector<std::string>& barcodes) {
    refusals.clear();
    const auto t0 = Clock::now();
    w.acAdd->trigger();
    w.dbcmbCustomer->setCurrentIndex(w.dbcmbCustomer->findText("客户1"));
    w.dbcmbStore->setCurrentIndex(w.dbcmbStore->findText("一号店"));
    const auto t1 = Clock::now();
    for (const std::string& code : barcodes) {
        w.edtBarcode->setText(QString::fromStdString(code));
        w.edtBarcodeKeyPress();
    }
    const auto ts = Clock::now();
    w.acSave->trigger();
    const auto tsv = Clock::now();
    if (std::getenv("TILL_DEBUG")) std::fprintf(stderr, "scan %.1f save %.1f ", std::chrono::duration<double, std::milli>(ts - t1).count(), std::chrono::duration<double, std::milli>(tsv - ts).count());
    if (w.EditState != 1 || w.cdsDetail.RecordCount() != static_cast<int>(barcodes.size()))
        throw std::runtime_error("the sale was not saved");
    ThrowOnRefusal("the sale's save");
    int paid = QDialog::Rejected;
    SetModalHandler([&paid](QDialog& d) {
        auto& pay = dynamic_cast<TfrmRecieveSell&>(d);
        pay.SetFieldText("IBankMoney", "100");
        pay.cmbBank->setCurrentIndex(pay.cmbBank->findText("工商银行"));
        pay.btnOKClick();
        paid = pay.result();
        return paid;
    });
    w.acRecieve->trigger();
    SetModalHandler({});
    const auto t2 = Clock::now();
    ThrowOnRefusal("the sale's payment");
    const int sale = static_cast<int>(w.adsMain.FieldByName("sellid").AsInteger());
    if (paid != QDialog::Accepted ||
        service.Number("select count(*) from recieve where SID = @s and IBankMoney = 100 and CBankName = '工商银行'",
                       {{"s", sale}}) != 1)
        throw std::runtime_error("the sale's payment by card was not stored");
    if (std::getenv("TILL_DEBUG")) std::fprintf(stderr, "pay %.1f\n", std::chrono::duration<double, std::milli>(t2 - tsv).count());
    return {std::chrono::duration<double, std::milli>(t2 - t1).count(),
            std::chrono::duration<double, std::milli>(t2 - t0).count()};
}

// Median and best of the runs, and the round trips of one more sale counted by the relay.
void Measure(TTillService& service, TfrmRcSell& w, const char* backend, const char* shape,
             const std::vector<std::string>& barcodes, int runs) {
    Sale(service, w, barcodes);   // warm: connections, caches of the window
    std::vector<Figures> figures;
    for (int i = 0; i < runs; ++i) figures.push_back(Sale(service, w, barcodes));
    std::sort(figures.begin(), figures.end(), [](const Figures& a, const Figures& b) { return a.fromScan < b.fromScan; });
    const Figures& median = figures[figures.size() / 2];
    int calls = 0;
    {
        CallCounter counter(service.Port());
        SetBaseUrl("http://127.0.0.1:" + std::to_string(counter.Port()));
        Sale(service, w, barcodes);
        calls = counter.Calls();
        if (std::getenv("TILL_CALLS"))
            for (const auto& [path, n] : counter.ByPath())
                std::fprintf(stderr, "%4d %7.1f ms %s\n", n.first, n.second, path.c_str());
        SetBaseUrl("http://127.0.0.1:" + std::to_string(service.Port()));
    }
    std::printf("%s, %s: first scan to saved receipt: median %.1f ms, best %.1f ms (target < 50); "
                "from 新单 %.1f ms; %d HTTP round trips (target <= 25)\n",
                backend, shape, median.fromScan, figures.front().fromScan, median.fromNew, calls);
}

void Run(bool postgres, int runs) {
    TTillService service(postgres, db::kSpareConnections);
    service.Login();
    // 20 goods codes, one piece each; then 10 goods codes in two colours each.
    std::vector<std::string> distinct, twoColors;
    for (const auto& row : service.Sql().Query("select min(CBarcode) from IBarcode group by CInvCode order by 1").rows)
        if (distinct.size() < 20) distinct.push_back(row[0].AsString());
    for (const auto& row :
         service.Sql().Query("select min(CBarcode) from IBarcode group by CInvCode, ColorId order by 1").rows)
        if (twoColors.size() < 20) twoColors.push_back(row[0].AsString());
    TfrmRcSell w;
    const char* backend = postgres ? "PostgreSQL" : "SQLite";
    Measure(service, w, backend, "20 lines of 20 goods", distinct, runs);
    Measure(service, w, backend, "20 lines of 10 goods in 2 colours", twoColors, runs);
    std::printf("%s: %d receipts stored\n", backend, static_cast<int>(service.Number("select count(*) from recieve")));
}

}  // namespace

int main(int argc, char** argv) {
    int runs = BenchSize(10, 1);
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TDumoApplication app(argc, argv);
    QTemporaryDir folder;
    SetProgramFolder(folder.path().toStdString() + "/");
    SetMsgHandler([](const TMsgBox& box) {
        std::fprintf(stderr, "box: %s\n", box.Text.c_str());
        if (box.Icon != TMsgIcon::Question) refusals.push_back(box.Text);
        return (box.Buttons & mbYes) ? mbYes : mbOK;
    });
    try {
        Run(false, runs);
        const char* pg = std::getenv("DUMO_TEST_PG");
        if (pg && *pg) Run(true, runs);
        else std::printf("PostgreSQL: skipped (DUMO_TEST_PG not set)\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_sales_till: %s\n", e.what());
        return 1;
    }
    return 0;
}
