// The stock documents at the size of a whole store, against the service in this process (PostgreSQL when
// DUMO_TEST_PG is set, else SQLite): a count of 20,000 lines read from a stock-taking terminal's file into the
// count sheet, saved and compared with the book stock; and the audit of a transfer of 2,000 lines x 30 sizes
// beside a bare stock update of the same cells. Prints the figures.
#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <xlsxwriter.h>

#include "bench/BenchTiming.h"
#include "tests/sales/TillService.h"
#include "core/AppPaths.h"
#include "dal/DalBillHelper.h"
#include "gateway/WebHelper.h"
#include "imports/frmImportExcelToBill.h"
#include "stock/frmCheckStoreDiffer.h"
#include "stock/frmStockDocs.h"

namespace {

using Clock = std::chrono::steady_clock;
// Elapsed seconds since a on the steady clock, so a change to the wall clock during a run cannot
// skew a figure.
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// Code(0) is B100000 and Code(19999) is B119999; the 100000 offset keeps six digits after the
// letter for any i below 900000, so every code has the same length.
std::string Code(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "B%06d", 100000 + i);   // seven characters, as the barcode rule reads them
    return text;
}

// SizeName(3) gives Z03|; the name ends in a bar, like the size main finds with the pattern S|%.
std::string SizeName(int z)
{
    char text[16];
    std::snprintf(text, sizeof text, "Z%02d|", z);
    return text;
}

// Goods B100000.. of one colour, a store, and an audited receipt of every other goods code into it.
int Prepare(TTillService& s, int goods, int blackId, int sizeS)
{
    db::Connection& c = s.Sql();
    // The store is inserted before the transaction opens; its id is what the caller selects in the
    // count sheet.
    const int store = static_cast<int>(
        c.Insert("insert into store (StoreCode, cStoName, IsClosed) values ('BCH', '基准店', 0)", {}, "StoreId"));
    // The bill, the goods and the receipt lines are committed together at the end of the loop.
    db::Transaction tx(c);
    // The receipt needs a supplier; the lowest existing VendorID is used.
    const int vendor = static_cast<int>(s.Scalar("select min(VendorID) from vendor").AsInteger());
    // Dated yesterday and inserted with iAuditing = 1, so the receipt already counts as book
    // stock.
    const int64_t bill = c.Insert(
        "insert into purchase (cCode, dDate, VendorID, StoreID, iAuditing, iFlag) values ('BCH-1', @d, @v, @s, 1, 0)",
        {{"d", Value::FromDateTime(Today() - 1)}, {"v", vendor}, {"s", store}}, "PurchaseID");
    // Line numbers run 1, 2, 3 over the even goods only: 20,000 goods give 10,000 lines of 3
    // pieces each, in black and size S.
    int item = 0;
    for (int i = 0; i < goods; ++i) {
        c.Execute("insert into inventory (cInvCode, cInvName, iInvOprice, bClosed) values (@c, @c, 50, 0)",
                  {{"c", Code(i)}});
        // Odd indices get goods but no receipt, so half of the counted goods have no book stock to
        // compare with.
        if (i % 2) continue;
        ++item;
        c.Execute("insert into purchased (PurchaseID, itemno, cInvCode, ColorID, iPrice, iNum, iMoney) values "
                  "(@b, @i, @c, @k, 40, 3, 120)",
                  {{"b", bill}, {"i", item}, {"c", Code(i)}, {"k", blackId}});
        // The size row is tied to its line by PurchaseID and itemno.
        c.Execute("insert into purchaseds (PurchaseID, itemno, sizeid, inum) values (@b, @i, @z, 3)",
                  {{"b", bill}, {"i", item}, {"z", sizeS}});
    }
    tx.Commit();
    return store;
}

// One row per goods code: column 0 holds the code with 011 appended, column 1 a quantity cycling 1
// to 4; for i = 5 the row is B100005011 and 2.
std::string TerminalFile(const QTemporaryDir& dir, int goods)
{
    const std::string path = dir.filePath("terminal.xlsx").toStdString();
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "count");
    for (int i = 0; i < goods; ++i) {
        worksheet_write_string(sheet, static_cast<lxw_row_t>(i), 0, (Code(i) + "011").c_str(), nullptr);
        worksheet_write_number(sheet, static_cast<lxw_row_t>(i), 1, 1 + i % 4, nullptr);
    }
    // The workbook is written to disk only on close, so the path is usable only after this call.
    workbook_close(book);
    return path;
}

void CountBench(TTillService& s, int blackId, int sizeS)
{
    // One figure sets both the goods prepared and the rows written to the terminal file, so the
    // import must yield exactly that many lines.
    const int kGoods = BenchSize(20000, 200);
    const int store = Prepare(s, kGoods, blackId, sizeS);
    s.Login();   // the goods cache with the new goods
    QTemporaryDir dir;
    const std::string file = TerminalFile(dir, kGoods);

    // A new count sheet in add mode, with the prepared store chosen by its data value.
    TfrmCheckStore sheet;
    sheet.acAddExecute();
    sheet.dbcmbStore->setCurrentIndex(sheet.dbcmbStore->findData(store));
    // The clock starts before the import window is built, so the import figure includes its setup.
    auto t0 = Clock::now();
    TfrmImportExcelToBill import(&sheet, &sheet);
    import.LoadFile(file);
    import.cbFormats->setCurrentIndex(TfrmImportExcelToBill::fmtTerminalQuantities);
    import.Run();
    const double importing = Seconds(t0);
    // A short import exits with status 1 and the line count, so no figures are printed for a
    // partial count.
    if (sheet.cdsDetail.RecordCount() != kGoods) {
        std::fprintf(stderr, "imported %d lines\n", sheet.cdsDetail.RecordCount());
        std::exit(1);
    }
    auto t1 = Clock::now();
    sheet.acSaveExecute();
    const double saving = Seconds(t1);
    // Checking and building the comparison window are not timed; only the comparison's query is.
    sheet.acCheckExecute();
    // acCalcExecute returns the comparison window, owned and destroyed here.
    std::unique_ptr<TfrmCheckStoreDiffer> differ(sheet.acCalcExecute());
    auto t2 = Clock::now();
    differ->acQueryExecute();
    const double comparing = Seconds(t2);
    // 0.9 s is what the whole count took before the stock row under the lines followed the cursor (the row then
    // asked the service once per imported line); following the cursor may cost at most a fifth more.
    std::printf("count of %d lines: import %.2f s, save %.2f s, comparison %.2f s (%d rows); total %.2f s "
                "(target <= 1.08 s, 1.2x of 0.9 s); load %s\n",
                kGoods, importing, saving, comparing, differ->cdsDetail.RecordCount(), importing + saving + comparing,
                LoadAverage().c_str());
}

void TransferBench(TTillService& s, int blackId)
{
    // 2,000 lines times 30 sizes gives 60,000 cells at the full size.
    const int kLines = BenchSize(2000, 20), kSizes = BenchSize(30, 3);
    db::Connection& c = s.Sql();
    std::vector<int> sizes;
    for (int z = 0; z < kSizes; ++z)
        sizes.push_back(static_cast<int>(c.Insert("insert into SizeTable (ItemNo, Name) values (@i, @n)",
                                                  {{"i", 100 + z}, {"n", SizeName(z)}}, "SizeId")));
    // Stock moves out of the store with the lowest StoreId and into the one with the highest.
    const int out = static_cast<int>(s.Scalar("select min(StoreId) from store").AsInteger());
    const int in = static_cast<int>(s.Scalar("select max(StoreId) from store").AsInteger());
    int64_t id = 0;
    {
        db::Transaction tx(c);
        // The transfer is stored unaudited (iAuditing 0) so CheckBill below can audit it.
        id = c.Insert("insert into adjust (cCode, dDate, StoreIDout, StoreIDin, iAuditing, iFlag) values ('BCH-T', @d, "
                      "@o, @i, 0, 0)",
                      {{"d", Value::FromDateTime(Today())}, {"o", out}, {"i", in}}, "AdjustId");
        for (int l = 1; l <= kLines; ++l) {
            // Line l uses goods Code(l - 1), made by Prepare, and carries iNum equal to the size
            // count, one piece per size.
            c.Execute("insert into adjustd (AdjustId, itemno, cInvCode, ColorID, iPrice, iNum, iMoney) values "
                      "(@a, @l, @c, @k, 50, @n, 0)",
                      {{"a", id}, {"l", l}, {"c", Code(l - 1)}, {"k", blackId}, {"n", kSizes}});
            for (int z : sizes)
                c.Execute("insert into adjustds (AdjustId, itemno, sizeid, inum) values (@a, @l, @z, 1)",
                          {{"a", id}, {"l", l}, {"z", z}});
        }
        tx.Commit();
    }
    // The bare update: the same cells added to and taken from the two stores, one statement each.
    const std::string cells = " FROM adjustd d JOIN adjustds z ON z.AdjustId = d.AdjustId AND z.itemno = d.itemno "
                              "WHERE d.AdjustId = @id";
    // bare(1) takes each cell from the out store and adds it to the in store; bare(-1) reverses
    // it, leaving OnHand as before.
    auto bare = [&](int sign) {
        db::Transaction tx(c);
        for (const auto& [store, dir] : {std::pair{out, -sign}, std::pair{in, sign}}) {
            // On PostgreSQL the rows are summed per goods, colour and size, because ON CONFLICT DO
            // UPDATE there may touch each target row only once per statement.
            const std::string sum = c.backend() == db::Backend::PostgreSQL ? "SUM(z.inum)" : "z.inum";
            std::string sql = "INSERT INTO OnHand (StoreId, CInvCode, ColorId, SizeId, INum) SELECT @s, d.cInvCode, "
                              "d.ColorID, z.sizeid, " + sum + " * @dir" + cells;
            if (c.backend() == db::Backend::PostgreSQL) sql += " GROUP BY d.cInvCode, d.ColorID, z.sizeid";
            // An existing cell has the moved pieces added to its INum; a missing cell is inserted
            // with them.
            c.Execute(sql + " ON CONFLICT (StoreId, CInvCode, ColorId, SizeId) DO UPDATE SET INum = OnHand.INum + "
                            "excluded.INum",
                      {{"s", store}, {"dir", dir}, {"id", id}});
        }
        tx.Commit();
    };
    TDataSet header;
    // The transfer header as the service returns it; at(0) throws if the reply holds no packet.
    header.SetData(TWebHelper::GetByIdArray("DALURL_Adjust_GetById", static_cast<int>(id)).at(0));
    header.First();
    // Best of three rounds; 1e9 seconds is the starting minimum.
    double bestBare = 1e9, bestAudit = 1e9;
    for (int round = 0; round < 3; ++round) {
        auto t0 = Clock::now();
        bare(1);
        bestBare = std::min(bestBare, Seconds(t0));
        // The undoing steps are untimed and restore the stock, so every round starts from the same
        // books.
        bare(-1);
        auto t1 = Clock::now();
        TDalBillHelper::CheckBill("Adjust", header);
        bestAudit = std::min(bestAudit, Seconds(t1));
        TDalBillHelper::UnCheckBill("Adjust", header);
    }
    std::printf("transfer of %d lines x %d sizes: audit %.3f s, bare stock update %.3f s, ratio %.2f (target <= 3); "
                "load %s\n",
                kLines, kSizes, bestAudit, bestBare, bestAudit / bestBare, LoadAverage().c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    // Offscreen platform, so the windows run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir programFolder;
    // Program folder in a temporary directory, with the trailing slash the path joins expect;
    // removed when main returns.
    SetProgramFolder(programFolder.path().toStdString() + "/");
    const char* pg = std::getenv("DUMO_TEST_PG");
    // PostgreSQL only when DUMO_TEST_PG is set and not empty.
    TTillService service(pg && *pg, db::kSpareConnections);
    service.Login();
    std::printf("backend: %s\n", pg && *pg ? "PostgreSQL" : "SQLite");
    const int black = static_cast<int>(service.Scalar("select ColorId from color where Name = '黑色'").AsInteger());
    const int sizeS = static_cast<int>(service.Scalar("select SizeId from SizeTable where Name like 'S|%'").AsInteger());
    // The count must run first: the transfer reuses its goods codes and its store.
    CountBench(service, black, sizeS);
    TransferBench(service, black);
    return 0;
}
