// The master-data lists at the size of a large shop, against the service in this process (PostgreSQL when
// DUMO_TEST_PG is set, else SQLite): with 50,000 goods, the goods list opened, its grouping switched and a group
// shown, and a text search; a price list of 50,000 lines saved; 10,000 customers imported from a workbook.
// Prints the figures against their targets.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <xlsxwriter.h>

#include "tests/sales/TillService.h"
#include "BenchTiming.h"
#include "core/AppPaths.h"
#include "imports/frmImportExcel.h"
#include "masterdata/frmCustomer.h"
#include "masterdata/frmInventory.h"
#include "masterdata/frmPriceList.h"
#include "ui/Messages.h"

namespace {

// Brands and categories are fixed counts; the goods and customer counts shrink at the small bench
// size.
const int kGoods = BenchSize(50000, 500), kBrands = 20, kCategories = 25, kCustomers = BenchSize(10000, 50);

// A zero-padded six-digit code, so 123 becomes G000123 and the search text G0123 is the start of
// G012300 to G012399.
std::string Code(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "G%06d", i);
    return text;
}

// All goods go in one transaction; goods are spread round-robin over brands (i % 20) and
// categories (i % 25), and the season alternates between two values.
void AddGoods(TTillService& s)
{
    db::Connection& c = s.Sql();
    db::Transaction tx(c);
    std::vector<int64_t> brands, categories;
    for (int b = 0; b < kBrands; ++b)
        brands.push_back(c.Insert("insert into brand (cBraName, IsClosed) values (@n, 0)",
                                  {{"n", "基准品牌" + std::to_string(b)}}, "BrandID"));
    for (int k = 0; k < kCategories; ++k)
        categories.push_back(c.Insert("insert into InventoryC (cInvCName) values (@n)",
                                      {{"n", "基准类别" + std::to_string(k)}}, "InventoryCID"));
    for (int i = 0; i < kGoods; ++i)
        c.Execute("insert into inventory (cInvCode, cInvName, iInvOprice, bClosed, BrandID, InventoryCID, cSeason) "
                  "values (@c, @n, 99, 0, @b, @k, @s)",
                  {{"c", Code(i)}, {"n", "基准货品" + std::to_string(i)}, {"b", brands[i % kBrands]},
                   {"k", categories[i % kCategories]}, {"s", i % 2 ? "春季" : "秋季"}});
    tx.Commit();
}

// A missing group ends the process with exit code 1 rather than returning a row.
int RowOf(QListWidget* list, const QString& text)
{
    for (int r = 0; r < list->count(); ++r)
        if (list->item(r)->text() == text) return r;
    std::fprintf(stderr, "no group %s\n", text.toStdString().c_str());
    std::exit(1);
}

void GoodsListBench()
{
    std::unique_ptr<TfrmInventory> w;
    const double open = BestSeconds(3, [&] {
        // The previous window is destroyed before the next is built, so only one window is open
        // while a new one is timed.
        w.reset();
        w = std::make_unique<TfrmInventory>();
    });
    const int shown = w->Goods().RecordCount();
    const double grouping = BestSeconds(5, [&] {
        w->cmbGroup->setCurrentIndex(0);   // by brand
        w->cmbGroup->setCurrentIndex(1);   // by category
    }) / 2;
    // Back to brand grouping so the group list holds brand names for RowOf.
    w->cmbGroup->setCurrentIndex(0);
    const int brandRow = RowOf(w->lbGroups, "基准品牌7");
    const double group = BestSeconds(5, [&] { w->ShowGroup(brandRow); });
    const int inGroup = w->Goods().RecordCount();
    w->edtSearch->setText("G0123");
    const double search = BestSeconds(5, [&] { w->Search(); });
    const int found = w->Goods().RecordCount();
    std::printf("goods list of %d goods: open %.3f s (target < 1 s); grouping switched %.1f ms, a brand's %d goods "
                "shown %.1f ms, search of \"G0123\" (%d goods) %.1f ms (targets < 50 ms)\n",
                shown, open, grouping * 1000, inGroup, group * 1000, found, search * 1000);
}

void PriceListBench()
{
    // The 50,000 lines are appended first and only SaveList is timed.
    TfrmPriceList w;
    w.NewList();
    w.edtTitle->setText("基准价格单");
    TDataSet& lines = w.cdsDetail;
    for (int i = 0; i < kGoods; ++i) {
        lines.Append();
        lines.FieldByName("cinvcode").SetAsString(Code(i));
        lines.FieldByName("idiscount").SetAsFloat(0.9);
        lines.FieldByName("iprice").SetAsFloat(88);
        lines.FieldByName("content").SetAsString("基准");
        lines.Post();
    }
    const int count = lines.RecordCount();
    const auto t0 = std::chrono::steady_clock::now();
    w.SaveList();
    const double save = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("price list of %d lines: saved and shown again %.3f s (target < 2 s); %d lines stored\n", count, save,
                lines.RecordCount());
}

// Row 0 holds the titles and customers fill rows 1 to kCustomers; the phone is 139 followed by
// 10000000 + i, so customer 5 gets 13910000005, and the last column cycles 1 to 3.
std::string CustomerWorkbook(const QTemporaryDir& dir)
{
    const std::string path = dir.filePath("customers.xlsx").toStdString();
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "客户");
    const char* titles[] = {"客户代码", "简称", "联系人", "手机", "地址", "价格策略"};
    for (int c = 0; c < 6; ++c) worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), titles[c], nullptr);
    for (int i = 0; i < kCustomers; ++i) {
        const auto row = static_cast<lxw_row_t>(i + 1);
        const std::string n = std::to_string(i);
        worksheet_write_string(sheet, row, 0, ("KH" + n).c_str(), nullptr);
        worksheet_write_string(sheet, row, 1, ("基准客户" + n).c_str(), nullptr);
        worksheet_write_string(sheet, row, 2, ("联系人" + n).c_str(), nullptr);
        worksheet_write_string(sheet, row, 3, ("139" + std::to_string(10000000 + i)).c_str(), nullptr);
        worksheet_write_string(sheet, row, 4, ("基准路" + n + "号").c_str(), nullptr);
        worksheet_write_number(sheet, row, 5, 1 + i % 3, nullptr);
    }
    // The file is written when the workbook is closed, so it is complete before the path is
    // returned.
    workbook_close(book);
    return path;
}

void CustomerImportBench(TTillService& s)
{
    QTemporaryDir dir;
    const std::string file = CustomerWorkbook(dir);
    // Counting first lets the check use only the rows this import adds.
    const int64_t before = s.Scalar("select count(*) from customer").AsInteger();
    TfrmCustomer w;
    const auto t0 = std::chrono::steady_clock::now();
    TfrmImportExcel import(&w, "104", &w);
    import.LoadFile(file);
    // The reading time covers building the import window and loading the workbook.
    const double reading = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    import.ExecuteImport();
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const int64_t added = s.Scalar("select count(*) from customer").AsInteger() - before;
    // A count other than kCustomers ends the bench with exit code 1.
    if (added != kCustomers) {
        std::fprintf(stderr, "imported %lld customers\n", static_cast<long long>(added));
        std::exit(1);
    }
    std::printf("customer import of %d rows from a workbook: %.3f s (target < 5 s), of which reading the workbook "
                "%.3f s\n",
                kCustomers, total, reading);
}

}  // namespace

int main(int argc, char** argv)
{
    // The platform is set before QApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Line-buffered output prints each result as its step finishes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // An information box (the import's closing count) is answered; any other box here is a failed step: say it
    // and stop.
    SetMsgHandler([](const TMsgBox& box) -> TMsgButton {
        std::fprintf(stderr, "%s\n", box.Text.c_str());
        // Only an information box with a single OK button is answered; any other box ends the
        // process.
        if (box.Icon == TMsgIcon::Information && box.Buttons == mbOK) return mbOK;
        std::exit(1);
    });
    QTemporaryDir programFolder;
    SetProgramFolder(programFolder.path().toStdString() + "/");
    const char* pg = std::getenv("DUMO_TEST_PG");
    // PostgreSQL only when DUMO_TEST_PG is set and non-empty.
    TTillService service(pg && *pg, db::kSpareConnections);
    std::printf("backend: %s\n", pg && *pg ? "PostgreSQL" : "SQLite");
    AddGoods(service);
    // Logging in after AddGoods loads the caches with the new goods before any window opens.
    service.Login();   // the caches with the new goods
    GoodsListBench();
    PriceListBench();
    CustomerImportBench(service);
    return 0;
}
