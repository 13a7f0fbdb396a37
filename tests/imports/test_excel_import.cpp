// The Excel import of the master-data lists without a service: the sheet as a data packet, the caption maps,
// and the import window offscreen handing its edited sheet to a fake list.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "dal/DalImportSeting.h"
#include "ui/DumoGrid.h"
#include "imports/ExcelHelper.h"
#include "ExcelTestFiles.h"
#include "tests/ui/support/UiTestSupport.h"
#include "tests/workbook/XlsFixture.h"
#include "imports/frmImportExcel.h"

namespace {

// The one message that GetSheetNames, ReadSheet and LoadFile throw in these tests for an empty,
// missing or unreadable workbook and for an absent sheet; it is compared as whole text.
const std::string kUnreadable = "可能是Excel表头行数据不规范，请删除表头无关数据后再导入!";

// Opens a TDataSet on the packet only to list its field names in column order, so header handling
// can be checked without looking at the rows.
std::vector<std::string> FieldNamesOf(const TDataPacket& packet)
{
    TDataSet ds;
    ds.SetData(packet);
    std::vector<std::string> names;
    for (int i = 0; i < ds.FieldCount(); ++i) names.push_back(ds.Fields(i).FieldName());
    return names;
}

// Returns the text of the EDumoError the callable throws, or "(no error)" so that a call that does
// not throw fails the comparison with a readable value; any other exception type is not caught and
// propagates.
std::string ErrorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const EDumoError& e) {
        return e.what();
    }
    return "(no error)";
}

// The extension decides the provider, without regard to case: ".xls" gets the Jet pattern and
// ".xlsx" the ACE pattern. ".csv", ".xlsm" and a bare "xls" with no dot all set the text to "".
// Each case starts from "previous", which proves the output is overwritten and not appended to.
TEST(ExcelHelper, ConnectionStringFollowsTheExtensionInLowerCase)
{
    const std::string jet = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"%s\";Extended Properties=\"Excel 8.0;"
                            "HDR=yes;IMEX=1\";Persist Security Info=False";
    const std::string ace = "Provider=Microsoft.ACE.OLEDB.12.0;Password=\"\";Data Source=\"%s\";IMEX=1;HDR=YES\";"
                            "Persist Security Info=True;";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A.XLS", jet}, {"/home/店/b.xls", jet}, {"c.XlsX", ace}, {"d.csv", ""}, {"xls", ""}, {"e.xlsm", ""},
    };
    for (const auto& [file, pattern] : cases) {
        std::string text = "previous";
        TExcelHelper::GetConnectionString(file, text);
        std::string expected = pattern;
        // Only the first "%s" is replaced, and with the path as given, not lower-cased; for
        // example "/home/店/b.xls" goes into the Jet pattern unchanged.
        if (const size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, file);
        EXPECT_EQ(text, expected) << file;
    }
}

TEST(ExcelHelper, SheetNamesReplaceTheListAndNothingHappensWithoutAFile)
{
    TWorkbookFolder folder;
    const std::string path = folder.Write("names.xlsx", {{"颜色", {{"a"}}}, {"条码", {}}, {"Sheet3", {}}});
    TStringList items;
    items.Add("old");
    // An empty path returns without touching the list, so "old" is still its only line.
    TExcelHelper::GetSheetNames("", items);
    EXPECT_EQ(items.Count(), 1);
    // With a real workbook the list is replaced, not added to: "old" is gone and the three sheets
    // follow in workbook order, including the sheets that have no cells.
    TExcelHelper::GetSheetNames(path, items);
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(items.Strings(0) + "|" + items.Strings(1) + "|" + items.Strings(2), "颜色|条码|Sheet3");

    // A missing .xlsx and an existing-looking .csv path fail alike, with the same message.
    for (const std::string& bad : {folder.Path("missing.xlsx"), folder.Path("list.csv")})
        EXPECT_EQ(ErrorOf([&] { TExcelHelper::GetSheetNames(bad, items); }), kUnreadable) << bad;
}

// The header is the first non-blank row. Column A is blank in every row and is dropped. An empty
// caption becomes "F" plus its position among the kept columns ("F2"). A repeated caption gets
// "_1", also when it differs only in case ("code" after "Code"). Brackets become "_", a leading
// digit gets a "_" prefix, and the caption is trimmed. "RowState" gets "_1" although no other
// column has that name. Rows that are empty or hold only "" are dropped.
TEST(ExcelHelper, HeaderCaptionsNameTheFieldsAndNoColumnIsLost)
{
    TWorkbookFolder folder;
    const std::string longText(300, 'x');
    const std::string path = folder.Write(
        "header.xlsx",
        {{"S",
          {{},
           {"", "名称", "", "名称", "Code", "code", "单价(元)", "2024", "RowState", " 条码 "},
           {"", "红", "1", "", "", "", "", "", "", "B1"},
           {},
           {"", "", "", "", "", "", "", "", "", ""},
           {"", "蓝", "", "", longText, "", "", "", "", ""}}}});
    TDataPacket packet;
    TExcelHelper::ReadSheet(path, "S", packet);
    EXPECT_EQ(FieldNamesOf(packet), (std::vector<std::string>{"名称", "F2", "名称_1", "Code", "code_1", "单价_元_",
                                                              "_2024", "RowState_1", "条码"}));
    EXPECT_EQ(PacketRows(packet), (TTextRows{{"红", "1", "", "", "", "", "", "", "B1"},
                                             {"蓝", "", "", longText, "", "", "", "", ""}}));
    TDataSet ds;
    ds.SetData(packet);
    for (const TFieldDef& def : ds.FieldDefs()) {
        EXPECT_EQ(def.DataType, FieldType::String) << def.Name;
        // A column is 255 wide unless a cell in it is longer; the 300-character text widens only
        // its own column to 300.
        EXPECT_EQ(def.Size, def.Name == "Code" ? 300 : 255) << def.Name;   // room for an edit in the grid
    }
}

// A sheet with no cells still yields one field "F1" and no rows, while a header-only sheet yields
// its captions and no rows.
TEST(ExcelHelper, SheetEdgeCases)
{
    TWorkbookFolder folder;
    const std::string path = folder.Write("edges.xlsx", {{"空", {}}, {"只有表头", {{"名称", "条码"}}}});
    TDataPacket packet;
    TExcelHelper::ReadSheet(path, "空", packet);
    EXPECT_EQ(FieldNamesOf(packet), std::vector<std::string>{"F1"});
    EXPECT_TRUE(PacketRows(packet).empty());
    TExcelHelper::ReadSheet(path, "只有表头", packet);
    EXPECT_EQ(FieldNamesOf(packet), (std::vector<std::string>{"名称", "条码"}));
    EXPECT_TRUE(PacketRows(packet).empty());

    TDataPacket untouched;
    // An empty path leaves the packet untouched, so it stays null, whereas an unknown sheet or a
    // missing .xls throws the common message.
    TExcelHelper::ReadSheet("", "空", untouched);
    EXPECT_TRUE(untouched.IsNull());
    EXPECT_EQ(ErrorOf([&] { TExcelHelper::ReadSheet(path, "Sheet9", packet); }), kUnreadable);
    EXPECT_EQ(ErrorOf([&] { TExcelHelper::ReadSheet(folder.Path("none.xls"), "S", packet); }), kUnreadable);
}

// A BIFF .xls written by the fixture goes through the same path: shared-string, label, RK and
// number cells all come back as text. Row 2 has no cells and is dropped like a blank xlsx row. The
// number cell written with its extra argument reads as the date text expected below.
TEST(ExcelHelper, XlsSheetReadsLikeXlsx)
{
    TWorkbookFolder folder;
    using xlsfixture::Cell;
    const std::string path = folder.Path("book.xls");
    xlsfixture::WriteXls(path, {{"颜色",
                                 {{0, 0, Cell::Sst, "名称"}, {0, 1, Cell::Sst, "条码"}, {1, 0, Cell::Sst, "红"},
                                  {1, 1, Cell::Rk, "", 11}, {3, 0, Cell::Label, "蓝"}, {3, 1, Cell::Number, "", 45356, 1}}}});
    TDataPacket packet;
    TExcelHelper::ReadSheet(path, "颜色", packet);
    EXPECT_EQ(FieldNamesOf(packet), (std::vector<std::string>{"名称", "条码"}));
    EXPECT_EQ(PacketRows(packet), (TTextRows{{"红", "11"}, {"蓝", "2024-03-05"}}));
}

// One expected caption map: how many lines it has, and its first and last lines in "caption=field"
// form.
struct CaptionCase {
    std::string classId;
    int lines;
    std::string first, last;
};

// Every known class id fills the list with its own count of lines. An unknown id, "" or "0101"
// (which shows that ids are compared as text, not as numbers) leaves the list empty. In every case
// the leftover line is removed and OnChange fires exactly once per call.
TEST(ImportCaptionMaps, LinesPerImportClass)
{
    const std::vector<CaptionCase> cases = {
        {"101", 15, "编号=VIPCardID", "所属商场=storeid"},  {"102", 20, "季节=cSeason", "停用=bClosed"},
        {"103", 2, "名称=Name", "条码=BarCode"},           {"104", 17, "客户代码=cCusCode", "地区=AreaID"},
        {"105", 15, "地区=AreaID", "税号=cVenTaxCode"},     {"106", 4, "商场编码=StoreCode", "电话=cStoPhone"},
        {"107", 1, "品牌名称=cBraName", "品牌名称=cBraName"}, {"108", 2, "编码=cInvCCode", "名称=cInvCName"},
        {"109", 12, "编号=EmployNo", "备注=CMemo"},         {"110", 4, "条码=CBarcode", "尺码=Size"},
        {"111", 4, "款号=cinvcode", "说明=content"},        {"112", 3, "编号=vipmainid", "说明=summary"},
        {"113", 0, "", ""}, {"", 0, "", ""}, {"0101", 0, "", ""},
    };
    for (const CaptionCase& c : cases) {
        TStringList list;
        list.Add("left over");
        int changes = 0;
        list.OnChange = [&](TStringList&) { ++changes; };
        TDalImportSeting::GetCaptionMap(list, c.classId);
        ASSERT_EQ(list.Count(), c.lines) << c.classId;
        EXPECT_EQ(changes, 1) << c.classId;
        if (c.lines == 0) continue;
        EXPECT_EQ(list.Strings(0), c.first) << c.classId;
        EXPECT_EQ(list.Strings(c.lines - 1), c.last) << c.classId;
    }
}

// Class "104" has a caption more than once; Values takes the first line with that name.
TEST(ImportCaptionMaps, ACaptionStandingTwiceFindsTheFirst)
{
    TStringList list;
    TDalImportSeting::GetCaptionMap(list, "104");
    EXPECT_EQ(list.Values("联系人"), "cCusPerson");
    EXPECT_EQ(list.Values("Email"), "cCusEmail");
}

// Stands in for a master-data list. Each sheet is stored before the list decides, so a refused
// sheet still counts in received. A plain refusal throws EDumoError; a row refusal throws
// EImportRowError at index 1.
class FakeList : public IImportData {
public:
    TImportReport ImportData(const TDataPacket& data) override
    {
        received.push_back(data);
        if (!refusal.empty()) throw EDumoError(refusal);
        if (!rowRefusal.empty()) throw EImportRowError(1, rowRefusal);
        return report;
    }
    std::vector<TDataPacket> received;
    std::string refusal;
    std::string rowRefusal;   // refuses the sheet at its second row
    TImportReport report;
};

// Each test gets its own folder, a recorder of the message boxes shown, and a fake list. Colours()
// writes a workbook with two sheets: 颜色, which has captions and three rows, and 其他, which has one
// row.
class ImportWindow : public ::testing::Test {
protected:
    TWorkbookFolder folder;
    TBoxRecorder boxes;
    FakeList list;
    std::string Colours()
    {
        return folder.Write("colours.xlsx", {{"颜色", {{"名称", "条码"}, {"红", "R"}, {"蓝", "B"}, {"绿", "G"}}},
                                              {"其他", {{"款号"}, {"A1"}}}});
    }
};

TEST_F(ImportWindow, OpensTheFirstSheetAndHandsOverTheEditedRows)
{
    TfrmImportExcel w(nullptr, "103", &list);
    EXPECT_EQ(w.windowTitle(), "导入Excel数据");
    EXPECT_EQ(w.ClassId(), "103");
    EXPECT_FALSE(w.acHelp->isEnabled());
    const std::string path = Colours();
    w.LoadFile(path);
    EXPECT_EQ(w.edtFileName->text().toStdString(), path);
    EXPECT_TRUE(w.edtFileName->isReadOnly());
    ASSERT_EQ(w.cbSheets->count(), 2);
    EXPECT_EQ(w.cbSheets->currentText(), "颜色");
    ASSERT_EQ(w.Sheet.RecordCount(), 3);
    // The first column is 100 wide and the others 80; the position label is one-based and counts
    // the sheet's rows.
    EXPECT_EQ(w.grid->ColumnWidth(0), 100);
    EXPECT_EQ(w.grid->ColumnWidth(1), 80);
    EXPECT_EQ(w.lblPosition->text(), "第1行，共3行");

    // The user types over a cell, then deletes the second row through the grid's menu.
    TDataSetModel* model = w.grid->Model();
    ASSERT_TRUE(model->setData(model->index(0, 1), QStringLiteral("R2")));
    // SetRecNo is one-based, so 蓝 is deleted and the current row moves to 绿, now the second of
    // two.
    w.Sheet.SetRecNo(2);
    w.acDeleteRow->trigger();
    EXPECT_EQ(w.lblPosition->text(), "第2行，共2行");

    // The window is shown first so that isVisible afterwards proves that accepting closed it.
    w.show();
    // Added plus Modified gives the total in the summary, and each refused index is turned into
    // its workbook row in the message.
    list.report.Added = 1;
    list.report.Refused = {{1, "条码为空"}};
    w.acExecute->trigger();
    ASSERT_EQ(list.received.size(), 1u);
    EXPECT_EQ(FieldNamesOf(list.received[0]), (std::vector<std::string>{"名称", "条码"}));
    EXPECT_EQ(PacketRows(list.received[0]), (TTextRows{{"红", "R2"}, {"绿", "G"}}));
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.isVisible());
    // The import ends with what the list took and what it left out, by the row in the workbook: the second row
    // handed over is the file's fourth, its third deleted in the grid.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"导入完成：共导入 1 行（新增 1 行，修改 0 行）。\r\n"
                                                      "有 1 行没有导入（行号是Excel文件中的行号）：\r\n第 4 行：条码为空"});
}

// A row error stops the import. The box holds only "row N: message" with no summary, and the
// window stays open without being accepted. Index 1 of the rows handed over is 蓝, which is file
// row 4 because of the blank row.
TEST_F(ImportWindow, ARowThatEndsTheImportIsNamedByItsRowInTheWorkbook)
{
    TfrmImportExcel w(nullptr, "103", &list);
    // the file's rows: 1 titles, 2 红, 3 blank (not in the grid), 4 蓝, 5 绿
    w.LoadFile(folder.Write("gap.xlsx", {{"颜色", {{"名称", "条码"}, {"红", "R"}, {}, {"蓝", "B"}, {"绿", "G"}}}}));
    ASSERT_EQ(w.Sheet.RecordCount(), 3);
    w.show();
    list.rowRefusal = "颜色名称不能为空！";
    w.acExecute->trigger();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"第 4 行：颜色名称不能为空！"});
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_TRUE(w.isVisible());
}

// An empty class id still opens and loads. A plain refusal is shown as its text alone, and the
// grid keeps all three rows for another try.
TEST_F(ImportWindow, ARefusingListKeepsTheWindowOpenWithItsSheet)
{
    TfrmImportExcel w(nullptr, "", &list);
    w.LoadFile(Colours());
    w.show();
    list.refusal = "颜色名称不能为空！";
    w.acExecute->trigger();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"颜色名称不能为空！"});
    EXPECT_TRUE(w.isVisible());
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.Sheet.RecordCount(), 3);

    list.refusal.clear();   // a second press once the list accepts
    w.acExecute->trigger();
    EXPECT_EQ(list.received.size(), 2u);
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

// Changing the combo box's index from code does not emit activated, which Qt raises only for user
// interaction, so the test emits it to load the chosen sheet.
TEST_F(ImportWindow, ChoosingAnotherSheetLoadsIt)
{
    TfrmImportExcel w(nullptr, "103", &list);
    w.LoadFile(Colours());
    w.cbSheets->setCurrentIndex(1);
    emit w.cbSheets->activated(1);
    EXPECT_EQ(PacketRows(w.Sheet.Data(false)), (TTextRows{{"A1"}}));
    ASSERT_NE(w.Sheet.FindField("款号"), nullptr);
}

// An .xls with no sheets empties the combo box and shows the new name, but the grid keeps the
// previous sheet. A missing file throws out of LoadFile and also leaves the grid as it was.
TEST_F(ImportWindow, AWorkbookWithoutSheetsLeavesTheGridAsItWas)
{
    TfrmImportExcel w(nullptr, "103", &list);
    w.LoadFile(Colours());
    const std::string empty = folder.Path("empty.xls");
    xlsfixture::WriteXls(empty, {});
    w.LoadFile(empty);
    EXPECT_EQ(w.cbSheets->count(), 0);
    EXPECT_EQ(w.edtFileName->text().toStdString(), empty);
    EXPECT_EQ(w.Sheet.RecordCount(), 3);

    EXPECT_EQ(ErrorOf([&] { w.LoadFile(folder.Path("missing.xlsx")); }), kUnreadable);
    EXPECT_EQ(w.Sheet.RecordCount(), 3);
}

}  // namespace
