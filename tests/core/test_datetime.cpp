/*
 * Checks the date-time helpers, which hold a moment as a day count from 1899-12-30 with the time
 * of day as the fraction. The tests cover encoding and decoding, leap years, formatting and strict
 * parsing by pattern, the lenient ParseAnyDateTime, and month steps. Most of them run a table of
 * cases in a loop, and SCOPED_TRACE names the case that fails. Invalid parts raise EConvertError,
 * and parse errors carry the refused text.
 */
#include <gtest/gtest.h>

#include "core/DateTime.h"
#include "core/Errors.h"

namespace {

struct DayCase { int y, m, d; double serial; };

TEST(DateTime, DayNumbersTable)
{
    // Serial 0 is 1899-12-30. 1900-01-01 is 2, and January's 31 days make Feb 1 = 33; a non-leap
    // February adds 28, so Mar 1 = 61.
    const DayCase cases[] = {
        {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2}, {1899, 12, 29, -1},
        {1900, 3, 1, 61},          // 1900 is no leap year
        {2000, 2, 29, 36585}, {2000, 3, 1, 36586}, {2024, 1, 5, 45296},
        {1800, 1, 1, -36522}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
    };
    // Each case is checked both ways, so encoding and decoding must be exact inverses on whole
    // days.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
        DateParts p = DecodeDate(c.serial);
        EXPECT_EQ(p.year, c.y);
        EXPECT_EQ(p.month, c.m);
        EXPECT_EQ(p.day, c.d);
    }
}

TEST(DateTime, LeapYearsAndInvalidDates)
{
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2100, 2), 28);
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2023, 13, 1), EConvertError);
    EXPECT_THROW(EncodeDate(2023, 4, 31), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(1, 60, 0), EConvertError);
}

TEST(DateTime, TimeOfDayBeforeTheEpochIsThePositiveFraction)
{
    // -1.25: the day before 1899-12-30, at 06:00.
    DateParts d = DecodeDate(-1.25);
    // The integer part picks the day and the fraction's size is the time, so -1.25 is day -1 at
    // 0.25 of a day, which is 06:00. Parsing the same text gives -1.25 back.
    TimeParts t = DecodeTime(-1.25);
    EXPECT_EQ(d.day, 29);
    EXPECT_EQ(t.hour, 6);
    EXPECT_EQ(FormatDateTime(kDateTimeFormat, -1.25), "1899-12-29 06:00:00");
    EXPECT_EQ(ParseDateTime("1899-12-29 06:00:00", kDateTimeFormat), -1.25);
    // Sunday counts as 1, so 2024-01-07, a Sunday, gives 1, and serial -1 gives 6.
    EXPECT_EQ(DayOfWeek(0), 7);          // 1899-12-30 was a Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 7)), 1);
    EXPECT_EQ(DayOfWeek(-1), 6);
}

TEST(DateTime, MillisecondRoundingCarriesIntoTheNextDay)
{
    // 0.9999999999 of a day is about 86399.99999 s, which rounds to 86400000 ms, one whole day.
    // Formatting must therefore carry into the next date at midnight.
    TDateTime almost = EncodeDate(2024, 1, 5) + 0.9999999999;
    EXPECT_EQ(FormatDateTime(kDateTimeFormat, almost), "2024-01-06 00:00:00");
}

struct FormatCase { const char* pattern; const char* text; };

TEST(DateTime, FormatTable)
{
    TDateTime dt = EncodeDate(2024, 3, 7) + EncodeTime(9, 5, 4, 45);
    // "mm" means minutes only right after an hour token and the month anywhere else, so in
    // "hh:mm:mm" the second one prints 03. Quoted text is copied as it stands.
    const FormatCase cases[] = {
        {"yyyy-MM-dd", "2024-03-07"},
        {"hh:nn:ss", "09:05:04"},
        {"hh:mm:ss", "09:05:04"},          // mm after an hour is minutes
        {"yymmdd", "240307"},              // elsewhere months
        {"yyyy.MM", "2024.03"},
        {"yyyy.MM.dd", "2024.03.07"},
        {"yyyy-MM-dd hh:nn:ss.zzz", "2024-03-07 09:05:04.045"},
        {"d/m/yy h:n", "7/3/24 9:5"},
        {"yyyy\"年\"M\"月\"d\"日\"", "2024年3月7日"},
        {"yyyyMMdd'T'hhnnss", "20240307T090504"},
        {"dd hh mm", "07 09 05"},
        {"hh:mm:mm", "09:05:03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FormatDateTime(c.pattern, dt), c.text);
    }
}

TEST(DateTime, ParseRoundTripsTheSystemFormats)
{
    TDateTime dt = EncodeDate(1987, 11, 30) + EncodeTime(23, 59, 59);
    // Each built-in pattern must survive format, parse and format unchanged; patterns without a
    // time lose it, so texts are compared rather than values.
    for (auto p : {kDateTimeFormat, kDateFormat, kTimeFormat, kMonthFormat, kDotDateFormat}) {
        SCOPED_TRACE(std::string(p));
        std::string text = FormatDateTime(p, dt);
        EXPECT_EQ(FormatDateTime(p, ParseDateTime(text, p)), text);
    }
    EXPECT_EQ(ParseDateTime("1987.11", kMonthFormat), EncodeDate(1987, 11, 1));
    EXPECT_EQ(ParseDateTime("12:30:00", kTimeFormat), EncodeTime(12, 30, 0));
}

TEST(DateTime, ParseRejectsBadTextWithItsName)
{
    // Each text fails kDateFormat through a bad day or month, a short or missing part, trailing
    // text, emptiness, another separator, or a time.
    const char* bad[] = {"2024-02-30", "2024-13-01", "2024-1-", "24-01-01", "2024-01-01x", "", "2024/01/01",
                         "2024-01-01 25:00:00"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseDateTime(text, kDateFormat), EConvertError);
    }
    try {
        StrToDate("2024-02-30");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("2024-02-30"), std::string::npos);
    }
    // The time and the seconds are optional; DateTimeToStr leaves the time out only at exact
    // midnight.
    EXPECT_EQ(StrToDateTime("2024-03-07 10:20"), EncodeDate(2024, 3, 7) + EncodeTime(10, 20, 0));
    EXPECT_EQ(StrToDateTime("2024-03-07"), EncodeDate(2024, 3, 7));
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 7)), "2024-03-07");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 7) + EncodeTime(0, 0, 1)), "2024-03-07 00:00:01");
}

struct AnyCase { const char* text; int y, mo, d, h, mi, s, ms; };

TEST(DateTime, ParseAnyDateTimeForms)
{
    // Separators may be '-', '.', '/' or none, blanks are trimmed, and fraction digits past three
    // are cut, so ".123456" gives 123 ms and ".5" gives 500.
    const AnyCase cases[] = {
        {"2024-03-07", 2024, 3, 7, 0, 0, 0, 0},
        {"2024-03-07 23:59:59", 2024, 3, 7, 23, 59, 59, 0},
        {"2024-03-07 08:00:01.5", 2024, 3, 7, 8, 0, 1, 500},
        {"2024-03-07 08:00:01.123456", 2024, 3, 7, 8, 0, 1, 123},
        {"2024.03.07", 2024, 3, 7, 0, 0, 0, 0},
        {"2024.3.7 10:20", 2024, 3, 7, 10, 20, 0, 0},
        {"2024/03/07", 2024, 3, 7, 0, 0, 0, 0},
        {"20240307", 2024, 3, 7, 0, 0, 0, 0},
        {"2024-03-07T08:09:10", 2024, 3, 7, 8, 9, 10, 0},
        {" 1850-06-15 12:00:00 ", 1850, 6, 15, 12, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TDateTime dt = ParseAnyDateTime(c.text);
        DateParts d = DecodeDate(dt);
        TimeParts t = DecodeTime(dt);
        EXPECT_EQ(d.year, c.y);
        EXPECT_EQ(d.month, c.mo);
        EXPECT_EQ(d.day, c.d);
        EXPECT_EQ(t.hour, c.h);
        EXPECT_EQ(t.minute, c.mi);
        EXPECT_EQ(t.second, c.s);
        EXPECT_EQ(t.msec, c.ms);
    }
    EXPECT_EQ(ParseAnyDateTime("10:30:00"), EncodeTime(10, 30, 0));
    for (const char* bad : {"", "abc", "2024-03", "2024-03/07", "2024-02-30", "20241301", "2024-03-07 10",
                            "2024-03-07X10:00", "2024-03-07 10:61", "202403071"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseAnyDateTime(bad), EConvertError);
    }
}

TEST(DateTime, IncMonthClampsTheDay)
{
    // The day is clamped to the target month's length, as in Jan 31 → Feb 29 in 2024. Fourteen
    // months from 2023-11 crosses into 2025-01.
    EXPECT_EQ(DateToStr(IncMonth(EncodeDate(2024, 1, 31), 1)), "2024-02-29");
    EXPECT_EQ(DateToStr(IncMonth(EncodeDate(2023, 3, 31), -1)), "2023-02-28");
    EXPECT_EQ(DateToStr(IncMonth(EncodeDate(2023, 11, 15), 14)), "2025-01-15");
    // The time of day survives the step, so noon stays 0.5.
    TDateTime withTime = EncodeDate(2024, 1, 10) + EncodeTime(12, 0, 0);
    EXPECT_EQ(TimeOf(IncMonth(withTime, 1)), 0.5);
}

}  // namespace
