#include "core/Currency.h"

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

}  // namespace

Currency Currency::FromDouble(double v)
{
    if (!std::isfinite(v)) throw EConvertError("the value is not a valid currency value");
    // 15 significant digits give the decimal the value was meant to be (1.00005 rather than
    // 1.0000499999...), so rounding at the fourth decimal goes the way a person expects.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    int64_t units = 0;
    if (!ParseUnits(buf, units)) throw EConvertError(std::string("'") + buf + "' is out of the currency range");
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

double RoundToCents(double x)
{
    return std::nearbyint(x / 0.01) * 0.01;   // the default rounding mode rounds halves to even
}
