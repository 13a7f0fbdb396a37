#pragma once
// Dates and times as the platform counts them: days since 1899-12-30, the fraction is the time of day.
#include <string>
#include <string_view>

using TDateTime = double;

struct DateParts { int year = 1899, month = 12, day = 30; };
struct TimeParts { int hour = 0, minute = 0, second = 0, msec = 0; };

TDateTime EncodeDate(int year, int month, int day);          // EConvertError on an invalid date
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
DateParts DecodeDate(TDateTime dt);
TimeParts DecodeTime(TDateTime dt);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
int DayOfWeek(TDateTime dt);                                  // 1 = Sunday ... 7 = Saturday
TDateTime IncMonth(TDateTime dt, int months);                 // day clamped to the month's last day
TDateTime Now();                                              // local time
TDateTime Today();                                            // local date, no time
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);

// Format with the platform's pattern letters: yyyy yy MM M dd d hh h nn ss zzz; "mm" means minutes
// right after an hour and months elsewhere ("yymmdd" is a date). Text in double or single quotes is literal.
std::string FormatDateTime(std::string_view pattern, TDateTime dt);

// Parse text written with a pattern of the same letters; EConvertError naming the text and pattern when
// the text does not fit or names no valid date or time.
TDateTime ParseDateTime(std::string_view text, std::string_view pattern);
bool TryParseDateTime(std::string_view text, std::string_view pattern, TDateTime& out);

// The system's fixed formats.
inline constexpr std::string_view kDateFormat = "yyyy-MM-dd";
inline constexpr std::string_view kTimeFormat = "hh:nn:ss";
inline constexpr std::string_view kDateTimeFormat = "yyyy-MM-dd hh:nn:ss";
inline constexpr std::string_view kMonthFormat = "yyyy.MM";
inline constexpr std::string_view kDotDateFormat = "yyyy.MM.dd";

std::string DateToStr(TDateTime dt);                          // "yyyy-MM-dd"
std::string TimeToStr(TDateTime dt);                          // "hh:nn:ss"
std::string DateTimeToStr(TDateTime dt);                      // "yyyy-MM-dd hh:nn:ss" (date only when no time)
TDateTime StrToDate(std::string_view text);                   // "yyyy-MM-dd"; EConvertError
TDateTime StrToDateTime(std::string_view text);               // "yyyy-MM-dd[ hh:nn[:ss]]"; EConvertError
// Any of the forms the service receives: "yyyy-MM-dd[ hh:nn:ss[.zzz]]", "yyyy.MM.dd[ ...]", "yyyy/MM/dd",
// "yyyyMMdd", ISO "yyyy-MM-ddThh:nn:ss". EConvertError when none fits.
TDateTime ParseAnyDateTime(std::string_view text);
