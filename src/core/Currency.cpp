#include "core/Currency.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/Errors.h"

namespace {

[[noreturn]] void BadCurrency(std::string_view text)
{
    throw EConvertError("'" + std::string(text) + "' is not a valid currency value");
}

// Reads a decimal text with an optional sign, fraction and exponent into 1/10000 units, rounding
// half away from zero at the fourth decimal. False on text that is no number or does not fit.
bool ParseUnits(std::string_view text, int64_t& out)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t end = text.size();
    while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    text = text.substr(i, end - i);
    if (text.empty()) return false;

    size_t p = 0;
    bool negative = false;
    if (text[p] == '+' || text[p] == '-') negative = text[p++] == '-';

    std::string digits;       // all significant digits, integer and fraction part together
    int pointPos = -1;        // digits before the decimal point
    bool any = false;
    for (; p < text.size(); ++p) {
        char c = text[p];
        if (c >= '0' && c <= '9') {
            any = true;
            if (!(digits.empty() && c == '0' && pointPos < 0)) digits += c;
        } else if (c == '.' && pointPos < 0) {
            pointPos = static_cast<int>(digits.size());
        } else {
            break;
        }
    }
    if (!any) return false;
    if (pointPos < 0) pointPos = static_cast<int>(digits.size());
    int exponent = 0;
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
        ++p;
        bool expNeg = false;
        if (p < text.size() && (text[p] == '+' || text[p] == '-')) expNeg = text[p++] == '-';
        if (p >= text.size()) return false;
        for (; p < text.size(); ++p) {
            if (text[p] < '0' || text[p] > '9') return false;
            if (exponent > 1000) return false;
            exponent = exponent * 10 + (text[p] - '0');
        }
        if (expNeg) exponent = -exponent;
    }
    if (p != text.size()) return false;

    // Value = 0.digits * 10^(pointPos + exponent); units keep 4 decimals.
    int intDigits = pointPos + exponent + 4;
    unsigned __int128 units = 0;
    const unsigned __int128 limit = static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max());
    for (int k = 0; k < intDigits; ++k) {
        int d = k < static_cast<int>(digits.size()) ? digits[k] - '0' : 0;
        units = units * 10 + d;
        if (units > limit) return false;
    }
    if (intDigits >= 0 && intDigits < static_cast<int>(digits.size()) && digits[intDigits] >= '5') ++units;
    if (units > limit) return false;
    out = negative ? -static_cast<int64_t>(units) : static_cast<int64_t>(units);
    return true;
}

// The shortest text of a double up to 15 significant digits, with a decimal point whatever the locale.
std::string_view Text15(double v, char (&buf)[64])
{
    const auto written = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return std::string_view(buf, static_cast<size_t>(written.ptr - buf));
}

// n / d rounded half away from zero (d > 0).
__int128 DivideRounded(__int128 n, __int128 d)
{
    __int128 q = n / d, r = n % d;
    if (r < 0) r = -r;
    if (2 * r >= d) q += n < 0 ? -1 : 1;
    return q;
}

int64_t CheckedUnits(__int128 units)
{
    if (units > std::numeric_limits<int64_t>::max() || units < -std::numeric_limits<int64_t>::max())
        throw EConvertError("the value is out of the currency range");
    return static_cast<int64_t>(units);
}

}  // namespace

Currency Currency::FromDouble(double v)
{
    if (!std::isfinite(v)) throw EConvertError("the value is not a valid currency value");
    // Most amounts sit well inside a unit of the fourth decimal: there the 15-digit text (within 0.06 of a
    // unit below 1e9) rounds to the same units as the value itself, and neither text is written nor read.
    const double scaled = v * static_cast<double>(Scale);
    const double nearest = std::round(scaled);
    if (std::fabs(scaled) < 1e13 && std::fabs(scaled - nearest) <= 0.4) return FromUnits(static_cast<int64_t>(nearest));
    // 15 significant digits give the decimal the value was meant to be (1.00005 rather than
    // 1.0000499999...), so rounding at the fourth decimal goes the way a person expects. to_chars writes
    // a decimal point whatever the process locale says (printf would write a comma under some).
    char buf[64];
    const std::string_view text = Text15(v, buf);
    int64_t units = 0;
    if (!ParseUnits(text, units)) throw EConvertError("'" + std::string(text) + "' is out of the currency range");
    return FromUnits(units);
}

Currency Currency::Parse(std::string_view text)
{
    int64_t units = 0;
    if (!ParseUnits(text, units)) BadCurrency(text);
    return FromUnits(units);
}

std::string Currency::ToString() const
{
    uint64_t mag = units_ < 0 ? 0 - static_cast<uint64_t>(units_) : static_cast<uint64_t>(units_);
    std::string s = units_ < 0 ? "-" : "";
    s += std::to_string(mag / Scale);
    uint64_t frac = mag % Scale;
    if (frac != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(frac));
        std::string f(buf);
        while (!f.empty() && f.back() == '0') f.pop_back();
        s += '.';
        s += f;
    }
    return s;
}

Currency Currency::Times(double factor) const
{
    if (!std::isfinite(factor)) throw EConvertError("the factor is not a valid number");
    // factor = mantissa * 10^exponent, from its 15-digit text.
    char buf[64];
    const std::string_view text = Text15(factor, buf);
    __int128 mantissa = 0;
    int exponent = 0;
    size_t p = 0;
    const bool negative = text[p] == '-';
    if (negative) ++p;
    bool fraction = false;
    for (; p < text.size() && text[p] != 'e'; ++p) {
        if (text[p] == '.') { fraction = true; continue; }
        mantissa = mantissa * 10 + (text[p] - '0');
        if (fraction) --exponent;
    }
    if (p < text.size()) exponent += std::stoi(std::string(text.substr(p + 1)));
    if (negative) mantissa = -mantissa;
    __int128 product = static_cast<__int128>(units_) * mantissa;   // below 2^63 * 10^15: fits
    if (product == 0) return {};
    if (exponent >= 0) {
        for (int i = 0; i < exponent; ++i) {
            product *= 10;
            CheckedUnits(product);
        }
        return FromUnits(CheckedUnits(product));
    }
    if (exponent < -36) return {};   // |product| < 10^34: below half a unit
    __int128 divisor = 1;
    for (int i = 0; i < -exponent; ++i) divisor *= 10;
    return FromUnits(CheckedUnits(DivideRounded(product, divisor)));
}

Currency Currency::RoundedToCents() const
{
    constexpr int64_t cent = Scale / 100;
    int64_t q = units_ / cent, r = units_ % cent;   // r has the sign of units_
    if (2 * (r < 0 ? -r : r) > cent || (2 * (r < 0 ? -r : r) == cent && q % 2 != 0)) q += units_ < 0 ? -1 : 1;
    return FromUnits(q * cent);
}

Currency Currency::Truncated() const { return FromUnits(units_ / Scale * Scale); }

double RoundToCents(double x)
{
    return std::nearbyint(x / 0.01) * 0.01;   // the default rounding mode rounds halves to even
}
