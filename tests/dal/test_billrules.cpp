// Bill numbers, bill states, bill dates, stock codes, settings lookups and the field-type names.
#include <gtest/gtest.h>

#include "dal/DalStock.h"
#include "dal/DataHelper.h"
#include "dal/FuncDb.h"
#include "dal/MySet.h"
#include "gateway/UserInfo.h"

TEST(BillNumbers, CounterPaddedToFourCharacters)
{
    struct Case { const char* counter; const char* number; };
    for (const Case c : {Case{"7", "XS240315-0007"}, Case{"", "XS240315-0000"}, Case{"12345", "XS240315-12345"},
                         Case{"1234", "XS240315-1234"}}) {
        EXPECT_EQ(TDataHelper::FormatBillNo("XS", "240315-", c.counter), c.number);
    }
    EXPECT_EQ(FormatDateTime("yymmdd-", EncodeDate(2024, 3, 15)), "240315-");
}

TEST(BillStates, EditAndUncheckRules)
{
    const TDateTime feb29 = EncodeDate(2024, 2, 29), mar1 = EncodeDate(2024, 3, 1);
    struct Case {
        const char* what;
        TBillState bill;
        bool option11;
        bool canEdit;
        bool canUncheck;
    };
    const Case cases[] = {
        {"no row", {false, 0, 0, mar1}, false, false, false},
        {"unaudited, open month", {true, 0, 0, mar1}, false, true, false},
        {"unaudited, closed month", {true, 0, 0, feb29}, false, false, false},
        {"audited, open month", {true, 1, 0, mar1}, false, false, true},
        {"audited, closed month", {true, 1, 0, feb29}, true, false, false},
        {"flag 2, option 11 off", {true, 0, 2, mar1}, false, false, false},
        {"flag 2, option 11 on", {true, 0, 2, mar1}, true, true, false},
        {"audited flag 2", {true, 1, 2, mar1}, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TDataHelper::CanEditState(c.bill, "2024.02", c.option11), c.canEdit);
        EXPECT_EQ(TDataHelper::CanUncheckState(c.bill, "2024.02"), c.canUncheck);
    }
}

TEST(BillStates, ReadFromTheHeader)
{
    TDataSet header;
    header.AddFieldDef("sellid", FieldType::Integer);
    header.AddFieldDef("dDate", FieldType::DateTime);
    header.AddFieldDef("iAuditing", FieldType::Integer);
    header.AddFieldDef("iFlag", FieldType::Integer);
    header.CreateDataSet();
    EXPECT_FALSE(TDataHelper::ReadBillState(header).HasRow);
    header.AppendRecord({1, Value::FromDateTime(EncodeDate(2024, 3, 1)), 1, 2});
    TBillState s = TDataHelper::ReadBillState(header);
    EXPECT_TRUE(s.HasRow);
    EXPECT_EQ(s.Auditing, 1);
    EXPECT_EQ(s.Flag, 2);
    EXPECT_EQ(s.Date, EncodeDate(2024, 3, 1));
}

TEST(BillDates, ClosedMonthsAndDatesAheadOfTheServer)
{
    const TDateTime server = EncodeDate(2024, 3, 10);
    struct Case { TDateTime date; bool refused; const char* starts; };
    const Case cases[] = {
        {EncodeDate(2024, 2, 29), true, "2024.02月已结账，不能再输入结帐日期以前的单据！\r\n"},
        {EncodeDate(2023, 12, 1), true, "2024.02月已结账"},
        {EncodeDate(2024, 3, 1), false, ""},
        {EncodeDate(2024, 3, 13), false, ""},
        {EncodeDate(2024, 3, 13) + EncodeTime(8, 0, 0), true, "单据日期错误：[2024-03-13 08:00:00]，系统不允许超前输入单据。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DateTimeToStr(c.date));
        std::string refusal = TDataHelper::BillDateRefusal(c.date, "2024.02", server);
        EXPECT_EQ(!refusal.empty(), c.refused);
        EXPECT_EQ(refusal.rfind(c.starts, 0), 0u) << refusal;
    }
}

// The header's date guard: a refused date is told once and the field keeps what it had.
TEST(BillDates, TheHeaderGuardKeepsTheOldDateOnARefusal)
{
    const std::string closedBefore = ClosedMonth;
    const TDateTime serverBefore = CurrentUser.ServerDate;
    ClosedMonth = "2024.02";
    CurrentUser.ServerDate = EncodeDate(2024, 3, 10);
    TDataSet head;
    head.AddFieldDef("dDate", FieldType::DateTime);
    head.CreateDataSet();
    std::vector<std::string> told;
    TDataHelper::AttachBillDateCheck(head, [&told](const std::string& text) { told.push_back(text); });
    head.Append();
    head.FieldByName("dDate").SetAsDateTime(EncodeDate(2024, 3, 5));
    EXPECT_THROW(head.FieldByName("dDate").SetAsDateTime(EncodeDate(2024, 2, 20)), EAbort);
    EXPECT_EQ(head.FieldByName("dDate").AsDateTime(), EncodeDate(2024, 3, 5));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("2024.02月已结账", 0), 0u);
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
        EXPECT_EQ(TDalStock::GetBillType(c.table), c.code) << c.table;
        EXPECT_EQ(TDataHelper::GetDetailTableCode(c.table), c.code) << c.table;
    }
}

TEST(Settings, LookupsIgnoreCaseAndNewValuesAreAppended)
{
    TMySet set(0, "张三");
    set.MySetData.AddFieldDef("userid", FieldType::Integer);
    set.MySetData.AddFieldDef("gpcode", FieldType::String, 10);
    set.MySetData.AddFieldDef("itemcode", FieldType::String, 30);
    set.MySetData.AddFieldDef("itemvalue", FieldType::String, 100);
    set.MySetData.AddFieldDef("optime", FieldType::DateTime);
    set.MySetData.AddFieldDef("opname", FieldType::String, 20);
    set.MySetData.AddFieldDef("cmemo", FieldType::String, 50);
    set.MySetData.CreateDataSet();
    set.MySetData.AppendRecord({0, "101", "Only_Local", "1"});
    set.MySetData.AppendRecord({0, "101", "only_local", "0"});
    set.MySetData.AppendRecord({0, "101", "recieve_need_pwd", "true"});
    set.MySetData.MergeChangeLog();

    EXPECT_EQ(set.ItemValue("101", "ONLY_LOCAL"), "1");   // the first of two rows differing in case
    EXPECT_EQ(set.ItemValue("101", "recieve_need_pwd"), "true");
    EXPECT_EQ(set.ItemValue("102", "sign"), "");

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
    EXPECT_EQ(FieldTypeFromName("ftInteger"), FieldType::Integer);
    EXPECT_EQ(FieldTypeFromName("FTFLOAT"), FieldType::Float);
    EXPECT_EQ(FieldTypeFromName("ftDatetime"), FieldType::DateTime);
    EXPECT_EQ(FieldTypeFromName("ftboolean"), FieldType::Boolean);
    EXPECT_EQ(FieldTypeFromName("ftCurrency"), FieldType::String);
    EXPECT_TRUE(IsNameInList("cinvcode", {"iNum", "CINVCODE"}));
    EXPECT_FALSE(IsNameInList("cinv", {"CINVCODE"}));

    TDataSet ds;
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
    SetFieldsReadOnly(ds, {"B", "missing"}, true);
    ds.Edit();
    EXPECT_THROW(ds.FieldByName("b").SetAsInteger(3), EDatabaseError);
    TFieldStateArray states;
    SaveReadOnlyStates(ds, states);
    EXPECT_EQ(states, (TFieldStateArray{false, true}));
    ds.FieldByName("b").SetAsInteger(3);
    ds.Post();
    RestoreReadOnlyStates(ds, states);
    ds.Edit();
    EXPECT_THROW(ds.FieldByName("b").SetAsInteger(4), EDatabaseError);
    ds.Cancel();
}
