// Size-matrix rows as the bill grids' popup menu treats them: which size columns count as empty, the merge of
// one DAT cell into a bill, and a whole DAT file saved from one bill and merged into another.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <unistd.h>

#include "domain/SizeGridRows.h"

namespace {

// A bill's detail: code, colour, the line fields the merge may fill, and three size columns S_1..S_3.
void MakeBill(TDataSet& ds)
{
    // cInvCode with ColorID is the pair that Cell looks rows up by. iInvCPrice, iInvSPrice,
    // iDiscount, cInvPosition and VIPCardID are the line fields that a merge may fill on a row it
    // appends.
    ds.AddFieldDef("cInvCode", FieldType::String, 20);
    ds.AddFieldDef("ColorID", FieldType::Integer);
    ds.AddFieldDef("iPrice", FieldType::Float);
    ds.AddFieldDef("iInvCPrice", FieldType::Float);
    ds.AddFieldDef("iInvSPrice", FieldType::Float);
    ds.AddFieldDef("iDiscount", FieldType::Float);
    ds.AddFieldDef("cInvPosition", FieldType::String, 20);
    ds.AddFieldDef("VIPCardID", FieldType::String, 50);
    // The bill has only the three size columns, so a merge aimed at size 9 finds no column and
    // leaves the bill unchanged.
    for (int size = 1; size <= 3; ++size) ds.AddFieldDef("S_" + std::to_string(size), FieldType::Float);
    ds.CreateDataSet();
}

// Appends and posts one row. A default Value() in sizes, or a sizes vector shorter than three,
// leaves that size column null.
void AddLine(TDataSet& ds, const std::string& code, int color, std::vector<Value> sizes)
{
    ds.Append();
    ds.FieldByName("cInvCode").SetAsString(code);
    ds.FieldByName("ColorID").SetAsInteger(color);
    for (size_t i = 0; i < sizes.size(); ++i) ds.FieldByName("S_" + std::to_string(i + 1)).SetValue(sizes[i]);
    ds.Post();
}

// Reads a field from the row whose code and colour both match. The merge tests use this instead of
// row positions because a merge may append rows.
Value Cell(TDataSet& ds, const std::string& code, int color, const std::string& field)
{
    return ds.Lookup("cInvCode;ColorID", {Value(code), Value(color)}, field);
}

}  // namespace

TEST(SizeGridRows, EmptySizeColumnsRoundEachCell)
{
    struct Case {
        const char* what;
        std::vector<std::vector<Value>> rows;   // S_1..S_3 per row
        std::vector<std::string> empty;
    };
    const Value null;
    // Each cell is rounded to a whole quantity before it is judged. 0.4, 0.3 and -0.4 round to 0
    // and count as empty, while -0.6 rounds to -1 and holds its column. Halves go to the even
    // neighbour: 0.5 gives 0, but 1.5 gives 2 and 2.5 gives 2.
    const std::vector<Case> cases = {
        {"0.4 counts as empty, 2 does not", {{0.4, 2.0, null}}, {"S_1", "S_3"}},
        {"a quantity in any row keeps the column", {{null, null, 0.0}, {null, 0.0, 3.0}}, {"S_1", "S_2"}},
        {"every cell empty", {{null, 0.0, 0.3}, {-0.2, null, null}}, {"S_1", "S_2", "S_3"}},
        {"negative quantities are held", {{-1.0, -0.6, -0.4}}, {"S_3"}},
        {"halves go to the even neighbour", {{0.5, 1.5, 2.5}}, {"S_1"}},
    };
    for (const Case& c : cases) {
        TDataSet bill;
        MakeBill(bill);
        for (const auto& row : c.rows) AddLine(bill, "A1", 1, row);
        // The cursor is put on the first row before the call, and the check after it expects
        // EmptySizeColumns to leave the cursor there once it has scanned every row.
        bill.First();
        EXPECT_EQ(EmptySizeColumns(bill, {"S_1", "S_2", "S_3"}), c.empty) << c.what;
        EXPECT_EQ(bill.RecNo(), 1) << c.what;
    }
}

TEST(SizeGridRows, MergeDatCellAddsOrReplacesOnTheRowOfCodeAndColour)
{
    struct Case {
        const char* what;
        std::string code;
        int color, size;
        double quantity;
        std::string field;   // the cell looked at afterwards
        std::optional<double> expected;
    };
    // The code "a1" still finds row A1, so the code match ignores case, and 3 + 2 gives 5. A cell
    // above zero is added to. A cell that is null, 0, negative or as small as 1e-7 is replaced by
    // the incoming quantity.
    const std::vector<Case> cases = {
        {"a held quantity grows", "a1", 1, 1, 2, "S_1", 5},
        {"an empty cell takes the quantity", "A1", 1, 2, 4, "S_2", 4},
        {"a zero cell takes the quantity", "A1", 1, 3, 6, "S_3", 6},
        {"a negative cell is replaced", "B2", 7, 1, 3, "S_1", 3},
        {"a cell at 1e-7 is replaced", "B2", 7, 2, 2, "S_2", 2},
        {"a size column the bill lacks changes nothing", "A1", 1, 9, 8, "S_1", 3},
    };
    for (const Case& c : cases) {
        TDataSet bill;
        MakeBill(bill);
        AddLine(bill, "A1", 1, {3.0, Value(), 0.0});
        AddLine(bill, "B2", 7, {-2.0, 1e-7, Value()});
        // The closing position X9 and card V1 would land only on an appended row. Every case here
        // hits an existing row, so no row is added.
        MergeDatCell(bill, c.code, c.color, c.size, c.quantity, 99, 0, 0, 0, "X9", "V1");
        EXPECT_EQ(bill.RecordCount(), 2) << c.what;
        // The stored row keeps its own code A1, so the lower-case case is looked up under A1.
        EXPECT_DOUBLE_EQ(Cell(bill, c.code == "a1" ? "A1" : c.code, c.color, c.field).AsFloat(), *c.expected) << c.what;
        // Found rows keep their own line fields.
        EXPECT_TRUE(Cell(bill, "A1", 1, "cInvPosition").IsNull()) << c.what;
        // The merge must leave the bill's controls enabled when it returns.
        EXPECT_EQ(bill.ControlsDisabled(), false) << c.what;
    }
}

TEST(SizeGridRows, MergeDatCellAppendsANewCodeWithTheFieldsAboveTheThreshold)
{
    struct Case {
        const char* what;
        double cost, sale, discount;
        Value expectedCost, expectedSale, expectedDiscount;
    };
    // Cost, sale price and discount are written only when they are above 1e-6. A value of exactly
    // 1e-6, a zero, or a negative discount leaves the field null.
    const std::vector<Case> cases = {
        {"nothing above 1e-6", 0, 1e-6, -0.5, Value(), Value(), Value()},
        {"each above 1e-6", 30, 60, 0.85, 30.0, 60.0, 0.85},
    };
    for (const Case& c : cases) {
        TDataSet bill;
        MakeBill(bill);
        AddLine(bill, "A1", 1, {3.0, Value(), Value()});
        // Code C3 with colour 2 is not in the bill, so a row is appended that holds 5 in S_2
        // alone.
        MergeDatCell(bill, "C3", 2, 2, 5, 99, c.cost, c.sale, c.discount, "架-01", "V0007");
        ASSERT_EQ(bill.RecordCount(), 2) << c.what;
        EXPECT_EQ(Cell(bill, "C3", 2, "S_2"), Value(5.0)) << c.what;
        EXPECT_TRUE(Cell(bill, "C3", 2, "S_1").IsNull()) << c.what;
        EXPECT_EQ(Cell(bill, "C3", 2, "iInvCPrice"), c.expectedCost) << c.what;
        EXPECT_EQ(Cell(bill, "C3", 2, "iInvSPrice"), c.expectedSale) << c.what;
        EXPECT_EQ(Cell(bill, "C3", 2, "iDiscount"), c.expectedDiscount) << c.what;
        EXPECT_EQ(Cell(bill, "C3", 2, "cInvPosition"), Value("架-01")) << c.what;
        EXPECT_EQ(Cell(bill, "C3", 2, "VIPCardID"), Value("V0007")) << c.what;
        // iPrice stays null on the appended row whatever price-like figure is passed.
        EXPECT_TRUE(Cell(bill, "C3", 2, "iPrice").IsNull()) << c.what << ": the price is not applied";
        // The appended row is posted, so the bill is back in browse state.
        EXPECT_EQ(bill.State(), DataSetState::Browse) << c.what;
    }
}

TEST(SizeGridRows, MergeDatCellNeedsCodeAndColourFields)
{
    TDataSet bill;
    bill.AddFieldDef("cInvCode", FieldType::String, 20);
    bill.AddFieldDef("S_1", FieldType::Float);
    bill.CreateDataSet();
    // Without a ColorID field the merge throws EDatabaseError. The next check expects the controls
    // to be enabled again even after that failure.
    EXPECT_THROW(MergeDatCell(bill, "A1", 1, 1, 1, 0, 0, 0, 0, "", ""), EDatabaseError);
    EXPECT_FALSE(bill.ControlsDisabled());
}

// Each test writes its file at one temp path, and TearDown deletes it. Within one test, a second
// Save overwrites the first file.
class DatFile : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(path); }
    // The file as the DAT export writes it: the dataset's packet.
    void Save(TDataSet& ds) { ds.SaveToFile(path); }
    // Loads the saved packet into a dataset of its own and returns what MergeDatRows returns. Here
    // that is 2 for two merged file rows, 1 for one, and 0 when nothing is merged.
    int Merge(TDataSet& bill, const TStringList& sizes)
    {
        TDataSet file;
        file.LoadFromFile(path);
        return MergeDatRows(bill, file, sizes);
    }
    // Each size id is stored as the object of its list entry. The ids 1 to 3 line up with the
    // bill's columns S_1 to S_3.
    static TStringList Sizes(std::initializer_list<int> ids)
    {
        TStringList list;
        for (int id : ids) list.AddObject("尺码" + std::to_string(id), id);
        return list;
    }
    // The process id in the file name keeps separate test processes from writing to the same file.
    std::string path = (std::filesystem::temp_directory_path() / ("h22-dat-" + std::to_string(::getpid()) + ".DAT")).string();
};

TEST_F(DatFile, RoundTripIntoAnotherBill)
{
    // An older file: it knows sizes 1 and 2 only; size 3 was added to the size table later.
    TDataSet source;
    // The file spells CINVCODE and colorid in other cases than the bill does, yet its rows still
    // merge, so field names are matched without regard to case.
    source.AddFieldDef("CINVCODE", FieldType::String, 20);
    source.AddFieldDef("colorid", FieldType::Integer);
    source.AddFieldDef("iPrice", FieldType::Float);
    source.AddFieldDef("iDiscount", FieldType::Float);
    source.AddFieldDef("cInvPosition", FieldType::String, 20);
    source.AddFieldDef("VIPCardID", FieldType::String, 50);
    source.AddFieldDef("S_1", FieldType::Float);
    source.AddFieldDef("S_2", FieldType::Float);
    source.CreateDataSet();
    source.AppendRecord({Value("A1"), Value(1), Value(120.0), Value(0.9), Value("P1"), Value("V1"), Value(2.0), Value()});
    source.AppendRecord({Value("N5"), Value(4), Value(80.0), Value(0.8), Value("P2"), Value("V2"), Value(0.0), Value(3.0)});
    Save(source);

    TDataSet bill;
    MakeBill(bill);
    AddLine(bill, "A1", 1, {1.0, Value(), Value()});
    // Row A1/1 already holds 1 in S_1, so the file's 2 is added to give 3. Row N5/4 is new and is
    // appended, so the bill ends with two rows.
    EXPECT_EQ(Merge(bill, Sizes({1, 2, 3})), 2);
    ASSERT_EQ(bill.RecordCount(), 2);
    EXPECT_EQ(Cell(bill, "A1", 1, "S_1"), Value(3.0));
    EXPECT_TRUE(Cell(bill, "A1", 1, "S_3").IsNull());
    // The file's 0 in S_1 is skipped rather than written, which leaves the bill's cell null.
    EXPECT_TRUE(Cell(bill, "N5", 4, "S_1").IsNull()) << "a zero cell is not merged";
    EXPECT_EQ(Cell(bill, "N5", 4, "S_2"), Value(3.0));
    EXPECT_TRUE(Cell(bill, "N5", 4, "S_3").IsNull());
    EXPECT_EQ(Cell(bill, "N5", 4, "iDiscount"), Value(0.8));
    EXPECT_EQ(Cell(bill, "N5", 4, "cInvPosition"), Value("P2"));
    EXPECT_EQ(Cell(bill, "N5", 4, "VIPCardID"), Value("V2"));
    // The file's iPrice of 80 is not carried into the bill, while its discount, position and card
    // are.
    EXPECT_TRUE(Cell(bill, "N5", 4, "iPrice").IsNull());
}

TEST_F(DatFile, FilesWithoutCodeOrLineFields)
{
    // Without cInvCode nothing is merged.
    TDataSet noCode;
    noCode.AddFieldDef("ColorID", FieldType::Integer);
    noCode.AddFieldDef("S_1", FieldType::Float);
    noCode.CreateDataSet();
    noCode.AppendRecord({Value(1), Value(5.0)});
    Save(noCode);
    TDataSet bill;
    MakeBill(bill);
    // No cInvCode field means no row is merged and the count is 0.
    EXPECT_EQ(Merge(bill, Sizes({1})), 0);
    EXPECT_TRUE(bill.IsEmpty());

    // Only the code and a size: colour 0, no discount, empty position and card.
    TDataSet bare;
    bare.AddFieldDef("cinvcode", FieldType::String, 20);
    bare.AddFieldDef("S_2", FieldType::Float);
    bare.CreateDataSet();
    // A quantity of -1 is not zero, so it is merged as it stands.
    bare.AppendRecord({Value("Z1"), Value(-1.0)});
    Save(bare);
    EXPECT_EQ(Merge(bill, Sizes({1, 2})), 1);
    ASSERT_EQ(bill.RecordCount(), 1);
    // With no colour field in the file, the appended row gets colour 0.
    EXPECT_EQ(Cell(bill, "Z1", 0, "S_2"), Value(-1.0));
    EXPECT_TRUE(Cell(bill, "Z1", 0, "iDiscount").IsNull());
    // A missing discount stays null, but a missing position becomes an empty string.
    EXPECT_EQ(Cell(bill, "Z1", 0, "cInvPosition"), Value(""));
}

TEST(SizeGridRows, VerticalSizeDataSetShape)
{
    TDataSet ds;
    // Builds an active, empty dataset of seven fields with lower-case names. Every string field is
    // 50 long.
    CreateVerticalSizeDataSet(ds);
    ASSERT_TRUE(ds.Active());
    const std::vector<std::pair<std::string, FieldType>> expected = {
        {"barcode", FieldType::String}, {"cinvcode", FieldType::String}, {"cinvname", FieldType::String},
        {"colorname", FieldType::String}, {"sizename", FieldType::String}, {"inum", FieldType::Float},
        {"iprice", FieldType::Float}};
    ASSERT_EQ(ds.FieldCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        TField& f = ds.Fields(static_cast<int>(i));
        EXPECT_EQ(f.FieldName(), expected[i].first);
        EXPECT_EQ(f.DataType(), expected[i].second);
        if (f.DataType() == FieldType::String) {
            EXPECT_EQ(f.Size(), 50);
        }
    }
    EXPECT_TRUE(ds.IsEmpty());
}
