/*
 * Tests the plain rules behind the administration windows, with no window or service running. It
 * covers the default rights string each user type gets, how rights are read and merged, how
 * password boxes are compared, which lost codes are recreated, how setup steps report, the service
 * unit text, the template file extension and the dictionary export's version name. Each test calls
 * one free function with literal inputs and compares the whole result, so a changed rule shows up
 * as a changed string or list.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "admin/MaintenanceSteps.h"
#include "admin/UserRights.h"
#include "admin/frmReport.h"
#include "admin/frmTblFieldAttrib.h"

namespace {

// Turns a rights string into the 1-based numbers of its '1' characters, the same numbering
// RightGranted and MergeRights use. For "0101" it gives {2, 4}; any character other than '1'
// counts as not granted.
std::vector<int> Granted(const std::string& rights)
{
    std::vector<int> ids;
    for (size_t i = 0; i < rights.size(); ++i)
        if (rights[i] == '1') ids.push_back(static_cast<int>(i) + 1);
    return ids;
}

}  // namespace

// The strings a new user's type gives, character for character, with the rights each grants read off by number.
TEST(UserRights, DefaultsByTypeAndUnknownTypeKeepsTheRights)
{
    // Each row pairs a user type with its exact default string and the numbers Granted reads from
    // it. A changed default then fails both the string check and the list check, and the list
    // names the rights that moved.
    const struct {
        const char* type;
        const char* rights;
        std::vector<int> granted;
    } defaults[] = {
        {kClerkType,
         "000000000000000110011100111001110010000011001000001101100000000000000000000000000000000000000000000000000110"
         "011000000001000000000100000000000000000000000000000000000000000000000000",
         {16, 17, 20, 21, 22, 25, 26, 27, 30, 31, 32, 35, 41, 42, 45, 51, 52, 54, 55, 106, 107, 110, 111, 120, 130}},
        {kBackOfficeType,
         "000010010000000111111111110000111110000011111000001111100011110000000000000000000000111100111111101100010110"
         "011111100001111111110111001000110100000110000000000000000000000000000000",
         {5,   8,   16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  31,  32,  33,  34,  35,  41,  42,  43,
          44,  45,  51,  52,  53,  54,  55,  59,  60,  61,  62,  85,  86,  87,  88,  91,  92,  93,  94,  95,  96,
          97,  99,  100, 104, 106, 107, 110, 111, 112, 113, 114, 115, 120, 121, 122, 123, 124, 125, 126, 127, 128,
          130, 131, 132, 135, 139, 140, 142, 148, 149}},
    };
    for (const auto& d : defaults) {
        SCOPED_TRACE(d.type);
        // For these two known types the second argument plays no part in the result, as the "x"
        // shows. The string must still be exactly rights::kCount characters long.
        const std::string rights = DefaultRightsOfType(d.type, "x");
        EXPECT_EQ(rights.size(), rights::kCount);
        EXPECT_EQ(rights, d.rights);
        EXPECT_EQ(Granted(rights), d.granted);
    }
    // A clerk is not given the cost columns: right 101 is the back office's to grant.
    EXPECT_FALSE(RightGranted(DefaultRightsOfType(kClerkType, ""), rights::SeeCostPrice));
    // A type the rules do not know returns the given string unchanged instead of a default.
    EXPECT_EQ(DefaultRightsOfType("店长", "0101"), "0101");
}

TEST(UserRights, MergeChangesOnlyTheShownRightsAndGrowsForRightsBeyondTheString)
{
    const std::string given = "1111000000";
    // A group filter shows rights 2 and 5 only: 2 untucked, 5 ticked; the others keep their characters.
    EXPECT_EQ(MergeRights(given, {{2, false}, {5, true}}), "1011100000");
    // Right 4 lies beyond a one-character string, so the string grows: rights 2 and 3 are filled
    // with '0' before the fourth is set.
    EXPECT_EQ(MergeRights("1", {{4, true}}), "1001");
    EXPECT_EQ(MergeRights(given, {}), given);
    EXPECT_TRUE(RightGranted("01", 2));
    // A right past the end of the string, or right 0, reads as not granted instead of failing.
    EXPECT_FALSE(RightGranted("01", 3));
    EXPECT_FALSE(RightGranted("01", 0));
}

TEST(UserRights, PasswordBoxesAgreeWithoutTheirOuterBlanks)
{
    // Only the outer blanks are dropped. Inner blanks still count, which is why "a b" and "ab"
    // differ below.
    EXPECT_TRUE(PasswordsAgree("abc  ", "abc"));
    EXPECT_TRUE(PasswordsAgree(" a b", "a b "));
    EXPECT_FALSE(PasswordsAgree("abc", "abd"));
    EXPECT_FALSE(PasswordsAgree("a b", "ab"));
}

TEST(LostCodes, TrimmedAndBlankCodesSkipped)
{
    // Codes are trimmed and blank ones are dropped; the order of the remaining codes is kept.
    EXPECT_EQ(CodesToRecreate({" A01 ", "", "   ", "B02"}), (std::vector<std::string>{"A01", "B02"}));
    EXPECT_TRUE(CodesToRecreate({}).empty());
}

TEST(ServerSetup, EveryStepRunsAndAFailureIsReportedAsAFailure)
{
    // ran counts the actions that actually run. Step three's check returns true, so it reports its
    // own text and skips its action. That is why only three of the four actions run.
    int ran = 0;
    const std::vector<TSetupStep> steps = {
        {"一成功", "一出错：", [&] { ++ran; throw std::runtime_error("库不能装载"); }, {}, {}},
        {"二成功", "二出错：", [&] { ++ran; }, {}, {}},
        {"三成功", "三出错：", [&] { ++ran; }, [] { return true; }, "三已存在"},
        {"四成功", "四出错：", [&] { ++ran; throw std::runtime_error("服务不能启动"); }, [] { return false; }, "x"},
    };
    // Each step yields one line: its success text, or its failure prefix followed by the exception
    // message. A throw in one step does not stop the later steps.
    EXPECT_EQ(RunSetupSteps(steps),
              (std::vector<std::string>{"一出错：库不能装载", "二成功", "三已存在", "四出错：服务不能启动"}));
    EXPECT_EQ(ran, 3);
}

TEST(ServerSetup, TheServiceListensOnTheLoopbackAddressOnly)
{
    // The program files and the data folder are joined onto the folder exactly as given (it ends
    // in '/') and quoted. The test reads the absence of any --bind option as the service listening
    // on loopback only.
    const std::string unit = ServiceUnitText("/opt/dumo/");
    EXPECT_NE(unit.find("ExecStart=\"/opt/dumo/dumoserver\" --data \"/opt/dumo/data\""), std::string::npos);
    EXPECT_EQ(unit.find("--bind"), std::string::npos);
}

TEST(TemplateFiles, RptAppendedUnlessTheNameEndsSo)
{
    // ".rpt" is matched without regard to case. A bare "rpt" has no dot, so it still gets the
    // suffix.
    EXPECT_EQ(EnsureRptExtension("labels.txt"), "labels.txt.rpt");
    EXPECT_EQ(EnsureRptExtension("LABELS.RPT"), "LABELS.RPT");
    EXPECT_EQ(EnsureRptExtension("a.Rpt"), "a.Rpt");
    EXPECT_EQ(EnsureRptExtension("rpt"), "rpt.rpt");
}

TEST(DictionaryExport, TheVersionMustBeAPlainFileName)
{
    // Dots and non-ASCII letters are accepted. An empty name, ".", "..", any slash or backslash,
    // and a newline are refused, so the version cannot point outside the export folder.
    EXPECT_TRUE(IsPlainFileName("8.5.85"));
    EXPECT_TRUE(IsPlainFileName("版本 1"));
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "x\n"})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}
