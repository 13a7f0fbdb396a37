#include <gtest/gtest.h>

#include "core/Currency.h"
#include "core/Errors.h"

namespace {

struct ParseCase { const char* text; int64_t units; const char* shown; };

TEST(Currency, ParseAndShowTable)
{
    const ParseCase cases[] = {
        {"3", 30000, "3"},
        {"12.5", 125000, "12.5"},
        {"-0.0001", -1, "-0.0001"},
        {"0.00005", 1, "0.0001"},        // half away from zero
        {"-0.00005", -1, "-0.0001"},
        {"0.00004", 0, "0"},
        {" 7.10 ", 71000, "7.1"},
        {"+1e2", 1000000, "100"},
        {"1.5E-3", 15, "0.0015"},
        {".5", 5000, "0.5"},
        {"922337203685477.5807", INT64_MAX, "922337203685477.5807"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Currency v = Currency::Parse(c.text);
        EXPECT_EQ(v.Units(), c.units);
        EXPECT_EQ(v.ToString(), c.shown);
        EXPECT_EQ(Currency::Parse(v.ToString()), v);
    }
}

TEST(Currency, BadTextRaises)
{
    for (const char* bad : {"", " ", "abc", "1.2.3", "1,5", "-", "1e", "12x", "922337203685477.5808", "1e400"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Currency::Parse(bad), EConvertError);
    }
}

TEST(Currency, FromDoubleRoundsAsWritten)
{
    EXPECT_EQ(Currency::FromDouble(1.00005).Units(), 10001);     // 1.0000499999... in binary
    EXPECT_EQ(Currency::FromDouble(-2.34565).Units(), -23457);
    EXPECT_EQ(Currency::FromDouble(0.1 + 0.2).Units(), 3000);
    EXPECT_THROW(Currency::FromDouble(1e300), EConvertError);
}

TEST(Currency, ArithmeticIsExact)
{
    Currency sum;
    for (int i = 0; i < 10; ++i) sum += Currency::Parse("0.1");
    EXPECT_EQ(sum, Currency::Parse("1"));
    EXPECT_EQ((Currency::Parse("5") - Currency::Parse("7.25")).ToString(), "-2.25");
    EXPECT_LT(Currency::Parse("-1"), Currency::Parse("0.0001"));
}

}  // namespace
