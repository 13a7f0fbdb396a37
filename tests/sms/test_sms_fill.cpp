// The recipient and group rows the member and customer lists hand to the SMS library.
#include <gtest/gtest.h>

#include "core/DateTime.h"
#include "domain/SmsFill.h"
#include "sms/SmsData.h"

namespace {

// Walks the dataset from its first record to Eof and collects each named field's AsString, so a
// whole table can be compared as nested vectors. It leaves the cursor at Eof.
std::vector<std::vector<std::string>> Rows(TDataSet& ds, const std::vector<std::string>& fields)
{
    std::vector<std::vector<std::string>> out;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        std::vector<std::string> row;
        for (const auto& f : fields) row.push_back(ds.FieldByName(f).AsString());
        out.push_back(row);
    }
    return out;
}

// The fill adds one contact per member, in member order, with IsSel false. BirthdayMonth comes
// from DBirthday: 1990-03-07 gives "3", and a null birthday gives "". Group1 is the store name for
// StoreId: 2 gives 二号店, 1 gives 一号店, and 9 is not in the list, so it gives "".
TEST(SmsFill, MembersGiveOneRowEachAndTheirGroupings)
{
    TDataSet members;
    for (const char* f : {"VipCardId", "VipName", "NickName", "Mobile", "VipTelphone", "GroupType", "CCardType"})
        members.AddFieldDef(f, FieldType::String, 50);
    members.AddFieldDef("DBirthday", FieldType::Date);
    members.AddFieldDef("DBeginDate", FieldType::Date);
    members.AddFieldDef("StoreId", FieldType::Integer);
    members.CreateDataSet();
    members.AppendRecord({Value("V1"), Value("张三"), Value("三"), Value("13800000001"), Value("021-1"), Value("老客"),
                          Value("金卡"), Value::FromDateTime(EncodeDate(1990, 3, 7)), Value(), Value(2)});
    members.AppendRecord({Value("V2"), Value("李四"), Value(), Value("13800000002"), Value(), Value("老客"),
                          Value("金卡"), Value(), Value(), Value(9)});
    members.AppendRecord({Value("V3"), Value("王五"), Value(), Value(), Value(), Value(""), Value("银卡"), Value(),
                          Value(), Value(1)});
    // Moving to the second record lets the RecNo check below show that the fill puts the list's
    // cursor back.
    members.First();
    members.Next();   // the list's current row, which the fill leaves where it was
    const TIdNameList stores{{"1", "一号店"}, {"2", "二号店"}};
    TDataSet contacts, groups;
    TDM::DefineMain(contacts);
    TDM::DefineGroup(groups);
    FillSmsFromMembers(members, stores, contacts, groups);
    EXPECT_EQ(members.RecNo(), 2);
    EXPECT_EQ(Rows(contacts, {"IsSel", "CCode", "CName", "Mobile", "Telphone", "CGroup", "CardType", "BirthdayMonth",
                              "Group1"}),
              (std::vector<std::vector<std::string>>{
                  {"False", "V1", "张三", "13800000001", "021-1", "老客", "金卡", "3", "二号店"},
                  {"False", "V2", "李四", "13800000002", "", "老客", "金卡", "", ""},
                  {"False", "V3", "王五", "", "", "", "银卡", "", "一号店"}}));
    contacts.First();
    // DBirthday itself is copied through as a date, beside the month derived from it.
    EXPECT_EQ(contacts.FieldByName("DBirthday").AsDateTime(), EncodeDate(1990, 3, 7));
    const auto g = Rows(groups, {"SClass", "SName", "SField"});
    // Grouping rows: two CGroup values in first-seen order (老客, then the empty one from V3, so an
    // empty value still gets a row), two card types, 13 birthday months ("" at index 4, then 1 to
    // 12, ending at index 16) and two 所属商场 rows.
    ASSERT_EQ(g.size(), 2u + 2u + 13u + 2u);
    EXPECT_EQ(g[0], (std::vector<std::string>{"分组", "老客", "CGroup"}));
    EXPECT_EQ(g[1], (std::vector<std::string>{"分组", "", "CGroup"}));
    EXPECT_EQ(g[2], (std::vector<std::string>{"类型", "金卡", "CardType"}));
    EXPECT_EQ(g[4], (std::vector<std::string>{"生日月份", "", "BirthdayMonth"}));
    EXPECT_EQ(g[16], (std::vector<std::string>{"生日月份", "12", "BirthdayMonth"}));
    EXPECT_EQ(g[18], (std::vector<std::string>{"所属商场", "二号店", "Group1"}));
}

// IPricePolicy 6 becomes the CGroup text 吊牌价*默认折扣, and AreaId 4 is looked up in the passed list to
// give the CardType 批发. 零售 (5) belongs to no customer, yet it still ends the grouping rows at
// g[7], so the type rows come from the passed list.
TEST(SmsFill, CustomersAreGroupedByPricePolicyAndType)
{
    TDataSet customers;
    for (const char* f : {"CCusCode", "CCusShortName", "CCusPerson", "CCusBP", "CCusPhone"})
        customers.AddFieldDef(f, FieldType::String, 50);
    customers.AddFieldDef("IPricePolicy", FieldType::Integer);
    customers.AddFieldDef("AreaId", FieldType::Integer);
    customers.CreateDataSet();
    customers.AppendRecord({Value("K1"), Value("甲商场"), Value("老王"), Value("13900000001"), Value("0571-1"),
                            Value(6), Value(4)});
    TDataSet contacts, groups;
    TDM::DefineMain(contacts);
    TDM::DefineGroup(groups);
    FillSmsFromCustomers(customers, {{"4", "批发"}, {"5", "零售"}}, contacts, groups);
    EXPECT_EQ(Rows(contacts, {"CCode", "CName", "NickName", "Mobile", "Telphone", "CGroup", "CardType"}),
              (std::vector<std::vector<std::string>>{
                  {"K1", "甲商场", "老王", "13900000001", "0571-1", "吊牌价*默认折扣", "批发"}}));
    const auto g = Rows(groups, {"SClass", "SName", "SField"});
    ASSERT_EQ(g.size(), 8u);
    EXPECT_EQ(g[1], (std::vector<std::string>{"价格策略", "预价价一", "CGroup"}));
    EXPECT_EQ(g[7], (std::vector<std::string>{"客户类型", "零售", "CardType"}));
}

}  // namespace
