// Bill numbers, reading a bill's state, the header's date guard, stock codes, settings lookups and the field-type names.
#include <gtest/gtest.h>

#include "dal/DalStock.h"
#include "dal/DataHelper.h"
#include "dal/FuncDb.h"
#include "dal/MySet.h"
#include "gateway/UserInfo.h"

// FormatBillNo joins the prefix, the date part and the counter, left-padding the counter with
// zeros to four characters. So "7" becomes "0007" and an empty counter becomes "0000". A counter
// that is already longer, such as "12345", is kept whole and not cut.
TEST(BillNumbers, CounterPaddedToFourCharacters)
{
    struct Case { const char* counter; const char* number; };
    for (const Case c : {Case{"7", "XS240315-0007"}, Case{"", "XS240315-0000"}, Case{"12345", "XS240315-12345"},
                         Case{"1234", "XS240315-1234"}}) {
        EXPECT_EQ(TDataHelper::FormatBillNo("XS", "240315-", c.counter), c.number);
    }
    // The "yymmdd-" pattern on 15 March 2024 gives exactly the date part passed to FormatBillNo
    // above.
    EXPECT_EQ(FormatDateTime("yymmdd-", EncodeDate(2024, 3, 15)), "240315-");
}

TEST(BillStates, ReadFromTheHeader)
{
    TDataSet header;
    header.AddFieldDef("sellid", FieldType::Integer);
    header.AddFieldDef("dDate", FieldType::DateTime);
    header.AddFieldDef("iAuditing", FieldType::Integer);
    header.AddFieldDef("iFlag", FieldType::Integer);
    header.CreateDataSet();
    // A header with no row reports HasRow false. The other members are not checked in that case.
    EXPECT_FALSE(TDataHelper::ReadBillState(header).HasRow);
    // The values follow the field-definition order: sellid 1, dDate, iAuditing 1, iFlag 2.
    header.AppendRecord({1, Value::FromDateTime(EncodeDate(2024, 3, 1)), 1, 2});
    TBillState s = TDataHelper::ReadBillState(header);
    EXPECT_TRUE(s.HasRow);
    EXPECT_EQ(s.Auditing, 1);
    EXPECT_EQ(s.Flag, 2);
    EXPECT_EQ(s.Date, EncodeDate(2024, 3, 1));
}

// The header's date guard: a refused date is told once and the field keeps what it had.
TEST(BillDates, TheHeaderGuardKeepsTheOldDateOnARefusal)
{
    // ClosedMonth and CurrentUser.ServerDate are globals that the date guard reads. They are saved
    // here and put back at the end so other tests see their usual values.
    const std::string closedBefore = ClosedMonth;
    const TDateTime serverBefore = CurrentUser.ServerDate;
    ClosedMonth = "2024.02";
    CurrentUser.ServerDate = EncodeDate(2024, 3, 10);
    TDataSet head;
    head.AddFieldDef("dDate", FieldType::DateTime);
    head.CreateDataSet();
    std::vector<std::string> told;
    // The callback receives each refusal message, so the test can count how many times it was told
    // and read the text.
    TDataHelper::AttachBillDateCheck(head, [&told](const std::string& text) { told.push_back(text); });
    head.Append();
    head.FieldByName("dDate").SetAsDateTime(EncodeDate(2024, 3, 5));
    // With 2024.02 closed, a February date is refused. The write throws EAbort, and the field
    // still holds 5 March afterwards.
    EXPECT_THROW(head.FieldByName("dDate").SetAsDateTime(EncodeDate(2024, 2, 20)), EAbort);
    EXPECT_EQ(head.FieldByName("dDate").AsDateTime(), EncodeDate(2024, 3, 5));
    ASSERT_EQ(told.size(), 1u);
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // the closed-month text.
    EXPECT_EQ(told[0].rfind("2024.02月已结账", 0), 0u);
    // SetFieldsOnValidate throws EDatabaseError when given a field name that does not exist.
    EXPECT_THROW(TDataHelper::SetFieldsOnValidate(head, {"nope"}, {}), EDatabaseError);
    ClosedMonth = closedBefore;
    CurrentUser.ServerDate = serverBefore;
}

TEST(StockCodes, DetailTablesCompareLowerCased)
{
    struct Case { const char* table; int code; };
    for (const Case c : {Case{"purchased", 1}, Case{"PurBackD", 2}, Case{"SellD", 3}, Case{"sellbackd", 4},
                         Case{"ADJUSTD", 5}, Case{"checkinvd", 6}, Case{"all", 7}, Case{"sell", 0},
                         Case{"checkstored", 0}, Case{"cusselld", 0}, Case{"recieved", 0}}) {
        // Both functions map the same table names to the same codes, ignoring case. Non-detail
        // names such as "sell" give 0, while "SellD" gives 3.
        EXPECT_EQ(TDalStock::GetBillType(c.table), c.code) << c.table;
        EXPECT_EQ(TDataHelper::GetDetailTableCode(c.table), c.code) << c.table;
    }
}

TEST(Settings, LookupsIgnoreCaseAndNewValuesAreAppended)
{
    // The name given to the constructor is what SetValue later writes into opname on new rows.
    TMySet set(0, "张三");
    set.MySetData.AddFieldDef("userid", FieldType::Integer);
    set.MySetData.AddFieldDef("gpcode", FieldType::String, 10);
    set.MySetData.AddFieldDef("itemcode", FieldType::String, 30);
    set.MySetData.AddFieldDef("itemvalue", FieldType::String, 100);
    set.MySetData.AddFieldDef("optime", FieldType::DateTime);
    set.MySetData.AddFieldDef("opname", FieldType::String, 20);
    set.MySetData.AddFieldDef("cmemo", FieldType::String, 50);
    set.MySetData.CreateDataSet();
    // Only the first four fields get values, so optime, opname and cmemo start out null.
    set.MySetData.AppendRecord({0, "101", "Only_Local", "1"});
    set.MySetData.AppendRecord({0, "101", "only_local", "0"});
    set.MySetData.AppendRecord({0, "101", "recieve_need_pwd", "true"});
    // Merging the change log makes these rows the baseline, so only the later edit and insert
    // count as changes.
    set.MySetData.MergeChangeLog();

    EXPECT_EQ(set.ItemValue("101", "ONLY_LOCAL"), "1");   // the first of two rows differing in case
    EXPECT_EQ(set.ItemValue("101", "recieve_need_pwd"), "true");
    // An item with no matching row yields an empty string.
    EXPECT_EQ(set.ItemValue("102", "sign"), "");

    // An existing row is edited in place. The "102"/"sign" pair has no row, so it is appended,
    // raising the count from 3 to 4.
    set.SetValue("101", "only_local", "0");
    EXPECT_EQ(set.ItemValue("101", "only_local"), "0");
    set.SetValue("102", "sign", "小店");
    EXPECT_EQ(set.MySetData.RecordCount(), 4);
    set.MySetData.Last();
    EXPECT_EQ(set.MySetData.FieldByName("opname").AsString(), "张三");
    EXPECT_TRUE(set.MySetData.FieldByName("optime").IsNull());
    TDataPacket data;
    set.GetData(data);
    TDataSet back;
    back.SetData(data);
    EXPECT_EQ(back.ChangeCount(), 2);   // the edit and the new row travel as changes
}

TEST(FieldTypes, NamesAndPositions)
{
    // Name lookup ignores case. "ftCurrency" comes back as String, not as a currency type.
    EXPECT_EQ(FieldTypeFromName("ftInteger"), FieldType::Integer);
    EXPECT_EQ(FieldTypeFromName("FTFLOAT"), FieldType::Float);
    EXPECT_EQ(FieldTypeFromName("ftDatetime"), FieldType::DateTime);
    EXPECT_EQ(FieldTypeFromName("ftboolean"), FieldType::Boolean);
    EXPECT_EQ(FieldTypeFromName("ftCurrency"), FieldType::String);
    // The match ignores case but must cover the whole name, so "cinv" does not match "CINVCODE".
    EXPECT_TRUE(IsNameInList("cinvcode", {"iNum", "CINVCODE"}));
    EXPECT_FALSE(IsNameInList("cinv", {"CINVCODE"}));

    TDataSet ds;
    // The text is empty both before the dataset is created and when it has no rows.
    EXPECT_EQ(RecordPosText(ds), "");
    ds.AddFieldDef("n", FieldType::Integer);
    ds.CreateDataSet();
    EXPECT_EQ(RecordPosText(ds), "");
    for (int i = 0; i < 120; ++i) ds.AppendRecord({i});
    ds.SetRecNo(3);
    EXPECT_EQ(RecordPosText(ds), "第3行，共120行");
}

TEST(FieldStates, ReadOnlySavedAndRestored)
{
    TDataSet ds;
    ds.AddFieldDef("a", FieldType::Integer);
    ds.AddFieldDef("b", FieldType::Integer);
    ds.CreateDataSet();
    ds.AppendRecord({1, 2});
    // Names are matched ignoring case ("B" sets field b), and an unknown name is skipped without
    // throwing.
    SetFieldsReadOnly(ds, {"B", "missing"}, true);
    ds.Edit();
    EXPECT_THROW(ds.FieldByName("b").SetAsInteger(3), EDatabaseError);
    TFieldStateArray states;
    SaveReadOnlyStates(ds, states);
    EXPECT_EQ(states, (TFieldStateArray{false, true}));
    // This is the same write that threw above, and it now succeeds. So saving the states also
    // clears the read-only flags, and the restore below puts them back.
    ds.FieldByName("b").SetAsInteger(3);
    ds.Post();
    RestoreReadOnlyStates(ds, states);
    ds.Edit();
    EXPECT_THROW(ds.FieldByName("b").SetAsInteger(4), EDatabaseError);
    // Cancel ends the edit left open by the write that threw.
    ds.Cancel();
}
