/*
 * Tests for the route table that maps route names to service paths, and for the rights string of
 * the user record. ServerRoutes builds a name/value packet like the one a login supplies.
 * AddRoutes appends its rows to the table's Routes dataset, and GetPath looks a name up without
 * regard to case, taking the first row that matches. The rights test checks HasRight by one-based
 * character position and also pins two global defaults.
 */
#include <gtest/gtest.h>

#include "core/Errors.h"
#include "gateway/RouteTable.h"
#include "gateway/UserInfo.h"

namespace {

// Builds a two-column packet with fields name and value, each 255 wide, one row per pair in the
// given order. AddRoutes needs both columns to be present.
TDataPacket ServerRoutes(const std::vector<std::pair<std::string, std::string>>& rows)
{
    TDataSet t;
    t.AddFieldDef("name", FieldType::String, 255);
    t.AddFieldDef("value", FieldType::String, 255);
    t.CreateDataSet();
    for (const auto& [name, path] : rows) t.AppendRecord({Value(name), Value(path)});
    return t.Data();
}

TEST(RouteTable, BuiltInRoutes)
{
    TRouteTable table;
    // Eight built-in rows exist before any server rows are added, and the later counts start from
    // this number.
    EXPECT_EQ(table.Routes.RecordCount(), 8);
    EXPECT_EQ(table.GetPath("DALURL_Login_GetWebHost"), "/api/login/getwebhost");
    EXPECT_EQ(table.GetPath("dalurl_login_backend"), "/api/login/backend");
    EXPECT_EQ(table.GetPath("DALURL_RegAccount_GetAccountId"), "/api/regaccount/GetAccountId");   // case kept
    EXPECT_EQ(table.GetPath("DALURL_RegAccount_GetEmailCode"), "/api/regaccount/getemailcode");
    EXPECT_EQ(table.GetPath("DALURL_Color_GetAll"), "");
}

TEST(RouteTable, FirstRowOfANameWinsAcrossLogins)
{
    TRouteTable table;
    table.AddRoutes(ServerRoutes({{"DALURL_Login_BackEnd", "/other/backend"},
                                  {"DALURL_Color_GetAll", "  /api/color/getall  "},
                                  {"DALURL_Color_GetAll", "/api/color/second"}}));
    table.AddRoutes(ServerRoutes({{"dalurl_color_getall", "/another/account"}, {"DALURL_Size_GetAll", "/api/size"}}));
    // All five server rows are appended, duplicates included, so lookup order rather than
    // insertion decides which row wins.
    EXPECT_EQ(table.Routes.RecordCount(), 8 + 5);
    EXPECT_EQ(table.GetPath("DALURL_Login_BackEnd"), "/api/login/backend");
    // The first row for the name, from the first call, wins over both later rows, and the blanks
    // around its path are trimmed.
    EXPECT_EQ(table.GetPath("DALURL_COLOR_GETALL"), "/api/color/getall");
    EXPECT_EQ(table.GetPath("DALURL_Size_GetAll"), "/api/size");
}

TEST(RouteTable, PacketWithoutTheColumnsRaises)
{
    TRouteTable table;
    TDataSet t;
    t.AddFieldDef("name", FieldType::String, 255);
    t.CreateDataSet();
    t.AppendRecord({Value("DALURL_X")});
    // A packet without the value column raises, and the count below shows that the failed call
    // added no row.
    EXPECT_THROW(table.AddRoutes(t.Data()), EDatabaseError);
    table.AddRoutes(TDataPacket());          // the null packet adds nothing
    EXPECT_EQ(table.Routes.RecordCount(), 8);
    // Once the Routes dataset is closed, lookup gives an empty path instead of raising.
    table.Routes.Close();
    EXPECT_EQ(table.GetPath("DALURL_Login_BackEnd"), "");
}

struct RightCase { const char* rights; int index; bool granted; };

TEST(UserInfo, RightsByPosition)
{
    const RightCase cases[] = {
        {"101", 1, true}, {"101", 2, false}, {"101", 3, true}, {"101", 4, false},
        {"101", 0, false}, {"101", -1, false}, {"", 1, false}, {"0x1", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rights) + " #" + std::to_string(c.index));
        TUserInfo user;
        user.SetRights(c.rights);
        // A position is granted only where its character is '1', so index 0, negatives and
        // positions past the end are refused; in "0x1" only position 3 qualifies.
        EXPECT_EQ(user.HasRight(c.index), c.granted);
    }
    // A fresh process starts with this closed month and an empty token for the current user.
    EXPECT_EQ(ClosedMonth, "2000.12");
    EXPECT_EQ(CurrentUser.Token, "");
}

}  // namespace
