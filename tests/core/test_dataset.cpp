/*
 * Exercises an in-memory dataset through its public calls. The fixture defines a five-field goods
 * table and appends four rows. It then merges the change log so those rows count as originals, and
 * leaves the cursor on the first row. Each test drives one area: cursor moves, edit states and
 * events, the change log, locate and lookup, indexes, filters, sums, copies, bookmarks, observers
 * and display text. Results are read through helpers that take cells by visible row number or the
 * current row's code. A few tests build their own small datasets to check structure errors, float
 * sums, observer lifetime and auto-numbering.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/DataSet.h"
#include "core/DataSetRowText.h"
#include "core/TextUtil.h"

namespace {

// A small goods table: code, name, quantity, price, date.
class GoodsTest : public ::testing::Test {
protected:
    // CInvCode gets size 10 and the trailing true, which the required-field tests show makes it
    // required. The merge after the appends is what lets every test start with ChangeCount() at 0
    // and OldValue equal to the value.
    void SetUp() override
    {
        ds.AddFieldDef("CInvCode", FieldType::String, 10, true);
        ds.AddFieldDef("CInvName", FieldType::String, 20);
        ds.AddFieldDef("iNum", FieldType::Integer);
        ds.AddFieldDef("Price", FieldType::Currency);
        ds.AddFieldDef("dDate", FieldType::Date);
        ds.CreateDataSet();
        // The date's day of month equals the quantity, so a04 has day 2 and C03 day 7; the date
        // locate and filter cases rely on this.
        Add("A01", "shirt", 3, "10.5");
        Add("b02", "Shoes", 1, "99.99");
        Add("C03", "衬衫", 7, "20");
        Add("a04", "hat", 2, "5.25");
        ds.MergeChangeLog();
        ds.First();
    }

    // Values go in field order. The price text is parsed into a Currency, and the date is built
    // from the quantity as the day.
    void Add(const char* code, const char* name, int num, const char* price)
    {
        ds.AppendRecord({code, name, num, Currency::Parse(price), Value::FromDateTime(EncodeDate(2026, 1, num))});
    }

    // Reads column 0 of each visible row by row number, so the list follows the active index and
    // filter. Tests read the current row right after it and expect the cursor unchanged.
    std::vector<std::string> Codes()
    {
        std::vector<std::string> out;
        for (int i = 0; i < ds.RecordCount(); ++i) out.push_back(ds.CellAt(i, 0).AsString());
        return out;
    }

    // Code of the current row, read by name, so it shows where the cursor is.
    std::string Code() { return ds.FieldByName("CInvCode").AsString(); }

    // A fresh dataset for every test, rebuilt by SetUp.
    TDataSet ds;
};

using List = std::vector<std::string>;

// ---------------------------------------------------------------- structure and cursor

TEST_F(GoodsTest, FieldsByNameWithoutRegardToCase)
{
    // Name lookup ignores case and returns the very same field object as index 0. FindField
    // answers a missing name with nullptr while FieldByName throws, and index 5 is one past the
    // last field.
    EXPECT_EQ(ds.FieldCount(), 5);
    EXPECT_EQ(&ds.FieldByName("cinvcode"), &ds.Fields(0));
    EXPECT_EQ(ds.FindField("INUM")->FieldName(), "iNum");
    EXPECT_EQ(ds.FindField("missing"), nullptr);
    EXPECT_THROW(ds.FieldByName("missing"), EDatabaseError);
    EXPECT_THROW(ds.Fields(5), EDatabaseError);
}

// After the loop runs off the end, Eof is set but RecNo stays 4 and Prior lands on C03, so Eof
// does not move past the last row.
TEST_F(GoodsTest, CursorWalksVisibleRows)
{
    std::vector<std::string> seen;
    for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(Code());
    EXPECT_EQ(seen, (List{"A01", "b02", "C03", "a04"}));
    EXPECT_EQ(ds.RecNo(), 4);
    ds.Prior();
    EXPECT_EQ(Code(), "C03");
    EXPECT_FALSE(ds.Eof());
    ds.First();
    EXPECT_TRUE(ds.Bof());
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 1);
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(Code(), "a04");
    // From row 4, asking for 10 back moves only 3 rows, and the return value is the distance
    // actually moved.
    EXPECT_EQ(ds.MoveBy(-10), -3);
    EXPECT_TRUE(ds.Bof());
    ds.SetRecNo(3);
    EXPECT_EQ(Code(), "C03");
}

// An empty open dataset reports RecNo 0, both Eof and Bof, and null fields. A closed one refuses
// appends and field reads but keeps its field definitions.
TEST_F(GoodsTest, EmptyAndClosedStates)
{
    ds.EmptyDataSet();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Eof() && ds.Bof());
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_TRUE(ds.FieldByName("iNum").IsNull());
    ds.Close();
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_THROW(ds.Append(), EDatabaseError);
    EXPECT_THROW(ds.FieldByName("iNum").AsInteger(), EDatabaseError);
    EXPECT_TRUE(ds.Data().IsNull());
    ds.CreateDataSet();   // field definitions stayed
    EXPECT_EQ(ds.FieldCount(), 5);
}

// Creating with no definitions fails. Names that differ only in case also fail, since field lookup
// ignores case.
TEST(DataSetStructure, CreateNeedsSoundDefinitions)
{
    TDataSet ds;
    EXPECT_THROW(ds.CreateDataSet(), EDatabaseError);
    ds.AddFieldDef("a", FieldType::Integer);
    ds.AddFieldDef("A", FieldType::String, 5);
    EXPECT_THROW(ds.CreateDataSet(), EDatabaseError);
}

// ---------------------------------------------------------------- editing

TEST_F(GoodsTest, StatesAndSetters)
{
    // Setters are refused in Browse state until Edit is called. Text is converted to the integer
    // field. The long name is cut to the field size of 20.
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_THROW(ds.FieldByName("iNum").SetAsInteger(5), EDatabaseError);
    ds.Edit();
    EXPECT_EQ(ds.State(), DataSetState::Edit);
    ds.FieldByName("iNum").SetAsString("12");
    ds.FieldByName("CInvName").SetAsString("a very long name that is cut to twenty");
    EXPECT_TRUE(ds.Modified());
    EXPECT_EQ(ds.FieldByName("iNum").OldValue().AsInteger(), 3);
    ds.Post();
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.FieldByName("iNum").AsInteger(), 12);
    EXPECT_EQ(ds.FieldByName("CInvName").AsString(), "a very long name tha");
    // Post alone does not change OldValue; only a merge replaces it.
    EXPECT_EQ(ds.FieldByName("iNum").OldValue().AsInteger(), 3);   // original until merged

    ds.Edit();
    // Unparsable text throws EConvertError, while empty text stores null. Cancel restores the
    // posted 12, not the original 3.
    EXPECT_THROW(ds.FieldByName("iNum").SetAsString("x"), EConvertError);
    ds.FieldByName("iNum").SetAsString("");   // empty text into a number is null
    EXPECT_TRUE(ds.FieldByName("iNum").IsNull());
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("iNum").AsInteger(), 12);
}

// Twelve characters, each several bytes in UTF-8, are cut to ten characters, so the size counts
// characters.
TEST_F(GoodsTest, TextCutCountsCharactersNotBytes)
{
    ds.Edit();
    ds.FieldByName("CInvCode").SetAsString("一二三四五六七八九十十一");
    EXPECT_EQ(ds.FieldByName("CInvCode").AsString(), "一二三四五六七八九十");
    ds.Cancel();
}

// Insert at RecNo 2 puts the new row before b02 and keeps the cursor at 2. Append adds at the end
// and leaves the cursor on the new row.
TEST_F(GoodsTest, InsertPlacesBeforeCurrentAndAppendAtEnd)
{
    ds.SetRecNo(2);
    ds.Insert();
    ds.FieldByName("CInvCode").SetAsString("NEW");
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 2);
    ds.Append();
    ds.FieldByName("CInvCode").SetAsString("END");
    ds.Post();
    EXPECT_EQ(Codes(), (List{"A01", "NEW", "b02", "C03", "a04", "END"}));
    EXPECT_EQ(Code(), "END");
}

// The failed Post keeps the Insert state, so the row can still be completed. The error text names
// the missing field.
TEST_F(GoodsTest, RequiredFieldIsCheckedAfterBeforePost)
{
    ds.Append();
    ds.FieldByName("iNum").SetAsInteger(1);
    try {
        ds.Post();
        FAIL() << "posted without the required code";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("CInvCode"), std::string::npos);
    }
    EXPECT_EQ(ds.State(), DataSetState::Insert);
    // BeforePost may fill the field in time.
    ds.BeforePost = [](TDataSet& d) { d.FieldByName("CInvCode").SetAsString("AUTO"); };
    // BeforePost runs before the required check, so the value it sets lets this Post pass.
    ds.Post();
    EXPECT_EQ(Code(), "AUTO");
}

// Each handler logs its name, so the vector shows the order in which the dataset fires them during
// one append, edit, cancel and delete.
TEST_F(GoodsTest, EventsComeInTheirOrder)
{
    std::vector<std::string> log;
    // The inner lambda keeps the literal's pointer and the log by reference; both outlive every
    // call made in this test.
    auto note = [&log](const char* what) { return [&log, what](TDataSet&) { log.push_back(what); }; };
    ds.BeforeInsert = note("BeforeInsert");
    // OnNewRecord runs during Append, between BeforeInsert and AfterInsert, and can fill fields of
    // the new row.
    ds.OnNewRecord = [&log](TDataSet& d) {
        log.push_back("OnNewRecord");
        d.FieldByName("iNum").SetAsInteger(1);
    };
    ds.AfterInsert = note("AfterInsert");
    ds.BeforePost = note("BeforePost");
    ds.AfterPost = note("AfterPost");
    ds.BeforeEdit = note("BeforeEdit");
    ds.AfterEdit = note("AfterEdit");
    ds.AfterCancel = note("AfterCancel");
    ds.BeforeDelete = note("BeforeDelete");
    ds.AfterDelete = note("AfterDelete");
    ds.AfterScroll = note("AfterScroll");
    ds.FieldByName("CInvCode").OnChange = [&log](TField&) { log.push_back("OnChange"); };

    ds.Append();
    ds.FieldByName("CInvCode").SetAsString("Z");
    ds.Post();
    ds.Edit();
    ds.Cancel();
    // Cancel left the cursor on Z, the last row, so Delete removes it. AfterScroll is the only
    // scroll event in the log.
    ds.Delete();
    EXPECT_EQ(log, (std::vector<std::string>{"BeforeInsert", "OnNewRecord", "AfterInsert", "OnChange", "BeforePost",
                                             "AfterPost", "BeforeEdit", "AfterEdit", "AfterCancel", "BeforeDelete",
                                             "AfterDelete", "AfterScroll"}));
    EXPECT_EQ(ds.FieldByName("iNum").AsInteger(), 2);   // now on the row after the deleted one's place: a04
}

// A validation that raises keeps the value the field had, and OnChange does not run for the refused value.
TEST_F(GoodsTest, ValidationSeesTheNewValueAndARefusalKeepsTheOld)
{
    // OnValidate reads the incoming value through AsInteger. Throwing leaves the field at 7, and
    // OnChange counts only the accepted 7.
    int changes = 0;
    ds.FieldByName("iNum").OnChange = [&changes](TField&) { ++changes; };
    ds.FieldByName("iNum").OnValidate = [](TField& f) {
        if (f.AsInteger() < 0) throw EAbort();
    };
    ds.Edit();
    ds.FieldByName("iNum").SetAsInteger(7);
    EXPECT_THROW(ds.FieldByName("iNum").SetAsInteger(-1), EAbort);
    EXPECT_EQ(ds.FieldByName("iNum").AsInteger(), 7);
    EXPECT_EQ(changes, 1);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("iNum").AsInteger(), 7);
}

// Next posts the pending edit before moving. CellAt(0, 2) is A01's iNum.
TEST_F(GoodsTest, MovingPostsAPendingEdit)
{
    ds.Edit();
    ds.FieldByName("iNum").SetAsInteger(50);
    ds.Next();
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.CellAt(0, 2).AsInteger(), 50);
}

// A read-only dataset refuses Edit and Delete. A read-only field definition, set before
// CreateDataSet, refuses setters even on a new row.
TEST_F(GoodsTest, ReadOnlyDatasetAndField)
{
    ds.ReadOnly = true;
    EXPECT_THROW(ds.Edit(), EDatabaseError);
    EXPECT_THROW(ds.Delete(), EDatabaseError);
    TDataSet ro;
    ro.AddFieldDef("CInvCode", FieldType::String, 10);
    ro.FieldDefs()[0].ReadOnly = true;
    ro.CreateDataSet();
    ro.Append();
    EXPECT_THROW(ro.FieldByName("CInvCode").SetAsString("x"), EDatabaseError);
}

// A Word field accepts 0 through 65535; 70000 and -1 are both rejected with EConvertError.
TEST_F(GoodsTest, IntegerRangeIsChecked)
{
    TDataSet small;
    small.AddFieldDef("w", FieldType::Word);
    small.CreateDataSet();
    small.Append();
    EXPECT_THROW(small.Fields(0).SetAsInteger(70000), EConvertError);
    EXPECT_THROW(small.Fields(0).SetAsInteger(-1), EConvertError);
    small.Fields(0).SetAsInteger(65535);
    small.Post();
}

// ---------------------------------------------------------------- change log

TEST_F(GoodsTest, ChangeLogCountsAndStatuses)
{
    // The log counts one entry per row: A01 modified, a04 deleted, N1 inserted, making 3.
    // RecordCount is 4: three originals left plus N1.
    EXPECT_EQ(ds.ChangeCount(), 0);
    ds.Edit();
    ds.FieldByName("iNum").SetAsInteger(30);
    ds.Post();
    EXPECT_EQ(ds.GetUpdateStatus(), UpdateStatus::Modified);
    ds.Last();
    ds.Delete();
    ds.Append();
    ds.FieldByName("CInvCode").SetAsString("N1");
    ds.Post();
    EXPECT_EQ(ds.GetUpdateStatus(), UpdateStatus::Inserted);
    EXPECT_EQ(ds.ChangeCount(), 3);
    EXPECT_EQ(ds.RecordCount(), 4);

    // An inserted row that is deleted again leaves no trace.
    ds.Delete();
    EXPECT_EQ(ds.ChangeCount(), 2);

    // CancelUpdates undoes the remaining edit and deletion, giving back all four originals and
    // A01's 3.
    ds.CancelUpdates();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(Codes(), (List{"A01", "b02", "C03", "a04"}));
    EXPECT_EQ(ds.CellAt(0, 2).AsInteger(), 3);
}

// The merge makes b02's deletion final and turns A01's 30 into its original, so CancelUpdates has
// nothing left to undo.
TEST_F(GoodsTest, MergeAcceptsTheRowsAsTheyStand)
{
    ds.Edit();
    ds.FieldByName("iNum").SetAsInteger(30);
    ds.Post();
    ds.Next();
    ds.Delete();
    ds.MergeChangeLog();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(Codes(), (List{"A01", "C03", "a04"}));
    ds.First();
    EXPECT_EQ(ds.FieldByName("iNum").OldValue().AsInteger(), 30);
    ds.CancelUpdates();
    EXPECT_EQ(ds.CellAt(0, 2).AsInteger(), 30);
}

// RevertRecord undoes b02's edit back to 1 but keeps A01's 30, leaving one change.
TEST_F(GoodsTest, RevertRecordUndoesOnlyTheCurrentRow)
{
    ds.Edit();
    ds.FieldByName("iNum").SetAsInteger(30);
    ds.Post();
    ds.Next();
    ds.Edit();
    ds.FieldByName("iNum").SetAsInteger(40);
    ds.Post();
    ds.RevertRecord();
    EXPECT_EQ(ds.FieldByName("iNum").AsInteger(), 1);
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(ds.CellAt(0, 2).AsInteger(), 30);
}

// With logging off, the edit, the delete of A01 (still current after Post) and the append all
// apply but none is counted.
TEST_F(GoodsTest, LogChangesOffEditsWithoutLog)
{
    ds.LogChanges = false;
    ds.Edit();
    ds.FieldByName("iNum").SetAsInteger(30);
    ds.Post();
    ds.Delete();
    ds.AppendRecord({"X"});
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(Codes(), (List{"b02", "C03", "a04", "X"}));
}

// One change of each kind is made: modify A01, delete a04, insert N1.
TEST_F(GoodsTest, DeltaHoldsOnlyTheChangedRows)
{
    ds.Edit();
    ds.FieldByName("iNum").SetAsInteger(30);
    ds.Post();
    ds.Last();
    ds.Delete();
    ds.AppendRecord({"N1"});

    TDataSet delta;
    delta.SetData(ds.Delta());
    // The delta holds all three changes but shows only two rows, because the deleted a04 stays
    // hidden.
    EXPECT_EQ(delta.ChangeCount(), 3);
    std::vector<std::pair<std::string, UpdateStatus>> rows;
    for (delta.First(); !delta.Eof(); delta.Next())
        rows.emplace_back(delta.FieldByName("CInvCode").AsString(), delta.GetUpdateStatus());
    // The deleted row is not visible; the modified row shows its new values.
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, UpdateStatus>>{{"A01", UpdateStatus::Modified},
                                                                        {"N1", UpdateStatus::Inserted}}));
    delta.First();
    EXPECT_EQ(delta.FieldByName("iNum").AsInteger(), 30);
    EXPECT_EQ(delta.FieldByName("iNum").OldValue().AsInteger(), 3);
    // Undoing drops the inserted N1, restores A01's original and brings a04 back, giving two rows.
    delta.CancelUpdates();
    EXPECT_EQ(delta.RecordCount(), 2);   // the original of A01 and the deleted a04 are back
}

// ---------------------------------------------------------------- locate and lookup

TEST_F(GoodsTest, LocateOptions)
{
    // The option pair reads as {case-insensitive, partial}, as the cases show: an empty pair is
    // exact and case-sensitive. Several field names are joined by ';' with one key each. A null
    // expect means no match.
    struct Case { const char* fields; std::vector<Value> keys; LocateOptions opt; const char* expect; };
    const Case cases[] = {
        {"CInvCode", {"C03"}, {}, "C03"},
        {"CInvCode", {"c03"}, {}, nullptr},
        {"CInvCode", {"c03"}, {true, false}, "C03"},
        {"CInvCode", {"A"}, {false, true}, "A01"},
        {"CInvCode", {"a"}, {true, true}, "A01"},
        {"CInvCode", {"a0"}, {false, true}, "a04"},
        {"cinvname;iNum", {"hat", 2}, {}, "a04"},
        {"cinvname;iNum", {"hat", 3}, {}, nullptr},
        {"iNum", {"7"}, {}, "C03"},                 // text key against a number field
        {"Price", {Currency::Parse("99.99")}, {}, "b02"},
        {"CInvName", {"衬衫"}, {true, false}, "C03"},
        {"dDate", {"2026-01-02"}, {}, "a04"},
    };
    // Every case starts from First, so a failed Locate must leave A01 current.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        ds.First();
        bool found = ds.Locate(c.fields, c.keys, c.opt);
        EXPECT_EQ(found, c.expect != nullptr);
        EXPECT_EQ(Code(), c.expect ? c.expect : "A01");   // a failed locate leaves the cursor
    }
    // An unknown field throws, and two fields with only one key also throw.
    EXPECT_THROW(ds.Locate("nope", Value(1)), EDatabaseError);
    EXPECT_THROW(ds.Locate("iNum;Price", std::vector<Value>{1}), EDatabaseError);
}

// A null key matches the row whose name is null.
TEST_F(GoodsTest, LocateFindsNullAndLookupKeepsTheCursor)
{
    ds.AppendRecord({"N", Value(), 9});
    ds.First();
    EXPECT_TRUE(ds.Locate("CInvName", Value()));
    EXPECT_EQ(Code(), "N");
    ds.First();
    // Lookup returns the result field of the matching row, or null when there is none. The cursor
    // stays where First put it.
    EXPECT_EQ(ds.Lookup("CInvCode", {"C03"}, "CInvName").AsString(), "衬衫");
    EXPECT_TRUE(ds.Lookup("CInvCode", {"none"}, "CInvName").IsNull());
    EXPECT_EQ(Code(), "A01");
}

// ---------------------------------------------------------------- indexes

TEST_F(GoodsTest, IndexesSortWithDescendingAndCaseInsensitiveFields)
{
    // Plain field-name sorting compares bytes, so uppercase codes come before lowercase ones.
    ds.SetIndexFieldNames("CInvCode");
    EXPECT_EQ(Codes(), (List{"A01", "C03", "a04", "b02"}));   // byte order
    // The arguments are index name, sort fields, descending fields and case-insensitive fields, as
    // the orders below show.
    ds.AddIndex("ci", "CInvCode", "", "CInvCode");
    ds.SetIndexName("ci");
    EXPECT_EQ(Codes(), (List{"A01", "a04", "b02", "C03"}));
    ds.AddIndex("byNumDesc", "iNum;CInvCode", "iNum");
    ds.SetIndexName("byNumDesc");
    // iNum descending: C03 7, A01 3, a04 2, b02 1.
    EXPECT_EQ(Codes(), (List{"C03", "A01", "a04", "b02"}));
    EXPECT_EQ(ds.IndexNames(), (std::vector<std::string>{"ci", "byNumDesc"}));

    // A posted row takes its place in the index; the cursor follows it.
    ds.AppendRecord({"Z9", "big", 5});
    // Z9 with iNum 5 is placed between C03 (7) and A01 (3), and the cursor follows it.
    EXPECT_EQ(Codes(), (List{"C03", "Z9", "A01", "a04", "b02"}));
    EXPECT_EQ(Code(), "Z9");
    // Row 5 is b02; raising it to 100 moves it to the top, so RecNo becomes 1.
    ds.SetRecNo(5);
    ds.Edit();
    ds.FieldByName("iNum").SetAsInteger(100);
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 1);

    // An empty index name returns to insertion order, with Z9 last.
    ds.SetIndexName("");
    EXPECT_EQ(Codes(), (List{"A01", "b02", "C03", "a04", "Z9"}));
    EXPECT_THROW(ds.SetIndexName("missing"), EDatabaseError);
    EXPECT_THROW(ds.SetIndexFieldNames("nofield"), EDatabaseError);
    ds.DeleteIndex("ci");
    EXPECT_EQ(ds.IndexNames(), (std::vector<std::string>{"byNumDesc"}));
}

TEST_F(GoodsTest, NullsSortFirstAndSortIsStable)
{
    // Sorting by iNum keeps the three rows with 3 in insertion order, A01, N1, N2. Sorting by name
    // puts N1's null name first.
    ds.AppendRecord({"N1", Value(), 3});
    ds.AppendRecord({"N2", "shirt", 3});
    ds.SetIndexFieldNames("iNum");
    EXPECT_EQ(Codes(), (List{"b02", "a04", "A01", "N1", "N2", "C03"}));
    ds.SetIndexFieldNames("CInvName");
    EXPECT_EQ(ds.CellAt(0, 0).AsString(), "N1");
}

// ---------------------------------------------------------------- filters

TEST_F(GoodsTest, FilterTexts)
{
    // N1 has a null name and iNum 4, which exercises the null tests and the comparisons beside the
    // fixture rows.
    ds.AppendRecord({"N1", Value(), 4});
    struct Case { const char* filter; List expect; };
    // like is case-sensitive, so 's%' misses "Shoes". '_' matches one character, including a
    // multi-byte one. A doubled quote escapes a quote. Brackets, double quotes and any case are
    // accepted for names and strings.
    const std::vector<Case> cases = {
        {"CInvCode = 'A01'", {"A01"}},
        {"CInvCode <> 'A01'", {"b02", "C03", "a04", "N1"}},
        {"iNum > 2", {"A01", "C03", "N1"}},
        {"iNum >= 3 and iNum <= 4", {"A01", "N1"}},
        {"iNum < 2 or iNum = 7", {"b02", "C03"}},
        {"not (iNum < 3)", {"A01", "C03", "N1"}},
        {"CInvName like 's%'", {"A01"}},
        {"CInvName like '%t'", {"A01", "a04"}},
        {"CInvName like '_at'", {"a04"}},
        {"CInvName like '衬%'", {"C03"}},
        {"CInvName like '_衫'", {"C03"}},
        {"CInvName is null", {"N1"}},
        {"CInvName is not null and iNum < 3", {"b02", "a04"}},
        {"Price > 10", {"A01", "b02", "C03"}},
        {"Price = 10.5", {"A01"}},
        {"iNum > Price", {}},
        {"dDate = '2026-01-07'", {"C03"}},
        {"(CInvCode = 'A01' or CInvCode = 'b02') and not iNum = 1", {"A01"}},
        {"CInvName = 'it''s'", {}},
        {"[CInvCode] = \"C03\"", {"C03"}},
        {"CINVCODE = 'a04'", {"a04"}},
    };
    // Each case replaces the filter text, and SetFiltered(true) applies it before reading.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        ds.SetFilter(c.filter);
        ds.SetFiltered(true);
        EXPECT_EQ(Codes(), c.expect);
    }
}

TEST_F(GoodsTest, FilterCaseAndErrors)
{
    // FilterCaseInsensitive is applied by the next SetFiltered call, and it makes 'a%' also match
    // A01.
    ds.SetFilter("CInvCode like 'a%'");
    ds.SetFiltered(true);
    EXPECT_EQ(Codes(), (List{"a04"}));
    ds.FilterCaseInsensitive = true;
    ds.SetFiltered(true);
    EXPECT_EQ(Codes(), (List{"A01", "a04"}));
    // Each broken text throws from SetFilter: missing operand, unknown field, open quote or
    // parenthesis, stray token, unknown operator, misuse of is, arithmetic.
    for (const char* bad : {"CInvCode = ", "nofield = 1", "CInvCode = 'x", "(iNum = 1", "iNum = 1 1", "iNum !! 2",
                            "iNum is 5", "iNum * 2 = 4"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ds.SetFilter(bad), EDatabaseError);
    }
    EXPECT_EQ(ds.Filter(), "CInvCode like 'a%'");   // a rejected text leaves the filter as it was
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 4);
}

TEST_F(GoodsTest, OnFilterRecordWithTextAndPostedRowsLeavingTheFilter)
{
    // A row must pass both the text and the handler. iNum > 1 keeps A01, C03 and a04, and the
    // handler then drops C03.
    ds.SetFilter("iNum > 1");
    ds.OnFilterRecord = [](TDataSet& d) { return d.FieldByName("CInvCode").AsString() != "C03"; };
    ds.SetFiltered(true);
    EXPECT_EQ(Codes(), (List{"A01", "a04"}));
    // Sum runs over visible rows only: 3 + 2.
    EXPECT_EQ(ds.Sum("iNum"), 5.0);
    ds.First();
    ds.Edit();
    ds.FieldByName("iNum").SetAsInteger(0);
    // Posting 0 takes A01 out of view, and the cursor moves to the remaining a04.
    ds.Post();
    EXPECT_EQ(Codes(), (List{"a04"}));
    EXPECT_EQ(Code(), "a04");
}

// ---------------------------------------------------------------- sums, copies, bookmarks, observers

TEST_F(GoodsTest, Sums)
{
    // Nulls add nothing to either sum: 3 + 1 + 7 + 2 = 13, and 10.5 + 99.99 + 20 + 5.25 = 135.74.
    ds.AppendRecord({"N", Value(), Value(), Value()});
    EXPECT_DOUBLE_EQ(ds.Sum("iNum"), 13.0);
    EXPECT_EQ(ds.SumCurrency("Price"), Currency::Parse("135.74"));
    EXPECT_DOUBLE_EQ(ds.Sum("Price"), 135.74);
    EXPECT_THROW(ds.Sum("nope"), EDatabaseError);
}

// A footer shows a float column's sum to 15 digits: the sum must not carry the rounding of each addition.
TEST(DataSetSums, FloatSumsShowTheDecimalSum)
{
    // Each case appends one value a given number of times and expects the exact decimal product:
    // 71.2 × 705 = 50196, 183.2 × 999 = 183016.8, -0.7 × 3001 = -2100.7.
    const struct { double value; int rows; const char* shown; } cases[] = {
        {0.1, 1000, "100"}, {71.2, 705, "50196"}, {183.2, 999, "183016.8"}, {-0.7, 3001, "-2100.7"}};
    for (const auto& c : cases) {
        TDataSet ds;
        ds.AddFieldDef("RealPrice", FieldType::Float);
        ds.CreateDataSet();
        for (int i = 0; i < c.rows; ++i) ds.AppendRecord({Value(c.value)});
        EXPECT_EQ(FormatDisplayDouble(ds.Sum("RealPrice")), c.shown) << c.value << " x " << c.rows;
    }
}

// A01 is changed first, so the copies show whether the change log travels with the rows.
TEST_F(GoodsTest, CopyingRows)
{
    ds.Edit();
    ds.FieldByName("iNum").SetAsInteger(30);
    ds.Post();

    TDataSet copy;
    // By default the copy keeps the change log. Passing false merges it, keeping the edited 30 as
    // the plain value.
    copy.CopyFrom(ds);
    EXPECT_EQ(copy.RecordCount(), 4);
    EXPECT_EQ(copy.ChangeCount(), 1);
    TDataSet merged;
    merged.CopyFrom(ds, false);
    EXPECT_EQ(merged.ChangeCount(), 0);
    EXPECT_EQ(merged.CellAt(0, 2).AsInteger(), 30);

    TDataSet other;
    other.AddFieldDef("cinvcode", FieldType::String, 10);
    other.AddFieldDef("iNum", FieldType::Float);
    other.AddFieldDef("extra", FieldType::String, 5);
    other.CreateDataSet();
    ds.SetRecNo(3);
    // Fields are matched by name ignoring case and converted from integer to float; fields with no
    // match stay null.
    other.AppendFromCurrent(ds);
    EXPECT_EQ(other.FieldByName("CINVCODE").AsString(), "C03");
    EXPECT_EQ(other.FieldByName("iNum").AsFloat(), 7.0);
    EXPECT_TRUE(other.FieldByName("extra").IsNull());

    TDataSet shape;
    // Only the fields are copied; the result is already open and empty.
    shape.CopyStructure(ds);
    EXPECT_TRUE(shape.Active());
    EXPECT_EQ(shape.FieldCount(), 5);
    EXPECT_TRUE(shape.IsEmpty());
}

// The bookmark points at C03 and is still valid after sorting by iNum. After C03 is deleted it is
// invalid, and going to it throws.
TEST_F(GoodsTest, BookmarksSurviveSortingAndDieWithTheRow)
{
    ds.SetRecNo(3);
    TDataSet::Bookmark b = ds.GetBookmark();
    ds.SetIndexFieldNames("iNum");
    ds.First();
    ds.GotoBookmark(b);
    EXPECT_EQ(Code(), "C03");
    ds.Delete();
    EXPECT_FALSE(ds.BookmarkValid(b));
    EXPECT_THROW(ds.GotoBookmark(b), EDatabaseError);
}

// Counts each kind of notification the dataset sends.
class Recorder : public IDataSetObserver {
public:
    int changed = 0, records = 0, scrolls = 0;
    void DataSetChanged(TDataSet&) override { ++changed; }
    void RecordChanged(TDataSet&, int) override { ++records; }
    void Scrolled(TDataSet&) override { ++scrolls; }
};

// While controls are disabled, ten appends and a First send nothing; enabling sends a single
// DataSetChanged.
TEST_F(GoodsTest, ObserversAndDisabledControls)
{
    Recorder r;
    ds.AddObserver(&r);
    ds.Next();
    EXPECT_EQ(r.scrolls, 1);
    ds.DisableControls();
    for (int i = 0; i < 10; ++i) ds.AppendRecord({std::string("Q").append(std::to_string(i))});
    ds.First();
    EXPECT_EQ(r.changed, 0);
    EXPECT_EQ(r.scrolls, 1);
    ds.EnableControls();
    EXPECT_EQ(r.changed, 1);
    // Writing a cell by row number marks that row Modified and notifies observers. After removal,
    // Next reaches no observer.
    ds.SetCellAt(0, 2, 99);
    EXPECT_GE(r.records + r.changed, 2);
    EXPECT_EQ(ds.CellAt(0, 2).AsInteger(), 99);
    EXPECT_EQ(ds.GetUpdateStatus(), UpdateStatus::Modified);
    ds.RemoveObserver(&r);
    ds.Next();
    EXPECT_EQ(r.scrolls, 1);
}

// A cell written by row number is an edit and post of that row: logged, checked and told to observers; it
// leaves the cursor where it was, and handlers that watch edits still see the edit.
TEST_F(GoodsTest, CellWrittenByRowNumber)
{
    // Row index 1 is b02, while RecNo is 1-based, so SetRecNo(2) reaches the written row and shows
    // its original 1.
    Recorder r;
    ds.SetRecNo(4);
    ds.AddObserver(&r);
    ds.SetCellAt(1, 2, 5);
    EXPECT_EQ(ds.RecNo(), 4);
    EXPECT_EQ(r.records, 1);
    EXPECT_EQ(r.scrolls, 0);
    EXPECT_EQ(ds.CellAt(1, 2).AsInteger(), 5);
    ds.SetRecNo(2);
    EXPECT_EQ(ds.GetUpdateStatus(), UpdateStatus::Modified);
    EXPECT_EQ(ds.FieldByName("iNum").OldValue().AsInteger(), 1);
    EXPECT_EQ(ds.ChangeCount(), 1);
    // A null into the required code and text into the integer are both refused, and the cell keeps
    // 3.
    EXPECT_THROW(ds.SetCellAt(0, 0, Value()), EDatabaseError);   // a required field
    EXPECT_THROW(ds.SetCellAt(0, 2, "many"), EConvertError);
    EXPECT_EQ(ds.CellAt(0, 2).AsInteger(), 3);
    ds.RemoveObserver(&r);

    int posts = 0;
    ds.AfterPost = [&](TDataSet&) { ++posts; };
    // A cell write runs the same post handlers as an ordinary edit.
    ds.SetCellAt(2, 2, 8);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(ds.CellAt(2, 2).AsInteger(), 8);
    ds.AfterPost = nullptr;

    ds.SetIndexFieldNames("iNum");   // the row moves to its place in the order
    // Sorted by iNum the rows are a04 2, A01 3, b02 5, C03 8. Writing 100 into row 0 (a04) moves
    // it to index 3.
    ds.SetCellAt(0, 2, 100);
    EXPECT_EQ(ds.CellAt(3, 2).AsInteger(), 100);
}

// Observers that outlive the dataset, or leave while it tells them, are never called on freed memory.
class Leaver : public IDataSetObserver {
public:
    // The dataset whose destruction this observer expects, checked when the callback arrives.
    TDataSet* watched = nullptr;
    IDataSetObserver* other = nullptr;   // detached by the first change heard
    int changed = 0, destroyed = 0;
    void DataSetChanged(TDataSet& ds) override
    {
        ++changed;
        if (other) ds.RemoveObserver(std::exchange(other, nullptr));
    }
    // Clears the pointer so the test can see that the call happened exactly once.
    void DataSetDestroyed(TDataSet& ds) override
    {
        EXPECT_EQ(&ds, watched);
        ++destroyed;
        watched = nullptr;
    }
};

// Creating the dataset notifies first, which removes second before its turn in that round.
TEST(DataSetObservers, AreToldOfTheDestructionAndNotCalledAfterLeaving)
{
    Leaver first, second;
    {
        TDataSet ds;
        ds.AddFieldDef("a", FieldType::Integer);
        first.watched = second.watched = &ds;
        ds.AddObserver(&first);
        ds.AddObserver(&second);
        first.other = &second;
        ds.CreateDataSet();
        EXPECT_EQ(first.changed, 1);
        EXPECT_EQ(second.changed, 0);   // left before its turn in the same round
        // Adding and removing second again leaves only first to hear the destruction at the end of
        // the block.
        ds.AddObserver(&second);
        ds.RemoveObserver(&second);
    }
    EXPECT_EQ(first.destroyed, 1);
    EXPECT_EQ(first.watched, nullptr);
    EXPECT_EQ(second.destroyed, 0);
}

TEST_F(GoodsTest, DisplayTextUsesFormatsAndHooks)
{
    // The format adds grouping and two decimals. The currency field takes a float through
    // SetAsFloat and shows it grouped.
    TField& price = ds.FieldByName("Price");
    price.DisplayFormat = "#,##0.00";
    ds.Locate("CInvCode", Value("b02"));
    EXPECT_EQ(price.DisplayText(), "99.99");
    ds.Edit();
    price.SetAsFloat(1234567.5);
    EXPECT_EQ(price.DisplayText(), "1,234,567.50");
    ds.Cancel();
    ds.FieldByName("dDate").DisplayFormat = "yyyy.MM.dd";
    // b02's day 1 is shown as two digits under the date pattern.
    EXPECT_EQ(ds.FieldByName("dDate").DisplayText(), "2026.01.01");
    // OnGetText replaces the text; b02's iNum of 1 gives "#1".
    ds.FieldByName("iNum").OnGetText = [](const TField& f) { return std::string("#").append(f.AsString()); };
    EXPECT_EQ(ds.FieldByName("iNum").DisplayText(), "#1");
}

// A text hook asked for any row reads that row, as grids paint rows the cursor is not on: its fields, its
// position and its original values, in the visible order, while the cursor, an edit under way and the
// observers are left alone, also when the hook fails.
TEST_F(GoodsTest, DisplayTextAtReadsTheAskedRowWithoutMovingTheCursor)
{
    // The hook reads the asked row through f.DataSet(), including its 1-based RecNo and OldValue.
    // It throws when the name is "bad".
    TField& num = ds.FieldByName("iNum");
    num.OnGetText = [](const TField& f) {
        TDataSet& d = f.DataSet();
        if (d.FieldByName("CInvName").AsString() == "bad") throw EDatabaseError("bad row");
        return d.FieldByName("CInvCode").AsString() + "@" + std::to_string(d.RecNo()) + ":" + f.AsString() + "/" +
               f.OldValue().AsString();
    };
    // a04's count changed and posted: its original stays readable
    ds.Locate("CInvCode", Value("a04"));
    ds.Edit();
    num.SetAsInteger(20);
    ds.Post();
    // With C03 filtered out, the visible rows are A01, a04 and b02, so RecNo 3 is b02.
    ds.SetIndexFieldNames("CInvCode");   // A01 C03 a04 b02
    ds.SetFilter("CInvCode <> 'C03'");
    ds.SetFiltered(true);
    ds.SetRecNo(3);
    Recorder r;
    ds.AddObserver(&r);
    int scrolls = 0;
    ds.AfterScroll = [&](TDataSet&) { ++scrolls; };
    // b02 is being edited and its count typed over, not yet posted
    ds.Edit();
    num.SetAsInteger(42);
    const int told = r.records + r.changed + r.scrolls;
    const int n = num.Index();
    // DisplayTextAt takes a 0-based row, while the hook sees the 1-based RecNo. a04 shows its
    // posted 20 with original 2.
    EXPECT_EQ(DisplayTextAt(ds, 0, n), "A01@1:3/3");
    EXPECT_EQ(DisplayTextAt(ds, 1, n), "a04@2:20/2");
    EXPECT_EQ(DisplayTextAt(ds, 2, n), "b02@3:1/1") << "the stored row, not the edit buffer";
    EXPECT_EQ(ds.State(), DataSetState::Edit);
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(num.AsInteger(), 42);
    EXPECT_EQ(num.DisplayText(), "b02@3:42/1") << "the current row reads its edit buffer";
    EXPECT_EQ(r.records + r.changed + r.scrolls, told);
    EXPECT_EQ(scrolls, 0);
    ds.AfterScroll = nullptr;
    ds.Cancel();

    // Only three rows are visible, so row 3 and row -1 throw, as does field index 9.
    EXPECT_THROW(DisplayTextAt(ds, 3, n), EDatabaseError);
    EXPECT_THROW(DisplayTextAt(ds, -1, n), EDatabaseError);
    EXPECT_THROW(DisplayTextAt(ds, 0, 9), EDatabaseError);
    // With no edit open, the write puts "bad" into A01's name, so the hook throws for row 0.
    ds.SetCellAt(0, 1, Value("bad"));
    ds.SetRecNo(3);
    EXPECT_THROW(DisplayTextAt(ds, 0, n), EDatabaseError);
    EXPECT_EQ(ds.RecNo(), 3) << "a failing hook leaves the cursor's row current";
    EXPECT_EQ(ds.FieldByName("CInvCode").AsString(), "b02");
    // Without a hook: the field's own text.
    num.OnGetText = nullptr;
    EXPECT_EQ(DisplayTextAt(ds, 1, n), "20");
    ds.RemoveObserver(&r);
}

TEST_F(GoodsTest, InsertThatFailsTheFilterStaysOutOfSightButIsKept)
{
    // Sorted by iNum and filtered to iNum below 5, C03 (7) is hidden.
    ds.SetIndexFieldNames("iNum");
    ds.SetFilter("iNum < 5");
    ds.SetFiltered(true);
    EXPECT_EQ(Codes(), (List{"b02", "a04", "A01"}));
    ds.SetRecNo(2);
    // BIG is posted but fails the filter; the cursor returns to a04, where it was.
    ds.AppendRecord({"BIG", "x", 50});
    EXPECT_EQ(Codes(), (List{"b02", "a04", "A01"}));
    EXPECT_EQ(Code(), "a04");
    // MID equals a04's 2 but was added later, so it sorts after it.
    ds.AppendRecord({"MID", "x", 2});
    EXPECT_EQ(Codes(), (List{"b02", "a04", "MID", "A01"}));
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 6);
    TDataSet merged;
    // Data(false) gives a packet without the change log, so the loaded copy has all six rows as
    // originals.
    merged.SetData(ds.Data(false));
    EXPECT_EQ(merged.ChangeCount(), 0);
    EXPECT_EQ(merged.RecordCount(), 6);
}

TEST_F(GoodsTest, ObserversHearOfReloads)
{
    // Reloading the dataset's own packet, and then an empty one, each send DataSetChanged.
    Recorder r;
    ds.AddObserver(&r);
    TDataPacket p = ds.Data();
    ds.SetData(p);
    EXPECT_GE(r.changed, 1);
    int before = r.changed;
    ds.SetData(TDataPacket());
    EXPECT_GT(r.changed, before);
    ds.RemoveObserver(&r);
}

TEST(DataSetAutoInc, NumbersNewRowsAndContinuesAfterReload)
{
    // Null ids are numbered from 1. A dataset loaded from the packet continues at 3.
    TDataSet ds;
    ds.AddFieldDef("id", FieldType::AutoInc);
    ds.AddFieldDef("n", FieldType::String, 5);
    ds.CreateDataSet();
    ds.AppendRecord({Value(), "a"});
    ds.AppendRecord({Value(), "b"});
    EXPECT_EQ(ds.CellAt(1, 0).AsInteger(), 2);
    TDataSet again;
    again.SetData(ds.Data());
    again.AppendRecord({Value(), "c"});
    EXPECT_EQ(again.CellAt(2, 0).AsInteger(), 3);
}

} // namespace
