/*
 * Checks the dataset helpers against one small four-row table built by a fixture: key lookups,
 * list fills, sums, row copying, packets, grouping and typed field reads. Each test starts from
 * the fixture's baseline rows, with the change log already merged. Several helpers are expected to
 * leave the cursor at Eof. Unknown field names are expected to raise EDatabaseError across the
 * helpers.
 */
#include <gtest/gtest.h>

#include "dal/CDSHelper.h"
#include "dal/DalKind.h"
#include "dal/DbUtility.h"
#include "dal/KeyIndex.h"

namespace {

// id, name, code, amount: a small colour-like table in "server order".
class Rows : public ::testing::Test {
protected:
    // The rows hold two "Red" names with different ids, a null iNum in the second row and a
    // non-ASCII name, covering the duplicate, null and byte-order cases used below.
    void SetUp() override {
        ds.AddFieldDef("ColorId", FieldType::Integer);
        ds.AddFieldDef("Name", FieldType::String, 20);
        ds.AddFieldDef("BarCode", FieldType::String, 10);
        ds.AddFieldDef("iNum", FieldType::Float);
        ds.CreateDataSet();
        ds.AppendRecord({5, "Red", "R1", 1.5});
        ds.AppendRecord({3, "黑色", "-1", Value()});
        ds.AppendRecord({9, "blue", "B", 2.0});
        ds.AppendRecord({4, "Red", "R2", 4.0});
        ds.MergeChangeLog();
    }
    TDataSet ds;
};

}  // namespace

TEST_F(Rows, KeyIndexFindsTheFirstRowOfAKey) {
    // The third argument turns on case-insensitive matching. So byName finds "RED" and "BLUE",
    // while exact does not.
    TKeyIndex byId(ds, "ColorId", false), byName(ds, "Name", true), exact(ds, "Name", false);
    EXPECT_EQ(byId.Find(Value(9)), 2);
    // A 64-bit key still finds the Integer field's 3, so keys compare by value and not by the
    // width of the Value.
    EXPECT_EQ(byId.Find(Value(int64_t{3})), 1);
    EXPECT_EQ(byId.Find(Value(7)), -1);
    EXPECT_EQ(byName.Find(Value("RED")), 0);
    EXPECT_EQ(byName.Find(Value("BLUE")), 2);
    EXPECT_EQ(exact.Find(Value("BLUE")), -1);
    EXPECT_EQ(byName.Find(Value("Re")), -1);   // whole values only
    // FindAll returns every matching row position in row order: both Reds, at 0 and 3.
    EXPECT_EQ(byName.FindAll({Value("red")}), (std::vector<int>{0, 3}));
    TKeyIndex composite(ds, "Name;BarCode", true);
    // Composite keys list their fields separated by ';', and the values are passed in the same
    // order.
    EXPECT_EQ(composite.Find({Value("red"), Value("r2")}), 3);
}

TEST_F(Rows, KeyIndexFollowsEditsFiltersAndReloads) {
    TKeyIndex byName(ds, "Name", true);
    ASSERT_EQ(byName.Find(Value("blue")), 2);
    // SetRecNo counts from 1 while Find positions count from 0. Record 3 is the "blue" row at
    // position 2.
    ds.SetRecNo(3);
    ds.Edit();
    ds.FieldByName("Name").SetAsString("Green");
    ds.Post();
    // The index sees the posted edit without being rebuilt.
    EXPECT_EQ(byName.Find(Value("blue")), -1);
    EXPECT_EQ(byName.Find(Value("green")), 2);
    // A filtered dataset answers like Locate does: only visible rows.
    ds.SetFilter("ColorId > 4");
    ds.SetFiltered(true);
    // The filter leaves ids 5 and 9 (Red and Green), so the black row is hidden. Green is found at
    // visible position 1 instead of 2.
    EXPECT_EQ(byName.Find(Value("黑色")), -1);
    EXPECT_EQ(byName.Find(Value("green")), 1);
    ds.SetFiltered(false);
    TDataSet other;
    other.CopyStructure(ds);
    other.AppendRecord({1, "White", "W", 0.0});
    // Replacing the data drops all old rows, and the index answers from the new single row.
    ds.SetData(other.Data());
    EXPECT_EQ(byName.Find(Value("red")), -1);
    EXPECT_EQ(byName.Find(Value("white")), 0);
    ds.Close();
    // Once the dataset is closed, every lookup returns -1.
    EXPECT_EQ(byName.Find(Value("white")), -1);
}

TEST_F(Rows, FillsWalkTheRowsInOrder) {
    TStringList items, ids, names;
    items.Add("stale");
    // The list is cleared first, so "stale" is gone and only four entries remain. Each name
    // carries its id as the object.
    TCDSHelper::FillNamesWithIds("ColorId", "Name", ds, items);
    ASSERT_EQ(items.Count(), 4);
    EXPECT_EQ(items.Strings(1), "黑色");
    EXPECT_EQ(items.Objects(1), 3);
    EXPECT_TRUE(ds.Eof());
    TCDSHelper::FillIdNameLists("ColorId", "Name", ds, ids, names);
    EXPECT_EQ(ids.DelimitedText(), "5,3,9,4");
    EXPECT_EQ(names.Strings(2), "blue");
    TCDSHelper::FillPairs("Name", "ColorId", ds, items);
    // Pairs are written as name=id.
    EXPECT_EQ(items.Strings(0), "Red=5");
    TCDSHelper::FillNames("BarCode", ds, items);
    EXPECT_EQ(items.DelimitedText(), "R1,-1,B,R2");
    EXPECT_THROW(TCDSHelper::FillNames("nope", ds, items), EDatabaseError);
}

TEST_F(Rows, SumCountsNullAsZero) {
    // The sum is 1.5 + 0 (null) + 2.0 + 4.0 = 7.5.
    EXPECT_DOUBLE_EQ(TCDSHelper::SumField("iNum", ds), 7.5);
    EXPECT_TRUE(ds.Eof());
}

TEST_F(Rows, CopyRowsMatchesFieldsByNameAndSkipsNulls) {
    TDataSet dest;
    dest.AddFieldDef("name", FieldType::String, 20);
    dest.AddFieldDef("inum", FieldType::Float);
    dest.AddFieldDef("Extra", FieldType::String, 5);
    dest.CreateDataSet();
    // Every new destination row starts with inum -1, which shows which cells CopyRows left
    // untouched.
    dest.OnNewRecord = [](TDataSet& d) { d.FieldByName("inum").SetAsFloat(-1); };
    // Fields are matched by name ignoring case. Source fields absent from dest (ColorId, BarCode)
    // are ignored, and Extra has no source so it is left alone.
    TCDSHelper::CopyRows(ds, dest);
    ASSERT_EQ(dest.RecordCount(), 4);
    EXPECT_EQ(dest.CellAt(1, 0).AsString(), "黑色");
    EXPECT_DOUBLE_EQ(dest.CellAt(1, 1).AsFloat(), -1);   // null in the source: not copied
    EXPECT_DOUBLE_EQ(dest.CellAt(3, 1).AsFloat(), 4.0);
    EXPECT_FALSE(ds.ControlsDisabled());
    EXPECT_FALSE(dest.ControlsDisabled());
}

TEST_F(Rows, DataSetToPacketHoldsTheVisibleRowsWithoutChanges) {
    ds.SetRecNo(1);
    // RecNo 1 is the first row, so "Red" 5 is deleted and the black row becomes the packet's first
    // row.
    ds.Delete();
    TDataPacket p = TCDSHelper::DataSetToPacket(ds);
    TDataSet back;
    back.SetData(p);
    EXPECT_EQ(back.RecordCount(), 3);
    // The packet holds only the visible rows, with no change log, even though the delete was never
    // merged.
    EXPECT_EQ(back.ChangeCount(), 0);
    EXPECT_EQ(back.CellAt(0, 1).AsString(), "黑色");
    TStringList first;
    // FillStrings takes the first field of each row: 3, 9, 4.
    TDbUtility::FillStrings(p, first);
    EXPECT_EQ(first.DelimitedText(), "3,9,4");
    // An empty packet still clears the list's earlier contents.
    TDbUtility::FillStrings(TDataPacket(), first);
    EXPECT_EQ(first.Count(), 0);
}

TEST_F(Rows, GroupingShowsGroupValuesOnlyOnTheFirstRow) {
    // Rows are sorted by Name then ColorId, and repeated values are blanked only for the listed
    // field, Name. The cursor is left on the first row.
    TCDSHelper::BeginGrouping(ds, "Name;ColorId", "", {"Name"});
    EXPECT_EQ(ds.RecNo(), 1);
    std::vector<std::string> shown;
    for (ds.First(); !ds.Eof(); ds.Next()) shown.push_back(ds.FieldByName("Name").DisplayText());
    // Sorted: Red 4, Red 5, blue, 黑色 (byte order); the second Red is blank.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "Red");
    EXPECT_EQ(shown[1], "");
    EXPECT_NE(shown[2], "");
    EXPECT_NE(shown[3], "");
    // Ending the grouping restores the original row order and shows every name again.
    TCDSHelper::EndGrouping(ds, {"Name"});
    std::vector<std::string> plain;
    for (ds.First(); !ds.Eof(); ds.Next()) plain.push_back(ds.FieldByName("Name").DisplayText());
    EXPECT_EQ(plain, (std::vector<std::string>{"Red", "黑色", "blue", "Red"}));
    EXPECT_THROW(TCDSHelper::EndGrouping(ds, {"nope"}), EDatabaseError);
}

TEST(DalKindValues, FieldValuesAreTypedByFieldType) {
    TDataSet ds;
    ds.AddFieldDef("s", FieldType::String, 10);
    ds.AddFieldDef("i", FieldType::Integer);
    ds.AddFieldDef("b", FieldType::Boolean);
    ds.AddFieldDef("m", FieldType::Currency);
    ds.AddFieldDef("d", FieldType::DateTime);
    ds.CreateDataSet();
    // FromUnits(12500) reads back as 1.25 below, which is 12500 / 10000.
    ds.AppendRecord({"x", 7, true, Currency::FromUnits(12500), Value()});
    // Names match ignoring case ("S"). The integer comes back as int64, the currency as a double,
    // and the null date stays null.
    auto v = dalkind::RowFieldValues(ds, 0, {"S", "i", "b", "m", "d"});
    EXPECT_EQ(v[0], Value("x"));
    EXPECT_EQ(v[1], Value(int64_t{7}));
    EXPECT_EQ(v[2], Value(true));
    EXPECT_EQ(v[3], Value(1.25));
    EXPECT_TRUE(v[4].IsNull());
    // Row -1 yields each type's empty value: "", 0, false, 0.0, and null for the date.
    auto empty = dalkind::RowFieldValues(ds, -1, {"s", "i", "b", "m", "d"});
    EXPECT_EQ(empty, (std::vector<Value>{Value(""), Value(int64_t{0}), Value(false), Value(0.0), Value()}));
    EXPECT_THROW(dalkind::RowFieldValues(ds, 0, {"missing"}), EDatabaseError);
    // Surrounding spaces are trimmed, and an empty text returns the given default. Text that is
    // not a number throws EConvertError.
    EXPECT_EQ(dalkind::ListValueToId(" 12 ", 0), 12);
    EXPECT_EQ(dalkind::ListValueToId("", -1), -1);
    EXPECT_THROW(dalkind::ListValueToId("x", 0), EConvertError);
}
