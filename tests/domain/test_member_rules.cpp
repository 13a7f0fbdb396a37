/*
 * Tests the member windows' rules: the messages returned when a card, member type, points entry or
 * top-up is refused, the parsing of imported cells, the report's quick date ranges, the filter
 * rows of the left-hand list, the reminder settings, password comparison and the birthday
 * reminder's month-day windows. Each test walks a table of cases through one free function, or
 * through TDalVip::BirthdayWindow, and compares the result. No state is shared, so the tests can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dal/DalVip.h"
#include "domain/MemberRules.h"

using namespace members;

TEST(MemberRules, CardAndDiscountOfTheEditor) {
    EXPECT_EQ(CardProblem(""), "会员卡号不能为空！");
    EXPECT_EQ(CardProblem("   "), "会员卡号不能为空！");
    EXPECT_EQ(CardProblem(" V1"), "会员卡号不能有空格！");
    EXPECT_EQ(CardProblem("V1 "), "会员卡号不能有空格！");
    EXPECT_EQ(CardProblem("V 1"), "");
    // Discounts above 1, negative ones and 0.005 all fall back to 1, while 0.01 is kept; so the
    // kept range reaches down to 0.01 and up to 1.
    for (const auto& [typed, kept] : {std::pair{9.0, 1.0}, {0.005, 1.0}, {0.85, 0.85}, {1.0, 1.0}, {0.01, 0.01}, {-1.0, 1.0}})
        EXPECT_DOUBLE_EQ(NormaliseDiscount(typed), kept) << typed;
}

TEST(MemberRules, TypesPointsAndTopUpsAreCheckedInTheOrderTheWindowsTell) {
    struct Type { const char* name; double pile, pile2, discount; const char* problem; };
    // A range whose bounds are equal (100 and 100) is refused. A discount of 0 or 1.5 is refused
    // and 1 is accepted, so the allowed range includes 1 and excludes 0.
    for (const Type& t : {Type{"", 1, 2, 0.5, "类型名称不能为空！"}, Type{"金卡", 100, 100, 1, "积分区间设置不正确！"},
                          Type{"金卡", 1, 2, 0, "消费折扣设置不正确，只能在 0-1 之间！"},
                          Type{"金卡", 1, 2, 1.5, "消费折扣设置不正确，只能在 0-1 之间！"}, Type{"金卡", 1, 2, 1, ""}})
        EXPECT_EQ(TypeProblem(t.name, t.pile, t.pile2, t.discount), t.problem) << t.name << t.pile << t.discount;

    struct Points { TPointsKind kind; int vip; double pile; const char* summary; const char* problem; };
    // Each case breaks one rule. A redeem of -5 with no summary reports the summary, so the
    // summary is checked before the number; an adjust of 0 with a summary reports the missing
    // number.
    for (const Points& p : {Points{TPointsKind::Adjust, 0, 5, "x", "未选择会员，不能保存!"},
                            Points{TPointsKind::Adjust, 1, 5, "", "必需输入调整说明!"},
                            Points{TPointsKind::Redeem, 1, -5, "", "必需输入兑换说明!"},
                            Points{TPointsKind::Redeem, 1, 30, "x", "积分兑换只能输入负数!"},
                            Points{TPointsKind::Redeem, 1, 0, "x", "必需输入使用积分!"},
                            Points{TPointsKind::Adjust, 1, 0, "积分调整", "必需输入增/减分数!"},   // the box left empty
                            Points{TPointsKind::Redeem, 1, -30, "x", ""},
                            Points{TPointsKind::Adjust, 1, -50, "x", ""}})
        EXPECT_EQ(PointsProblem(p.kind, p.vip, p.pile, p.summary), p.problem) << p.pile;

    struct TopUp { int vip; double real, rebate; const char* problem; };
    // A real amount of 0 is refused even with a rebate of 50. 50 with -50 sums to zero and is
    // refused. A negative real amount of -30 passes.
    for (const TopUp& t : {TopUp{0, 100, 0, "未选择会员，不能保存!"}, TopUp{1, 0, 50, "实收金额必需输入!"},
                           TopUp{1, 50, -50, "充值金额不能为0!"}, TopUp{1, -30, 0, ""}, TopUp{1, 100, 20, ""}})
        EXPECT_EQ(TopUpProblem(t.vip, t.real, t.rebate), t.problem) << t.real << "+" << t.rebate;
    // The credit is the real amount plus the rebate: 100 + 20 = 120.
    EXPECT_DOUBLE_EQ(TopUpCredit(100, 20), 120);
}

TEST(MemberRules, ImportCells) {
    struct Cell { const char* text; std::optional<long long> points; };
    // Only whole numbers are accepted, with an optional sign and surrounding spaces; decimals,
    // exponents, a lone sign and empty text give no value.
    for (const Cell& c : {Cell{"12", 12}, Cell{" -20 ", -20}, Cell{"+7", 7}, Cell{"12.5", std::nullopt},
                          Cell{"", std::nullopt}, Cell{"-", std::nullopt}, Cell{"1e3", std::nullopt},
                          Cell{"abc", std::nullopt}})
        EXPECT_EQ(WholePoints(c.text), c.points) << c.text;

    // Dots and dashes both separate the parts, with or without zero padding. A date in 1899 and 30
    // February give no value.
    EXPECT_EQ(ImportDate("2010.5.3"), EncodeDate(2010, 5, 3));
    EXPECT_EQ(ImportDate("2010-05-03"), EncodeDate(2010, 5, 3));
    EXPECT_EQ(ImportDate("1899.12.31"), std::nullopt);
    EXPECT_EQ(ImportDate("2010.2.30"), std::nullopt);
    EXPECT_EQ(ImportDate("tomorrow"), std::nullopt);
}

TEST(MemberRules, QuickRangesOfTheStoredValueReport) {
    const TDateTime march15 = EncodeDate(2026, 3, 15);
    struct Range { const char* name; TDateTime begin, end; };
    for (const Range& r : {Range{"今天", march15, march15}, Range{"昨天", march15 - 1, march15 - 1},
                           Range{"一周", march15 - 7, march15}, Range{"本月", EncodeDate(2026, 3, 1), march15},
                           Range{"上月", EncodeDate(2026, 2, 1), EncodeDate(2026, 2, 28)},
                           Range{"今年", EncodeDate(2026, 1, 1), march15},
                           Range{"去年", EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31)}}) {
        // Midday on 15 March is passed in, yet every bound is a whole day, so the time of day is
        // dropped. "一周" starts seven days back, so it spans eight days.
        const auto got = QuickRange(r.name, march15 + 0.5);
        ASSERT_TRUE(got) << r.name;
        EXPECT_EQ(got->first, r.begin) << r.name;
        EXPECT_EQ(got->second, r.end) << r.name;
    }
    // From January, "上月" reaches back to December of the year before.
    EXPECT_EQ(QuickRange("上月", EncodeDate(2026, 1, 10))->first, EncodeDate(2025, 12, 1));
    EXPECT_FALSE(QuickRange("明年", march15));
}

TEST(MemberRules, LeftListItemsGiveTheirFilterRows) {
    using Rows = std::vector<std::pair<std::string, std::string>>;
    struct Case { TMemberView view; int index; const char* text; int key; Rows rows; };
    // Index 0 gives no rows. The key fills the type, store and customer filters, and the text
    // fills the group and card-type filters. A group also adds isdeleted 0.
    for (const Case& c : {Case{TMemberView::Type, 0, "所有会员", 0, {}},
                          Case{TMemberView::Type, 1, "显示停用会员", 0, {{"isdeleted", "1"}}},
                          Case{TMemberView::Type, 2, "金卡", 7, {{"viptypeid", "7"}}},
                          Case{TMemberView::Group, 0, "所有会员", 0, {}},
                          Case{TMemberView::Group, 1, "老客", 0, {{"grouptype", "老客"}, {"isdeleted", "0"}}},
                          Case{TMemberView::Store, 3, "二号店", 12, {{"storeid", "12"}}},
                          Case{TMemberView::Customer, 1, "客户1", 4, {{"customerid", "4"}}},
                          Case{TMemberView::CardType, 2, "积分卡", 0, {{"ccardtype", "积分卡"}}}})
        EXPECT_EQ(MemberFilterRows(c.view, c.index, c.text, c.key), c.rows) << c.text;
}

TEST(MemberRules, ReminderSettingsAndPasswords) {
    // Only a whole number, trimmed of spaces and not negative, counts; anything else gives 0 days.
    for (const auto& [text, days] : {std::pair{"7", 7}, {"", 0}, {"abc", 0}, {"3.5", 0}, {"-2", 0}, {" 10 ", 10}})
        EXPECT_EQ(RemindRange(text), days) << text;
    // Leading and trailing spaces are ignored, but inner spaces are not.
    EXPECT_TRUE(SamePasswords(" 1234", "1234 "));
    EXPECT_FALSE(SamePasswords("1234", "12 34"));
}

// The reminder's month-day window runs over 31 December as two ranges.
TEST(MemberRules, BirthdayWindowsOverTheNewYear) {
    struct Case { TDateTime start; int days; std::vector<std::pair<std::string, std::string>> ranges; };
    // The days count after the start day, so 12-29 plus 7 ends on 01-05. 2028 is a leap year, so
    // 02-27 plus 3 passes 02-29 and ends on 03-01.
    for (const Case& c : {Case{EncodeDate(2026, 12, 29), 7, {{"12-29", "12-31"}, {"01-01", "01-05"}}},
                          Case{EncodeDate(2026, 12, 31), 1, {{"12-31", "12-31"}, {"01-01", "01-01"}}},
                          Case{EncodeDate(2026, 12, 31), 0, {{"12-31", "12-31"}}},
                          Case{EncodeDate(2026, 6, 1), 7, {{"06-01", "06-08"}}},
                          Case{EncodeDate(2028, 2, 27), 3, {{"02-27", "03-01"}}}}) {
        std::vector<std::pair<std::string, std::string>> ranges;
        for (const auto& r : TDalVip::BirthdayWindow(c.start, c.days).Ranges) ranges.emplace_back(r.Begin, r.End);
        EXPECT_EQ(ranges, c.ranges) << DateToStr(c.start) << " + " << c.days;
    }
}
