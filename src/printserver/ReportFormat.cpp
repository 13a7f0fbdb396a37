/*
 * Turns field values into display text. Numbers first become exact decimal figures: a double's
 * shortest text, an integer's digits or a currency's own text. FormatDecimalText then rounds that
 * figure by its digits and lays it out by the pattern, so no binary error of a double enters.
 * Dates go to the date formatter.
 */
#include "printserver/ReportFormat.h"

#include <charconv>
#include <cmath>

#include "core/DateTime.h"

namespace {
bool IsNumberPatternChar(char c) { return c == '0' || c == '#' || c == ',' || c == '.'; }

// Only a 0 or # makes a format a number pattern; a comma or point alone does not.
bool LooksLikeNumberPattern(const std::string& f) {
    for (char c : f)
        if (c == '0' || c == '#') return true;
    return false;
}

// The shortest decimal text that reads back as the same double: the figure as it was written.
std::string DecimalText(double value) {
    // Fixed notation without a precision gives the shortest figure that reads back exactly. An
    // error gives an empty string, which FormatDecimalText reads as 0.
    char buf[512];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}
}  // namespace

std::string FormatDecimalText(std::string_view figure, const std::string& format) {
    // The pattern is the first run of 0 # , . characters, and the text around it is kept: "Total
    // #,##0.00 kg" splits into "Total ", "#,##0.00" and " kg".
    size_t b = 0;
    while (b < format.size() && !IsNumberPatternChar(format[b])) ++b;
    size_t e = b;
    while (e < format.size() && IsNumberPatternChar(format[e])) ++e;
    const std::string prefix = format.substr(0, b), pattern = format.substr(b, e - b), suffix = format.substr(e);

    const size_t dot = pattern.find('.');
    const std::string intPart = pattern.substr(0, dot);
    const std::string fracPart = dot == std::string::npos ? std::string() : pattern.substr(dot + 1);
    // Zeros set minimum digits and # only allows them, so "#,##0.0#" means one integer digit at
    // least, thousands grouping and one to two decimals.
    size_t minInt = 0, minFrac = 0, maxFrac = 0;
    bool thousands = false;
    for (char c : intPart) {
        if (c == '0') ++minInt;
        if (c == ',') thousands = true;
    }
    for (char c : fracPart) {
        if (c == '0') { ++minFrac; ++maxFrac; }
        if (c == '#') ++maxFrac;
    }

    bool negative = !figure.empty() && figure.front() == '-';
    if (negative) figure.remove_prefix(1);
    const size_t point = figure.find('.');
    std::string ip(figure.substr(0, point));
    std::string fp(point == std::string_view::npos ? std::string_view() : figure.substr(point + 1));
    if (ip.empty()) ip = "0";
    // Half away from zero: the first digit dropped decides.
    const bool up = fp.size() > maxFrac && fp[maxFrac] >= '5';
    fp.resize(maxFrac, '0');
    std::string digits = ip + fp;
    if (up) {
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0) digits.insert(digits.begin(), '1');
        else ++digits[i - 1];
    }
    ip = digits.substr(0, digits.size() - maxFrac);
    fp = digits.substr(digits.size() - maxFrac);
    // Leading zeros go, but one digit stays. A result that rounds to zero loses its minus, so
    // -0.001 with "0.00" gives 0.00.
    ip.erase(0, std::min(ip.find_first_not_of('0'), ip.size() - 1));
    if (ip == "0" && fp.find_first_not_of('0') == std::string::npos) negative = false;
    while (fp.size() > minFrac && fp.back() == '0') fp.pop_back();
    // With no 0 in the integer part, a lone zero before decimals is dropped: 0.5 with "#.##" gives
    // .5.
    if (ip == "0" && minInt == 0 && !fp.empty()) ip.clear();
    if (ip.size() < minInt) ip.insert(0, minInt - ip.size(), '0');
    if (thousands) {
        std::string grouped;
        for (size_t i = 0; i < ip.size(); ++i) {
            if (i > 0 && (ip.size() - i) % 3 == 0) grouped += ',';
            grouped += ip[i];
        }
        ip = std::move(grouped);
    }
    std::string out = prefix;
    if (negative) out += '-';
    out += ip;
    if (!fp.empty()) out += "." + fp;
    return out + suffix;
}

std::string FormatNumber(double value, const std::string& format) {
    if (!std::isfinite(value)) return DecimalText(value);
    return FormatDecimalText(DecimalText(value), format);
}

std::string FormatReportValue(const Value& value, const std::string& format) {
    switch (value.kind()) {
    case Value::Kind::Int:
        // Integers format from their exact digits. Without a number pattern, ints and floats keep
        // their plain text, and kinds other than those named ignore the format.
        if (LooksLikeNumberPattern(format)) return FormatDecimalText(std::to_string(value.AsInteger()), format);
        return value.AsString();
    case Value::Kind::Float:
        if (LooksLikeNumberPattern(format)) return FormatNumber(value.AsFloat(), format);
        return value.AsString();
    case Value::Kind::Currency:
        if (LooksLikeNumberPattern(format)) return FormatDecimalText(value.AsCurrency().ToString(), format);
        return value.AsCurrency().ToString();
    case Value::Kind::DateTime:
        if (!format.empty() && !LooksLikeNumberPattern(format)) return FormatDateTime(format, value.AsDateTime());
        return DateTimeToStr(value.AsDateTime());
    default:
        return value.AsString();
    }
}
