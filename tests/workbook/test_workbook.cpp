// The workbook reader: .xlsx written by the spreadsheet library and by hand (parts as other programs write
// them), .xls written by the small BIFF writer of XlsFixture.h, and the refusals of broken or oversized files.
#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <filesystem>
#include <functional>
#include <map>

#include "workbook/WorkbookReader.h"
#include "XlsFixture.h"

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// Each test writes its files into a folder named by process id and test name, which is removed
// again after the test.
class WorkbookFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("dumo-workbook-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

private:
    fs::path dir_;
};

// Writes the given parts as a zip, truncating any earlier file, so loops may reuse one path. The
// sources point at the map's strings, which the caller keeps alive until zip_close writes them. A
// failed ASSERT returns from this function only.
void WriteZip(const std::string& path, const std::map<std::string, std::string>& parts)
{
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : parts) {
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A package of one sheet "S" with the given sheet data, shared strings and styles (empty: part left out).
std::map<std::string, std::string> Package(const std::string& sheetData, const std::string& sst = {},
                                           const std::string& styles = {}, const std::string& workbookPr = {})
{
    std::map<std::string, std::string> p;
    p["[Content_Types].xml"] = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
    p["_rels/.rels"] = std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                   "<Relationship Id=\"rId1\" Type=\"") + kRel +
                       "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    // workbookPr is placed before the sheets element, which the 1904 case fills in.
    p["xl/workbook.xml"] = std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel + "\">" + workbookPr +
                           "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    std::string rels = std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                   "<Relationship Id=\"rId1\" Type=\"") + kRel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    // The shared strings and styles parts, with their relationships, appear only when given, so
    // the reader also meets packages without them.
    if (!sst.empty()) {
        rels += std::string("<Relationship Id=\"rId2\" Type=\"") + kRel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        p["xl/sharedStrings.xml"] = std::string("<sst xmlns=\"") + kMain + "\">" + sst + "</sst>";
    }
    if (!styles.empty()) {
        rels += std::string("<Relationship Id=\"rId3\" Type=\"") + kRel + "/styles\" Target=\"styles.xml\"/>";
        p["xl/styles.xml"] = std::string("<styleSheet xmlns=\"") + kMain + "\">" + styles + "</styleSheet>";
    }
    p["xl/_rels/workbook.xml.rels"] = rels + "</Relationships>";
    p["xl/worksheets/sheet1.xml"] =
        std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData>" + sheetData + "</sheetData></worksheet>";
    return p;
}

// Opens the file with the limits and reads one sheet. Either the constructor or ReadSheet may
// throw, and the refusal tests accept both.
TSheetCells ReadOnly(const std::string& path, const std::string& sheet, const TWorkbookLimits& limits = {})
{
    TWorkbookReader book(path, limits);
    return book.ReadSheet(sheet);
}

TEST(WorkbookKind, ExtensionDecidesInLowerCase)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.xlsx", ".xlsx"}, {"A.XLS", ".xls"},  {"/tmp/x.y/Book.XlsX", ".xlsx"}, {"a.csv", ""},
        {"a.xlsm", ""},      {"xlsx", ""},       {"/tmp/dir.xls/file", ""},       {"a.xls.bak", ""},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(TWorkbookReader::KindOf(name), kind) << name;
}

// The chart sheet between the worksheets is left out of the list and cannot be read. The empty
// sheet reads as no rows.
TEST_F(WorkbookFiles, LibraryWorkbookListsWorksheetsInOrderWithoutChartSheets)
{
    const std::string path = Path("sheets.xlsx");
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* first = workbook_add_worksheet(wb, "颜色");
    worksheet_write_number(first, 0, 0, 1, nullptr);
    worksheet_write_number(first, 1, 0, 2, nullptr);
    lxw_chart* chart = workbook_add_chart(wb, LXW_CHART_COLUMN);
    chart_add_series(chart, nullptr, "='颜色'!$A$1:$A$2");
    chartsheet_set_chart(workbook_add_chartsheet(wb, "图表"), chart);
    workbook_add_worksheet(wb, "Sheet 2");
    workbook_add_worksheet(wb, "空表");
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    TWorkbookReader book(path);
    EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"颜色", "Sheet 2", "空表"}));
    EXPECT_TRUE(book.ReadSheet("空表").Rows.empty());
    EXPECT_EQ(book.ReadSheet("颜色").Rows, (Rows{{"1"}, {"2"}}));
    EXPECT_THROW(book.ReadSheet("图表"), EWorkbookError);
    EXPECT_THROW(book.ReadSheet("sheet 2"), EWorkbookError);   // names match exactly
}

// The lambda writes column 0 of its row, and expected is the text the reader must give back for
// that cell.
struct WrittenCell {
    const char* what;
    std::function<void(lxw_workbook*, lxw_worksheet*, int row)> write;
    std::string expected;
};

// Adds a new format object on each call, carrying a custom number format code.
lxw_format* NumFormat(lxw_workbook* wb, const char* code)
{
    lxw_format* f = workbook_add_format(wb);
    format_set_num_format(f, code);
    return f;
}

lxw_format* BuiltInFormat(lxw_workbook* wb, uint8_t index)
{
    lxw_format* f = workbook_add_format(wb);
    format_set_num_format_index(f, index);
    return f;
}

// Writes into column 0. d is a local copy whose address stays valid for the call.
void WriteDate(lxw_worksheet* ws, int row, lxw_datetime d, lxw_format* f)
{
    worksheet_write_datetime(ws, static_cast<lxw_row_t>(row), 0, &d, f);
}

// Row i holds case i in column 0 and the case's name in column 1, and only column 0 is compared.
// Numbers come back in the shortest form that reads back as the same double, and dates as
// yyyy-mm-dd whatever the format code says. Times alone come back as hh:mm:ss, so 0.5 becomes
// 12:00:00 and 0.75 in an elapsed-hours format 18:00:00. Booleans come back as True and False.
TEST_F(WorkbookFiles, LibraryCellsArriveAsTheSystemWritesThem)
{
    const std::vector<WrittenCell> cases = {
        {"shared string", [](auto*, auto* ws, int r) { worksheet_write_string(ws, r, 0, "红色 Red", nullptr); }, "红色 Red"},
        {"integer", [](auto*, auto* ws, int r) { worksheet_write_number(ws, r, 0, 42, nullptr); }, "42"},
        {"fraction", [](auto*, auto* ws, int r) { worksheet_write_number(ws, r, 0, 1.0 / 3, nullptr); }, "0.3333333333333333"},
        {"negative", [](auto*, auto* ws, int r) { worksheet_write_number(ws, r, 0, -12.5, nullptr); }, "-12.5"},
        {"large", [](auto*, auto* ws, int r) { worksheet_write_number(ws, r, 0, 123456789012, nullptr); }, "123456789012"},
        {"money format keeps the number",
         [](auto* wb, auto* ws, int r) { worksheet_write_number(ws, r, 0, 1.5, NumFormat(wb, "#,##0.00")); }, "1.5"},
        {"quoted letters are no date",
         [](auto* wb, auto* ws, int r) { worksheet_write_number(ws, r, 0, 3, NumFormat(wb, "0\"件 days\"")); }, "3"},
        {"date", [](auto* wb, auto* ws, int r) { WriteDate(ws, r, {2024, 3, 5, 0, 0, 0}, NumFormat(wb, "yyyy-mm-dd")); }, "2024-03-05"},
        {"date and time",
         [](auto* wb, auto* ws, int r) { WriteDate(ws, r, {2024, 3, 5, 13, 45, 30}, NumFormat(wb, "yyyy-mm-dd hh:mm:ss")); },
         "2024-03-05 13:45:30"},
        {"built-in format 14",
         [](auto* wb, auto* ws, int r) { WriteDate(ws, r, {1999, 12, 31, 0, 0, 0}, BuiltInFormat(wb, 14)); }, "1999-12-31"},
        {"built-in format 22",
         [](auto* wb, auto* ws, int r) { WriteDate(ws, r, {2023, 1, 2, 8, 0, 0}, BuiltInFormat(wb, 22)); },
         "2023-01-02 08:00:00"},
        {"chinese date format",
         [](auto* wb, auto* ws, int r) { WriteDate(ws, r, {2024, 2, 29, 0, 0, 0}, NumFormat(wb, "yyyy\"年\"m\"月\"d\"日\"")); },
         "2024-02-29"},
        {"bare time", [](auto* wb, auto* ws, int r) { worksheet_write_number(ws, r, 0, 0.5, NumFormat(wb, "hh:mm")); }, "12:00:00"},
        {"elapsed hours",
         [](auto* wb, auto* ws, int r) { worksheet_write_number(ws, r, 0, 0.75, NumFormat(wb, "[h]:mm")); }, "18:00:00"},
        {"true", [](auto*, auto* ws, int r) { worksheet_write_boolean(ws, r, 0, 1, nullptr); }, "True"},
        {"false", [](auto*, auto* ws, int r) { worksheet_write_boolean(ws, r, 0, 0, nullptr); }, "False"},
        {"rich text",
         [](auto* wb, auto* ws, int r) {
             // Three runs, the middle one bold; the null entry ends the list, and the reader must
             // join the runs' text.
             lxw_format* bold = workbook_add_format(wb);
             format_set_bold(bold);
             lxw_rich_string_tuple a = {nullptr, const_cast<char*>("深")}, b = {bold, const_cast<char*>("蓝")},
                                   c = {nullptr, const_cast<char*>(" 01")};
             lxw_rich_string_tuple* runs[] = {&a, &b, &c, nullptr};
             worksheet_write_rich_string(ws, r, 0, runs, nullptr);
         },
         "深蓝 01"},
    };
    const std::string path = Path("cells.xlsx");
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "cells");
    for (size_t i = 0; i < cases.size(); ++i) {
        cases[i].write(wb, ws, static_cast<int>(i));
        worksheet_write_string(ws, static_cast<lxw_row_t>(i), 1, cases[i].what, nullptr);
    }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    const TSheetCells cells = ReadOnly(path, "cells");
    // Exactly one row per case; the names in column 1 add columns, not rows.
    ASSERT_EQ(cells.Rows.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cells.Rows[i][0], cases[i].expected) << cases[i].what;
}

TEST_F(WorkbookFiles, BoxStartsAtTheFirstCellWithTextAndKeepsGaps)
{
    for (const bool constantMemory : {false, true}) {   // the second writes inline strings
        const std::string path = Path(constantMemory ? "inline.xlsx" : "shared.xlsx");
        lxw_workbook_options options = {};
        options.constant_memory = constantMemory;
        lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        worksheet_write_string(ws, 0, 0, "", nullptr);   // an empty text counts as no cell
        worksheet_write_string(ws, 2, 1, "名称", nullptr);
        worksheet_write_string(ws, 2, 3, "条码", nullptr);
        worksheet_write_string(ws, 3, 1, "红", nullptr);
        worksheet_write_number(ws, 5, 3, 7, nullptr);
        // A blank with only a format counts as no cell, like the empty text at A1. The box
        // therefore spans rows 2 to 5 and columns 1 to 3: four rows of three cells, with empty
        // texts in the gaps.
        worksheet_write_blank(ws, 6, 5, workbook_add_format(wb));
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

        const TSheetCells cells = ReadOnly(path, "Sheet1");
        EXPECT_EQ(cells.FirstRow, 2);
        EXPECT_EQ(cells.FirstColumn, 1);
        EXPECT_EQ(cells.Rows, (Rows{{"名称", "", "条码"}, {"红", "", ""}, {"", "", ""}, {"", "", "7"}})) << path;
    }
}

struct PartsCase {
    const char* what;
    std::string sheetData, sst, styles, workbookPr;
    Rows expected;
};

TEST_F(WorkbookFiles, HandWrittenPartsAsOtherProgramsWriteThem)
{
    // Style 0 is general, style 1 a custom date format and style 2 a built-in locale one. A style
    // index with no entry, as s="9" below, leaves the number as it is.
    const std::string dateStyles = "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy/m/d\"/></numFmts>"
                                   "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"31\"/></cellXfs>";
    // Cells placed by reference at C2 and B4 give a box from B2, three rows of two columns. 45356
    // is 2024-03-05, and a quarter day more adds 06:00. In 1904 mode, 0 is 1904-01-01 and 366 is
    // 1905-01-01, since 1904 has 366 days. In 1900 mode, serial 60 stands for a 29 February 1900,
    // so 59 and 61 are the days around it and -1 stays as written. _x005F_ keeps the escape after
    // it literal, and two surrogate escapes join into one four-byte UTF-8 character.
    const std::vector<PartsCase> cases = {
        {"cells without reference follow each other",
         "<row><c t=\"inlineStr\"><is><t>a</t></is></c><c><v>1</v></c></row><row><c><v>2</v></c></row>", "", "", "",
         {{"a", "1"}, {"2", ""}}},
        {"rows and cells by reference",
         "<row r=\"2\"><c r=\"C2\"><v>5</v></c></row><row r=\"4\"><c r=\"B4\" t=\"s\"><v>0</v></c></row>",
         "<si><t>x</t></si>", "", "", {{"", "5"}, {"", ""}, {"x", ""}}},
        {"escaped characters and kept blanks",
         "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c></row>",
         "<si><t>a_x000D__x000A_b</t></si><si><t xml:space=\"preserve\">  </t></si><si><t>_x005F_x0041_ &amp; _xD83D__xDE00_</t></si>",
         "", "", {{"a\r\nb", "  ", "_x0041_ & \xF0\x9F\x98\x80"}}},
        {"phonetic runs are left out", "<row><c t=\"s\"><v>0</v></c></row>",
         "<si><r><t>东</t></r><r><rPr><b/></rPr><t>京</t></r><rPh sb=\"0\" eb=\"1\"><t>トウ</t></rPh></si>", "", "",
         {{"东京"}}},
        {"formula texts, errors and ISO dates",
         "<row><c t=\"str\"><f>A2&amp;\"x\"</f><v>ax</v></c><c t=\"e\"><v>#N/A</v></c><c t=\"d\"><v>2024-05-06T07:08:09</v></c>"
         "<c t=\"n\"><v>1E3</v></c></row>",
         "", "", "", {{"ax", "#N/A", "2024-05-06 07:08:09", "1000"}}},
        {"custom and locale date formats",
         "<row><c s=\"1\"><v>45356</v></c><c s=\"2\"><v>45356.25</v></c><c s=\"0\"><v>45356</v></c><c s=\"9\"><v>4</v></c></row>",
         "", dateStyles, "", {{"2024-03-05", "2024-03-05 06:00:00", "45356", "4"}}},
        {"the 1904 date system", "<row><c s=\"1\"><v>0</v></c><c s=\"1\"><v>366</v></c></row>", "", dateStyles,
         "<workbookPr date1904=\"1\"/>", {{"1904-01-01", "1905-01-01"}}},
        {"the 1900 system counts a day that never was",
         "<row><c s=\"1\"><v>59</v></c><c s=\"1\"><v>61</v></c><c s=\"1\"><v>-1</v></c></row>", "", dateStyles, "",
         {{"1900-02-28", "1900-03-01", "-1"}}},
        {"numbers that are no numbers stay as written", "<row><c><v>abc</v></c><c><v>-0</v></c></row>", "", "", "",
         {{"abc", "0"}}},
    };
    // Every case rewrites parts.xlsx and reads its sheet S.
    for (const PartsCase& c : cases) {
        const std::string path = Path("parts.xlsx");
        WriteZip(path, Package(c.sheetData, c.sst, c.styles, c.workbookPr));
        EXPECT_EQ(ReadOnly(path, "S").Rows, c.expected) << c.what;
    }
}

// The workbook part lies outside xl and is found from an absolute target, and no content types
// part exists. The sheets are found through ids whose relationships come in the other order: one
// by an absolute target, one by a relative target with an escaped space. Every element name
// carries a prefix.
TEST_F(WorkbookFiles, PrefixedNamesAndAbsoluteTargets)
{
    const std::string path = Path("prefixed.xlsx");
    const std::string rels = "http://schemas.openxmlformats.org/package/2006/relationships";
    WriteZip(path, {
        {"_rels/.rels", "<Relationships xmlns=\"" + rels + "\"><Relationship Id=\"r1\" Type=\"" + kRel +
                            "/officeDocument\" Target=\"/book/Main.xml\"/></Relationships>"},
        {"book/Main.xml", std::string("<x:workbook xmlns:x=\"") + kMain + "\" xmlns:rel=\"" + kRel +
                              "\"><x:sheets><x:sheet name=\"第一\" sheetId=\"1\" rel:id=\"a\"/>"
                              "<x:sheet name=\"第二\" sheetId=\"2\" rel:id=\"b\"/></x:sheets></x:workbook>"},
        {"book/_rels/Main.xml.rels", "<Relationships xmlns=\"" + rels + "\"><Relationship Id=\"b\" Type=\"" + kRel +
                                         "/worksheet\" Target=\"/data/two.xml\"/><Relationship Id=\"a\" Type=\"" + kRel +
                                         "/worksheet\" Target=\"../data/one%20sheet.xml\"/></Relationships>"},
        {"data/one sheet.xml", std::string("<x:worksheet xmlns:x=\"") + kMain +
                                   "\"><x:sheetData><x:row><x:c t=\"inlineStr\"><x:is><x:t>一</x:t></x:is></x:c></x:row>"
                                   "</x:sheetData></x:worksheet>"},
        {"data/two.xml", std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData><row><c><v>2</v></c></row></sheetData></worksheet>"},
    });
    TWorkbookReader book(path);
    EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"第一", "第二"}));
    EXPECT_EQ(book.ReadSheet("第一").Rows, (Rows{{"一"}}));
    EXPECT_EQ(book.ReadSheet("第二").Rows, (Rows{{"2"}}));
}

struct Refusal {
    const char* what;
    std::function<void(const std::string& path)> write;
    TWorkbookLimits limits;
};

TEST_F(WorkbookFiles, BrokenAndOversizedWorkbooksAreRefused)
{
    // MaxPartBytes bounds one unpacked part, and MaxCells bounds a sheet's box, not only its
    // written cells.
    TWorkbookLimits small;
    small.MaxPartBytes = 4096;
    TWorkbookLimits fewCells;
    fewCells.MaxCells = 100;
    std::string manyCells;
    // 101 rows of one cell each, one over fewCells.
    for (int i = 1; i <= 101; ++i) manyCells += "<row r=\"" + std::to_string(i) + "\"><c><v>1</v></c></row>";
    const std::vector<Refusal> cases = {
        {"not a zip", [](const std::string& p) { std::ofstream(p) << "名称,条码\n红,1\n"; }, {}},
        {"missing file", [](const std::string&) {}, {}},
        {"no workbook part", [](const std::string& p) { WriteZip(p, {{"a.txt", "x"}}); }, {}},
        {"workbook not XML",
         [](const std::string& p) {
             auto parts = Package("");
             parts["xl/workbook.xml"] = "<workbook><sheets>";
             WriteZip(p, parts);
         },
         {}},
        {"shared string out of range",
         [](const std::string& p) { WriteZip(p, Package("<row><c t=\"s\"><v>3</v></c></row>", "<si><t>a</t></si>")); }, {}},
        {"bad cell reference", [](const std::string& p) { WriteZip(p, Package("<row><c r=\"1A\"><v>1</v></c></row>")); }, {}},
        {"column beyond XFD", [](const std::string& p) { WriteZip(p, Package("<row><c r=\"XFE1\"><v>1</v></c></row>")); }, {}},
        {"row beyond the last", [](const std::string& p) { WriteZip(p, Package("<row r=\"1048577\"><c><v>1</v></c></row>")); }, {}},
        {"part unpacking beyond the limit",
         [](const std::string& p) { WriteZip(p, Package("<row><c><v>1</v></c></row>" + std::string(8192, ' '))); }, small},
        {"box of two far cells beyond the limit",
         [](const std::string& p) { WriteZip(p, Package("<row><c r=\"A1\"><v>1</v></c><c r=\"Z9\"><v>1</v></c></row>")); },
         fewCells},
        {"more cells than the limit", [manyCells](const std::string& p) { WriteZip(p, Package(manyCells)); }, fewCells},
    };
    for (const Refusal& c : cases) {
        // The case's index names its file, so no case reads an earlier case's file; "missing file"
        // writes nothing at its path.
        const std::string path = Path(std::string("refused-") + std::to_string(&c - cases.data()) + ".xlsx");
        c.write(path);
        // A1 to Z9 is 9 rows of 26 columns, 234 cells, over 100 with only two written. The 8192
        // spaces push the sheet part past 4096 bytes.
        EXPECT_THROW(ReadOnly(path, "S", c.limits), EWorkbookError) << c.what;
    }
    // A .csv name is already refused when the reader is made, without the file existing.
    EXPECT_THROW(TWorkbookReader(Path("book.csv")), EWorkbookError);
}

TEST_F(WorkbookFiles, LimitsLeaveOrdinarySheetsAlone)
{
    TWorkbookLimits fewCells;
    fewCells.MaxCells = 4;
    const std::string path = Path("four.xlsx");
    WriteZip(path, Package("<row><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c><c><v>4</v></c></row>"));
    // With exactly four cells and MaxCells 4 the sheet is read, so a box equal to the limit is
    // allowed.
    const TSheetCells cells = ReadOnly(path, "S", fewCells);
    EXPECT_EQ(cells.Rows, (Rows{{"1", "2"}, {"3", "4"}}));
    EXPECT_EQ(cells.FirstRow, 0);   // rows without a reference count from the first
    EXPECT_EQ(cells.FirstColumn, 0);
}

using xlsfixture::Cell;

TEST_F(WorkbookFiles, XlsSheetsAndCells)
{
    // The upper-case ending is still taken as .xls.
    const std::string path = Path("BOOK.XLS");
    xlsfixture::WriteXls(path, {
        {"颜色",
         {{1, 1, Cell::Sst, "名称"}, {1, 2, Cell::Sst, "条码"}, {2, 1, Cell::Label, "红"}, {2, 2, Cell::Rk, "", 42},
          {3, 1, Cell::Number, "", 45356, 1}, {3, 2, Cell::Number, "", 45356.5, 2}, {4, 1, Cell::Number, "", 45356, 2},
          {4, 2, Cell::Number, "", 0.1 + 0.2}, {5, 3, Cell::Number, "", -2.5}}},
        {"Sheet2", {}},
    });
    TWorkbookReader book(path);
    EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"颜色", "Sheet2"}));
    // The box runs from row 1, column 1 to row 5, column 3: five rows of three. XF 1 gives the
    // date alone. XF 2 adds the time, but only the date is shown when the time is zero, as in row
    // 4. 0.1 + 0.2 keeps all 17 digits.
    const TSheetCells cells = book.ReadSheet("颜色");
    EXPECT_EQ(cells.FirstRow, 1);
    EXPECT_EQ(cells.FirstColumn, 1);
    EXPECT_EQ(cells.Rows, (Rows{{"名称", "条码", ""},
                                {"红", "42", ""},
                                {"2024-03-05", "2024-03-05 12:00:00", ""},
                                {"2024-03-05", "0.30000000000000004", ""},
                                {"", "", "-2.5"}}));
    // A sheet without cells writes dimensions of zero rows and reads as no rows.
    EXPECT_TRUE(book.ReadSheet("Sheet2").Rows.empty());
}

TEST_F(WorkbookFiles, XlsRefusals)
{
    const std::string garbage = Path("garbage.xls");
    // The constructor refuses 2048 bytes that are no compound file.
    std::ofstream(garbage) << std::string(2048, 'x');
    EXPECT_THROW(TWorkbookReader{garbage}, EWorkbookError);

    const std::string wide = Path("wide.xls");
    // The dimensions claim rows up to 999 and columns up to 99: 1000 by 100 is 100000 cells, over
    // MaxCells 1000 with one cell written. The file opens, and only ReadSheet refuses.
    xlsfixture::WriteXls(wide, {{"S", {{0, 0, Cell::Rk, "", 1}}, 999, 99}});
    TWorkbookLimits fewCells;
    fewCells.MaxCells = 1000;
    TWorkbookReader book(wide, fewCells);
    EXPECT_THROW(book.ReadSheet("S"), EWorkbookError);

    TWorkbookLimits small;
    small.MaxPartBytes = 1024;
    // The Workbook stream is padded to at least 4096 bytes, over the 1024 limit, so the
    // constructor already refuses.
    EXPECT_THROW(TWorkbookReader(wide, small), EWorkbookError);
}

}  // namespace
