/*
 * Converts a Value between its kinds with the rules of the platform's field accessors, raising
 * EConvertError through CannotConvert or NotA, and names and classifies field types. CompareValues
 * orders two values by first putting each kind in a category. Nulls sort first. Int pairs compare
 * exactly as int64 and currency pairs as currency; other number pairs compare as doubles. A number
 * against text first tries to read the text as that number's kind, then falls back to comparing
 * both as text.
 */
#include "core/Value.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/Errors.h"
#include "core/TextUtil.h"

// Memo and WideMemo count as strings here and also as blobs in IsBlobType.
bool IsStringType(FieldType t)
{
    switch (t) {
        case FieldType::String: case FieldType::FixedChar: case FieldType::Guid: case FieldType::WideString:
        case FieldType::Memo: case FieldType::WideMemo:
            return true;
        default:
            return false;
    }
}

bool IsIntegerType(FieldType t)
{
    switch (t) {
        case FieldType::ShortInt: case FieldType::Byte: case FieldType::SmallInt: case FieldType::Word:
        case FieldType::Integer: case FieldType::AutoInc: case FieldType::LargeInt:
            return true;
        default:
            return false;
    }
}

bool IsFloatType(FieldType t)
{
    return t == FieldType::Float || t == FieldType::Currency || t == FieldType::BCD || t == FieldType::FMTBcd;
}

bool IsDateTimeType(FieldType t)
{
    return t == FieldType::Date || t == FieldType::Time || t == FieldType::DateTime || t == FieldType::SQLTimeStamp;
}

bool IsBlobType(FieldType t)
{
    return t == FieldType::Memo || t == FieldType::WideMemo || t == FieldType::Blob || t == FieldType::Graphic;
}

const char* FieldTypeName(FieldType t)
{
    switch (t) {
        case FieldType::Unknown: return "Unknown";
        case FieldType::String: return "String";
        case FieldType::FixedChar: return "FixedChar";
        case FieldType::Guid: return "Guid";
        case FieldType::WideString: return "WideString";
        case FieldType::ShortInt: return "ShortInt";
        case FieldType::Byte: return "Byte";
        case FieldType::SmallInt: return "SmallInt";
        case FieldType::Word: return "Word";
        case FieldType::Integer: return "Integer";
        case FieldType::AutoInc: return "AutoInc";
        case FieldType::LargeInt: return "LargeInt";
        case FieldType::Boolean: return "Boolean";
        case FieldType::Float: return "Float";
        case FieldType::Currency: return "Currency";
        case FieldType::BCD: return "BCD";
        case FieldType::FMTBcd: return "FMTBcd";
        case FieldType::Date: return "Date";
        case FieldType::Time: return "Time";
        case FieldType::DateTime: return "DateTime";
        case FieldType::SQLTimeStamp: return "SQLTimeStamp";
        case FieldType::Memo: return "Memo";
        case FieldType::WideMemo: return "WideMemo";
        case FieldType::Blob: return "Blob";
        case FieldType::Graphic: return "Graphic";
    }
    // Reached only for a value outside the enumerators.
    return "Unknown";
}

namespace {

[[noreturn]] void CannotConvert(const Value& v, const char* to)
{
    // Indexed by kind(), which is the variant's index, so this list must keep the order of Kind
    // and of the variant's alternatives.
    static const char* const kKinds[] = {"Null", "Boolean", "Integer", "Float", "Currency", "String",
                                         "DateTime", "Bytes"};
    throw EConvertError(std::string("Cannot convert a ") + kKinds[static_cast<int>(v.kind())] + " value to " + to);
}

[[noreturn]] void NotA(std::string_view text, const char* what)
{
    throw EConvertError("'" + std::string(text) + "' is not a valid " + what + " value");
}

bool ParseBoolText(std::string_view s, bool& out)
{
    s = TrimBlanks(s);
    // Blanks are trimmed; "true"/"t" and "false"/"f" match in any case and "1"/"0" only exactly,
    // so "yes" or "2" is not a boolean.
    if (EqualsNoCase(s, "true") || EqualsNoCase(s, "t") || s == "1") { out = true; return true; }
    if (EqualsNoCase(s, "false") || EqualsNoCase(s, "f") || s == "0") { out = false; return true; }
    return false;
}

// Numbers inside a variant compare by value; a currency keeps its exactness against another one.
enum class Cat { Null, Number, Text, Bytes };

Cat Category(Value::Kind k)
{
    switch (k) {
        case Value::Kind::Null: return Cat::Null;
        case Value::Kind::String: return Cat::Text;
        case Value::Kind::Bytes: return Cat::Bytes;
        // Bool, Int, Float, Currency and DateTime all compare as numbers.
        default: return Cat::Number;
    }
}

int CompareDoubles(double a, double b)
{
    // NaN sorts before every number so that sorting stays a strict weak order.
    bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareNumbers(const Value& a, const Value& b)
{
    using K = Value::Kind;
    // Two integers compare in int64, which stays exact above 2^53, where doubles would merge
    // neighbouring values.
    if (a.kind() == K::Int && b.kind() == K::Int) {
        int64_t x = a.AsInteger(), y = b.AsInteger();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.kind() == K::Currency && b.kind() == K::Currency) {
        auto c = a.AsCurrency() <=> b.AsCurrency();
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Every other pair, such as Int against Currency or DateTime, compares through AsFloat; Bool
    // reads as 0 or 1.
    return CompareDoubles(a.AsFloat(), b.AsFloat());
}

int CompareText(std::string_view a, std::string_view b, bool caseInsensitive)
{
    int c = caseInsensitive ? CompareNoCase(a, b) : a.compare(b);
    // Folded to -1, 0 or 1 so that callers can negate the result.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A number against a text: the text read as the number's kind when it is one, else both as text.
int CompareNumberWithText(const Value& number, const std::string& text, bool caseInsensitive)
{
    try {
        // A DateTime reads the text as a date and any other number reads it as a float; Int 10
        // against "9.5" compares 10 with 9.5 and gives 1.
        Value parsed = number.kind() == Value::Kind::DateTime ? Value::FromDateTime(Value(text).AsDateTime())
                                                              : Value(Value(text).AsFloat());
        return CompareNumbers(number, parsed);
    } catch (const EConvertError&) {
        return CompareText(number.AsString(), text, caseInsensitive);
    }
}

} // namespace

bool Value::AsBoolean() const
{
    switch (kind()) {
        case Kind::Null: return false;
        case Kind::Bool: return std::get<bool>(v_);
        case Kind::Int: return std::get<int64_t>(v_) != 0;
        case Kind::Float: return std::get<double>(v_) != 0.0;
        case Kind::Currency: return std::get<::Currency>(v_).Units() != 0;
        case Kind::String: {
            bool b = false;
            if (!ParseBoolText(std::get<std::string>(v_), b)) NotA(std::get<std::string>(v_), "boolean");
            return b;
        }
        // DateTime and Bytes have no boolean reading.
        default: CannotConvert(*this, "Boolean");
    }
}

int64_t Value::AsInteger() const
{
    switch (kind()) {
        case Kind::Null: return 0;
        case Kind::Bool: return std::get<bool>(v_) ? 1 : 0;
        case Kind::Int: return std::get<int64_t>(v_);
        case Kind::Float:
        case Kind::DateTime: {
            double d = kind() == Kind::Float ? std::get<double>(v_) : std::get<DateTimeValue>(v_).value;
            // std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
            double r = std::round(d);
            // The bound is 2^63; the test is written negated so that NaN fails it too, and r equal
            // to 2^63 would not fit in int64.
            if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) CannotConvert(*this, "Integer");
            return static_cast<int64_t>(r);
        }
        case Kind::Currency: {
            int64_t u = std::get<::Currency>(v_).Units();
            // C++ division truncates and the remainder keeps the sign of u, so a remainder of half
            // the scale or more rounds away from zero on either side, as the Float case does.
            int64_t q = u / ::Currency::Scale, rem = u % ::Currency::Scale;
            if (rem * 2 >= ::Currency::Scale) ++q;
            else if (rem * 2 <= -::Currency::Scale) --q;
            return q;
        }
        case Kind::String: {
            std::string_view s = TrimBlanks(std::get<std::string>(v_));
            // from_chars accepts no leading "+", so it is stripped first; a fraction such as
            // "12.0", trailing text or a value outside int64 leaves p short or sets ec, and the
            // call raises.
            if (!s.empty() && s.front() == '+') s.remove_prefix(1);
            int64_t out = 0;
            auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
            if (s.empty() || ec != std::errc() || p != s.data() + s.size()) NotA(std::get<std::string>(v_), "integer");
            return out;
        }
        default: CannotConvert(*this, "Integer");
    }
}

double Value::AsFloat() const
{
    switch (kind()) {
        case Kind::Null: return 0.0;
        case Kind::Bool: return std::get<bool>(v_) ? 1.0 : 0.0;
        case Kind::Int: return static_cast<double>(std::get<int64_t>(v_));
        case Kind::Float: return std::get<double>(v_);
        case Kind::Currency: return std::get<::Currency>(v_).ToDouble();
        case Kind::DateTime: return std::get<DateTimeValue>(v_).value;
        case Kind::String: {
            double out = 0;
            if (!ParseDouble(std::get<std::string>(v_), out)) NotA(std::get<std::string>(v_), "floating point");
            return out;
        }
        default: CannotConvert(*this, "Float");
    }
}

::Currency Value::AsCurrency() const
{
    switch (kind()) {
        case Kind::Null: return {};
        // True is one whole unit, Scale units.
        case Kind::Bool: return ::Currency::FromUnits(std::get<bool>(v_) ? ::Currency::Scale : 0);
        case Kind::Int: {
            int64_t v = std::get<int64_t>(v_);
            // The check comes before the multiplication so that v * Scale cannot overflow int64.
            if (v > std::numeric_limits<int64_t>::max() / ::Currency::Scale ||
                v < std::numeric_limits<int64_t>::min() / ::Currency::Scale)
                CannotConvert(*this, "Currency");
            return ::Currency::FromUnits(v * ::Currency::Scale);
        }
        case Kind::Float: return ::Currency::FromDouble(std::get<double>(v_));
        case Kind::Currency: return std::get<::Currency>(v_);
        case Kind::String: return ::Currency::Parse(std::get<std::string>(v_));
        // DateTime and Bytes have no currency reading.
        default: CannotConvert(*this, "Currency");
    }
}

std::string Value::AsString() const
{
    switch (kind()) {
        case Kind::Null: return {};
        // ParseBoolText reads "True"/"False" back, since it ignores case.
        case Kind::Bool: return std::get<bool>(v_) ? "True" : "False";
        case Kind::Int: return std::to_string(std::get<int64_t>(v_));
        // FormatDouble writes fixed notation between 1e-6 and 1e15, so 0.1 gives "0.1", and
        // exponent form outside that range.
        case Kind::Float: return FormatDouble(std::get<double>(v_));
        case Kind::Currency: return std::get<::Currency>(v_).ToString();
        case Kind::String: return std::get<std::string>(v_);
        case Kind::DateTime: return DateTimeToStr(std::get<DateTimeValue>(v_).value);
        case Kind::Bytes: return std::get<Bytes>(v_).data;
    }
    // Reached only for a kind outside the enumerators.
    return {};
}

TDateTime Value::AsDateTime() const
{
    switch (kind()) {
        case Kind::Null: return 0;
        case Kind::Int: return static_cast<double>(std::get<int64_t>(v_));
        case Kind::Float: return std::get<double>(v_);
        case Kind::Currency: return std::get<::Currency>(v_).ToDouble();
        case Kind::DateTime: return std::get<DateTimeValue>(v_).value;
        case Kind::String: return ParseAnyDateTime(TrimBlanks(std::get<std::string>(v_)));
        // Bool is not listed above, so it raises here together with Bytes.
        default: CannotConvert(*this, "DateTime");
    }
}

const std::string& Value::AsBytes() const
{
    // Returns a reference into the variant, valid only until the value changes; other kinds give
    // this shared empty string rather than their text.
    static const std::string empty;
    if (kind() == Kind::Bytes) return std::get<Bytes>(v_).data;
    if (kind() == Kind::String) return std::get<std::string>(v_);
    return empty;
}

std::string Value::ReleaseBytes()
{
    // The kind stays Bytes or String; only the text is moved out.
    if (kind() == Kind::Bytes) return std::move(std::get<Bytes>(v_).data);
    if (kind() == Kind::String) return std::move(std::get<std::string>(v_));
    return {};
}

int CompareValues(const Value& a, const Value& b, bool caseInsensitive)
{
    Cat ca = Category(a.kind()), cb = Category(b.kind());
    // Two nulls are equal; a null sorts before any other value.
    if (ca == Cat::Null || cb == Cat::Null) return ca == cb ? 0 : (ca == Cat::Null ? -1 : 1);
    if (ca == Cat::Number && cb == Cat::Number) return CompareNumbers(a, b);
    if (ca == Cat::Number && cb == Cat::Text) return CompareNumberWithText(a, b.AsString(), caseInsensitive);
    // The arguments are swapped to reuse the number-first helper, so its result is negated.
    if (ca == Cat::Text && cb == Cat::Number) return -CompareNumberWithText(b, a.AsString(), caseInsensitive);
    if (ca == Cat::Text && cb == Cat::Text) return CompareText(a.AsBytes(), b.AsBytes(), caseInsensitive);
    // Bytes against text or bytes compares byte-wise and always with case, even when
    // caseInsensitive is set.
    if (ca != Cat::Number && cb != Cat::Number) return CompareText(a.AsBytes(), b.AsBytes(), false);
    // Bytes against a number: no common reading; keep numbers first for a stable order.
    return ca == Cat::Number ? -1 : 1;
}
