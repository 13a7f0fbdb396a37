// Size-matrix datasets: fixed and dictionary layouts, sums, appends and pivots, and the conversion between the
// matrix and a bill's stored line and size rows.
#include <gtest/gtest.h>

#include "dal/DalBillHelper.h"
#include "dal/DalGlobals.h"
#include "dal/DataHelper.h"
#include "core/Errors.h"
#include "dal/FuncDb.h"

namespace {

// Three sizes in table order 12, 7, 30, held in the size cache as the login leaves it.
class SizeCache : public ::testing::Test {
protected:
    // Builds the size table with sizes 12, 7 and 30 in that order, then calls BuildLists once all
    // three rows are in. Only after that does it point the global DalSize at this fixture's cache,
    // saving the old pointer so TearDown can put it back. The layout tests depend on that table
    // order: S_12 comes before S_7 because the rows were appended that way, not because they are
    // sorted.
    void SetUp() override
    {
        sizes.SizeTableData.AddFieldDef("SizeId", FieldType::Integer);
        sizes.SizeTableData.AddFieldDef("Name", FieldType::String, 20);
        sizes.SizeTableData.CreateDataSet();
        sizes.SizeTableData.AppendRecord({12, "S"});
        sizes.SizeTableData.AppendRecord({7, "M"});
        sizes.SizeTableData.AppendRecord({30, "XL"});
        sizes.BuildLists();
        previous = DalSize;
        DalSize = &sizes;
    }
    // The cache is a member of the fixture and is destroyed with it, so the global must be
    // restored here or it would point at a dead object in later tests.
    void TearDown() override { DalSize = previous; }

    TDalSize sizes;
    TDalSize* previous = nullptr;
};

// Returns the field names in field order, so that a layout can be compared whole, including where
// each size block sits.
std::vector<std::string> FieldNames(TDataSet& ds)
{
    std::vector<std::string> names;
    for (int i = 0; i < ds.FieldCount(); ++i) names.push_back(ds.Fields(i).FieldName());
    return names;
}

// The stored structures of a bill's lines and size rows, as the server describes them.
void MakeStored(TDataSet& lines, TDataSet& sizeRows)
{
    // Each stored line is keyed by sellid and itemno. The size rows repeat both keys, so itemno is
    // what ties a size quantity to its line.
    lines.AddFieldDef("sellid", FieldType::Integer);
    lines.AddFieldDef("itemno", FieldType::Integer);
    lines.AddFieldDef("cInvCode", FieldType::String, 20);
    lines.AddFieldDef("ColorID", FieldType::Integer);
    lines.AddFieldDef("iNum", FieldType::Float);
    lines.AddFieldDef("iPrice", FieldType::Float);
    lines.AddFieldDef("iMoney", FieldType::Float);
    lines.CreateDataSet();
    sizeRows.AddFieldDef("sellid", FieldType::Integer);
    sizeRows.AddFieldDef("itemno", FieldType::Integer);
    sizeRows.AddFieldDef("sizeid", FieldType::Integer);
    sizeRows.AddFieldDef("inum", FieldType::Float);
    sizeRows.CreateDataSet();
}

// Size rows as the server sends them: code, colour, size, quantity.
void MakeSizeRows(TDataSet& sizeRows)
{
    // These names differ from the matrix's only in case, apart from Inum, which the pivot tests
    // pass in as the quantity field.
    sizeRows.AddFieldDef("CInvCode", FieldType::String, 20);
    sizeRows.AddFieldDef("ColorId", FieldType::Integer);
    sizeRows.AddFieldDef("SizeId", FieldType::Integer);
    sizeRows.AddFieldDef("Inum", FieldType::Float);
    sizeRows.CreateDataSet();
}

}  // namespace

// Each case gives a bill type, the number of fields after the size total, and the expected last
// field. Type 4 adds five more fields than the others and ends on a lower-case "colorname". Type
// 14 ends on iMoney.
TEST_F(SizeCache, BillLayoutsFollowTheBillTypeAndTheCachedSizes)
{
    struct Case { int type; size_t extra; const char* lastField; };
    for (const Case c : {Case{0, 3, "ColorName"}, Case{2, 3, "ColorName"}, Case{7, 3, "ColorName"},
                         Case{4, 8, "colorname"}, Case{14, 3, "iMoney"}}) {
        SCOPED_TRACE(c.type);
        TDataSet ds;
        TFieldArr attribs;
        TDataHelper::BuildBillDataSet(ds, attribs, c.type);
        // For type 0 this is 3 + 3 + 1 + 3 = 10 fields: three leading fields, one per cached size,
        // the iNum total, then three more.
        ASSERT_EQ(attribs.size(), 3 + 3 + 1 + c.extra);   // n + 7 or n + 12 with n = 3
        EXPECT_EQ(static_cast<size_t>(ds.FieldCount()), attribs.size());
        EXPECT_EQ(attribs[3].FieldName, "S_12");
        // Size captions have a group part and the size's Name from the cache, separated by "|", so
        // index 4 (size 7) carries "M".
        EXPECT_EQ(attribs[4].Caption, "尺码|M");
        EXPECT_EQ(attribs[6].FieldName, "iNum");
        EXPECT_EQ(attribs[6].Caption, "尺码|合计");
        EXPECT_TRUE(attribs[0].HasButton);
        EXPECT_EQ(attribs.back().FieldName, c.lastField);
        // The layout comes back open and with no records, ready for appends.
        EXPECT_TRUE(ds.Active() && ds.IsEmpty());
    }
    TDataSet ds;
    TFieldArr attribs;
    TDataHelper::BuildBillDataSet(ds, attribs, 14);
    EXPECT_EQ(ds.FieldByName("iPrice").DataType(), FieldType::Currency);
}

// Every listed type must raise EDumoError with kNoBillTypeMessage. The checks after the loop show
// that the dataset is still open and keeps its own field, so the type is checked before the
// dataset is rebuilt.
TEST_F(SizeCache, AnUnknownBillTypeRaisesBeforeTheDataSetIsTouched)
{
    TDataSet ds;
    ds.AddFieldDef("keep", FieldType::Integer);
    ds.CreateDataSet();
    TFieldArr attribs;
    for (int type : {3, 8, 13, 15, 255}) {
        try {
            TDataHelper::BuildBillDataSet(ds, attribs, type);
            // Reached only if the call returned without throwing. The type is streamed so the
            // failing case can be identified.
            FAIL() << type;
        } catch (const EDumoError& e) {
            EXPECT_STREQ(e.what(), kNoBillTypeMessage);
        }
    }
    EXPECT_TRUE(ds.Active());
    EXPECT_NE(ds.FindField("keep"), nullptr);
}

// Each dictionary row gives, in order: name, display label, type text, size, width, required,
// visible and colour. Type text is matched without regard to case ("FTINTEGER" still yields an
// integer), and "ftMemo" becomes a string field.
TEST(DictLayout, SizeBlocksFollowTheListedPositions)
{
    TDataSet dict;
    for (const char* f : {"faFieldName", "faDispName", "faType"}) dict.AddFieldDef(f, FieldType::String, 40);
    for (const char* f : {"faSize", "faWidth"}) dict.AddFieldDef(f, FieldType::Integer);
    for (const char* f : {"faRequired", "faVisible", "faColor"}) dict.AddFieldDef(f, FieldType::Boolean);
    dict.CreateDataSet();
    dict.AppendRecord({"cinvcode", "款号", "ftString", 20, 80, false, true, false});
    dict.AppendRecord({"colorid", "颜色", "FTINTEGER", 0, 50, false, false, false});
    dict.AppendRecord({"iNum", "数量", "ftFloat", 0, 40, false, true, true});
    dict.AppendRecord({"dDate", "日期", "ftDatetime", 0, 40, false, true, false});
    dict.AppendRecord({"memo", "备注", "ftMemo", 30, 40, false, true, false});
    TDataSet sizes;
    sizes.AddFieldDef("SizeId", FieldType::Integer);
    sizes.AddFieldDef("Name", FieldType::String, 10);
    sizes.CreateDataSet();
    sizes.AppendRecord({5, "均码"});
    sizes.AppendRecord({6, "大"});

    struct Case { const char* sizePos; bool single; std::vector<std::string> fields; };
    // sizePos lists the 1-based dictionary positions after which a size block is inserted. Empty
    // entries such as the leading and trailing commas in ",3," are ignored. With single set, a
    // block is named S_<sizeid>; without it, the position is added, as in S_<pos>_<sizeid>. "2,5"
    // puts one block after colorid and one after memo, the fifth and last row.
    const Case cases[] = {
        {"", true, {"cinvcode", "colorid", "iNum", "dDate", "memo"}},
        {"2", true, {"cinvcode", "colorid", "S_5", "S_6", "iNum", "dDate", "memo"}},
        {"2,5", false, {"cinvcode", "colorid", "S_2_5", "S_2_6", "iNum", "dDate", "memo", "S_5_5", "S_5_6"}},
        {",3,", false, {"cinvcode", "colorid", "iNum", "S_3_5", "S_3_6", "dDate", "memo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizePos);
        TDataSet ds;
        // The dictionary and size list are passed as data packets. The size ids 5 and 6 come from
        // this local table, not from any global cache.
        TDataHelper::BuildDictFields(ds, dict.Data(), sizes.Data(), c.sizePos, c.single);
        EXPECT_EQ(FieldNames(ds), c.fields);
    }
    TDataSet ds;
    TDataHelper::BuildDictFields(ds, dict.Data(), sizes.Data(), "2,5", false);
    EXPECT_EQ(ds.FieldByName("colorid").DataType(), FieldType::Integer);
    EXPECT_EQ(ds.FieldByName("dDate").DataType(), FieldType::DateTime);
    EXPECT_EQ(ds.FieldByName("memo").DataType(), FieldType::String);
    // The dictionary's visible flag of false for colorid hides the field.
    EXPECT_FALSE(ds.FieldByName("colorid").Visible);
    EXPECT_EQ(ds.FieldByName("iNum").DisplayLabel, "数量");
    EXPECT_EQ(ds.FieldByName("iNum").DisplayWidth, 40);
    EXPECT_EQ(ds.FieldByName("S_5_5").DisplayLabel, "均码");
    // Size fields take the size's Name as their label and get a fixed display width of 4, not a
    // width from the dictionary.
    EXPECT_EQ(ds.FieldByName("S_2_6").DisplayWidth, 4);
}

TEST(MatrixSums, SizeFieldsAndBlocks)
{
    TDataSet ds;
    for (const char* f : {"S_12", "S_3_12", "S_3_7", "S_4_7", "s_9", "iNum"}) ds.AddFieldDef(f, FieldType::Float);
    ds.CreateDataSet();
    ds.AppendRecord({1.0, 2.0, Value(), 8.0, 100.0, 50.0});
    // Null cells are skipped, so 1 + 2 + 8 = 11 comes from S_12, S_3_12 and S_4_7.
    EXPECT_DOUBLE_EQ(TDataHelper::SumSizeFields(ds), 11.0);   // lower-case s_ and iNum are no size fields
    // S_3_7 is null, so block "3" totals only S_3_12.
    EXPECT_DOUBLE_EQ(SumSizeBlock(ds, "3"), 2.0);
    EXPECT_DOUBLE_EQ(SumSizeBlock(ds, "4"), 8.0);
    EXPECT_DOUBLE_EQ(SumSizeBlock(ds, "1"), 1.0);              // "S_12": third character 1
}

// AppendRowsUpperCode matches source fields to matrix fields without regard to name case (cinvcode
// to CInvCode) and stores the code upper-cased.
TEST(MatrixFill, AppendsSkipZerosAndPivotsFillCells)
{
    TDataSet lines;
    lines.AddFieldDef("cinvcode", FieldType::String, 20);
    lines.AddFieldDef("colorid", FieldType::Integer);
    lines.AddFieldDef("iPrice", FieldType::Float);
    lines.CreateDataSet();
    lines.AppendRecord({"abc", 1, 0.0});
    lines.AppendRecord({"X9", 2, 12.5});
    TDataSet matrix;
    matrix.AddFieldDef("CInvCode", FieldType::String, 20);
    matrix.AddFieldDef("ColorId", FieldType::Integer);
    matrix.AddFieldDef("iPrice", FieldType::Float);
    matrix.AddFieldDef("S_3", FieldType::Float);
    matrix.AddFieldDef("S_4_3", FieldType::Float);
    matrix.CreateDataSet();
    lines.First();
    AppendRowsUpperCode(lines, matrix);
    ASSERT_EQ(matrix.RecordCount(), 2);
    matrix.First();
    EXPECT_EQ(matrix.FieldByName("CInvCode").AsString(), "ABC");
    EXPECT_TRUE(matrix.FieldByName("iPrice").IsNull());   // a 0 is not copied

    TDataSet sizeRows;
    MakeSizeRows(sizeRows);
    sizeRows.AppendRecord({"abc", 1, 3, 4.0});
    sizeRows.AppendRecord({"x9", 2, 3, 0.0});     // zero: skipped
    sizeRows.AppendRecord({"X9", 2, 99, 5.0});    // no column
    sizeRows.AppendRecord({"zz", 1, 3, 6.0});     // no row
    // The size row "abc" lands on "ABC", so its code is upper-cased before the lookup. A row with
    // a zero quantity, a size with no S_ column, or a key with no matrix row is passed over
    // without error.
    PivotByCodeColor(sizeRows, matrix);
    matrix.First();
    EXPECT_DOUBLE_EQ(matrix.FieldByName("S_3").AsFloat(), 4.0);
    matrix.Next();
    // X9's only size-3 row carried 0, so the cell stays null rather than becoming 0.
    EXPECT_TRUE(matrix.FieldByName("S_3").IsNull());
    // The pivot leaves no index set on the matrix after it returns.
    EXPECT_EQ(matrix.IndexFieldNames(), "");

    // Block "4" directs quantities into S_4_<sizeid> columns. The key fields and the quantity
    // field are given by name, and the lookup here ignores code case.
    PivotSizeRows(sizeRows, matrix, "4", {"CInvCode", "ColorId"}, "Inum");
    matrix.First();
    EXPECT_DOUBLE_EQ(matrix.FieldByName("S_4_3").AsFloat(), 4.0);   // "abc" found without regard to case
}

// The matrix holds lower-case "abc", which the upper-cased code "ABC" does not match, so the
// quantity is dropped.
TEST(MatrixFill, PivotByCodeColorNeedsUpperCaseCodesInTheMatrix)
{
    TDataSet matrix;
    matrix.AddFieldDef("CInvCode", FieldType::String, 20);
    matrix.AddFieldDef("ColorId", FieldType::Integer);
    matrix.AddFieldDef("S_3", FieldType::Float);
    matrix.CreateDataSet();
    matrix.AppendRecord({"abc", 1, Value()});
    TDataSet sizeRows;
    MakeSizeRows(sizeRows);
    sizeRows.AppendRecord({"abc", 1, 3, 2.0});
    PivotByCodeColor(sizeRows, matrix);
    matrix.First();
    EXPECT_TRUE(matrix.FieldByName("S_3").IsNull());
}

// Where a size row lands, whatever order or filter the matrix has: the first visible row of a key takes it
// (as a search from the top finds it), keys match whatever their type, the sizes of one row need not come
// together, and a change-logged matrix records each row it wrote as modified.
TEST(MatrixFill, PivotLandsOnTheFirstVisibleRowOfItsKey)
{
    struct Case {
        const char* what;
        const char* index;   // "" natural order
        const char* filter;  // "" none
    };
    // Matrix rows: zz/1, AB/1, ab/1, AB/2. The size rows send 4 and 6 to AB/1 through "ab" and
    // "Ab", 1 to zz/1, and 7 to AB/2.
    const Case cases[] = {{"natural order", "", ""}, {"sorted by goods code", "CInvCode", ""},
                          {"filtered to colour 1", "", "ColorId = 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDataSet matrix;
        matrix.AddFieldDef("CInvCode", FieldType::String, 20);
        matrix.AddFieldDef("ColorId", FieldType::Integer);
        matrix.AddFieldDef("S_3", FieldType::Float);
        matrix.AddFieldDef("S_5", FieldType::Float);
        matrix.CreateDataSet();
        matrix.AppendRecord({"zz", 1, Value(), Value()});
        matrix.AppendRecord({"AB", 1, Value(), Value()});
        matrix.AppendRecord({"ab", 1, Value(), Value()});   // the same key without regard to case: never found
        matrix.AppendRecord({"AB", 2, Value(), Value()});
        // Merging the log here means ChangeCount afterwards counts only the rows the pivot
        // modified.
        matrix.MergeChangeLog();
        matrix.SetIndexFieldNames(c.index);
        if (*c.filter) {
            matrix.SetFilter(c.filter);
            matrix.SetFiltered(true);
        }
        TDataSet sizeRows;
        sizeRows.AddFieldDef("CInvCode", FieldType::String, 20);
        sizeRows.AddFieldDef("ColorId", FieldType::String, 5);   // a text key meets an integer one
        sizeRows.AddFieldDef("SizeId", FieldType::Integer);
        sizeRows.AddFieldDef("Inum", FieldType::Float);
        sizeRows.CreateDataSet();
        sizeRows.AppendRecord({"ab", "1", 3, 4.0});
        sizeRows.AppendRecord({"ZZ", "1", 5, 1.0});
        sizeRows.AppendRecord({"Ab", "1", 5, 6.0});   // a size of "AB" after another row's
        sizeRows.AppendRecord({"AB", "2", 3, 7.0});
        PivotSizeRows(sizeRows, matrix, "0", {"CInvCode", "ColorId"}, "Inum");

        // Walks the visible records in the current order and returns the cell of the first one
        // with this code and colour. The value -1 marks a lookup where no visible row exists.
        auto cell = [&](const char* code, int color, const char* size) -> Value {
            for (int i = 0; i < matrix.RecordCount(); ++i)
                if (matrix.CellAt(i, 0).AsString() == code && matrix.CellAt(i, 1).AsInteger() == color)
                    return matrix.CellAt(i, matrix.FieldByName(size).Index());
            return Value(-1.0);   // no such visible row
        };
        // In natural order "AB" comes before "ab"; sorted by code the case-blind order keeps "AB" first too.
        EXPECT_DOUBLE_EQ(cell("AB", 1, "S_3").AsFloat(), 4.0);
        EXPECT_DOUBLE_EQ(cell("AB", 1, "S_5").AsFloat(), 6.0);
        EXPECT_TRUE(cell("ab", 1, "S_3").IsNull());
        EXPECT_DOUBLE_EQ(cell("zz", 1, "S_5").AsFloat(), 1.0);
        // Under the colour filter AB/2 is hidden, so its size row finds no row and is dropped.
        if (*c.filter) EXPECT_DOUBLE_EQ(cell("AB", 2, "S_3").AsFloat(), -1.0);
        else EXPECT_DOUBLE_EQ(cell("AB", 2, "S_3").AsFloat(), 7.0);
        // The rows written are AB/1, zz/1 and AB/2. AB/1 counts once even though it takes two
        // sizes, which gives 3, or 2 when the filter hides AB/2.
        EXPECT_EQ(matrix.ChangeCount(), *c.filter ? 2 : 3);
        // The pivot consumes the size rows to the end and leaves that dataset's cursor at Eof.
        EXPECT_TRUE(sizeRows.Eof());
    }
}

// The type-0 fields are: code, name, colour id, S_12, S_7, S_30, iNum, iPrice, iMoney, colour
// name. Saving writes one line per grid row, with itemno 1, 2, 3, and one size row for each
// non-null size cell. An explicit 0 is kept, while a null cell is not stored.
TEST_F(SizeCache, StoredFormRoundTrip)
{
    TDataSet grid;
    TFieldArr attribs;
    TDataHelper::BuildBillDataSet(grid, attribs, 0);
    // Line 1: S 2, M empty, XL 0. Line 2: every cell empty. Line 3: M 5.
    grid.AppendRecord({"A1", "衬衫", 3, 2.0, Value(), 0.0, 2.0, 10.0, 20.0, "红"});
    grid.AppendRecord({"B2", "裤", 4, Value(), Value(), Value(), 0.0, 5.0, 0.0, "黑"});
    grid.AppendRecord({"C3", Value(), 5, Value(), 5.0, Value(), 5.0, 1.0, 5.0, Value()});
    grid.First();
    grid.Next();   // the cursor is restored after saving

    TDataSet lines, sizeRows;
    MakeStored(lines, sizeRows);
    TDalBillHelper::SaveSizeMatrix(grid, lines, sizeRows);
    EXPECT_EQ(grid.RecNo(), 2);
    ASSERT_EQ(lines.RecordCount(), 3);
    ASSERT_EQ(sizeRows.RecordCount(), 3);   // 2 and 0 of line 1, 5 of line 3; nothing for line 2
    std::vector<std::vector<double>> stored;
    for (sizeRows.First(); !sizeRows.Eof(); sizeRows.Next())
        stored.push_back({sizeRows.Fields(0).AsFloat(), sizeRows.Fields(1).AsFloat(), sizeRows.Fields(2).AsFloat(),
                          sizeRows.Fields(3).AsFloat()});
    // Each row reads sellid, itemno, sizeid, quantity. sellid stays 0, and the rows follow line
    // order, then field order within a line.
    EXPECT_EQ(stored, (std::vector<std::vector<double>>{{0, 1, 12, 2}, {0, 1, 30, 0}, {0, 3, 7, 5}}));
    lines.First();
    EXPECT_EQ(lines.FieldByName("itemno").AsInteger(), 1);
    EXPECT_EQ(lines.FieldByName("cInvCode").AsString(), "A1");
    EXPECT_DOUBLE_EQ(lines.FieldByName("iMoney").AsFloat(), 20.0);

    // Lines need every line field of the matrix when loaded back: the server sends the joined names too.
    TDataSet served;
    // CopyStructure leaves the dataset open, so it is closed before the joined name fields are
    // added and the dataset is recreated.
    served.CopyStructure(lines);
    served.Close();
    served.AddFieldDef("cInvName", FieldType::String, 60);
    served.AddFieldDef("ColorName", FieldType::String, 20);
    served.CreateDataSet();
    int row = 0;
    const char* names[] = {"衬衫", "裤", nullptr};
    const char* colors[] = {"红", "黑", nullptr};
    // The row counter advances with the lines. The third line gets no name or colour, matching the
    // grid's null cells.
    for (lines.First(); !lines.Eof(); lines.Next(), ++row) {
        served.Append();
        CopyFieldValues(lines, served);
        if (names[row]) served.FieldByName("cInvName").SetAsString(names[row]);
        if (colors[row]) served.FieldByName("ColorName").SetAsString(colors[row]);
        served.Post();
    }
    // A size row of an itemno without a line is dropped.
    sizeRows.AppendRecord({0, 9, 12, 4.0});

    TDataSet loaded;
    loaded.CopyStructure(grid);
    // Loading replaces this leftover row rather than adding to it, as the row count check below
    // shows.
    loaded.AppendRecord({"junk", Value(), 1, 1.0, 1.0, 1.0, 3.0, 1.0, 1.0, Value()});
    TDalBillHelper::LoadSizeMatrix(loaded, served.Data(), sizeRows.Data());
    // The loaded matrix has no pending changes, even though it was just filled.
    EXPECT_EQ(loaded.ChangeCount(), 0);
    ASSERT_EQ(loaded.RecordCount(), grid.RecordCount());
    // The comparison is cell by cell, so a null cell must come back null and XL's stored 0 must
    // come back as 0.
    for (int r = 0; r < grid.RecordCount(); ++r)
        for (int f = 0; f < grid.FieldCount(); ++f)
            EXPECT_EQ(loaded.CellAt(r, f), grid.CellAt(r, f)) << "row " << r << " field " << grid.Fields(f).FieldName();
}

// Loading checks shape: stored lines without cInvName cannot fill this matrix, and EDatabaseError
// is raised.
TEST_F(SizeCache, StoredFormRefusesBadShapes)
{
    TDataSet grid;
    TFieldArr attribs;
    TDataHelper::BuildBillDataSet(grid, attribs, 0);
    grid.AppendRecord({"A1", Value(), 3, 1.0});
    TDataSet lines, sizeRows;
    MakeStored(lines, sizeRows);
    // The stored lines lack cInvName: loading them into this matrix raises.
    EXPECT_THROW(TDalBillHelper::LoadSizeMatrix(grid, lines.Data(), sizeRows.Data()), EDatabaseError);

    TDataSet blocks;
    blocks.AddFieldDef("cInvCode", FieldType::String, 20);
    blocks.AddFieldDef("S_3_12", FieldType::Float);
    blocks.CreateDataSet();
    blocks.AppendRecord({"A", 1.0});
    TDataSet l2, s2;
    MakeStored(l2, s2);
    // Block-style size names such as S_3_12 cannot be saved as plain size ids, and EConvertError
    // is raised.
    EXPECT_THROW(TDalBillHelper::SaveSizeMatrix(blocks, l2, s2), EConvertError);
}

// Row "B" holds S_12 = 1. Under the cInvCode index, Last reaches "B", and its S_7 is set to 9 but
// not posted. Saving posts that edit first, then numbers lines in index order: "A" becomes itemno
// 1 and "B" becomes itemno 2.
TEST_F(SizeCache, SavingPostsAPendingEditAndNumbersInSortedOrder)
{
    TDataSet grid;
    TFieldArr attribs;
    TDataHelper::BuildBillDataSet(grid, attribs, 0);
    grid.AppendRecord({"B", Value(), 1, 1.0});
    grid.AppendRecord({"A", Value(), 1, 2.0});
    grid.SetIndexFieldNames("cInvCode");
    grid.Last();
    grid.Edit();
    grid.FieldByName("S_7").SetAsFloat(9);
    TDataSet lines, sizeRows;
    MakeStored(lines, sizeRows);
    TDalBillHelper::SaveSizeMatrix(grid, lines, sizeRows);
    EXPECT_EQ(grid.State(), DataSetState::Browse);
    lines.First();
    EXPECT_EQ(lines.FieldByName("cInvCode").AsString(), "A");
    // B's size rows are S_12 then S_7, in field order, so the last stored row is S_7's 9 under
    // itemno 2.
    sizeRows.Last();
    EXPECT_EQ(sizeRows.Fields(1).AsInteger(), 2);   // "B", second in sorted order
    EXPECT_DOUBLE_EQ(sizeRows.Fields(3).AsFloat(), 9);
}
