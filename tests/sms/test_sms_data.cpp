// The tables, groupings, number-field setting, number collection and the send rules, without a screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/IniFile.h"
#include "sms/SmsData.h"
#include "sms/SmsSend.h"

namespace {

// Builds a group packet. DefineGroup gives the dataset its layout, and each row supplies class
// name, value and filter field in that order, as the grouping test reads them.
TDataPacket Groups(const std::vector<std::vector<std::string>>& rows)
{
    TDataSet g;
    TDM::DefineGroup(g);
    for (const auto& r : rows) g.AppendRecord({Value(r[0]), Value(r[1]), Value(r[2])});
    return g.Data();
}

// Appends one recipient and posts it, so that it counts in RecordCount and filters. The telephone
// and group default to empty strings.
void AddRecipient(TDataSet& main, bool sel, const std::string& code, const std::string& name,
                  const std::string& mobile, const std::string& tel = {}, const std::string& group = {})
{
    main.Append();
    main.FieldByName("IsSel").SetAsBoolean(sel);
    main.FieldByName("CCode").SetAsString(code);
    main.FieldByName("CName").SetAsString(name);
    main.FieldByName("Mobile").SetAsString(mobile);
    main.FieldByName("Telphone").SetAsString(tel);
    main.FieldByName("CGroup").SetAsString(group);
    main.Post();
}

TEST(SmsData, TheRecipientTableTravelsAsAPacketOfThirteenFields)
{
    TDM dm;
    // The table is written out as XML and read into a fresh dataset, so the checks cover the
    // packet and not only the in-memory layout.
    const std::string xml = dm.cdsMain.XmlData();
    TDataSet back;
    back.SetData(TDataPacket(xml));
    // There are thirteen fields in a fixed order. The exports test checks the same count through
    // DLLGetStruct kind 1.
    ASSERT_EQ(back.FieldCount(), 13);
    const std::vector<std::string> names{"IsSel", "CCode", "CName", "NickName", "Mobile", "Telphone", "DBirthday",
                                         "CGroup", "CardType", "DBeginDate", "BirthdayMonth", "Group1", "Group2"};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(back.Fields(i).FieldName(), names[static_cast<size_t>(i)]);
    EXPECT_EQ(back.FieldByName("IsSel").DataType(), FieldType::Boolean);
    EXPECT_EQ(back.FieldByName("DBirthday").DataType(), FieldType::Date);
    EXPECT_EQ(back.FieldByName("Mobile").Size(), 20);
    EXPECT_EQ(back.RecordCount(), 0);
}

TEST(SmsData, GroupingsByClassAndFieldCollectTheValuesOfTheirClass)
{
    // Groupings are told apart by class and field, with the field compared without regard to case.
    // The CGroup and cgroup rows merge into one grouping, and the Group2 row with an existing
    // class makes a third grouping. Names come back in first-seen order, so a class can appear
    // twice.
    TGroupMgr m(Groups({{"会员类型", "金卡", "CardType"},
                        {"会员类型", "银卡", "CardType"},
                        {"所属客户", "A店", "CGroup"},
                        {"所属客户", "B店", "cgroup"},        // same grouping without regard to case
                        {"会员类型", "钻卡", "Group2"},        // same class, another field: a grouping of its own
                        {"O'Neil's", "x'y", "Group1"}}));    // quotes are just characters
    EXPECT_EQ(m.GetGroupNames(), (std::vector<std::string>{"会员类型", "所属客户", "会员类型", "O'Neil's"}));
    EXPECT_EQ(m.GetFilterField(0), "CardType");
    EXPECT_EQ(m.GetGroupValues(0), (std::vector<std::string>{"金卡", "银卡", "钻卡"}));
    EXPECT_EQ(m.GetGroupValues(1), (std::vector<std::string>{"A店", "B店"}));
    EXPECT_EQ(m.GetFilterField(2), "Group2");
    // Values are gathered by class alone. Grouping 0 also holds 钻卡 from the Group2 row, and
    // grouping 2 gets the same three values.
    EXPECT_EQ(m.GetGroupValues(2), m.GetGroupValues(0));
    EXPECT_EQ(m.GetGroupValues(3), (std::vector<std::string>{"x'y"}));
    EXPECT_TRUE(TGroupMgr(Groups({})).GetGroupNames().empty());
}

TEST(SmsData, NumberFieldsAreStoredByNameInTheirSection)
{
    const std::string path = (std::filesystem::temp_directory_path() / "dumo-sms-config.txt").string();
    std::ofstream(path) << "DirectoryUrl=http://x/dress\nAllowHttpLogin=1\n[RClient]\nMobileFrom=Telphone,Mobile,Fax\n";
    TConfig c(path);
    // MobileFrom lists field names, and GetFieldIndexes maps them to indexes in the list's order.
    // Since "1" is stored as CCode, Telphone gives 2, Mobile gives 0 and Fax is dropped, which
    // yields "2,0".
    EXPECT_EQ(c.GetFieldIndexes(), "2,0");
    c.SetFieldIndexes("1");
    EXPECT_EQ(c.ReadMobileFrom(), "CCode");
    c.SetFieldIndexes("");
    EXPECT_EQ(c.ReadMobileFrom(), "");
    EXPECT_EQ(c.GetFieldIndexes(), "");
    // Text that is not a number, and index 3 (only 0 to 2 exist), both throw EConvertError.
    EXPECT_THROW(c.SetFieldIndexes("x"), EConvertError);
    EXPECT_THROW(c.SetFieldIndexes("3"), EConvertError);
    // The host's own lines before any section are kept.
    const std::string text = ReadFileBytes(path);
    // rfind at 0 checks that the file still begins with the host's lines, so writing the [RClient]
    // section leaves the top of the file alone.
    EXPECT_EQ(text.rfind("DirectoryUrl=http://x/dress\nAllowHttpLogin=1\n", 0), 0u) << text;
}

TEST(SmsData, FiltersCompareValuesAsTheyStand)
{
    TDM dm;
    AddRecipient(dm.cdsMain, true, "C1", "张三", "13800000001", "", "A'店");
    AddRecipient(dm.cdsMain, false, "C2", "李四", "13800000002", "021-5", "B店");
    AddRecipient(dm.cdsMain, false, "C3", "50%折", "13800000003", "", "A'店");
    // Each filter replaces the one before. The " 021 " search finds C2, which the selected-only
    // filter had hidden, despite the surrounding spaces. '%' matches only as a character, in C3's
    // name. The apostrophe in the group names is not found, so the search does not look at CGroup.
    // An empty search shows all three rows.
    FilterGroupValue(dm.cdsMain, "CGroup", "A'店");
    EXPECT_EQ(dm.cdsMain.RecordCount(), 2);
    FilterSelected(dm.cdsMain);
    EXPECT_EQ(dm.cdsMain.RecordCount(), 1);
    FilterSearch(dm.cdsMain, " 021 ");
    EXPECT_EQ(dm.cdsMain.RecordCount(), 1);
    FilterSearch(dm.cdsMain, "%");
    EXPECT_EQ(dm.cdsMain.RecordCount(), 1);
    FilterSearch(dm.cdsMain, "'");
    EXPECT_EQ(dm.cdsMain.RecordCount(), 0);
    FilterSearch(dm.cdsMain, "");
    EXPECT_EQ(dm.cdsMain.RecordCount(), 3);
}

TEST(SmsData, SelectAllAndInvertTouchOnlyTheShownRows)
{
    TDM dm;
    AddRecipient(dm.cdsMain, false, "C1", "a", "13800000001", "", "A");
    AddRecipient(dm.cdsMain, true, "C2", "b", "13800000002", "", "B");
    AddRecipient(dm.cdsMain, false, "C3", "c", "13800000003", "", "A");
    FilterGroupValue(dm.cdsMain, "CGroup", "A");
    // SetSelection works only on the shown rows. With false it ticked C1 and C3 while hidden C2
    // kept its tick. With true it flipped the shown C2 to unticked, which leaves two ticked rows.
    SetSelection(dm.cdsMain, false);
    // FilterAll removes the group filter, so the loop below reads all three rows.
    FilterAll(dm.cdsMain);
    std::vector<bool> sel;
    for (dm.cdsMain.First(); !dm.cdsMain.Eof(); dm.cdsMain.Next()) sel.push_back(dm.cdsMain.FieldByName("IsSel").AsBoolean());
    EXPECT_EQ(sel, (std::vector<bool>{true, true, true}));
    FilterGroupValue(dm.cdsMain, "CGroup", "B");
    SetSelection(dm.cdsMain, true);
    FilterSelected(dm.cdsMain);
    EXPECT_EQ(dm.cdsMain.RecordCount(), 2);
}

TEST(SmsData, CollectedNumbersAreTickedElevenByteMobilesOnce)
{
    TDM dm;
    AddRecipient(dm.cdsMain, true, "13900000009", "a", "13800000001", "13700000007");
    AddRecipient(dm.cdsMain, true, "C2", "b", "13800000001");                 // same number again
    AddRecipient(dm.cdsMain, true, "C3", "c", "03800000001");                 // starts with 0
    AddRecipient(dm.cdsMain, true, "C4", "d", "138000000011");                // 12 characters
    AddRecipient(dm.cdsMain, false, "C5", "e", "13800000005");                // not ticked
    AddRecipient(dm.cdsMain, true, "C6", "f", "1380000000");                  // 10 characters
    // Only ticked rows are read, and only values of exactly 11 characters that don't start with 0
    // are kept, each number once. Of the six rows only 13800000001 survives, and an empty field
    // list reads the same result as Mobile alone.
    EXPECT_EQ(CollectNumbers(dm.cdsMain, ""), "13800000001");
    // Fields are read row by row in the listed order, and repeats across rows and fields are
    // dropped. With CCode first, row one's code 13900000009 comes before its mobile, while C2's
    // code is rejected.
    EXPECT_EQ(CollectNumbers(dm.cdsMain, "Mobile,Telphone"), "13800000001,13700000007");
    EXPECT_EQ(CollectNumbers(dm.cdsMain, "CCode,Mobile"), "13900000009,13800000001");
    // A field the table lacks throws EDatabaseError instead of being skipped.
    EXPECT_THROW(CollectNumbers(dm.cdsMain, "Fax"), EDatabaseError);
    FilterSearch(dm.cdsMain, "zzz");   // the window's filter does not hide ticked rows from the send
    EXPECT_EQ(CollectNumbers(dm.cdsMain, ""), "13800000001");
}

TEST(SmsSend, MessageLengthAndSignature)
{
    // Length counts characters, not bytes: the signed sample is 22, and the emoji counts as 2, so
    // "a😀" gives 3.
    EXPECT_EQ(SmsMessageLength("【签名】必需在中括号内写上签名才能正常发送。"), 22);
    EXPECT_EQ(SmsMessageLength("a😀"), 3);
    EXPECT_TRUE(HasSignature("【签名】必需在中括号内写上签名才能正常发送。"));
    // HasSignature only needs both full-width brackets in the text, in any order; ASCII square
    // brackets do not count.
    EXPECT_TRUE(HasSignature("x】y【"));
    EXPECT_FALSE(HasSignature("[店]x"));
    std::string seventy;
    for (int i = 0; i < 70; ++i) seventy += "字";
    // 70 characters is the limit. Exactly 70 passes with 0 left. One more throws the too-long
    // error, and the remaining count stays at 0 instead of going negative.
    EXPECT_NO_THROW(CheckSendable(1, 1, seventy));
    EXPECT_EQ(RemainingCharsText(seventy), "剩余字符数：0");
    EXPECT_EQ(RemainingCharsText(seventy + "多"), "剩余字符数：0");
    EXPECT_EQ(RemainingCharsText("ab"), "剩余字符数：68");
    try {
        CheckSendable(1, 1, seventy + "多");
        ADD_FAILURE();
    } catch (const EDumoError& e) {
        EXPECT_EQ(std::string(e.what()), "内容过长，请分两次发！");
    }
    try {
        // A first count above the second (101 against 100) raises the balance error even for a
        // short message.
        CheckSendable(101, 100, "【a】");
        ADD_FAILURE();
    } catch (const EDumoError& e) {
        EXPECT_EQ(std::string(e.what()), "余额不足，请充值后再发或减少手机号码个数！");
    }
}

// Gives n distinct 11-digit numbers counting up from 13000000000; the long long literal is needed
// because that value exceeds a 32-bit int.
std::vector<std::string> Lines(int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(std::to_string(13000000000LL + i));
    return out;
}

TEST(SmsSend, GroupsOfNinetyStopAtTheFirstRefusal)
{
    // Each case lists the replies the fake sender gives, one per group in call order; .at throws
    // if the run makes more calls than the case lists.
    struct Case {
        int lines;
        std::vector<std::string> replies;   // per group actually sent
        std::vector<int> groupSizes;        // numbers per call
        bool refused;
        size_t sentLines;
    };
    // Numbers go out in groups of 90: 95 lines make calls of 90 and 5, and 180 make 90 and 90.
    // With 181 lines the second group is refused, so the third group of one is never sent and only
    // the first 90 lines count as sent. A refused first group sends none.
    const std::vector<Case> cases{
        {95, {"发送成功", "发送成功"}, {90, 5}, false, 95},
        {180, {"发送成功", "发送成功"}, {90, 90}, false, 180},
        {181, {"发送成功", "内容信息含关键字:x"}, {90, 90}, true, 90},
        {95, {"发送失败"}, {90}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::vector<int> sizes;
        size_t call = 0;
        const auto lines = Lines(c.lines);
        const TSendRun run = RunSendGroups(lines, "【a】", [&](const std::string& numbers, const std::string&) {
            // The size of each call's group is taken from the number of entries in its
            // comma-joined list.
            sizes.push_back(static_cast<int>(SplitNumbers(numbers).size()));
            return c.replies.at(call++);
        });
        EXPECT_EQ(sizes, c.groupSizes);
        EXPECT_EQ(run.Refused, c.refused);
        EXPECT_EQ(run.SentLines(lines).size(), c.sentLines);
    }
}

TEST(SmsSend, LinesAreTrimmedAndOnlyElevenByteLinesGoOut)
{
    const std::vector<std::string> lines{" 13800000001 ", "1380000000", "138000000012", "", "13800000002"};
    // Lines are trimmed before the length check. The 10- and 12-character lines and the empty line
    // are dropped, which leaves the two good numbers joined by a comma.
    EXPECT_EQ(GroupNumbers(lines, 0), "13800000001,13800000002");
    EXPECT_TRUE(AnySendableNumber(lines));
    EXPECT_FALSE(AnySendableNumber({"123", ""}));
    // An error of the service stops the run, and the groups before it are known as sent.
    const auto many = Lines(100);
    int calls = 0;
    // The second call throws. The run records the error and counts as refused, the first group's
    // 90 lines stay known as sent, and LastResult keeps that group's reply.
    const TSendRun run = RunSendGroups(many, "【a】", [&](const std::string&, const std::string&) -> std::string {
        if (++calls == 2) throw EDumoError("无法连接短信平台");
        return "发送成功";
    });
    EXPECT_TRUE(run.Refused);
    EXPECT_TRUE(run.Error != nullptr);
    EXPECT_EQ(run.SentLines(many).size(), 90u);
    EXPECT_EQ(run.LastResult, "发送成功");
}

}  // namespace
