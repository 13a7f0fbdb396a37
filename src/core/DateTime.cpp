/*
 * Converts between TDateTime (whole days from 1899-12-30, with the fraction as the time of day)
 * and calendar parts, and formats and parses text. Every reader goes through Split, which
 * separates a value into a signed day number and a nonnegative millisecond count. The civil-day
 * helpers then map day numbers to years, months and days through an offset from 0000-03-01.
 * Patterns are first turned into Tokens by Tokenize, and both FormatDateTime and TryParseDateTime
 * walk those tokens in order. ParseAnyDateTime uses no pattern and recognizes a fixed set of
 * layouts by hand. Compose rebuilds a value from a date and a positive time, so negative dates
 * keep the platform's sign convention.
 */
#include "core/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/Errors.h"
#include "core/TextUtil.h"

namespace {

// Milliseconds per day. Split, EncodeTime and TimeOf scale the day fraction by it, so 06:00 is
// 21600000 ms, or 0.25 day.
constexpr int64_t kMsPerDay = 86400000;
// Days from 0000-03-01 (proleptic Gregorian) to 1899-12-30, for the civil-day arithmetic below.
constexpr int64_t kEpochShift = 693899;

// Howard Hinnant's days-from-civil, counted from 0000-03-01.
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // Moves January and February into the previous year, so each year starts on March 1 and a leap
    // day falls at its end. The March-based year is then split into a 400-year era and the year
    // within that era.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the March-based year, with March 1 as 0.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

// Inverse of DaysFromCivil: takes days from 0000-03-01 and returns the Gregorian year, month and
// day. The era uses floor division, so negative day numbers land in the earlier era.
DateParts CivilFromDays(int64_t z)
{
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    DateParts p;
    p.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March, so 10 and 11 are January and February of the next calendar
    // year. That is why the year gets one added for months up to 2.
    p.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    p.year = static_cast<int>(yoe + era * 400 + (p.month <= 2));
    return p;
}

// The day number and the milliseconds of the day; the time of a date before 1899-12-30 is the
// positive fraction, as the platform keeps it (-1.25 is 1899-12-29 06:00).
void Split(TDateTime dt, int64_t& day, int64_t& ms)
{
    // Works on the magnitude so the fraction is always the positive time of day; the sign goes
    // back on the day only.
    double a = std::fabs(dt);
    double whole = std::floor(a);
    int64_t d = static_cast<int64_t>(whole);
    ms = std::llround((a - whole) * kMsPerDay);
    // Rounding to whole milliseconds can reach a full day: 1.9999999999 rounds to 86400000 ms.
    // That rolls into the next day, so ms stays below kMsPerDay and DecodeTime's hour stays under
    // 24.
    if (ms >= kMsPerDay) { ms -= kMsPerDay; ++d; }
    day = dt < 0 ? -d : d;
}

TDateTime Compose(TDateTime date, TDateTime time)
{
    // Joins a whole-day date with a positive time fraction. For a negative date the time is
    // subtracted, so Compose(-1, 0.25) is -1.25, the inverse of Split.
    return date < 0 ? date - time : date + time;
}

[[noreturn]] void BadText(std::string_view text, std::string_view pattern)
{
    throw EConvertError("'" + std::string(text) + "' is not a valid date and time for the format '" +
                        std::string(pattern) + "'");
}

// One piece of a pattern: a field letter with its run length, or literal text.
struct Token {
    char kind;        // 'y' 'M' 'd' 'h' 'n' 's' 'z', or 0 for a literal
    // Run length of the field letter; a literal has 0.
    int count;
    std::string literal;
};

// Splits a pattern into field runs and literals. Letters are read case-insensitively, and a run of
// the same letter forms one token. Quoted text becomes a literal with its quotes dropped, and an
// unclosed quote runs to the pattern's end. Any other character joins the previous token when that
// token is a literal.
std::vector<Token> Tokenize(std::string_view pattern)
{
    std::vector<Token> tokens;
    // Last letter seen, upper-cased; it decides whether an M run means minutes. Non-letters leave
    // it alone, so in "hh:mm" the colon keeps it at H and mm is minutes, while in "yymmdd" it is Y
    // and mm is a month.
    char lastLetter = 0;
    size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c == '"' || c == '\'') {
            size_t close = pattern.find(c, i + 1);
            if (close == std::string_view::npos) close = pattern.size();
            tokens.push_back({0, 0, std::string(pattern.substr(i + 1, close - i - 1))});
            i = close < pattern.size() ? close + 1 : close;
            continue;
        }
        char up = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        if (up == 'Y' || up == 'M' || up == 'D' || up == 'H' || up == 'N' || up == 'S' || up == 'Z') {
            size_t j = i;
            while (j < pattern.size() && (pattern[j] == c || pattern[j] == up || pattern[j] == up + 32)) ++j;
            int count = static_cast<int>(j - i);
            char kind = 0;
            switch (up) {
                case 'Y': kind = 'y'; break;
                case 'M': kind = lastLetter == 'H' ? 'n' : 'M'; break;   // "hh:mm" is minutes
                case 'D': kind = 'd'; break;
                case 'H': kind = 'h'; break;
                case 'N': kind = 'n'; break;
                case 'S': kind = 's'; break;
                case 'Z': kind = 'z'; break;
            }
            // After a minutes run, N is recorded, so a following M run is a month again.
            lastLetter = kind == 'n' ? 'N' : up;
            tokens.push_back({kind, count, {}});
            i = j;
            continue;
        }
        if (!tokens.empty() && tokens.back().kind == 0 && c != '"' && c != '\'') {
            tokens.back().literal += c;
        } else {
            tokens.push_back({0, 0, std::string(1, c)});
        }
        // A letter outside the field set also updates lastLetter, so in "hhTmm" the T makes mm a
        // month.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) lastLetter = up;
        ++i;
    }
    return tokens;
}

// Writes v zero-padded to at least width digits; a wider value is written whole, so width 2 gives
// "07" for 7 and "123" for 123.
void AppendNumber(std::string& out, int64_t v, int width)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
    out += buf;
}

// Reads 1..maxDigits digits at pos.
bool ReadNumber(std::string_view text, size_t& pos, int maxDigits, int& value, int minDigits = 1)
{
    // pos moves over the digits read even when fewer than minDigits are found; every caller then
    // abandons the parse. Leading zeros count as digits, so "0007" fills a four-digit year.
    int n = 0;
    value = 0;
    while (n < maxDigits && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++n;
    }
    return n >= minDigits;
}

bool ValidTime(int h, int n, int s, int z)
{
    // Hours 0-23, minutes and seconds 0-59, milliseconds 0-999.
    return h >= 0 && h < 24 && n >= 0 && n < 60 && s >= 0 && s < 60 && z >= 0 && z < 1000;
}

}  // namespace

bool IsLeapYear(int year)
{
    // Gregorian rule: 2000 is a leap year, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out)
{
    // Only years 1..9999 are accepted, and the day must exist in that month: 2023-02-29 is
    // refused, while 2024-02-29 is accepted.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    // Days from 0000-03-01 minus the shift give days since 1899-12-30, so 1899-12-30 itself
    // encodes to 0.
    out = static_cast<TDateTime>(DaysFromCivil(year, month, day) - kEpochShift);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime dt = 0;
    if (!TryEncodeDate(year, month, day, dt)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
        throw EConvertError(std::string("'") + buf + "' is not a valid date");
    }
    return dt;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    if (!ValidTime(hour, minute, second, msec)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", hour, minute, second, msec);
        throw EConvertError(std::string("'") + buf + "' is not a valid time");
    }
    // The fraction of a day: 06:00:00.000 is 21600000 / 86400000 = 0.25.
    return (((hour * 60 + minute) * 60 + second) * 1000.0 + msec) / kMsPerDay;
}

DateParts DecodeDate(TDateTime dt)
{
    int64_t day = 0, ms = 0;
    Split(dt, day, ms);
    // Split's day number is relative to 1899-12-30; adding the shift converts it to the count
    // CivilFromDays expects.
    return CivilFromDays(day + kEpochShift);
}

TimeParts DecodeTime(TDateTime dt)
{
    int64_t day = 0, ms = 0;
    Split(dt, day, ms);
    TimeParts t;
    t.msec = static_cast<int>(ms % 1000);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.hour = static_cast<int>(ms / 3600000);
    return t;
}

int DayOfWeek(TDateTime dt)
{
    int64_t day = 0, ms = 0;
    Split(dt, day, ms);
    // 1899-12-30 was a Saturday.
    int64_t w = (day + 6) % 7;
    // The remainder of a negative number is negative in C++, hence the correction. Day -7 gives
    // -1, corrected to 6 and returned as 7, a Saturday like day 0.
    if (w < 0) w += 7;
    return static_cast<int>(w) + 1;
}

TDateTime IncMonth(TDateTime dt, int months)
{
    DateParts p = DecodeDate(dt);
    // Counts months from year 0, so adding any number of months carries into the year. For
    // 2024-01-31 plus 1, total is 24289, giving year 2024 and month 2, and the day clamps from 31
    // to 29. The time of day is kept through Compose, and EncodeDate throws if the year leaves
    // 1..9999.
    int64_t total = static_cast<int64_t>(p.year) * 12 + (p.month - 1) + months;
    int year = static_cast<int>(total / 12);
    int month = static_cast<int>(total % 12) + 1;
    int day = std::min(p.day, DaysInMonth(year, month));
    return Compose(EncodeDate(year, month, day), TimeOf(dt));
}

TDateTime Now()
{
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // std::tm holds whole seconds only, so the milliseconds come from the clock's epoch count.
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    // Plain addition suffices because the current date is positive.
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) + EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

TDateTime Today() { return DateOf(Now()); }

TDateTime DateOf(TDateTime dt)
{
    int64_t day = 0, ms = 0;
    Split(dt, day, ms);
    return static_cast<TDateTime>(day);
}

TDateTime TimeOf(TDateTime dt)
{
    int64_t day = 0, ms = 0;
    Split(dt, day, ms);
    // Always the nonnegative time fraction, even for a negative dt.
    return static_cast<TDateTime>(ms) / kMsPerDay;
}

std::string FormatDateTime(std::string_view pattern, TDateTime dt)
{
    DateParts d = DecodeDate(dt);
    TimeParts t = DecodeTime(dt);
    std::string out;
    for (const Token& tok : Tokenize(pattern)) {
        // A run of two or more letters gives width 2, so "hhh" still prints two digits; a single
        // letter prints without padding.
        int w = tok.count >= 2 ? 2 : 1;
        switch (tok.kind) {
            case 0: out += tok.literal; break;
            // "yy" and "y" keep the last two digits (2024 gives 24); three or more letters write a
            // four-digit year.
            case 'y': tok.count <= 2 ? AppendNumber(out, d.year % 100, 2) : AppendNumber(out, d.year, 4); break;
            case 'M': AppendNumber(out, d.month, w); break;
            case 'd': AppendNumber(out, d.day, w); break;
            case 'h': AppendNumber(out, t.hour, w); break;
            case 'n': AppendNumber(out, t.minute, w); break;
            case 's': AppendNumber(out, t.second, w); break;
            // "zzz" pads to three digits (5 gives 005); "z" and "zz" write the value unpadded.
            case 'z': AppendNumber(out, t.msec, tok.count >= 3 ? 3 : 1); break;
        }
    }
    return out;
}

bool TryParseDateTime(std::string_view text, std::string_view pattern, TDateTime& out)
{
    // Only surrounding blanks are dropped; literals in the pattern must then match the text
    // exactly.
    std::string_view s = TrimBlanks(text);
    size_t pos = 0;
    // year, month and day start at -1 to tell which of them the pattern holds. The time fields
    // start at 0, so a pattern without them means midnight.
    int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0, msec = 0;
    bool hasDate = false;
    for (const Token& tok : Tokenize(pattern)) {
        if (tok.kind == 0) {
            if (s.substr(pos, tok.literal.size()) != tok.literal) return false;
            pos += tok.literal.size();
            continue;
        }
        int v = 0;
        // Digits are read greedily up to the limit, so "hhnn" reads "0930" as 09 and 30. A year of
        // three or more letters needs exactly four digits.
        int maxDigits = tok.kind == 'y' ? (tok.count <= 2 ? 2 : 4) : tok.kind == 'z' ? 3 : 2;
        int minDigits = tok.kind == 'y' && tok.count > 2 ? 4 : 1;
        if (!ReadNumber(s, pos, maxDigits, v, minDigits)) return false;
        switch (tok.kind) {
            // Two-digit years pivot at 50: 49 becomes 2049 and 50 becomes 1950.
            case 'y': year = tok.count <= 2 ? (v < 50 ? 2000 + v : 1900 + v) : v; hasDate = true; break;
            case 'M': month = v; hasDate = true; break;
            case 'd': day = v; hasDate = true; break;
            case 'h': hour = v; break;
            case 'n': minute = v; break;
            case 's': second = v; break;
            case 'z': msec = v; break;
        }
    }
    if (pos != s.size()) return false;
    if (!ValidTime(hour, minute, second, msec)) return false;
    TDateTime date = 0;
    if (hasDate) {
        // A date pattern must carry a year. A missing month or day defaults to 1, so "yyyy.MM"
        // reads "2024.03" as 2024-03-01.
        if (year < 0) return false;
        if (!TryEncodeDate(year, month < 0 ? 1 : month, day < 0 ? 1 : day, date)) return false;
    }
    // With no date fields the result is the bare time fraction, since date stays 0.
    out = Compose(date, EncodeTime(hour, minute, second, msec));
    return true;
}

TDateTime ParseDateTime(std::string_view text, std::string_view pattern)
{
    TDateTime dt = 0;
    if (!TryParseDateTime(text, pattern, dt)) BadText(text, pattern);
    return dt;
}

std::string DateToStr(TDateTime dt) { return FormatDateTime(kDateFormat, dt); }
std::string TimeToStr(TDateTime dt) { return FormatDateTime(kTimeFormat, dt); }

std::string DateTimeToStr(TDateTime dt)
{
    int64_t day = 0, ms = 0;
    Split(dt, day, ms);
    // A whole-day value prints as the date only; any millisecond of time switches to the full
    // date-time form.
    return ms == 0 ? DateToStr(dt) : FormatDateTime(kDateTimeFormat, dt);
}

TDateTime StrToDate(std::string_view text) { return ParseDateTime(text, kDateFormat); }

TDateTime StrToDateTime(std::string_view text)
{
    TDateTime dt = 0;
    // Tries the full form, then the form without seconds, then date only, and returns the first
    // that fits. The error names only the full pattern.
    for (std::string_view p : {kDateTimeFormat, std::string_view("yyyy-MM-dd hh:nn"), kDateFormat})
        if (TryParseDateTime(text, p, dt)) return dt;
    BadText(text, kDateTimeFormat);
}

TDateTime ParseAnyDateTime(std::string_view text)
{
    std::string_view s = TrimBlanks(text);
    size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    bool ok = true;
    bool hasDate = false;

    // Reads h:nn[:ss[.fraction]]. The hour takes one or two digits; minutes and seconds take
    // exactly two.
    auto readTime = [&]() {
        if (!ReadNumber(s, pos, 2, hour) || pos >= s.size() || s[pos] != ':') return false;
        ++pos;
        if (!ReadNumber(s, pos, 2, minute, 2)) return false;
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            if (!ReadNumber(s, pos, 2, second, 2)) return false;
            if (pos < s.size() && s[pos] == '.') {
                ++pos;
                size_t start = pos;
                if (!ReadNumber(s, pos, 3, msec)) return false;
                for (size_t k = pos - start; k < 3; ++k) msec *= 10;   // ".5" is 500 ms
                while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;   // finer digits dropped
            }
        }
        return true;
    };

    size_t colon = s.find(':');
    size_t firstSep = s.find_first_of("-./ T");
    // The text is a time alone when a colon comes before any of "-./ T". "12:30" goes here, while
    // "2024-01-31 12:30" has '-' at 4, before the colon at 13, and takes the date path.
    if (colon != std::string_view::npos && (firstSep == std::string_view::npos || colon < firstSep)) {
        ok = readTime();   // a time alone
    } else {
        hasDate = true;
        // The year must have exactly four digits.
        if (!ReadNumber(s, pos, 4, year, 4)) ok = false;
        else if (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // Digits right after the year mean the compact yyyyMMdd form with two digits each:
            // "20240131" is 2024-01-31.
            ok = ReadNumber(s, pos, 2, month, 2) && ReadNumber(s, pos, 2, day, 2);
        } else if (pos < s.size() && (s[pos] == '-' || s[pos] == '.' || s[pos] == '/')) {
            char sep = s[pos++];
            // The second separator must equal the first, so "2024-01/05" fails. Month and day may
            // have one or two digits here.
            ok = ReadNumber(s, pos, 2, month) && pos < s.size() && s[pos] == sep;
            if (ok) {
                ++pos;
                ok = ReadNumber(s, pos, 2, day);
            }
        } else {
            ok = false;
        }
        if (ok && pos < s.size()) {
            // After the date only 'T' or a blank may follow, then optional further blanks and a
            // time.
            if (s[pos] == 'T' || s[pos] == ' ') {
                ++pos;
                while (pos < s.size() && s[pos] == ' ') ++pos;
                ok = readTime();
            } else {
                ok = false;
            }
        }
    }
    if (!ok || pos != s.size() || !ValidTime(hour, minute, second, msec))
        throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
    TDateTime date = 0;
    // The calendar date is checked only here, so "2024-02-30" passes the layout checks and then
    // fails as not a valid date.
    if (hasDate && !TryEncodeDate(year, month, day, date))
        throw EConvertError("'" + std::string(text) + "' is not a valid date");
    return Compose(date, EncodeTime(hour, minute, second, msec));
}
