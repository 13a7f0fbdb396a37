#include <gtest/gtest.h>

#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Errors.h"
#include "dal/DalVip.h"
#include "domain/HasList.h"
#include "core/LunarCalendar.h"
#include "lunar_reference.h"

namespace {

struct LunarCase {
    int y, m, d;
    int monthDay;
    const char* text;
};

TEST(LunarCalendar, MonthDayAndTextOfKnownDates) {
    const LunarCase cases[] = {
        {1901, 1, 1, 1111, "冬月十一"},
        {2024, 2, 10, 101, "一月初一"},
        {2025, 1, 29, 101, "一月初一"},
        {2026, 2, 17, 101, "一月初一"},
        {2023, 3, 22, -201, "闰二初一"},
        {2023, 4, 19, -229, "闰二廿九"},
        {2023, 4, 20, 301, "三月初一"},
        {2020, 5, 23, -401, "闰四初一"},
        {2020, 6, 21, 501, "五月初一"},
        {2000, 1, 1, 1125, "冬月廿五"},
        {2050, 12, 31, 1118, "冬月十八"},
        {2051, 1, 1, 0, ""},
        {1900, 12, 31, 0, ""},
    };
    for (const auto& c : cases) {
        const TDateTime dt = EncodeDate(c.y, c.m, c.d);
        EXPECT_EQ(GetLunarMonthDay(dt), c.monthDay) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(GetLunarDateText(dt), c.text) << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(LunarCalendar, MonthInProgressOnNewYearIsLeapWhenThePreviousYearEndsInOne) {
    // The leap 11th month of 2033 runs over 1 January 2034.
    const int lastOf2033 = GetLunarMonthDay(EncodeDate(2033, 12, 31));
    ASSERT_LT(lastOf2033, 0);
    const int firstOf2034 = GetLunarMonthDay(EncodeDate(2034, 1, 1));
    EXPECT_EQ(firstOf2034 / 100, lastOf2033 / 100);
    EXPECT_EQ(-firstOf2034 % 100, -lastOf2033 % 100 + 1);
}

TEST(LunarCalendar, DaysAdvanceByOneThroughTheWholeTable) {
    // Every day of the table moves the lunar day on by one or starts a month with 1, never skipping.
    int prev = GetLunarMonthDay(EncodeDate(1901, 1, 1));
    for (TDateTime dt = EncodeDate(1901, 1, 2); dt <= EncodeDate(2050, 12, 31); dt += 1) {
        const int cur = GetLunarMonthDay(dt);
        const int prevDay = std::abs(prev) % 100, curDay = std::abs(cur) % 100;
        if (curDay == 1) {
            ASSERT_TRUE(prevDay == 29 || prevDay == 30) << DateToStr(dt);
        } else {
            ASSERT_EQ(curDay, prevDay + 1) << DateToStr(dt);
            ASSERT_EQ(cur / 100, prev / 100) << DateToStr(dt);
        }
        prev = cur;
    }
}

TEST(LunarCalendar, ReferenceAgreesWithPublishedMoments) {
    // Meeus' worked examples: the new moon of February 1977, the sun on 13 October 1992 (apparent
    // longitude 199 degrees 54' 21.818"), the June solstice of 1962 (JDE 2437837.39245, full VSOP87).
    EXPECT_NEAR(lunar_reference::NewMoonJde(-283), 2443192.65118, 1e-5);
    EXPECT_NEAR(lunar_reference::SunApparentLongitude(2448908.5), 199 + 54 / 60.0 + 21.818 / 3600, 1.0 / 3600);
    EXPECT_NEAR(lunar_reference::SunReachesJde(90, 2437837.0), 2437837.39245, 60.0 / 86400);
}

TEST(LunarCalendar, EveryDayOfTheTableAgreesWithNewMoonsAndSolarTerms) {
    // Month starts from the new moons, the 11th month holding the winter solstice, a leap month where a
    // year has thirteen months and one of them holds no major solar term.
    const std::map<long, int> reference = lunar_reference::LunarDays(1901, 2050);
    const long first = lunar_reference::DayNumber(1901, 1, 1);
    ASSERT_EQ(reference.size(), size_t(lunar_reference::DayNumber(2050, 12, 31) - first + 1));
    int wrong = 0;
    for (const auto& [day, expected] : reference) {
        const TDateTime dt = EncodeDate(1901, 1, 1) + double(day - first);
        const int got = GetLunarMonthDay(dt);
        if (got != expected && ++wrong <= 10) ADD_FAILURE() << DateToStr(dt) << ": " << got << ", expected " << expected;
    }
    EXPECT_EQ(wrong, 0);
}

// Whether a member whose stored birthday has this "MM-dd" is listed.
bool Listed(const TBirthdayWindow& w, const std::string& monthDay) {
    for (const TBirthdayWindow::Range& r : w.Ranges)
        if (monthDay >= r.Begin && monthDay <= r.End) return true;
    return false;
}

std::vector<std::string> ListedOf(const TBirthdayWindow& w) {
    std::vector<std::string> out;
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= DaysInMonth(2000, m); ++d) {
            char text[16];
            std::snprintf(text, sizeof text, "%02d-%02d", m, d);
            if (Listed(w, text)) out.push_back(text);
        }
    return out;
}

TEST(LunarBirthdays, WindowsOverAMonthOfTwentyNineDays) {
    struct Case {
        int y, m, d, days;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        // 腊月廿八 of a twelfth month of 29 days: the new year's first days follow.
        {2025, 1, 27, 3, {"01-01", "01-02", "12-28", "12-29"}},
        // 五月廿八 of 2026, 五月 of 29 days: no 五月三十.
        {2026, 7, 12, 3, {"05-28", "05-29", "06-01", "06-02"}},
        // 二月廿九 of 2025, a year whose February has 28 days: listed once, on its own day.
        {2025, 3, 28, 0, {"02-29"}},
        {2025, 3, 27, 0, {"02-28"}},
        // The leap second month of 2023 after the second: its days are listed as the second month's.
        {2023, 3, 20, 3, {"02-01", "02-02", "02-29"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListedOf(TDalVip::LunarBirthdayWindow(EncodeDate(c.y, c.m, c.d), c.days)), c.listed)
            << c.y << "-" << c.m << "-" << c.d << " + " << c.days;
}

TEST(LunarBirthdays, NoCalendarBeyondTheTableIsSaid) {
    try {
        TDalVip::LunarBirthdayWindow(EncodeDate(2050, 12, 30), 3);
        ADD_FAILURE() << "a window into 2051";
    } catch (const EDumoError& e) {
        EXPECT_NE(std::string(e.what()).find("没有2051年的农历日历"), std::string::npos) << e.what();
    }
    EXPECT_THROW(TDalVip::LunarBirthdayWindow(EncodeDate(1900, 12, 31), 0), EDumoError);
    EXPECT_THROW(TDalVip::LunarBirthdayWindow(EncodeDate(2051, 1, 1), 0), EDumoError);
    EXPECT_NO_THROW(TDalVip::LunarBirthdayWindow(EncodeDate(2050, 12, 31), 0));
}

// Every day of the table and the day counts a shop sets, against the calendar worked out from the new moons:
// the reminder lists the lunar month-days of the days from today on, each day turned into its own, among
// every month-day a stored birthday can carry.
TEST(LunarBirthdays, EveryDayOfTheTableListsTheMonthDaysOfTheDaysAhead) {
    const std::map<long, int> reference = lunar_reference::LunarDays(1901, 2050);
    const long first = lunar_reference::DayNumber(1901, 1, 1);
    std::vector<int> lunar;   // |month-day| by day from the first
    for (const auto& [day, monthDay] : reference) lunar.push_back(std::abs(monthDay));
    ASSERT_EQ(long(lunar.size()), lunar_reference::DayNumber(2050, 12, 31) - first + 1);
    std::vector<std::pair<int, std::string>> stored;   // month * 100 + day and its "MM-dd"
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= DaysInMonth(2000, m); ++d) {
            char text[16];
            std::snprintf(text, sizeof text, "%02d-%02d", m, d);
            stored.emplace_back(m * 100 + d, text);
        }
    for (const int days : {0, 3, 7, 30}) {
        int wrongDays = 0;
        for (size_t i = 0; i + days < lunar.size(); ++i) {
            std::bitset<1300> expected;
            for (int k = 0; k <= days; ++k) expected.set(size_t(lunar[i + k]));
            const TDateTime today = EncodeDate(1901, 1, 1) + double(i);
            const TBirthdayWindow w = TDalVip::LunarBirthdayWindow(today, days);
            std::string wrong;
            for (const auto& [code, text] : stored)
                if (Listed(w, text) != expected.test(size_t(code))) wrong += (expected.test(size_t(code)) ? " -" : " +") + text;
            if (!wrong.empty() && ++wrongDays <= 5) ADD_FAILURE() << DateToStr(today) << " + " << days << ":" << wrong;
        }
        EXPECT_EQ(wrongDays, 0) << "days ahead " << days;
    }
}

TEST(LunarCalendar, DayOfYearCountsLeapFebruary) {
    EXPECT_EQ(GetDayOfYear(EncodeDate(2024, 1, 1)), 1);
    EXPECT_EQ(GetDayOfYear(EncodeDate(2024, 3, 1)), 61);
    EXPECT_EQ(GetDayOfYear(EncodeDate(2023, 3, 1)), 60);
    EXPECT_EQ(GetDayOfYear(EncodeDate(2024, 12, 31)), 366);
}

TEST(LunarCalendar, LunarTodayIsPlacedInTheGregorianYear) {
    const struct { int y, m, d; int ey, em, ed; } cases[] = {
        {2024, 2, 10, 2024, 1, 1},     // new year's day
        {2023, 3, 22, 2023, 2, 1},     // leap sign dropped
        {2000, 1, 1, 2000, 11, 25},    // month in progress from the year before
        // days the Gregorian month lacks give its last day instead of an invalid date
        {2023, 4, 19, 2023, 2, 28},    // leap 2nd month, day 29
        {2024, 4, 8, 2024, 2, 29},     // 2nd month, day 30 in a leap year
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateToStr(GetLunarToday(EncodeDate(c.y, c.m, c.d))), DateToStr(EncodeDate(c.ey, c.em, c.ed)))
            << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(LunarCalendar, LunarTodayKeepsMonthAndClampsOnlyMissingDays) {
    int clamped = 0;
    for (TDateTime dt = EncodeDate(2020, 1, 1); dt <= EncodeDate(2030, 12, 31); dt += 1) {
        const int r = std::abs(GetLunarMonthDay(dt));
        const DateParts got = DecodeDate(GetLunarToday(dt));
        const int year = DecodeDate(dt).year;
        ASSERT_EQ(got.year, year);
        ASSERT_EQ(got.month, r / 100);
        const int last = DaysInMonth(year, r / 100);
        ASSERT_EQ(got.day, r % 100 > last ? last : r % 100) << DateToStr(dt);
        if (r % 100 > last) ++clamped;
    }
    EXPECT_GT(clamped, 0);
}

TEST(HasList, FlagsAreASetOfCellsWithCodesBlindToCase) {
    THasList flags;
    flags.SetFlag("A100", 3, 7, 1);
    flags.SetFlag("A100", 3, 7, 1);
    EXPECT_EQ(flags.Items.RecordCount(), 1);
    EXPECT_TRUE(flags.Contains("a100", 3, 7));
    EXPECT_FALSE(flags.Contains("A100", 3, 8));

    flags.SetFlag("A100", 3, 0, 1);   // size 0 is a cell too
    EXPECT_TRUE(flags.Contains("A100", 3, 0));
    flags.SetFlag("A100", 0, 7, 1);   // no colour: ignored
    flags.SetFlag("", 3, 7, 1);       // no code: ignored
    flags.SetFlag("B1", 3, 7, 2);     // unknown mode: ignored
    EXPECT_EQ(flags.Items.RecordCount(), 2);

    flags.SetFlag("a100", 3, 7, 0);
    EXPECT_FALSE(flags.Contains("A100", 3, 7));
    flags.SetFlag("A100", 3, 7, 0);   // absent: nothing happens
    EXPECT_EQ(flags.Items.RecordCount(), 1);
    flags.Clear();
    EXPECT_EQ(flags.Items.RecordCount(), 0);
}

}  // namespace
