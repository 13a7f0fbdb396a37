/*
 * Turns parameter text into typed values. ParamValue picks a parser by the declared field type and
 * trims blanks and tabs for every type but the string types and Unknown. Bad turns any mismatch
 * into an EConvertError. LooksLikeDate is a separate shape check on date text and parses nothing.
 */
#include "server/wire/ValueText.h"

#include <charconv>
#include <cmath>

#include "core/DateTime.h"
#include "core/Errors.h"
#include "server/wire/AsciiCase.h"

namespace wire {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The message quotes the trimmed text and names the type.
[[noreturn]] void Bad(std::string_view text, FieldType type) {
    throw EConvertError("'" + std::string(text) + "' is not a valid " + FieldTypeName(type) + " value");
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool LooksLikeDate(std::string_view s) {
    // yyyy sep M[M] sep d[d]
    if (s.size() < 8 || s.size() > 26) return false;
    size_t i = 0;
    for (; i < 4; ++i)
        if (!IsDigit(s[i])) return false;
    const char sep = s[4];
    if (sep != '-' && sep != '.' && sep != '/') return false;
    i = 5;
    // The lambda shares i with the caller, advances it over at most maxCount digits and returns
    // how many it took. For example, "2024-1-05" gives four digits, '-', one digit, '-', two
    // digits, then the end, so it is true.
    auto digits = [&](size_t maxCount) {
        size_t n = 0;
        while (i < s.size() && IsDigit(s[i]) && n < maxCount) { ++i; ++n; }
        return n;
    };
    if (digits(2) == 0) return false;
    if (i >= s.size() || s[i] != sep) return false;
    ++i;
    if (digits(2) == 0) return false;
    if (i == s.size()) return true;
    if (s[i] != ' ' && s[i] != 'T') return false;
    ++i;
    if (digits(2) == 0 || i >= s.size() || s[i] != ':') return false;
    ++i;
    // The hour takes one or two digits, but minutes and seconds need exactly two. "2024-01-05
    // 9:30" passes; "2024-01-05 09:3" fails.
    if (digits(2) != 2) return false;
    if (i == s.size()) return true;
    if (s[i] != ':') return false;
    ++i;
    if (digits(2) != 2) return false;
    if (i == s.size()) return true;
    if (s[i] != '.') return false;
    ++i;
    // The fraction takes one to six digits and must end the text.
    return digits(6) > 0 && i == s.size();
}

Value ParamValue(FieldType type, const std::optional<std::string>& text) {
    if (!text) return Value();
    // These types keep the text untrimmed, so an empty text stays an empty string, not null.
    if (IsStringType(type) || type == FieldType::Unknown) return Value(*text);
    const std::string_view t = Trim(*text);
    if (t.empty()) return Value();
    if (IsIntegerType(type)) {
        int64_t v = 0;
        // The whole text must be consumed, and from_chars takes no leading '+'. So "12abc", "+5"
        // and "1e3" are all refused.
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec != std::errc() || p != t.data() + t.size()) Bad(t, type);
        return Value(v);
    }
    if (type == FieldType::Boolean) {
        if (EqualsNoCase(t, "true") || t == "1") return Value(true);
        if (EqualsNoCase(t, "false") || t == "0") return Value(false);
        Bad(t, type);
    }
    if (type == FieldType::Currency || type == FieldType::BCD || type == FieldType::FMTBcd) {
        try {
            // Currency, BCD and FMTBcd all go through Currency::Parse. Its EConvertError is
            // replaced by this function's message.
            return Value(::Currency::Parse(t));
        } catch (const EConvertError&) {
            Bad(t, type);
        }
    }
    if (IsFloatType(type)) {
        double v = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        // from_chars accepts "inf" and "nan", so isfinite is what refuses them.
        if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v)) Bad(t, type);
        return Value(v);
    }
    if (IsDateTimeType(type)) {
        // A bare number is a day serial (a date value converted to text by its serial).
        double serial = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), serial);
        // Only texts shorter than 8 characters count as serials. "45000.5" is a serial; "20240105"
        // has 8 characters and goes to ParseAnyDateTime.
        if (ec == std::errc() && p == t.data() + t.size() && t.size() < 8 && std::isfinite(serial))
            return Value::FromDateTime(serial);
        try {
            return Value::FromDateTime(ParseAnyDateTime(t));
        } catch (const EConvertError&) {
            Bad(t, type);
        }
    }
    // Any other type keeps the original, untrimmed text.
    return Value(*text);
}

}  // namespace wire
