/*
 * Checks how Value converts between null, integer, float, currency, boolean, text, bytes and
 * date-time, and how CompareValues orders values of mixed kinds. Null reads as the zero or empty
 * value of each kind. Text that does not parse raises EConvertError. Numbers are compared by value
 * across kinds. Text compared with a number or a date is parsed before the comparison.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Errors.h"
#include "core/Value.h"

namespace {

TEST(ValueConversion, NullReadsAsZeroAndEmpty)
{
    Value v;
    EXPECT_TRUE(v.IsNull());
    EXPECT_FALSE(v.AsBoolean());
    EXPECT_EQ(v.AsInteger(), 0);
    EXPECT_EQ(v.AsFloat(), 0.0);
    EXPECT_EQ(v.AsCurrency().Units(), 0);
    EXPECT_EQ(v.AsString(), "");
    EXPECT_EQ(v.AsDateTime(), 0.0);
}

TEST(ValueConversion, TextToNumbers)
{
    struct Case { const char* text; int64_t i; double f; };
    const Case cases[] = {{"42", 42, 42.0}, {" -7 ", -7, -7.0}, {"+5", 5, 5.0}, {"0", 0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Value(c.text).AsInteger(), c.i);
        EXPECT_DOUBLE_EQ(Value(c.text).AsFloat(), c.f);
    }
    EXPECT_DOUBLE_EQ(Value("2.5").AsFloat(), 2.5);
    // Currency keeps four decimal places as whole units, so "12.3456" is 123456 units and the
    // integer 3 is 30000 units.
    EXPECT_EQ(Value("12.3456").AsCurrency().Units(), 123456);
}

TEST(ValueConversion, BadTextRaisesConvertError)
{
    EXPECT_THROW(Value("abc").AsInteger(), EConvertError);
    // Text must be a whole number to read as an integer: "1.5" throws rather than being rounded.
    EXPECT_THROW(Value("1.5").AsInteger(), EConvertError);
    EXPECT_THROW(Value("").AsFloat(), EConvertError);
    EXPECT_THROW(Value("12x").AsFloat(), EConvertError);
    EXPECT_THROW(Value("maybe").AsBoolean(), EConvertError);
    EXPECT_THROW(Value("not a date").AsDateTime(), EConvertError);
    EXPECT_THROW(Value(true).AsDateTime(), EConvertError);
    EXPECT_THROW(Value(Bytes{"x"}).AsInteger(), EConvertError);
}

TEST(ValueConversion, NumbersAcrossKinds)
{
    // Floats and currency round half away from zero: 2.5 gives 3, -2.5 gives -3, and currency 1.5
    // gives 2.
    EXPECT_EQ(Value(2.5).AsInteger(), 3);   // rounded, as the platform's float fields do
    EXPECT_EQ(Value(-2.5).AsInteger(), -3);
    EXPECT_EQ(Value(Currency::Parse("1.5")).AsInteger(), 2);
    EXPECT_EQ(Value(int64_t{3}).AsCurrency().Units(), 30000);
    EXPECT_EQ(Value(0.1).AsCurrency().Units(), 1000);
    EXPECT_DOUBLE_EQ(Value(Currency::Parse("0.0001")).AsFloat(), 0.0001);
    EXPECT_TRUE(Value(int64_t{5}).AsBoolean());
    EXPECT_EQ(Value(true).AsInteger(), 1);
    EXPECT_TRUE(Value("TRUE").AsBoolean());
    EXPECT_FALSE(Value("false").AsBoolean());
}

TEST(ValueConversion, TextForms)
{
    // A float prints as the shortest text that reads back to the same double: 1/3 gives sixteen
    // 3s, 100.0 has no decimal point, and 1e20 uses an exponent.
    EXPECT_EQ(Value(0.1).AsString(), "0.1");
    EXPECT_EQ(Value(1.0 / 3).AsString(), "0.3333333333333333");
    EXPECT_EQ(Value(100.0).AsString(), "100");
    EXPECT_EQ(Value(-2.75).AsString(), "-2.75");
    EXPECT_EQ(Value(1e20).AsString(), "1e+20");
    EXPECT_EQ(Value(true).AsString(), "True");
    EXPECT_EQ(Value(int64_t{-12}).AsString(), "-12");
    EXPECT_EQ(Value(Currency::Parse("12.50")).AsString(), "12.5");
    // A date-time with no time part prints only the date; otherwise the time follows to the
    // second.
    EXPECT_EQ(Value::FromDateTime(EncodeDate(2026, 12, 13)).AsString(), "2026-12-13");
    EXPECT_EQ(Value::FromDateTime(EncodeDate(2026, 12, 13) + EncodeTime(8, 5, 9)).AsString(), "2026-12-13 08:05:09");
    EXPECT_EQ(Value("2026-01-02 03:04:05").AsDateTime(), EncodeDate(2026, 1, 2) + EncodeTime(3, 4, 5));
}

TEST(ValueConversion, FloatTextRoundTrips)
{
    for (double d : {0.1, 1.0 / 3, 123456.789, -0.000123, 1e-300, 6.02214076e23}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(Value(Value(d).AsString()).AsFloat(), d);
    }
}

TEST(CompareValues, OrdersNullFirstAndNumbersByValue)
{
    // Null sorts below every number, even a negative one, and NaN sorts below -1e300.
    EXPECT_LT(CompareValues(Value(), Value(int64_t{-100})), 0);
    EXPECT_EQ(CompareValues(Value(), Value()), 0);
    EXPECT_EQ(CompareValues(Value(int64_t{2}), Value(2.0)), 0);
    // Currency and integer are compared exactly, so 1.9999 stays below 2.
    EXPECT_LT(CompareValues(Value(Currency::Parse("1.9999")), Value(int64_t{2})), 0);
    EXPECT_GT(CompareValues(Value(int64_t{10}), Value(int64_t{9})), 0);
    EXPECT_EQ(CompareValues(Value(Currency::Parse("3")), Value(Currency::FromUnits(30000))), 0);
    EXPECT_LT(CompareValues(Value(std::nan("")), Value(-1e300)), 0);
}

TEST(CompareValues, TextByteWiseOrWithoutCase)
{
    // Without the third argument the bytes decide, so "ABC" sorts before "abc". With true, case is
    // ignored. Multibyte text is equal only to itself, and a prefix is not equal to the longer
    // text.
    EXPECT_LT(CompareValues(Value("ABC"), Value("abc")), 0);
    EXPECT_EQ(CompareValues(Value("ABC"), Value("abc"), true), 0);
    EXPECT_LT(CompareValues(Value("ab"), Value("abc")), 0);
    EXPECT_EQ(CompareValues(Value("中文"), Value("中文"), true), 0);
    EXPECT_NE(CompareValues(Value("中文"), Value("中"), true), 0);
}

TEST(CompareValues, NumberAgainstTextReadsTheText)
{
    EXPECT_EQ(CompareValues(Value(int64_t{10}), Value("10")), 0);
    EXPECT_GT(CompareValues(Value(int64_t{10}), Value("9")), 0);   // numeric, not "10" < "9"
    EXPECT_LT(CompareValues(Value("9"), Value(int64_t{10})), 0);
    TDateTime d = EncodeDate(2026, 5, 1);
    // A date-time compared with text parses the text as a date, so "2026-05-01" equals that day's
    // value.
    EXPECT_EQ(CompareValues(Value::FromDateTime(d), Value("2026-05-01")), 0);
    EXPECT_LT(CompareValues(Value::FromDateTime(d), Value("2026-05-02")), 0);
}

} // namespace
