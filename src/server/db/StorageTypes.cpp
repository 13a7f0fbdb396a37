#include "server/db/StorageTypes.h"

#include <charconv>
#include <cstdlib>
#include <strings.h>

#include "core/DateTime.h"
#include "core/Errors.h"

namespace db {

namespace {
// A number read straight from the text where it is plain digits (the form the storage writes them in); any
// other text (blanks, a plus sign, a number out of range) is read by the C library, which reads the plain form
// to the same value.
template <typename T, typename Fallback>
T ReadNumber(std::string_view text, Fallback fallback) {
    T v{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc() && end == text.data() + text.size()) return v;
    return fallback(std::string(text).c_str());
}
}  // namespace

std::string StorageDateTime(TDateTime dt) { return FormatDateTime("yyyy-MM-dd hh:nn:ss", dt); }

Value ValueFromText(FieldType type, std::string_view text) {
    // Dates are read from the text as it is (no copy of it per value: a report's lines carry two dates each).
    switch (type) {
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
    case FieldType::SQLTimeStamp:
        try { return Value::FromDateTime(ParseAnyDateTime(text)); } catch (const EConvertError&) { return Value(text); }
    default:
        break;
    }
    if (IsIntegerType(type))
        return Value(ReadNumber<int64_t>(text, [](const char* s) { return static_cast<int64_t>(std::strtoll(s, nullptr, 10)); }));
    if (type == FieldType::Float || type == FieldType::BCD || type == FieldType::FMTBcd)
        return Value(ReadNumber<double>(text, [](const char* s) { return std::strtod(s, nullptr); }));
    std::string s(text);
    switch (type) {
    case FieldType::Boolean:
        return Value(s == "1" || s == "t" || s == "true" || strcasecmp(s.c_str(), "true") == 0);
    case FieldType::Currency:
        try { return Value(Currency::Parse(s)); } catch (const EConvertError&) { return Value(std::strtod(s.c_str(), nullptr)); }
    case FieldType::Blob:
    case FieldType::Graphic:
        return Value(Bytes{std::move(s)});
    default:
        return Value(std::move(s));
    }
}

FieldType FieldTypeFromDecl(std::string_view decl, int& size) {
    size = 0;
    std::string d;
    for (char c : decl) d += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto starts = [&](const char* p) { return d.rfind(p, 0) == 0; };
    if (starts("VARCHAR") || starts("CHAR") || starts("NVARCHAR")) {
        auto b = d.find('(');
        if (b != std::string::npos) size = std::atoi(d.c_str() + b + 1);
        return FieldType::String;
    }
    if (starts("TEXT") || starts("CLOB")) return FieldType::Memo;
    if (starts("BIGINT")) return FieldType::LargeInt;
    if (starts("SMALLINT")) return FieldType::SmallInt;
    if (starts("INT")) return FieldType::Integer;
    if (starts("BIT") || starts("BOOL")) return FieldType::Boolean;
    if (starts("MONEY") || starts("DECIMAL") || starts("NUMERIC")) return FieldType::Currency;
    if (starts("FLOAT") || starts("REAL") || starts("DOUBLE")) return FieldType::Float;
    if (starts("DATETIME") || starts("TIMESTAMP")) return FieldType::DateTime;
    if (starts("DATE")) return FieldType::Date;
    if (starts("BLOB")) return FieldType::Blob;
    return FieldType::Unknown;
}

}  // namespace db
