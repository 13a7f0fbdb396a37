// The cell writer without the dialog: the title split, the file-name rule, and fixture packets of every
// field type written and read back from the workbook.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/DataSet.h"
#include "core/Errors.h"
#include "sheetor/ExportHelper.h"
#include "XlsxReadBack.h"
#include "sheetor/XlsxSheet.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(DUMO_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A packet of text fields f0.. with the given rows (each row: one value per field, none = null).
std::string TextPacket(int fields, const std::vector<std::vector<std::string>>& rows) {
    std::string xml = "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (int i = 0; i < fields; ++i)
        xml += "<FIELD attrname=\"f" + std::to_string(i) + "\" fieldtype=\"string\" WIDTH=\"20\"/>";
    xml += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (const auto& row : rows) {
        xml += "<ROW";
        for (size_t i = 0; i < row.size(); ++i) xml += " f" + std::to_string(i) + "=\"" + row[i] + "\"";
        xml += "/>";
    }
    return xml + "</ROWDATA></DATAPACKET>";
}

class SheetorWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("sheetor-writer-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

// Expected cell: no type means the cell is left empty.
struct ExpectedCell {
    const char* Ref;
    const char* Type;
    std::string Value;
    int NumFmtId = 0;
};

void ExpectCells(const TXlsxReadBack& book, const std::vector<ExpectedCell>& cells) {
    for (const ExpectedCell& e : cells) {
        SCOPED_TRACE(e.Ref);
        const TXlsxCell* cell = book.Cell(e.Ref);
        if (!*e.Type) {
            EXPECT_EQ(cell, nullptr) << "holds " << (cell ? cell->Value : "");
            continue;
        }
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->Type, e.Type);
        if (cell->Type == "n")
            EXPECT_DOUBLE_EQ(cell->Number(), std::stod(e.Value));
        else
            EXPECT_EQ(cell->Value, e.Value);
        EXPECT_EQ(cell->NumFmtId, e.NumFmtId);
    }
}

}  // namespace

TEST(XlsxFileNameTest, AppendsTheExtensionUnlessItIsThere) {
    struct Case {
        const char* Chosen;
        const char* Written;
    } cases[] = {
        {"/tmp/report", "/tmp/report.xlsx"},
        {"/tmp/a.xls", "/tmp/a.xls.xlsx"},
        {"/tmp/A.XLSX", "/tmp/A.XLSX"},
        {"/tmp/b.Xlsx", "/tmp/b.Xlsx"},
        {"/tmp/v1.2/report", "/tmp/v1.2/report.xlsx"},   // a dot in a folder name is no extension
        {"/tmp/report.", "/tmp/report..xlsx"},
        {"/tmp/报表.xlsx", "/tmp/报表.xlsx"},
    };
    for (const Case& c : cases) EXPECT_EQ(WithXlsxExtension(c.Chosen), c.Written);
}

TEST(CellValueTest, DateTimeSerialsAndFormats) {
    struct Case {
        TDateTime Value;
        bool Serial;
        TXlsxSheet::DateTimeFormat Format;
    } cases[] = {
        {0, true, TXlsxSheet::fmtDate},               // an empty date
        {46369, true, TXlsxSheet::fmtDate},
        {0.5, true, TXlsxSheet::fmtTime},
        {46369.25, true, TXlsxSheet::fmtDateTime},
        {61, true, TXlsxSheet::fmtDate},              // 1900-03-01: the first day the 1900 system counts right
        {60, false, TXlsxSheet::fmtDate},             // 1900-02-28 would show as the 27th
        {1, false, TXlsxSheet::fmtDate},
        {-18260.5, false, TXlsxSheet::fmtDateTime},   // 1850: no serial at all
        {2958465.5, true, TXlsxSheet::fmtDateTime},   // 9999-12-31
        {2958466, false, TXlsxSheet::fmtDate},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSheetSerial(c.Value), c.Serial) << c.Value;
        EXPECT_EQ(DateTimeFormatOf(c.Value), c.Format) << c.Value;
    }
}

TEST(CellValueTest, TextIsValidUtf8WithinTheCellLimit) {
    EXPECT_EQ(CellText("红色 ok", 100), "红色 ok");
    EXPECT_EQ(CellText("bad\xff\xfe!", 100), "bad\xEF\xBF\xBD\xEF\xBF\xBD!");
    EXPECT_EQ(CellText("\xE7\xBA", 100), "\xEF\xBF\xBD\xEF\xBF\xBD");          // a cut-off character
    EXPECT_EQ(CellText("\xC0\xAF", 100), "\xEF\xBF\xBD\xEF\xBF\xBD");          // an overlong form
    EXPECT_EQ(CellText("\xED\xA0\x80", 100), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");   // a surrogate
    EXPECT_EQ(CellText("红色连衣裙", 3), "红色连");                              // counted in characters
}

TEST_F(SheetorWriterTest, EveryFieldTypeGoesToItsCell) {
    const std::string file = Path("all.xlsx");
    ExportPacketToXlsx(std::nullopt, ReadFixture("all_types.xml"), file);
    TXlsxReadBack book(file);
    EXPECT_EQ(book.SheetNames, std::vector<std::string>{"Sheet1"});
    EXPECT_EQ(book.Rows(), 5);
    ExpectCells(book, {
        // every value set
        {"A1", "inlineStr", "A001"},
        {"B1", "inlineStr", "红色连衣裙 \"夏\" & <新>"},
        {"C1", "n", "-3"},
        {"D1", "n", "65535"},
        {"E1", "n", "-2147483648"},
        {"F1", "n", "7"},
        {"G1", "inlineStr", "9007199254740993"},     // beyond what a spreadsheet number holds exactly
        {"H1", "b", "1"},
        {"I1", "n", "12.5"},
        {"J1", "n", "1234.5678"},
        {"K1", "n", "0.25"},
        {"L1", "n", "3.1416"},
        {"M1", "n", "46369", 14},
        {"N1", "n", "0.4309027777777778", 20},
        {"O1", "n", "46369.4309027777778", 22},
        {"P1", "inlineStr", "第一行\r\n第二行"},
        {"Q1", "inlineStr", "5"},                    // 8-bit integers are among the other types: text
        {"R1", "inlineStr", "2026-12-13 08:00:00"},
        {"S1", "inlineStr", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
        {"T1", "inlineStr", "abc"},
        // zeros and empty texts
        {"A2", "", ""}, {"B2", "", ""}, {"C2", "", ""}, {"D2", "", ""}, {"E2", "", ""}, {"F2", "", ""}, {"G2", "", ""},
        {"H2", "b", "0"},
        {"I2", "", ""}, {"J2", "", ""}, {"K2", "", ""}, {"L2", "", ""},
        {"M2", "", ""}, {"N2", "", ""}, {"O2", "", ""},   // no dates given: nothing, not 1899-12-30
        {"P2", "", ""},
        {"Q2", "inlineStr", "0"},
        // nulls: empty cells, also for the Boolean and the dates
        {"A3", "inlineStr", "N"},
        {"B3", "", ""}, {"C3", "", ""}, {"D3", "", ""}, {"E3", "", ""}, {"F3", "", ""}, {"G3", "", ""},
        {"H3", "", ""},
        {"I3", "", ""}, {"J3", "", ""}, {"K3", "", ""}, {"L3", "", ""},
        {"M3", "", ""}, {"N3", "", ""}, {"O3", "", ""},
        {"P3", "", ""}, {"Q3", "", ""}, {"R3", "", ""}, {"S3", "", ""}, {"T3", "", ""},
        // before the 1900 system and 64-bit values
        {"G4", "n", "4294967296"},
        {"M4", "inlineStr", "1899-12-31"},
        {"N4", "n", "0", 14},                        // midnight has no time part
        {"O4", "inlineStr", "1850-01-01 12:00:00"},
        {"G5", "inlineStr", "-9007199254740993"},
        {"M5", "n", "61", 14},
        {"O5", "inlineStr", "1900-02-28 06:00:00"},
    });
}

TEST_F(SheetorWriterTest, TitlesFillTheFirstRowAndMoveTheRecordsDown) {
    const std::string packet = TextPacket(3, {{"a1", "b1", "c1"}, {"a2", "b2", "c2"}});
    struct Case {
        const char* Titles;
        std::vector<std::string> Row1;
    } cases[] = {
        {"款号,名称", {"款号", "名称", ""}},
        {"Goods code,名称", {"Goods", "code", "名称"}},      // the blank splits: later titles move right
        {"\"Goods code\",\"a,b\",\"q\"\"t\"", {"Goods code", "a,b", "q\"t"}},
        {"", {"", "", ""}},                                   // given but empty: an empty first row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Titles);
        const std::string file = Path("titles.xlsx");
        ExportPacketToXlsx(std::string_view(c.Titles), packet, file);
        TXlsxReadBack book(file);
        for (int col = 0; col < 3; ++col) {
            const TXlsxCell* cell = book.Cell(CellRef(0, col));
            EXPECT_EQ(cell ? cell->Value : "", c.Row1[col]) << col;
        }
        ASSERT_NE(book.Cell("A2"), nullptr);
        EXPECT_EQ(book.Cell("A2")->Value, "a1");
        EXPECT_EQ(book.Cell("C3")->Value, "c2");
        EXPECT_EQ(book.Rows(), 3);
    }
}

TEST_F(SheetorWriterTest, PacketsWithoutRecords) {
    const std::string file = Path("empty.xlsx");
    ExportPacketToXlsx(std::string_view("款号,名称"), TextPacket(2, {}), file);
    TXlsxReadBack titled(file);
    EXPECT_EQ(titled.SheetNames, std::vector<std::string>{"Sheet1"});
    EXPECT_EQ(titled.Cells.size(), 2u);
    EXPECT_EQ(titled.Cell("B1")->Value, "名称");

    ExportPacketToXlsx(std::nullopt, TextPacket(2, {}), file);
    TXlsxReadBack bare(file);
    EXPECT_EQ(bare.SheetNames, std::vector<std::string>{"Sheet1"});
    EXPECT_TRUE(bare.Cells.empty());

    ExportPacketToXlsx(std::nullopt, "", file);   // the null packet: an empty table
    EXPECT_TRUE(TXlsxReadBack(file).Cells.empty());
}

TEST_F(SheetorWriterTest, ReplacesAnExistingFile) {
    const std::string file = Path("again.xlsx");
    ExportPacketToXlsx(std::nullopt, TextPacket(1, {{"first"}, {"x"}}), file);
    ExportPacketToXlsx(std::nullopt, TextPacket(1, {{"second"}}), file);
    TXlsxReadBack book(file);
    EXPECT_EQ(book.Cell("A1")->Value, "second");
    EXPECT_EQ(book.Rows(), 1);
}

TEST_F(SheetorWriterTest, FailuresRaiseAndLeaveNoFileBehind) {
    const std::string kept = Path("kept.xlsx");
    std::ofstream(kept) << "earlier";

    EXPECT_THROW(ExportPacketToXlsx(std::nullopt, "<not a packet", kept), EPacketError);
    EXPECT_THROW(ExportPacketToXlsx(std::nullopt, TextPacket(1, {{"a"}}), Path("no/such/folder/x.xlsx")), EDumoError);

    // more columns than a sheet has: the error comes after the workbook was begun
    const int tooWide = static_cast<int>(TXlsxSheet::kMaxColumns) + 1;
    std::vector<std::string> row(tooWide, "v");
    try {
        ExportPacketToXlsx(std::nullopt, TextPacket(tooWide, {row}), kept);
        FAIL() << "no error";
    } catch (const EDumoError& e) {
        EXPECT_NE(std::string(e.what()).find("16384"), std::string::npos) << e.what();
    }

    std::ifstream in(kept);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "earlier");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "a temporary file was left";
}

// A packet of many pieces of text is written piece by piece: every row in its place, in order. A bad value
// far into the packet names its row counted from the first, and leaves no file behind.
TEST_F(SheetorWriterTest, LargePacketsAreWrittenPieceByPiece) {
    std::vector<std::vector<std::string>> rows;
    const std::string filler(60, 'x');
    for (int i = 0; i < 30000; ++i) rows.push_back({std::string("r").append(std::to_string(i)), filler});
    std::string packet = TextPacket(2, rows);
    ASSERT_GT(packet.size(), 2u << 20);   // three pieces of about 1 MB
    const std::string file = Path("large.xlsx");
    ExportPacketToXlsx(std::nullopt, packet, file);
    TXlsxReadBack book(file);
    ASSERT_EQ(book.Rows(), 30000);
    for (int i = 0; i < 30000; ++i) {
        const TXlsxCell* cell = book.Cell(CellRef(i, 0));
        ASSERT_NE(cell, nullptr) << i;
        ASSERT_EQ(cell->Value, std::string("r").append(std::to_string(i)));
    }

    const std::string typed = "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                              "<FIELD attrname=\"n\" fieldtype=\"i4\"/><FIELD attrname=\"t\" fieldtype=\"string\" WIDTH=\"80\"/>"
                              "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    std::string bad = typed;
    for (int i = 1; i <= 30000; ++i)
        bad += "<ROW n=\"" + (i == 25000 ? std::string("x") : std::to_string(i)) + "\" t=\"" + filler + "\"/>";
    bad += "</ROWDATA></DATAPACKET>";
    const std::string failed = Path("failed.xlsx");
    try {
        ExportPacketToXlsx(std::nullopt, bad, failed);
        FAIL() << "no error";
    } catch (const EPacketError& e) {
        EXPECT_NE(std::string(e.what()).find("in row 25000"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(failed));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "a temporary file was left";
}

// A packet that carries changes (a dataset's delta with its log) writes the rows the dataset shows: a deleted
// row is left out, a changed one has its new value.
TEST_F(SheetorWriterTest, PacketsWithChangesWriteTheRowsTheDatasetShows) {
    TDataSet ds;
    ds.AddFieldDef("code", FieldType::String, 20);
    ds.CreateDataSet();
    for (const char* code : {"a", "b", "c"}) ds.AppendRecord({Value(code)});
    ds.MergeChangeLog();
    ds.First();
    ds.Delete();   // a
    ds.Edit();
    ds.FieldByName("code").SetValue(Value("B2"));
    ds.Post();
    const std::string file = Path("delta.xlsx");
    ExportPacketToXlsx(std::nullopt, ds.Data().Xml(), file);
    TXlsxReadBack book(file);
    EXPECT_EQ(book.Rows(), 2);
    EXPECT_EQ(book.Cell("A1")->Value, "B2");
    EXPECT_EQ(book.Cell("A2")->Value, "c");
}

TEST_F(SheetorWriterTest, SheetRefusesRowsBeyondItsLast) {
    TXlsxSheet sheet(Path("rows.xlsx"));
    EXPECT_NO_THROW(sheet.WriteNumber(TXlsxSheet::kMaxRows - 1, 0, 1));
    EXPECT_THROW(sheet.WriteNumber(TXlsxSheet::kMaxRows, 0, 1), EDumoError);
    EXPECT_THROW(sheet.WriteText(0, TXlsxSheet::kMaxColumns, "x"), EDumoError);
}
