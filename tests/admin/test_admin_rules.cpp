#include <gtest/gtest.h>

#include <stdexcept>

#include "admin/MaintenanceSteps.h"
#include "admin/UserRights.h"
#include "admin/frmReport.h"
#include "admin/frmTblFieldAttrib.h"

namespace {

std::vector<int> Granted(const std::string& rights)
{
    std::vector<int> ids;
    for (size_t i = 0; i < rights.size(); ++i)
        if (rights[i] == '1') ids.push_back(static_cast<int>(i) + 1);
    return ids;
}

}  // namespace

TEST(UserRights, DefaultsByTypeAndUnknownTypeKeepsTheRights)
{
    const std::string clerk = DefaultRightsOfType(kClerkType, "x");
    EXPECT_EQ(clerk.size(), rights::kCount);
    // the till's work: sale and sales return (open, edit, new), members (list, edit, card and top-up)
    EXPECT_EQ(Granted(clerk), (std::vector<int>{41, 42, 45, 46, 47, 50, 106, 107, 108}));
    const std::string office = DefaultRightsOfType(kBackOfficeType, "x");
    EXPECT_EQ(office.size(), rights::kCount);
    const std::vector<int> granted = Granted(office);
    for (int right : {5, 8, 16, 26, 31, 35, 41, 45, 51, 55, 59, 62, 85, 88, 91, 97, 99, 100, 104, 106, 107, 110, 115,
                      120, 128, 130, 132, 135, 139, 140, 142, 148, 149})
        EXPECT_NE(std::find(granted.begin(), granted.end(), right), granted.end()) << right;
    EXPECT_EQ(granted.size(), 72u);
    EXPECT_EQ(DefaultRightsOfType("店长", "0101"), "0101");
}

TEST(UserRights, MergeChangesOnlyTheShownRightsAndGrowsForRightsBeyondTheString)
{
    const std::string given = "1111000000";
    // A group filter shows rights 2 and 5 only: 2 untucked, 5 ticked; the others keep their characters.
    EXPECT_EQ(MergeRights(given, {{2, false}, {5, true}}), "1011100000");
    EXPECT_EQ(MergeRights("1", {{4, true}}), "1001");
    EXPECT_EQ(MergeRights(given, {}), given);
    EXPECT_TRUE(RightGranted("01", 2));
    EXPECT_FALSE(RightGranted("01", 3));
    EXPECT_FALSE(RightGranted("01", 0));
}

TEST(UserRights, PasswordBoxesAgreeWithoutTheirOuterBlanks)
{
    EXPECT_TRUE(PasswordsAgree("abc  ", "abc"));
    EXPECT_TRUE(PasswordsAgree(" a b", "a b "));
    EXPECT_FALSE(PasswordsAgree("abc", "abd"));
    EXPECT_FALSE(PasswordsAgree("a b", "ab"));
}

TEST(LostCodes, TrimmedAndBlankCodesSkipped)
{
    EXPECT_EQ(CodesToRecreate({" A01 ", "", "   ", "B02"}), (std::vector<std::string>{"A01", "B02"}));
    EXPECT_TRUE(CodesToRecreate({}).empty());
}

TEST(ServerSetup, EveryStepRunsAndAFailureIsReportedAsAFailure)
{
    int ran = 0;
    const std::vector<TSetupStep> steps = {
        {"一成功", "一出错：", [&] { ++ran; throw std::runtime_error("库不能装载"); }, {}, {}},
        {"二成功", "二出错：", [&] { ++ran; }, {}, {}},
        {"三成功", "三出错：", [&] { ++ran; }, [] { return true; }, "三已存在"},
        {"四成功", "四出错：", [&] { ++ran; throw std::runtime_error("服务不能启动"); }, [] { return false; }, "x"},
    };
    EXPECT_EQ(RunSetupSteps(steps),
              (std::vector<std::string>{"一出错：库不能装载", "二成功", "三已存在", "四出错：服务不能启动"}));
    EXPECT_EQ(ran, 3);
}

TEST(ServerSetup, TheServiceListensOnTheLoopbackAddressOnly)
{
    const std::string unit = ServiceUnitText("/opt/dumo/");
    EXPECT_NE(unit.find("ExecStart=\"/opt/dumo/dumoserver\" --data \"/opt/dumo/data\""), std::string::npos);
    EXPECT_EQ(unit.find("--bind"), std::string::npos);
}

TEST(TemplateFiles, RptAppendedUnlessTheNameEndsSo)
{
    EXPECT_EQ(EnsureRptExtension("labels.txt"), "labels.txt.rpt");
    EXPECT_EQ(EnsureRptExtension("LABELS.RPT"), "LABELS.RPT");
    EXPECT_EQ(EnsureRptExtension("a.Rpt"), "a.Rpt");
    EXPECT_EQ(EnsureRptExtension("rpt"), "rpt.rpt");
}

TEST(DictionaryExport, TheVersionMustBeAPlainFileName)
{
    EXPECT_TRUE(IsPlainFileName("8.5.85"));
    EXPECT_TRUE(IsPlainFileName("版本 1"));
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "x\n"})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}
