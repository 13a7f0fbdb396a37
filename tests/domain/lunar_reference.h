#pragma once
// A second Chinese calendar for the tests, worked out from astronomy instead of a table: new moons and the
// sun's longitude after Meeus, "Astronomical Algorithms" (2nd ed., chapters 22, 25, 32 and 49, VSOP87 in
// its truncated form), days counted in China's time (UTC+8; before 1929 at Beijing's meridian).
#include <map>

namespace lunar_reference {

// Julian day number of a Gregorian date (noon based, so a whole number per civil day).
long DayNumber(int year, int month, int day);

// Moment (Julian ephemeris day, TT) of the k-th new moon after 6 January 2000.
double NewMoonJde(int k);
// Apparent geocentric longitude of the sun in degrees, at a Julian ephemeris day.
double SunApparentLongitude(double jde);
// Moment (JDE) at which the sun's apparent longitude reaches `degrees`, near `guessJde`.
double SunReachesJde(double degrees, double guessJde);
// TT - UT in seconds, for a decimal year.
double DeltaT(double year);
// The civil day (Julian day number) in China on which a moment given in TT falls.
long ChinaDay(double jde);

// Lunar month-day number of every civil day between 1 January of firstYear and 31 December of lastYear,
// by day number: month * 100 + day, negative in a leap month.
std::map<long, int> LunarDays(int firstYear, int lastYear);

}  // namespace lunar_reference
