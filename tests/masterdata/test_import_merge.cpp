// The list import merge: sheet rows matched by name without regard to case, updated and re-opened, or added.
#include <gtest/gtest.h>

#include "core/DataSet.h"
#include "core/Errors.h"
#include "masterdata/ImportMerge.h"

namespace {

void OpenColors(TDataSet& ds)
{
    ds.AddFieldDef("ColorId", FieldType::Integer);
    ds.AddFieldDef("Name", FieldType::String, 50);
    ds.AddFieldDef("BarCode", FieldType::String, 20);
    ds.AddFieldDef("IsClosed", FieldType::Boolean);
    ds.CreateDataSet();
    ds.AppendRecord({Value(1), Value("红"), Value("01"), Value(false)});
    ds.AppendRecord({Value(2), Value("Navy"), Value("02"), Value(true)});
    // Marks the two opening rows as already stored, so that ChangedRowsPacket afterwards holds
    // only the rows the merge added or changed.
    ds.MergeChangeLog();
}

// The fields the merge uses: ColorId is kept for a matched row and 0 for a new one, Name is
// matched, BarCode is taken from the sheet, IsClosed is cleared, and the text is the error for an
// empty name.
const TImportMergeSpec kSpec{"ColorId", "Name", "BarCode", "IsClosed", "颜色名称不能为空！"};

struct Case {
    const char* what;
    std::vector<std::vector<std::string>> sheet;
    int rows;              // list rows afterwards
    int changed;           // rows sent
    const char* name;      // a row to check
    const char* barcode;
    bool closed;
    int id;
};

class ImportMergeTest : public ::testing::TestWithParam<Case> {};

TEST_P(ImportMergeTest, MergesByNameWithoutCase)
{
    const Case& c = GetParam();
    TDataSet list;
    OpenColors(list);
    const TImportReport report = MergeImportRows(list, kSpec, c.sheet);
    // Taken counts sheet rows, not list rows: in the case with 蓝 twice, two rows are taken but
    // only one list row is added.
    EXPECT_EQ(report.Taken(), static_cast<int>(c.sheet.size())) << c.what;
    EXPECT_TRUE(report.Refused.empty()) << c.what;
    EXPECT_EQ(list.RecordCount(), c.rows) << c.what;
    TDataSet sent;
    sent.SetData(ChangedRowsPacket(list));
    EXPECT_EQ(sent.RecordCount(), c.changed) << c.what;
    LocateOptions noCase;
    noCase.CaseInsensitive = true;
    ASSERT_TRUE(list.Locate("Name", Value(c.name), noCase)) << c.what;
    EXPECT_EQ(list.FieldByName("BarCode").AsString(), c.barcode) << c.what;
    EXPECT_EQ(list.FieldByName("IsClosed").AsBoolean(), c.closed) << c.what;
    EXPECT_EQ(list.FieldByName("ColorId").AsInteger(), c.id) << c.what;
}

// For example, " navy " is trimmed and matched to Navy (id 2). Its barcode becomes "09" and
// IsClosed goes from true to false. The list keeps 2 rows, and 1 row is sent.
INSTANTIATE_TEST_SUITE_P(
    Sheets, ImportMergeTest,
    ::testing::Values(
        Case{"existing name in other case re-opens and takes the barcode", {{" navy ", " 09 "}}, 2, 1, "Navy", "09", false, 2},
        Case{"unknown name is added with id 0", {{"蓝", "03"}}, 3, 1, "蓝", "03", false, 0},
        Case{"a name twice in the sheet is one row", {{"蓝", "03"}, {"蓝", "04"}}, 3, 1, "蓝", "04", false, 0},
        Case{"untouched rows are not sent", {{"红", "01"}}, 2, 1, "红", "01", false, 1},
        Case{"missing barcode cell gives an empty barcode", {{"黑"}}, 3, 1, "黑", "", false, 0}));

TEST(ImportMerge, EmptyNameStopsAtThatRow)
{
    TDataSet list;
    OpenColors(list);
    try {
        MergeImportRows(list, kSpec, {{"蓝", "03"}, {"  ", "04"}, {"白", "05"}});
        FAIL() << "an empty name must stop the import";
    } catch (const EImportRowError& e) {
        EXPECT_STREQ(e.what(), "颜色名称不能为空！");
        // Row is zero-based. The import stops at this row: 蓝 before it stays merged, while 白 after
        // it is never reached.
        EXPECT_EQ(e.Row(), 1);   // the second row of the sheet
    }
    // Left at its defaults, without CaseInsensitive, so these lookups match the name exactly.
    LocateOptions noCase;
    EXPECT_TRUE(list.Locate("Name", Value("蓝"), noCase));
    EXPECT_FALSE(list.Locate("Name", Value("白"), noCase));
}

TEST(ImportMerge, SheetCellsByPosition)
{
    TDataSet sheet;
    sheet.AddFieldDef("颜色", FieldType::String, 20);
    sheet.AddFieldDef("条码", FieldType::String, 20);
    sheet.CreateDataSet();
    sheet.AppendRecord({Value("红"), Value("01")});
    // Cells are read by column position, so the sheet's captions play no part.
    const auto cells = SheetCells(sheet.Data());
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0], (std::vector<std::string>{"红", "01"}));
}

}  // namespace
