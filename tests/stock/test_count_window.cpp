// A store counted end to end against a real service: the count sheet filled from a stock-taking terminal's
// file, saved and submitted (no stock posted), compared with the book stock of its store, the differences
// exported as a DAT file into a gain/loss bill whose audit brings the book to the counted figures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <cstdlib>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <xlsxwriter.h>

#include "StockDocsFixture.h"
#include "bench/CallCounter.h"
#include "billgrid/DMGridPopupMenu.h"
#include "core/Errors.h"
#include "imports/frmImportExcelToBill.h"
#include "stock/frmCheckStoreDiffer.h"
#include "stock/frmStockBillList.h"
#include "stock/frmStockDocs.h"
#include "ui/DumoGrid.h"

namespace count_window_test {

std::string Cell(int size) { return "S_" + std::to_string(size); }

// A terminal's file: barcode and counted quantity per row, no title row; a null barcode leaves its row blank.
std::string TerminalFile(const QTemporaryDir& dir, const std::vector<std::pair<const char*, double>>& rows)
{
    const std::string path = dir.filePath("盘点机.xlsx").toStdString();
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "盘点");
    for (size_t r = 0; r < rows.size(); ++r) {
        if (!rows[r].first) continue;
        worksheet_write_string(sheet, static_cast<lxw_row_t>(r), 0, rows[r].first, nullptr);
        worksheet_write_number(sheet, static_cast<lxw_row_t>(r), 1, rows[r].second, nullptr);
    }
    EXPECT_EQ(workbook_close(book), LXW_NO_ERROR);
    return path;
}

// The comparison's grid as code -> the size cells that hold a value.
std::map<std::string, std::map<int, double>> Differences(TfrmCheckStoreDiffer& d, std::initializer_list<int> sizes)
{
    std::map<std::string, std::map<int, double>> out;
    for (d.cdsDetail.First(); !d.cdsDetail.Eof(); d.cdsDetail.Next())
        for (int size : sizes)
            if (TField* f = d.cdsDetail.FindField(Cell(size)); f && !f->IsNull())
                out[d.cdsDetail.FieldByName("CInvcode").AsString()][size] = f->AsFloat();
    return out;
}

class CountWindow : public StockDocsTest {};

TEST_F(CountWindow, TerminalFileCountComparedAndTurnedIntoAnAuditedGainLossBill)
{
    // A store of its own, so that the book holds only what this test puts there.
    Service().Sql().Execute("insert into store (StoreCode, cStoName, IsClosed) values ('PDT', '盘点店', 0)");
    Service().Login();
    const int black = ColorId("黑色"), s = SizeId("S"), m = SizeId("M"), store = StoreId("盘点店");
    Receive("盘点店", {"D000001011", "D000001011", "D000001011", "D000002022", "D000002022"});
    const int color2 = static_cast<int>(
        Service().Scalar("select ColorId from OnHand where StoreId = @s and CInvCode = 'D000002'", {{"s", store}}).AsInteger());
    ASSERT_DOUBLE_EQ(OnHand(store, "D000001", black, s), 3);
    ASSERT_DOUBLE_EQ(OnHand(store, "D000002", color2, m), 2);

    TfrmCheckStore sheet;
    EXPECT_FALSE(sheet.acCalc->isEnabled());
    sheet.acAddExecute();
    EXPECT_TRUE(QString::fromStdString(sheet.adsMain.FieldByName("cCode").AsString()).startsWith("PD"));
    EXPECT_EQ(sheet.adsMain.FieldByName("cMonth").AsString(), FormatDateTime(kMonthFormat, Today()));
    Choose(sheet.dbcmbStore, "盘点店");

    // One S of D000001 missing, two M of D000002 found over the book.
    QTemporaryDir dir;
    TfrmImportExcelToBill import(&sheet, &sheet);
    import.LoadFile(TerminalFile(dir, {{"D000001011", 2}, {"D000002022", 3}, {"D000002022", 1}}));
    import.cbFormats->setCurrentIndex(TfrmImportExcelToBill::fmtTerminalQuantities);
    import.ExecuteImport();
    ASSERT_EQ(import.result(), QDialog::Accepted) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    ASSERT_EQ(sheet.cdsDetail.RecordCount(), 2);
    EXPECT_DOUBLE_EQ(sheet.FooterTotal("iNum"), 6);

    // The stock row under the lines is the sheet's store's.
    ASSERT_TRUE(sheet.cdsDetail.Locate("CInvCode", Value("D000001")));
    QTableView* view = sheet.DBGridEh1->View();
    emit view->clicked(view->model()->index(sheet.cdsDetail.RecNo() - 1, sheet.DBGridEh1->ColumnOfField("cInvName")));
    EXPECT_EQ(sheet.DBGridEh1->FooterText(sheet.DBGridEh1->ColumnOfField(Cell(s)), 1), "3");

    sheet.acSaveExecute();
    const int id = sheet.CurrentId();
    ASSERT_GT(id, 0);
    ASSERT_TRUE(sheet.acCheck->isEnabled());
    sheet.acCheckExecute();   // 上报
    EXPECT_DOUBLE_EQ(Service().Number("select iAuditing from checkstore where CheckStoreID = @id", {{"id", id}}), 1);
    EXPECT_DOUBLE_EQ(OnHand(store, "D000001", black, s), 3);   // a count posts nothing
    EXPECT_FALSE(sheet.acEdit->isEnabled());
    ASSERT_TRUE(sheet.acCalc->isEnabled());
    ASSERT_TRUE(sheet.acUnCheck->isEnabled());

    std::unique_ptr<TfrmCheckStoreDiffer> differ(sheet.acCalcExecute());
    EXPECT_EQ(differ->CheckStoreId(), id);
    EXPECT_EQ(differ->cmbStore->currentText(), "盘点店");
    EXPECT_TRUE(differ->cdsDetail.IsEmpty());   // the comparison runs when asked
    differ->acQueryExecute();
    using Diff = std::map<std::string, std::map<int, double>>;
    EXPECT_EQ(Differences(*differ, {s, m}), Diff({{"D000001", {{s, -1}}}, {"D000002", {{m, 2}}}}));
    if (const char* dir = std::getenv("DUMO_SCREENSHOT_DIR")) {
        differ->resize(1000, 480);
        differ->show();
        QApplication::processEvents();
        differ->grab().save(QString(dir) + "/count-comparison.png");
    }

    // Another store forgets the sheet: store and sheet go to the service together or not at all.
    Choose(differ->cmbStore, "二号店");
    EXPECT_EQ(differ->CheckStoreId(), 0);
    EXPECT_TRUE(differ->edtCCode->text().isEmpty());
    try {
        differ->acQueryExecute();
        ADD_FAILURE() << "compared without a sheet";
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "请选择要对比的盘点单！");
    }
    // Chosen again through the picker, the sheet brings its store back.
    TfrmStockBillList& picker = *differ->Picker();
    Choose(picker.cmbStore, "盘点店");
    picker.btnQueryClick();
    int picked = 0, pickedStore = 0;
    std::string code;
    TDateTime date = 0;
    ASSERT_TRUE(picker.GetSelected(picked, pickedStore, code, date));
    EXPECT_EQ(picker.ClientDataSet1.FieldByName("iAuditing").DisplayText(), "已上报");
    differ->SetCheckStore(pickedStore, picked, date, code);
    differ->acQueryExecute();
    ASSERT_EQ(differ->cdsDetail.RecordCount(), 2);

    // The differences as a DAT file into a gain/loss bill of the store.
    const std::string dat = dir.filePath("对比.dat").toStdString();
    differ->acExportDatExecute(dat);
    TfrmCheckInv gainLoss;
    gainLoss.acAddExecute();
    Choose(gainLoss.dbcmbStore, "盘点店");
    gainLoss.PopupMenu()->ImportDatFile(gainLoss.cdsDetail, dat);
    EXPECT_DOUBLE_EQ(gainLoss.FooterTotal("iNum"), 1);
    gainLoss.acSaveExecute();
    gainLoss.acCheckExecute();
    EXPECT_DOUBLE_EQ(OnHand(store, "D000001", black, s), 2);
    EXPECT_DOUBLE_EQ(OnHand(store, "D000002", color2, m), 4);

    // The book now stands at the counted figures.
    differ->acQueryExecute();
    EXPECT_TRUE(differ->cdsDetail.IsEmpty());

    sheet.acUnCheckExecute();   // 退回
    EXPECT_DOUBLE_EQ(Service().Number("select iAuditing from checkstore where CheckStoreID = @id", {{"id", id}}), 0);
    EXPECT_TRUE(sheet.acEdit->isEnabled());
    EXPECT_FALSE(sheet.acCalc->isEnabled());
}

// A DAT line of a goods' second colour: the bill shows, saves and reports that colour's name, not the name of
// the goods' first colour that a new line starts with.
TEST_F(CountWindow, DatLinesKeepTheirColoursName)
{
    const int white = ColorId("白色"), grey = ColorId("灰色"), m = SizeId("M");
    ASSERT_GT(white, 0);
    ASSERT_GT(grey, 0);
    QTemporaryDir dir;
    const std::string dat = dir.filePath("差异.dat").toStdString();
    TDataSet file;
    file.AddFieldDef("cInvCode", FieldType::String, 20);
    file.AddFieldDef("ColorID", FieldType::Integer);
    file.AddFieldDef(Cell(m), FieldType::Float);
    file.CreateDataSet();
    file.AppendRecord({Value("D000002"), Value(grey), Value(2.0)});
    file.AppendRecord({Value("D000002"), Value(white), Value(1.0)});
    file.SaveToFile(dat);

    TfrmCheckInv gainLoss;
    gainLoss.acAddExecute();
    Choose(gainLoss.dbcmbStore, "一号店");
    gainLoss.PopupMenu()->ImportDatFile(gainLoss.cdsDetail, dat);
    ASSERT_EQ(gainLoss.cdsDetail.RecordCount(), 2);
    for (const auto& [color, name] : {std::pair{grey, "灰色"}, std::pair{white, "白色"}}) {
        ASSERT_TRUE(gainLoss.cdsDetail.Locate("ColorID", Value(color)));
        EXPECT_EQ(gainLoss.cdsDetail.FieldByName("ColorName").AsString(), name);
    }
    gainLoss.acSaveExecute();
    const int id = gainLoss.CurrentId();
    ASSERT_GT(id, 0);
    for (const auto& [color, name] : {std::pair{grey, "灰色"}, std::pair{white, "白色"}})
        EXPECT_EQ(Service().Scalar("select ColorName from checkinvd where CheckInvId = @id and ColorID = @c",
                                   {{"id", id}, {"c", color}}).AsString(), name);

    // A count sheet takes such a file through its grid's menu as well; a second file adds its quantities.
    TfrmCheckStore sheet;
    sheet.acAddExecute();
    Choose(sheet.dbcmbStore, "一号店");
    sheet.PopupMenu()->ImportDatFile(sheet.cdsDetail, dat);
    sheet.PopupMenu()->ImportDatFile(sheet.cdsDetail, dat);
    ASSERT_EQ(sheet.cdsDetail.RecordCount(), 2);
    ASSERT_TRUE(sheet.cdsDetail.Locate("ColorID", Value(grey)));
    EXPECT_EQ(sheet.cdsDetail.FieldByName("ColorName").AsString(), "灰色");
    EXPECT_DOUBLE_EQ(sheet.cdsDetail.FieldByName(Cell(m)).AsFloat(), 4);
    EXPECT_DOUBLE_EQ(sheet.FooterTotal("iNum"), 6);
}

// A terminal file with bad barcodes puts nothing into the sheet and names every refused row by its row in the
// file, with its barcode whole (not the goods code the barcode rule cut out of it); with those rows deleted it
// is imported once, whole: no good row counted twice by the second try.
TEST_F(CountWindow, ATerminalFileIsImportedWholeOrNotAtAllNamingTheRefusedRows)
{
    TfrmCheckStore sheet;
    sheet.acAddExecute();
    Choose(sheet.dbcmbStore, "一号店");
    QTemporaryDir dir;
    TfrmImportExcelToBill import(&sheet, &sheet);
    // file rows 1 to 7; row 3 is blank
    import.LoadFile(TerminalFile(dir, {{"D000001011", 2}, {"D000001011", 3}, {nullptr, 0}, {"X99999999", 1},
                                       {"D000002022", 6}, {"Y88888888", 1}, {"Z000009011", 1}}));
    import.cbFormats->setCurrentIndex(TfrmImportExcelToBill::fmtTerminalQuantities);
    import.ExecuteImport();
    EXPECT_NE(import.result(), QDialog::Accepted);
    EXPECT_TRUE(sheet.cdsDetail.IsEmpty());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const std::string said = boxes.Texts().back();
    for (const char* named : {"第 4 行：条码 X99999999 不能导入：", "第 6 行：条码 Y88888888 不能导入：",
                              "第 7 行：条码 Z000009011 不能导入：无此货号：Z000009"})
        EXPECT_NE(said.find(named), std::string::npos) << named << " in " << said;
    for (const char* row : {"第 1 行", "第 2 行", "第 3 行", "第 5 行"})
        EXPECT_EQ(said.find(row), std::string::npos) << row << " in " << said;
    EXPECT_NE(said.find("有 3 行不能导入"), std::string::npos) << said;

    // the bad rows deleted in the import window (its rows 2, 4 and 5: the file's first row named the fields and
    // its blank row is not shown), the file taken once
    for (const int recNo : {5, 4, 2}) {
        import.Sheet.SetRecNo(recNo);
        import.DeleteRow();
    }
    boxes.boxes.clear();
    import.ExecuteImport();
    ASSERT_EQ(import.result(), QDialog::Accepted) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    EXPECT_EQ(sheet.cdsDetail.RecordCount(), 2);
    EXPECT_DOUBLE_EQ(sheet.FooterTotal("iNum"), 11);
    sheet.acCancelExecute();
}

TEST_F(CountWindow, ImportedLinesBringQuantitiesOnly)
{
    const int black = ColorId("黑色"), s = SizeId("S");
    TfrmCheckStore sheet;
    sheet.acAddExecute();
    Choose(sheet.dbcmbStore, "一号店");
    TImportLine line;
    line.CInvCode = "d000001";
    line.ColorId = black;
    line.SizeId = s;
    line.Num = 2;
    line.IPrice = 99;
    line.Money = 500;
    sheet.AddLine(line);
    line.CInvCode = "D000001";
    sheet.AddLine(line);
    line.Num = 0;
    sheet.AddLine(line);
    ASSERT_EQ(sheet.cdsDetail.RecordCount(), 1);
    sheet.cdsDetail.First();
    EXPECT_DOUBLE_EQ(sheet.cdsDetail.FieldByName(Cell(s)).AsFloat(), 4);
    EXPECT_NE(sheet.cdsDetail.FieldByName("iPrice").AsFloat(), 99);
    EXPECT_NE(sheet.cdsDetail.FieldByName("iMoney").AsFloat(), 500);
    sheet.acCancelExecute();
}

// Each scanned line shows its stock in the footer's second row, one goods code after the other.
TEST_F(CountWindow, ScannedLinesShowTheirStockInTheFooter)
{
    TfrmCheckStore sheet;
    sheet.acAddExecute();
    Choose(sheet.dbcmbStore, "一号店");
    const auto footer = [&](const std::string& field) {
        return sheet.DBGridEh1->FooterText(sheet.DBGridEh1->ColumnOfField(field), 1).toStdString();
    };
    for (const char* barcode : {"D000001011", "D000002022", "D000001011"}) {
        SCOPED_TRACE(barcode);
        sheet.ScanBarcode(barcode);
        // Asked for once the window is idle again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return footer("CInvCode") == std::string(barcode).substr(0, 7); }, 5000))
            << footer("CInvCode");
        EXPECT_FALSE(footer("cInvName").empty());
    }
    sheet.acCancelExecute();
}

// A terminal's file of many goods goes into the sheet with a few calls to the service, not one or more per
// line: its barcodes are read against the goods list loaded once, and the stock row under the lines is asked
// for once, when the lines are in.
TEST_F(CountWindow, AnImportAsksTheServiceForTheSheetNotForEachLine)
{
    std::vector<std::string> barcodes;
    for (const auto& row : Service().Sql().Query("select min(CBarcode) from IBarcode group by CInvCode order by 1").rows)
        barcodes.push_back(row[0].AsString());
    ASSERT_GE(barcodes.size(), 20u);
    std::vector<std::pair<const char*, double>> rows;
    for (const std::string& b : barcodes) rows.emplace_back(b.c_str(), 2);
    QTemporaryDir dir;
    const std::string file = TerminalFile(dir, rows);

    TfrmCheckStore sheet;
    sheet.acAddExecute();
    Choose(sheet.dbcmbStore, "一号店");
    QApplication::processEvents();   // the new sheet's own stock row
    CountedClient relay(Service().Port());

    TfrmImportExcelToBill import(&sheet, &sheet);
    import.LoadFile(file);
    import.cbFormats->setCurrentIndex(TfrmImportExcelToBill::fmtTerminalQuantities);
    import.Run();
    ASSERT_EQ(sheet.cdsDetail.RecordCount(), static_cast<int>(barcodes.size()));
    const int importing = relay.Calls();
    EXPECT_LE(importing, 3) << "for " << barcodes.size() << " lines";
    const auto footer = [&](const std::string& field) {
        return sheet.DBGridEh1->FooterText(sheet.DBGridEh1->ColumnOfField(field), 1).toStdString();
    };
    const std::string current = sheet.cdsDetail.FieldByName("CInvCode").AsString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return footer("CInvCode") == current; }, 5000)) << footer("CInvCode");
    QApplication::processEvents();
    EXPECT_EQ(relay.Calls() - importing, 1) << "the stock row of the current line";
    sheet.acCancelExecute();
}

}  // namespace count_window_test
