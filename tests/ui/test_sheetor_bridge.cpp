// The spreadsheet export bridge: loading Sheetor from the program folder, the texts it hands over, the
// grid export's temporary table, and (with the real library) the workbook a grid export gives.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "tests/ui/support/FakeSheetorCalls.h"
#include "core/AppPaths.h"
#include "core/DataSet.h"
#include "core/DelimitedText.h"
#include "core/Errors.h"
#include "ui/SheetorBridge.h"
#include "tests/support/TestProgramFolder.h"
#ifdef DUMO_WITH_SHEETOR
#include "XlsxReadBack.h"
#endif

namespace fs = std::filesystem;

namespace {

// Restores the program folder the other tests expect.
class ProgramFolderGuard {
public:
    // Saves the folder in effect before switching, so the destructor puts it back even when a
    // failed ASSERT returns early or an exception leaves the test.
    explicit ProgramFolderGuard(const std::string& folder) : saved_(ProgramFolder()) { SetProgramFolder(folder); }
    ~ProgramFolderGuard() { SetProgramFolder(saved_); }

private:
    // The program folder to restore on destruction.
    std::string saved_;
};

// A goods list as a grid shows it.
class GoodsGrid {
public:
    // Builds two records whose fields cover string, integer, float, date, large integer and memo,
    // then sets them up as a grid would: display formats on price and date, a hidden memo and a
    // text handler on the code. The second record leaves date, big number and memo null so empty
    // cells can be checked.
    GoodsGrid() {
        data.AddFieldDef("cinvcode", FieldType::String, 20);
        data.AddFieldDef("iqty", FieldType::Integer);
        data.AddFieldDef("iprice", FieldType::Float);
        data.AddFieldDef("ddate", FieldType::Date);
        data.AddFieldDef("istate", FieldType::Integer);
        data.AddFieldDef("ibig", FieldType::LargeInt);
        data.AddFieldDef("cmemo", FieldType::Memo);
        data.CreateDataSet();
        // 5000000000 is past the 32-bit range, so the int64_t literal keeps it a large integer.
        data.AppendRecord({"A001", 3, 1234.5, Value::FromDateTime(EncodeDate(2026, 12, 13)), 1,
                           int64_t{5000000000}, "夏季"});
        data.AppendRecord({"B002", 0, 0.25, Value(), 0, Value(), Value()});
        data.FieldByName("iprice").DisplayFormat = "#,##0.00";     // "1,234.50" is no float text
        data.FieldByName("ddate").DisplayFormat = "yyyy-MM-dd";
        data.FieldByName("cmemo").Visible = false;
        // The handler prefixes "#", so an export that honours it gives "#A001" rather than the
        // stored "A001".
        data.FieldByName("cinvcode").OnGetText = [](const TField& f) { return "#" + f.AsString(); };
        // The column lambdas capture this reference to the member dataset, so a GoodsGrid must not
        // be copied or moved: the copy's columns would still read the original's data.
        TDataSet& d = data;
        // Each column is a title, a field name, a flag set where the column shows pick-list text,
        // and an optional text function; with an empty field name, as on the row column, the
        // function alone gives the text.
        columns = {
            {"款号", "cinvcode", false, {}},
            {"数量", "iqty", false, {}},
            {"单价, 元", "iprice", false, {}},
            {"日期", "ddate", false, {}},
            {"状态 \"审核\"", "istate", true,
             [&d] { return d.FieldByName("istate").AsInteger() ? std::string("已审核") : std::string("未审核"); }},
            {"大数", "ibig", false, {}},
            {"备注", "cmemo", false, {}},                            // hidden in the grid, exported all the same
            {"行", "", false, [&d] { return std::to_string(d.RecNo()); }},
        };
    }
    // The dataset the grid shows; its current record drives the column functions.
    TDataSet data;
    // The grid's columns in display order, titles included.
    std::vector<TSheetorColumn> columns;
};

// RTLD_NOLOAD only finds the fake if the bridge has already loaded it, so this must run after a
// TSheetor is built; the dlclose only drops the reference this lookup took. The value set here
// stays in the fake for later calls and tests.
void SetFakeResult(unsigned char result) {
    void* lib = dlopen(DUMO_FAKE_SHEETOR_DIR "libSheetor.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    reinterpret_cast<void (*)(unsigned char)>(dlsym(lib, "FakeSheetorSetResult"))(result);
    dlclose(lib);
}

class SheetorBridgeTest : public ::testing::Test {
protected:
    // A QApplication is made once for the whole process and never deleted, so later suites reuse
    // it; argc and argv are static because Qt keeps references to them for the application's
    // lifetime.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_sheetor_bridge";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
};

}  // namespace

// Pairs each field type with the type its column exports as, for example index 10, Boolean, goes
// out as String, and index 7, BCD, as Float.
TEST(GridExportFieldTypeTest, FollowsTheColumn) {
    TDataSet data;
    const FieldType types[] = {FieldType::String, FieldType::WideString, FieldType::SmallInt, FieldType::Word,
                               FieldType::AutoInc, FieldType::LargeInt, FieldType::Currency, FieldType::BCD,
                               FieldType::Time, FieldType::DateTime, FieldType::Boolean, FieldType::Memo};
    for (size_t i = 0; i < std::size(types); ++i) data.AddFieldDef(std::string("f") + std::to_string(i), types[i]);
    data.CreateDataSet();
    const FieldType expected[] = {FieldType::String, FieldType::String, FieldType::Integer, FieldType::Integer,
                                  FieldType::Integer, FieldType::LargeInt, FieldType::Float, FieldType::Float,
                                  FieldType::DateTime, FieldType::DateTime, FieldType::String, FieldType::String};
    for (size_t i = 0; i < std::size(types); ++i)
        EXPECT_EQ(GridExportFieldType({"t", "f", false, {}}, &data.Fields(static_cast<int>(i))), expected[i]) << i;

    // Fields(2) is the SmallInt field f2, which alone exports as Integer; a pick list, a text
    // handler or no field at all each turn the column into String.
    TField& qty = data.Fields(2);
    EXPECT_EQ(GridExportFieldType({"t", "f2", true, {}}, &qty), FieldType::String);    // pick list
    qty.OnGetText = [](const TField&) { return std::string("x"); };
    EXPECT_EQ(GridExportFieldType({"t", "f2", false, {}}, &qty), FieldType::String);   // text handler
    EXPECT_EQ(GridExportFieldType({"t", "", false, {}}, nullptr), FieldType::String);   // no field
}

// Loading fails in the constructor, and the message names the full path: program folder plus
// "libSheetor.so".
TEST_F(SheetorBridgeTest, MissingLibraryRaisesWithItsPath) {
    ProgramFolderGuard folder("/nonexistent-dumo-folder/");
    try {
        TSheetor sheetor;
        FAIL() << "loaded";
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "/nonexistent-dumo-folder/libSheetor.so 加载失败！不能使用此功能！");
    }
}

// This library loads but lacks the export entry points, so construction succeeds and the first
// call raises, with the same message a missing library gives.
TEST_F(SheetorBridgeTest, LibraryWithoutTheExportsRaisesOnUse) {
    ProgramFolderGuard folder(DUMO_EMPTY_SHEETOR_DIR);
    TSheetor sheetor;
    EXPECT_EQ(sheetor.LibraryPath(), DUMO_EMPTY_SHEETOR_DIR "libSheetor.so");
    TDataSet data;
    const std::string message = sheetor.LibraryPath() + " 加载失败！不能使用此功能！";
    try {
        sheetor.ExportDataSet(data);
        FAIL() << "called";
    } catch (const EDumoError& e) {
        EXPECT_EQ(e.what(), message);
    }
    EXPECT_THROW(sheetor.ExportToXlsx("a", "<x/>"), EDumoError);
}

// ExportDataSet hands over the dataset's own XML with no titles; ExportToXlsx hands over its
// titles even when empty. The fake's result byte becomes the returned bool, and it is reset to 1
// at the end because the fake keeps it for later tests.
TEST_F(SheetorBridgeTest, HandsTheTextsOverAndReturnsTheResult) {
    ProgramFolderGuard folder(DUMO_FAKE_SHEETOR_DIR);
    GoodsGrid grid;
    TSheetor sheetor;
    SetFakeResult(1);
    EXPECT_TRUE(sheetor.ExportDataSet(grid.data));
    TFakeSheetorCall call = LastFakeSheetorCall();
    EXPECT_FALSE(call.TitlesGiven);
    EXPECT_EQ(call.Xml, grid.data.XmlData());

    SetFakeResult(0);   // cancelled
    EXPECT_FALSE(sheetor.ExportToXlsx("", "<x/>"));
    call = LastFakeSheetorCall();
    EXPECT_TRUE(call.TitlesGiven);   // empty titles are still titles
    EXPECT_EQ(call.Titles, "");
    EXPECT_EQ(call.Xml, "<x/>");
    SetFakeResult(1);
}

// The dataset is left on its last record so the test can check that the export walks the records
// yet returns to the same bookmark, re-enables controls and removes any override cursor.
TEST_F(SheetorBridgeTest, GridExportSendsWhatTheGridShows) {
    ProgramFolderGuard folder(DUMO_FAKE_SHEETOR_DIR);
    GoodsGrid grid;
    grid.data.Last();
    const auto bookmark = grid.data.GetBookmark();
    TSheetor sheetor;
    ASSERT_TRUE(sheetor.ExportGrid(grid.data, grid.columns));

    EXPECT_EQ(grid.data.GetBookmark(), bookmark);
    EXPECT_FALSE(grid.data.ControlsDisabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    const TFakeSheetorCall call = LastFakeSheetorCall();
    std::vector<std::string> captions;
    for (const TSheetorColumn& column : grid.columns) captions.push_back(column.Title);
    // One caption holds a comma and another double quotes, yet splitting the titles on commas must
    // still give back all eight captions.
    EXPECT_EQ(SplitDelimitedText(call.Titles, ','), captions) << call.Titles;   // blanks and commas kept
    TDataSet sent;
    // Reads the sent XML back; fields are named F0 to F7 by position and typed as
    // GridExportFieldType picks, so the pick-list state column and the memo and row columns arrive
    // as String.
    sent.SetData(TDataPacket(call.Xml));
    const FieldType types[] = {FieldType::String, FieldType::Integer, FieldType::Float, FieldType::DateTime,
                               FieldType::String, FieldType::LargeInt, FieldType::String, FieldType::String};
    ASSERT_EQ(sent.FieldCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(sent.Fields(i).FieldName(), std::string("F") + std::to_string(i));
        EXPECT_EQ(sent.Fields(i).DataType(), types[i]) << i;
    }
    EXPECT_EQ(sent.Fields(0).Size(), 5);   // as wide as the column's longest text, "#A001"
    ASSERT_EQ(sent.RecordCount(), 2);
    sent.First();
    EXPECT_EQ(sent.Fields(0).AsString(), "#A001");                         // the text handler's text
    EXPECT_EQ(sent.Fields(1).AsInteger(), 3);
    EXPECT_DOUBLE_EQ(sent.Fields(2).AsFloat(), 1234.5);                    // "1,234.50" taken from the value
    EXPECT_DOUBLE_EQ(sent.Fields(3).AsDateTime(), EncodeDate(2026, 12, 13));
    EXPECT_EQ(sent.Fields(4).AsString(), "已审核");                        // pick-list text
    EXPECT_EQ(sent.Fields(5).AsInteger(), 5000000000);
    EXPECT_EQ(sent.Fields(6).AsString(), "夏季");
    // The row column reads RecNo during the walk, so the first record gives "1".
    EXPECT_EQ(sent.Fields(7).AsString(), "1");
    sent.Next();
    // On the second record a zero stays a zero and the null date stays null in the sent table.
    EXPECT_EQ(sent.Fields(1).AsInteger(), 0);
    EXPECT_TRUE(sent.Fields(3).IsNull());
    EXPECT_EQ(sent.Fields(4).AsString(), "未审核");
    EXPECT_EQ(sent.Fields(7).AsString(), "2");
}

// A column whose text function throws partway through; the error must reach the caller while
// controls are re-enabled and the override cursor is removed.
TEST_F(SheetorBridgeTest, GridExportRestoresTheGridWhenItFails) {
    ProgramFolderGuard folder(DUMO_FAKE_SHEETOR_DIR);
    GoodsGrid grid;
    grid.columns.push_back({"坏", "", false, []() -> std::string { throw EDumoError("display failed"); }});
    TSheetor sheetor;
    EXPECT_THROW(sheetor.ExportGrid(grid.data, grid.columns), EDumoError);
    EXPECT_FALSE(grid.data.ControlsDisabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

#ifdef DUMO_WITH_SHEETOR

namespace {

// The path the save-dialog hook hands back, set in SetUp to "grid" in the test folder; the
// workbook lands at grid.xlsx.
std::string chosenFile;
// The returned pointer stays valid only while chosenFile is not reassigned.
const char* ChooseFile(const char*) { return chosenFile.c_str(); }
// Any error the library would show fails the test instead.
void FailOnError(const char* message) { ADD_FAILURE() << message; }

class RealSheetorTest : public SheetorBridgeTest {
protected:
    // A temporary folder named by process id keeps concurrent runs apart. dlopen hands back the
    // already-loaded copy for the same file, so the hooks installed here reach the library the
    // bridge loads.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("sheetor-bridge-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        chosenFile = (dir_ / "grid").string();
        // The build's library, from the program folder where the bridge looks for it.
        lib_ = dlopen(BuiltFileInTestFolder("libSheetor.so").c_str(), RTLD_NOW);
        ASSERT_NE(lib_, nullptr) << dlerror();
        hooks_ = reinterpret_cast<void (*)(const char* (*)(const char*), void (*)(const char*))>(
            dlsym(lib_, "SheetorSetDialogHooks"));
        hooks_(ChooseFile, FailOnError);
    }
    // Hooks are cleared before closing so the library holds no pointers into this test once it
    // ends.
    void TearDown() override {
        if (hooks_) hooks_(nullptr, nullptr);
        if (lib_) dlclose(lib_);
        fs::remove_all(dir_);
    }
    fs::path dir_;
    void* lib_ = nullptr;
    void (*hooks_)(const char* (*)(const char*), void (*)(const char*)) = nullptr;
};

}  // namespace

// Row 0 holds the titles, so the first record is in row 2 of A1 references, A2 to G2.
TEST_F(RealSheetorTest, GridBecomesAWorkbookWithTitlesOverTheirColumns) {
    GoodsGrid grid;
    TSheetor sheetor;
    ASSERT_TRUE(sheetor.ExportGrid(grid.data, grid.columns));
    TXlsxReadBack book((dir_ / "grid.xlsx").string());
    EXPECT_EQ(book.SheetNames, std::vector<std::string>{"Sheet1"});
    const char* titles[] = {"款号", "数量", "单价, 元", "日期", "状态 \"审核\"", "大数", "备注", "行"};
    for (int c = 0; c < 8; ++c) {
        ASSERT_NE(book.Cell(CellRef(0, c)), nullptr) << c;
        EXPECT_EQ(book.Cell(CellRef(0, c))->Value, titles[c]);
    }
    for (const char* ref : {"A2", "B2", "C2", "D2", "E2", "F2", "G2"}) ASSERT_NE(book.Cell(ref), nullptr) << ref;
    EXPECT_EQ(book.Cell("A2")->Value, "#A001");
    EXPECT_DOUBLE_EQ(book.Cell("B2")->Number(), 3);
    EXPECT_DOUBLE_EQ(book.Cell("C2")->Number(), 1234.5);
    EXPECT_EQ(book.Cell("D2")->Type, "n");
    // Dates go out as day serials counted from 1899-12-30: 2026-01-01 is 46023, and 2026-12-13 is
    // 346 days later, 46369; format 14 is the built-in date format.
    EXPECT_DOUBLE_EQ(book.Cell("D2")->Number(), 46369);
    EXPECT_EQ(book.Cell("D2")->NumFmtId, 14);
    EXPECT_EQ(book.Cell("E2")->Value, "已审核");
    EXPECT_DOUBLE_EQ(book.Cell("F2")->Number(), 5000000000.0);
    EXPECT_EQ(book.Cell("G2")->Value, "夏季");
    EXPECT_EQ(book.Cell("B3"), nullptr);                       // zero stays empty
    EXPECT_EQ(book.Cell("D3"), nullptr);                       // a missing date is an empty cell, not 1899-12-30
}

// The workbook holds what the grid shows, whole: a memo of 1,000 characters, texts just over and far over any
// fixed width a table of text columns might have, in one byte and in three, read back from the package's XML.
TEST_F(RealSheetorTest, LongTextsReachTheWorkbookWhole) {
    TDataSet data;
    data.AddFieldDef("cmemo", FieldType::Memo);
    data.AddFieldDef("cname", FieldType::String, 300);
    data.CreateDataSet();
    std::string thousand;
    // Every tenth character is the three-byte "。", so 1,000 characters take 900 + 100 × 3 = 1,200
    // bytes.
    for (int i = 0; i < 1000; ++i) thousand += i % 10 == 9 ? std::string("。") : std::string(1, char('a' + i % 26));
    std::string chinese;
    // 300 three-byte characters, 900 bytes, in a field declared 300 wide.
    for (int i = 0; i < 300; ++i) chinese += i % 2 ? "色" : "黄";
    const std::vector<std::vector<std::string>> rows = {
        {thousand, std::string(101, 'x')}, {std::string(200, 'm'), "短"}, {"备注", chinese}, {"", std::string(100, 'y')}};
    // An empty first value is stored as null, so its cell must be absent.
    for (const auto& row : rows) data.AppendRecord({row[0].empty() ? Value() : Value(row[0]), row[1]});
    const std::vector<TSheetorColumn> columns = {{"备注", "cmemo", false, {}}, {"名称", "cname", false, {}}};
    TSheetor sheetor;
    ASSERT_TRUE(sheetor.ExportGrid(data, columns));
    TXlsxReadBack book((dir_ / "grid.xlsx").string());
    // One title row plus four data rows gives 5.
    EXPECT_EQ(book.Rows(), 5);
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 2; ++c) {
            const TXlsxCell* cell = book.Cell(CellRef(int(r) + 1, c));
            if (rows[r][size_t(c)].empty()) {
                EXPECT_EQ(cell, nullptr);
                continue;
            }
            ASSERT_NE(cell, nullptr) << CellRef(int(r) + 1, c);
            EXPECT_TRUE(cell->IsText());
            EXPECT_EQ(cell->Value, rows[r][size_t(c)]) << CellRef(int(r) + 1, c) << ": " << cell->Value.size() << " bytes";
        }
}

// With the records removed the workbook keeps just the eight title cells and no data row.
TEST_F(RealSheetorTest, EmptyGridGivesOnlyTheTitleRow) {
    GoodsGrid grid;
    grid.data.EmptyDataSet();
    TSheetor sheetor;
    ASSERT_TRUE(sheetor.ExportGrid(grid.data, grid.columns));
    TXlsxReadBack book((dir_ / "grid.xlsx").string());
    EXPECT_EQ(book.Rows(), 1);
    EXPECT_EQ(book.Cells.size(), 8u);
}

#endif
