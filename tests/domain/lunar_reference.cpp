/*
 * Works out a Chinese lunar calendar from astronomy rather than from a table. NewMoonJde gives the
 * moment of each new moon, and SunReachesJde iterates SunApparentLongitude to the moment the sun
 * stands at a given longitude. ChinaDay turns any such TT moment into a civil day number in
 * China's time, using DeltaT, so it can be compared with DayNumber. LunarDays ties these together:
 * it lists new moons and major solar terms as civil days. It then numbers each year's months from
 * the one holding a winter solstice and marks the first month without a major term as leap when
 * the year has thirteen.
 */
#include "lunar_reference.h"

#include <cmath>
#include <vector>

namespace lunar_reference {

namespace {

constexpr double kPi = 3.14159265358979323846;
double Rad(double deg) { return deg * kPi / 180.0; }
// fmod keeps the sign of its argument, so a negative result is shifted up by 360; e.g. -30 gives
// 330 and 750 gives 30.
double Norm360(double deg) {
    deg = std::fmod(deg, 360.0);
    return deg < 0 ? deg + 360.0 : deg;
}

// One periodic term, contributing a * cos(b + c * tau) with b in radians and tau in Julian
// millennia.
struct Term {
    double a, b, c;
};

// The Earth's heliocentric longitude, VSOP87 as truncated in Meeus' appendix III (units of 1e-8 rad).
const Term kL0[] = {
    {175347046, 0, 0},          {3341656, 4.6692568, 6283.0758500}, {34894, 4.62610, 12566.15170},
    {3497, 2.7441, 5753.3849},  {3418, 2.8289, 3.5231},             {3136, 3.6277, 77713.7715},
    {2676, 4.4181, 7860.4194},  {2343, 6.1352, 3930.2097},          {1324, 0.7425, 11506.7698},
    {1273, 2.0371, 529.6910},   {1199, 1.1096, 1577.3435},          {990, 5.233, 5884.927},
    {902, 2.045, 26.298},       {857, 3.508, 398.149},              {780, 1.179, 5223.694},
    {753, 2.533, 5507.553},     {505, 4.583, 18849.228},            {492, 4.205, 775.523},
    {357, 2.920, 0.067},        {317, 5.849, 11790.629},            {284, 1.899, 796.298},
    {271, 0.315, 10977.079},    {243, 0.345, 5486.778},             {206, 4.806, 2544.314},
    {205, 1.869, 5573.143},     {202, 2.458, 6069.777},             {156, 0.833, 213.299},
    {132, 3.411, 2942.463},     {126, 1.083, 20.775},               {115, 0.645, 0.980},
    {103, 0.636, 4694.003},     {102, 0.976, 15720.839},            {102, 4.267, 7.114},
    {99, 6.21, 2146.17},        {98, 0.68, 155.42},                 {86, 5.98, 161000.69},
    {85, 1.30, 6275.96},        {85, 3.67, 71430.70},               {80, 1.81, 17260.15},
    {79, 3.04, 12036.46},       {75, 1.76, 5088.63},                {74, 3.50, 3154.69},
    {74, 4.68, 801.82},         {70, 0.83, 9437.76},                {62, 3.98, 8827.39},
    {61, 1.82, 7084.90},        {57, 2.78, 6286.60},                {56, 4.39, 14143.50},
    {56, 3.47, 6279.55},        {52, 0.19, 12139.55},               {52, 1.33, 1748.02},
    {51, 0.28, 5856.48},        {49, 0.49, 1194.45},                {41, 5.37, 8429.24},
    {41, 2.40, 19651.05},       {39, 6.17, 10447.39},               {37, 6.04, 10213.29},
    {37, 2.57, 1059.38},        {36, 1.71, 2352.87},                {36, 1.78, 6812.77},
    {33, 0.59, 17789.85},       {30, 0.44, 83996.85},               {30, 2.74, 1349.87},
    {25, 3.16, 4690.48},
};
// Summed like kL0 but multiplied by tau in SunApparentLongitude; kL2 to kL5 are multiplied by tau
// squared through tau to the fifth.
const Term kL1[] = {
    {628331966747, 0, 0}, {206059, 2.678235, 6283.075850}, {4303, 2.6351, 12566.1517}, {425, 1.590, 3.523},
    {119, 5.796, 26.298}, {109, 2.966, 1577.344},          {93, 2.59, 18849.23},       {72, 1.14, 529.69},
    {68, 1.87, 398.15},   {67, 4.41, 5507.55},             {59, 2.89, 5223.69},        {56, 2.17, 155.42},
    {45, 0.40, 796.30},   {36, 0.47, 775.52},              {29, 2.65, 7.11},           {21, 5.34, 0.98},
    {19, 1.85, 5486.78},  {19, 4.97, 213.30},              {17, 2.99, 6275.96},        {16, 0.03, 2544.31},
    {16, 1.43, 2146.17},  {15, 1.21, 10977.08},            {12, 2.83, 1748.02},        {12, 3.26, 5088.63},
    {12, 5.27, 1194.45},  {12, 2.08, 4694.00},             {11, 0.77, 553.57},         {10, 1.30, 6286.60},
    {10, 4.24, 1349.87},  {9, 2.70, 242.73},               {9, 5.64, 951.72},          {8, 5.30, 2352.87},
    {6, 2.65, 9437.76},   {6, 4.67, 4690.48},
};
const Term kL2[] = {
    {52919, 0, 0},      {8720, 1.0721, 6283.0758}, {309, 0.867, 12566.152}, {27, 0.05, 3.52},
    {16, 5.19, 26.30},  {16, 3.68, 155.42},        {10, 0.76, 18849.23},    {9, 2.06, 77713.77},
    {7, 0.83, 775.52},  {5, 4.66, 1577.34},        {4, 1.03, 7.11},         {4, 3.44, 5573.14},
    {3, 5.14, 796.30},  {3, 6.05, 5507.55},        {3, 1.19, 242.73},       {3, 6.12, 529.69},
    {3, 0.31, 398.15},  {3, 2.28, 553.57},         {2, 4.38, 5223.69},      {2, 3.75, 0.98},
};
const Term kL3[] = {{289, 5.844, 6283.076}, {35, 0, 0},           {17, 5.49, 12566.15}, {3, 5.20, 155.42},
                    {1, 4.72, 3.52},        {1, 5.30, 18849.23}, {1, 5.97, 242.73}};
const Term kL4[] = {{114, 3.142, 0}, {8, 4.13, 6283.08}, {1, 3.84, 12566.15}};
const Term kL5[] = {{1, 3.14, 0}};

// Sums every term of a table; N is deduced from the array, so no table needs a separate count.
template <size_t N>
double Series(const Term (&terms)[N], double tau) {
    double s = 0;
    for (const Term& t : terms) s += t.a * std::cos(t.b + t.c * tau);
    return s;
}

}  // namespace

// Worked for the first day of 2000: month 1 becomes month 13 of 1999, a = 19 and b = -13. The
// terms are 2452653 + 428 + 1 - 13 - 1524.5 + 0.5 = 2451545, a whole number since both halves
// cancel.
long DayNumber(int year, int month, int day) {
    // Meeus chapter 7, for the Gregorian calendar; +0.5 turns the midnight-based day into the noon day number.
    if (month <= 2) {
        // January and February count as months 13 and 14 of the year before, so a leap day falls
        // at the end of the counted year.
        year -= 1;
        month += 12;
    }
    const int a = year / 100;
    const int b = 2 - a + a / 4;
    return long(std::floor(365.25 * (year + 4716)) + std::floor(30.6001 * (month + 1)) + day + b - 1524.5 + 0.5);
}

// Each branch is a polynomial in years from its own epoch; e.g. y = 2000 gives t = 0 and 63.86 s.
// The first branch has no lower bound, so it also serves every earlier year.
double DeltaT(double y) {
    // Polynomials of Espenak and Meeus for the twentieth and twenty-first centuries.
    double t;
    if (y < 1920) {
        t = y - 1900;
        return -2.79 + 1.494119 * t - 0.0598939 * t * t + 0.0061966 * t * t * t - 0.000197 * t * t * t * t;
    }
    if (y < 1941) {
        t = y - 1920;
        return 21.20 + 0.84493 * t - 0.076100 * t * t + 0.0020936 * t * t * t;
    }
    if (y < 1961) {
        t = y - 1950;
        return 29.07 + 0.407 * t - t * t / 233 + t * t * t / 2547;
    }
    if (y < 1986) {
        t = y - 1975;
        return 45.45 + 1.067 * t - t * t / 260 - t * t * t / 718;
    }
    if (y < 2005) {
        t = y - 2000;
        return 63.86 + 0.3345 * t - 0.060374 * t * t + 0.0017275 * t * t * t + 0.000651814 * t * t * t * t +
               0.00002373599 * t * t * t * t * t;
    }
    if (y < 2050) {
        t = y - 2000;
        return 62.92 + 0.32217 * t + 0.005589 * t * t;
    }
    // From 2050 on, a parabola in centuries from 1820 with a linear correction that vanishes at
    // 2150.
    const double u = (y - 1820) / 100;
    return -20 + 32 * u * u - 0.5628 * (2150 - y);
}

long ChinaDay(double jde) {
    // A decimal year from days since J2000, good enough for picking the DeltaT branch.
    const double year = 2000 + (jde - 2451545.0) / 365.25;
    const double ut = jde - DeltaT(year) / 86400.0;
    // China's calendar counts days at 120 degrees east (UTC+8) from 1929; before, at Beijing's meridian
    // (116 degrees 25 minutes east, UTC+7:45:40).
    const double offset = ut < 2425612.5 ? (7 + 45 / 60.0 + 40 / 3600.0) / 24.0 : 8.0 / 24.0;
    // Julian days begin at noon, so adding 0.5 before floor gives the noon-based number DayNumber
    // uses. E.g. ut 2451545.2 plus 8/24 plus 0.5 floors to 2451546, the next civil day in China.
    return long(std::floor(ut + offset + 0.5));
}

// T is in Julian centuries counted by lunation number. E scales each term holding the sun's
// anomaly M. All angles are turned into radians before the sine sum, which adds days to the mean
// phase.
double NewMoonJde(int k) {
    // Meeus chapter 49: the mean new moon and its periodic and planetary corrections.
    const double T = k / 1236.85;
    const double T2 = T * T, T3 = T2 * T, T4 = T3 * T;
    double jde = 2451550.09766 + 29.530588861 * k + 0.00015437 * T2 - 0.000000150 * T3 + 0.00000000073 * T4;
    const double E = 1 - 0.002516 * T - 0.0000074 * T2;
    const double M = Rad(2.5534 + 29.10535670 * k - 0.0000014 * T2 - 0.00000011 * T3);
    const double Mp = Rad(201.5643 + 385.81693528 * k + 0.0107582 * T2 + 0.00001238 * T3 - 0.000000058 * T4);
    const double F = Rad(160.7108 + 390.67050284 * k - 0.0016118 * T2 - 0.00000227 * T3 + 0.000000011 * T4);
    const double Om = Rad(124.7746 - 1.56375588 * k + 0.0020672 * T2 + 0.00000215 * T3);
    jde += -0.40720 * std::sin(Mp) + 0.17241 * E * std::sin(M) + 0.01608 * std::sin(2 * Mp) +
           0.01039 * std::sin(2 * F) + 0.00739 * E * std::sin(Mp - M) - 0.00514 * E * std::sin(Mp + M) +
           0.00208 * E * E * std::sin(2 * M) - 0.00111 * std::sin(Mp - 2 * F) - 0.00057 * std::sin(Mp + 2 * F) +
           0.00056 * E * std::sin(2 * Mp + M) - 0.00042 * std::sin(3 * Mp) + 0.00042 * E * std::sin(M + 2 * F) +
           0.00038 * E * std::sin(M - 2 * F) - 0.00024 * E * std::sin(2 * Mp - M) - 0.00017 * std::sin(Om) -
           0.00007 * std::sin(Mp + 2 * M) + 0.00004 * std::sin(2 * Mp - 2 * F) + 0.00004 * std::sin(3 * M) +
           0.00003 * std::sin(Mp + M - 2 * F) + 0.00003 * std::sin(2 * Mp + 2 * F) -
           0.00003 * std::sin(Mp + M + 2 * F) + 0.00003 * std::sin(Mp - M + 2 * F) -
           0.00002 * std::sin(Mp - M - 2 * F) - 0.00002 * std::sin(3 * Mp + M) + 0.00002 * std::sin(4 * Mp);
    // Each row holds a base angle in degrees, its growth per lunation in degrees, and an amplitude
    // in millionths of a day.
    const double a[14][3] = {
        {299.77, 0.107408, 325}, {251.88, 0.016321, 165}, {251.83, 26.651886, 164}, {349.42, 36.412478, 126},
        {84.66, 18.206239, 110}, {141.74, 53.303771, 62}, {207.14, 2.453732, 60},   {154.84, 7.306860, 56},
        {34.52, 27.261239, 47},  {207.19, 0.121824, 42}, {291.34, 1.844379, 40},   {161.72, 24.198154, 37},
        {239.56, 25.513099, 35}, {331.55, 3.592518, 23},
    };
    for (int i = 0; i < 14; ++i) {
        double arg = a[i][0] + a[i][1] * k;
        // Only the first argument has a T-squared term.
        if (i == 0) arg -= 0.009173 * T2;
        jde += a[i][2] * 1e-6 * std::sin(Rad(arg));
    }
    return jde;
}

double SunApparentLongitude(double jde) {
    // tau is Julian millennia from J2000; L is in radians once the 1e-8 units are divided out.
    const double tau = (jde - 2451545.0) / 365250.0;
    const double L = (Series(kL0, tau) + Series(kL1, tau) * tau + Series(kL2, tau) * tau * tau +
                      Series(kL3, tau) * tau * tau * tau + Series(kL4, tau) * std::pow(tau, 4) +
                      Series(kL5, tau) * std::pow(tau, 5)) /
                     1e8;
    // T is Julian centuries, as the nutation and Earth-distance terms use.
    const double T = tau * 10;
    // Geocentric, referred to FK5 (chapter 25), then nutation (chapter 22, to 0.5") and aberration.
    double lon = L * 180.0 / kPi + 180.0 - 0.09033 / 3600.0;
    const double omega = Rad(125.04452 - 1934.136261 * T);
    const double ls = Rad(280.4665 + 36000.7698 * T);
    const double lm = Rad(218.3165 + 481267.8813 * T);
    const double dpsi = -17.20 * std::sin(omega) - 1.32 * std::sin(2 * ls) - 0.23 * std::sin(2 * lm) +
                        0.21 * std::sin(2 * omega);
    // The Earth-sun distance in astronomical units from its leading terms, which scales the
    // aberration.
    const double r = 1.00013989 + 0.01670700 * std::cos(3.0984635 + 6283.0758500 * tau) +
                     0.00013956 * std::cos(3.05525 + 12566.15170 * tau);
    lon += dpsi / 3600.0 - 20.4898 / 3600.0 / r;
    return Norm360(lon);
}

// Steps by the remaining angle over the sun's mean daily motion, stopping when a step drops below
// 1e-8 days or after 50 steps. The difference is wrapped into (-180, 180], so it moves to the
// nearest crossing. E.g. target 0 with the sun at 350 steps about 10.15 days forward, and with the
// sun at 10 steps back.
double SunReachesJde(double degrees, double jde) {
    for (int i = 0; i < 50; ++i) {
        double diff = Norm360(degrees - SunApparentLongitude(jde));
        if (diff > 180) diff -= 360;
        const double step = diff / 0.98564736;
        jde += step;
        if (std::fabs(step) < 1e-8) break;
    }
    return jde;
}

std::map<long, int> LunarDays(int firstYear, int lastYear) {
    // New moons, as China's civil days, from the autumn before the first year to the spring after the last.
    std::vector<long> moons;
    // 12.3685 lunations per year counted from k = 0 near 2000; e.g. firstYear 2000 gives k0 =
    // floor(-12.3685) = -13.
    const int k0 = int(std::floor((firstYear - 1 - 2000) * 12.3685));
    const int k1 = int(std::ceil((lastYear + 2 - 2000) * 12.3685));
    for (int k = k0; k <= k1; ++k) moons.push_back(ChinaDay(NewMoonJde(k)));
    // The calendar in force before 1912 was the Qing court's, made with an older lunar theory: it began
    // the 4th month of 1906 on 24 April, where the new moon falls at 23:52 on the 23rd at Beijing by
    // today's reckoning.
    for (long& m : moons)
        if (m == DayNumber(1906, 4, 23)) m += 1;
    // Index of the last new moon on or before a day, found by a linear scan over the ascending
    // list. A day before the first moon gives 0, and callers read moons[i + 1], so the list must
    // reach past every day asked.
    auto monthStartOnOrBefore = [&](long day) {
        size_t i = 0;
        while (i + 1 < moons.size() && moons[i + 1] <= day) ++i;
        return i;
    };
    // Days of the major solar terms (the sun at a multiple of 30 degrees).
    std::vector<long> terms;
    // Twelve major terms a year, at 0, 30, ..., 330 degrees, for a year either side of the range.
    for (int y = firstYear - 1; y <= lastYear + 1; ++y)
        for (int j = 0; j < 12; ++j) {
            const double degrees = j * 30.0;
            // The sun stands at 0 degrees near 20 March; guess from there.
            const double guess = 2451545.0 + (y - 2000) * 365.2422 + 79 + j * 30.44;
            terms.push_back(ChinaDay(SunReachesJde(degrees, guess)));
        }
    // A month spans from its new moon up to, but not including, the next.
    auto holdsTerm = [&](long from, long to) {
        for (long t : terms)
            if (t >= from && t < to) return true;
        return false;
    };
    auto winterSolstice = [&](int y) { return ChinaDay(SunReachesJde(270.0, 2451545.0 + (y - 2000) * 365.2422 + 355)); };

    std::map<long, int> out;
    const long first = DayNumber(firstYear, 1, 1), last = DayNumber(lastYear, 12, 31);
    // Each year from the month holding one winter solstice (the 11th) to the month holding the next.
    for (int y = firstYear - 1; y <= lastYear; ++y) {
        const size_t m11 = monthStartOnOrBefore(winterSolstice(y));
        const size_t next11 = monthStartOnOrBefore(winterSolstice(y + 1));
        // Thirteen months between them: the first that holds no major term is the leap month.
        size_t leap = 0;
        // Twelve months need no leap. The scan starts at m11 + 1, so index 0 can never be a leap
        // month and leap = 0 safely means none.
        if (next11 - m11 == 13)
            for (size_t i = m11 + 1; i < next11; ++i)
                if (!holdsTerm(moons[i], moons[i + 1])) {
                    leap = i;
                    break;
                }
        // Numbers begin at 11; each later non-leap month advances, wrapping 12 to 1, while a leap
        // month keeps the number before it. E.g. 3, leap 3, 4.
        int number = 11;
        for (size_t i = m11; i < next11; ++i) {
            const bool isLeap = i == leap;
            if (i > m11 && !isLeap) number = number % 12 + 1;
            for (long d = moons[i]; d < moons[i + 1]; ++d) {
                // Days outside the range are skipped while months are still numbered. The ranges
                // of successive years do not overlap, so each day is written once.
                if (d < first || d > last) continue;
                // E.g. day 5 of month 1 gives 105, or -105 in a leap month.
                const int md = number * 100 + int(d - moons[i] + 1);
                out[d] = isLeap ? -md : md;
            }
        }
    }
    return out;
}

}  // namespace lunar_reference
