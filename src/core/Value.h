#pragma once
// A field value: null, boolean, integer, float, currency, text, date-time or bytes.
#include <cstdint>
#include <string>
#include <variant>

#include "core/Currency.h"
#include "core/DateTime.h"

// Field types of the client dataset; the comment names the fieldtype (and SUBTYPE) of the XML packet.
enum class FieldType {
    Unknown,
    String,       // string
    FixedChar,    // string, SUBTYPE FixedChar
    Guid,         // string, SUBTYPE Guid
    WideString,   // string.uni
    ShortInt,     // i1
    Byte,         // ui1
    SmallInt,     // i2
    Word,         // ui2
    Integer,      // i4
    AutoInc,      // i4, SUBTYPE Autoinc
    LargeInt,     // i8
    Boolean,      // boolean
    Float,        // r8
    Currency,     // r8, SUBTYPE Money
    BCD,          // fixed
    FMTBcd,       // fixedFMT
    Date,         // date
    Time,         // time
    DateTime,     // datetime
    SQLTimeStamp, // SQLdateTime
    Memo,         // bin.hex, SUBTYPE Text
    WideMemo,     // bin.hex, SUBTYPE WideText
    Blob,         // bin.hex, SUBTYPE Binary (or none)
    Graphic,      // bin.hex, SUBTYPE Graphics
};

bool IsStringType(FieldType t);     // String, FixedChar, Guid, WideString, Memo, WideMemo
bool IsIntegerType(FieldType t);    // ShortInt .. LargeInt
bool IsFloatType(FieldType t);      // Float, Currency, BCD, FMTBcd
bool IsDateTimeType(FieldType t);   // Date, Time, DateTime, SQLTimeStamp
bool IsBlobType(FieldType t);       // Memo, WideMemo, Blob, Graphic
const char* FieldTypeName(FieldType t);   // "String", "Integer", ... for messages

struct Bytes { std::string data; friend bool operator==(const Bytes&, const Bytes&) = default; };
struct DateTimeValue { TDateTime value = 0; friend bool operator==(const DateTimeValue&, const DateTimeValue&) = default; };

class Value {
public:
    enum class Kind { Null, Bool, Int, Float, Currency, String, DateTime, Bytes };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : v_(v) {}
    Value(int v) : v_(static_cast<int64_t>(v)) {}
    Value(int64_t v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(::Currency v) : v_(v) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(DateTimeValue v) : v_(v) {}
    Value(Bytes v) : v_(std::move(v)) {}
    static Value FromDateTime(TDateTime dt) { return Value(DateTimeValue{dt}); }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool IsNull() const { return v_.index() == 0; }

    // Conversions as the platform's field accessors do them; EConvertError when impossible
    // (text that is no number, a date from a boolean ...). Null gives false, 0, 0.0, "" and 0.
    bool AsBoolean() const;
    int64_t AsInteger() const;
    double AsFloat() const;
    ::Currency AsCurrency() const;
    std::string AsString() const;       // floats in shortest round-trip form with ".", dates "yyyy-MM-dd[ hh:nn:ss]"
    TDateTime AsDateTime() const;       // text parsed with ParseAnyDateTime
    const std::string& AsBytes() const; // the bytes of a Bytes or String value; "" otherwise
    std::string ReleaseBytes();         // moves AsBytes() out, leaving the value empty

    friend bool operator==(const Value& a, const Value& b) = default;

private:
    std::variant<std::monostate, bool, int64_t, double, ::Currency, std::string, DateTimeValue, Bytes> v_;
};

// Ordering used by indexes, sorting and locate: null first; numbers by value; text byte-wise,
// or without regard to ASCII case when caseInsensitive.
int CompareValues(const Value& a, const Value& b, bool caseInsensitive = false);
