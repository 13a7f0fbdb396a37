#pragma once
// Gregorian dates of 1901 to 2050 turned into Chinese lunar months and days, for lunar birthdays.
#include <string>

#include "core/DateTime.h"

// Day of the year, 1 for 1 January.
int GetDayOfYear(TDateTime date);
// month * 100 + day; negative for a leap month (the leap 4th month, day 5, is -405); 0 outside 1901-2050.
int GetLunarMonthDay(TDateTime date);
// "四月", "冬月"; "闰四" for a leap month; empty outside the table's years.
std::string GetLunarMonthName(TDateTime date);
// "初一" ... "三十"; empty outside the table's years.
std::string GetLunarDayName(TDateTime date);
// Month name then day name: "四月初一", "闰二初一".
std::string GetLunarDateText(TDateTime date);
// Today's lunar month and day as a date of the current Gregorian year (the leap sign dropped).
TDateTime GetLunarToday();
// The same for a given "today". A lunar day that the Gregorian month lacks (2-30, 4-31 ...) becomes the
// month's last day, so lunar birthday windows still open on such days.
TDateTime GetLunarToday(TDateTime today);
