#include "printserver/ReportFormat.h"

#include <cmath>
#include <cstdio>

#include "core/DateTime.h"

namespace {
bool IsNumberPatternChar(char c) { return c == '0' || c == '#' || c == ',' || c == '.'; }

bool LooksLikeNumberPattern(const std::string& f) {
    for (char c : f)
        if (c == '0' || c == '#') return true;
    return false;
}
}  // namespace

std::string FormatNumber(double value, const std::string& format) {
    size_t b = 0;
    while (b < format.size() && !IsNumberPatternChar(format[b])) ++b;
    size_t e = b;
    while (e < format.size() && IsNumberPatternChar(format[e])) ++e;
    const std::string prefix = format.substr(0, b), pattern = format.substr(b, e - b), suffix = format.substr(e);

    const size_t dot = pattern.find('.');
    const std::string intPart = pattern.substr(0, dot);
    const std::string fracPart = dot == std::string::npos ? std::string() : pattern.substr(dot + 1);
    int minInt = 0, minFrac = 0, maxFrac = 0;
    bool thousands = false;
    for (char c : intPart) {
        if (c == '0') ++minInt;
        if (c == ',') thousands = true;
    }
    for (char c : fracPart) {
        if (c == '0') { ++minFrac; ++maxFrac; }
        if (c == '#') ++maxFrac;
    }

    // Half away from zero, with a nudge so that 2.675 stored as 2.67499.. still rounds up as written.
    const double scale = std::pow(10.0, maxFrac);
    double scaled = std::fabs(value) * scale;
    scaled = std::floor(scaled + 0.5 + scaled * 1e-12);
    const bool negative = value < 0 && scaled != 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", scaled);
    std::string digits = buf;
    if (int(digits.size()) <= maxFrac) digits.insert(0, maxFrac - digits.size() + 1, '0');
    std::string ip = digits.substr(0, digits.size() - maxFrac);
    std::string fp = digits.substr(digits.size() - maxFrac);
    while (int(fp.size()) > minFrac && fp.back() == '0') fp.pop_back();
    if (ip == "0" && minInt == 0 && !fp.empty()) ip.clear();
    if (ip == "0" && minInt == 0 && fp.empty()) ip = "0";
    if (int(ip.size()) < minInt) ip.insert(0, minInt - ip.size(), '0');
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

std::string FormatReportValue(const Value& value, const std::string& format) {
    switch (value.kind()) {
    case Value::Kind::Int:
    case Value::Kind::Float:
        if (LooksLikeNumberPattern(format)) return FormatNumber(value.AsFloat(), format);
        return value.AsString();
    case Value::Kind::Currency:
        if (LooksLikeNumberPattern(format)) return FormatNumber(value.AsCurrency().ToDouble(), format);
        return value.AsCurrency().ToString();
    case Value::Kind::DateTime:
        if (!format.empty() && !LooksLikeNumberPattern(format)) return FormatDateTime(format, value.AsDateTime());
        return DateTimeToStr(value.AsDateTime());
    default:
        return value.AsString();
    }
}
