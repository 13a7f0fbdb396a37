/*
 * Tests a fixed-point currency type that stores an amount as a signed 64-bit count of
 * ten-thousandths. The tests cover parsing and printing, conversion from double, multiplication by
 * a factor, rounding and plain arithmetic. Parsing and multiplication round half away from zero,
 * while rounding to cents rounds halves to even. FromDouble is checked against parsing the
 * double's 15-significant-digit text, both in the default locale and under one that writes decimal
 * commas.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/Currency.h"
#include "core/Errors.h"

namespace {

// Holds the input text, the expected units (for example, "12.5" gives 125000) and the shortest
// text ToString should produce, with trailing zeros dropped.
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
        // The round trip requires that ToString never drops a digit the value holds.
        EXPECT_EQ(Currency::Parse(v.ToString()), v);
    }
}

TEST(Currency, BadTextRaises)
{
    // "922337203685477.5808" is one unit past INT64_MAX, so overflow must raise an error rather
    // than wrap. A decimal comma is rejected.
    for (const char* bad : {"", " ", "abc", "1.2.3", "1,5", "-", "1e", "12x", "922337203685477.5808", "1e400"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Currency::Parse(bad), EConvertError);
    }
}

TEST(Currency, FromDoubleRoundsAsWritten)
{
    EXPECT_EQ(Currency::FromDouble(1.00005).Units(), 10001);     // 1.0000499999... in binary
    EXPECT_EQ(Currency::FromDouble(-2.34565).Units(), -23457);
    // The sum is 0.30000000000000004 as a double, but its 15-digit text is 0.3, giving 3000.
    EXPECT_EQ(Currency::FromDouble(0.1 + 0.2).Units(), 3000);
    EXPECT_THROW(Currency::FromDouble(1e300), EConvertError);
}

// Whatever way the conversion takes, it must give the units of the value's 15-digit text: amounts as
// stored (a few decimals), values a hair either side of half a unit, large and negative ones.
TEST(Currency, FromDoubleAgreesWithItsFifteenDigitText)
{
    // The reference value prints v with std::to_chars, which ignores the locale, at 15 significant
    // digits and parses that text.
    const auto asWritten = [](double v) {
        char buf[64];
        const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15).ptr;
        return Currency::Parse(std::string_view(buf, static_cast<size_t>(end - buf))).Units();
    };
    std::mt19937_64 random(42);
    std::vector<double> values = {0.0, -0.0, 1.00005, -2.34565, 0.00005, 0.000049999, 99999999.99995, 1e9 - 0.00005,
                                  1e9 + 0.00005, 123456789012.34565, -987654321.00015, 0.1 + 0.2, 1e-9, 5e-5};
    // Each draw is an integer in [-1e12, 1e12) divided by 10 to a power from 0 to 9. Each sample
    // adds v, its two neighbouring doubles and a value near half a unit: 1.23456 becomes (12346 +
    // 0.5) / 10000 = 1.23465.
    for (int i = 0; i < 200000; ++i) {
        const int decimals = static_cast<int>(random() % 7);
        const double whole = static_cast<double>(static_cast<int64_t>(random() % 2000000000000ULL) - 1000000000000LL);
        const double v = whole / std::pow(10.0, decimals + static_cast<int>(random() % 4));
        values.push_back(v);
        values.push_back(std::nextafter(v, 1e300));
        values.push_back(std::nextafter(v, -1e300));
        values.push_back((std::round(v * 10000) + 0.5) / 10000);   // half a unit, as near as a double gets
    }
    for (const double v : values) {
        SCOPED_TRACE(v);
        // ASSERT stops at the first mismatch, so one fault cannot flood the output with 800000
        // failures.
        ASSERT_EQ(Currency::FromDouble(v).Units(), asWritten(v));
    }
}

TEST(Currency, ExactOperationsTable)
{
    // Each row gives the decimal product rounded to four places. For example, 19.99 ×
    // 0.333333333333333 = 6.66333..., which becomes 6.6633.
    const struct { const char* amount; double factor; const char* times; } products[] = {
        {"100", 0.85, "85"},
        {"33.335", 1, "33.335"},
        {"12.3456", 3, "37.0368"},
        {"0.0001", 0.5, "0.0001"},         // half a unit: away from zero
        {"-0.0001", 0.5, "-0.0001"},
        {"0.0001", 0.49, "0"},
        {"19.99", 0.333333333333333, "6.6633"},   // 6.66333...
        {"1.1", 0.1, "0.11"},              // not 0.11000000000000001
        {"200", 1e-5, "0.002"},
        {"5", 1e12, "5000000000000"},
        {"-7.5", -2, "15"},
        {"123", 0, "0"},
    };
    for (const auto& c : products) {
        SCOPED_TRACE(std::string(c.amount) + " × " + std::to_string(c.factor));
        EXPECT_EQ(Currency::Parse(c.amount).Times(c.factor).ToString(), c.times);
    }
    // 9e14 × 100 is 9e20 units, which is beyond the int64 range.
    EXPECT_THROW(Currency::Parse("900000000000000").Times(100), EConvertError);

    // Truncated drops the fraction toward zero, so -12.5 gives -12. 0.1251 is past the half, so it
    // rounds up to 0.13.
    const struct { const char* amount; const char* cents; const char* whole; } roundings[] = {
        {"0.125", "0.12", "0"},      // halves to even
        {"0.135", "0.14", "0"},
        {"0.375", "0.38", "0"},
        {"0.1251", "0.13", "0"},
        {"-0.125", "-0.12", "0"},
        {"-0.135", "-0.14", "0"},
        {"-100.004", "-100", "-100"},
        {"33.335", "33.34", "33"},
        {"12.9999", "13", "12"},
        {"-12.5", "-12.5", "-12"},
    };
    for (const auto& c : roundings) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(Currency::Parse(c.amount).RoundedToCents().ToString(), c.cents);
        EXPECT_EQ(Currency::Parse(c.amount).Truncated().ToString(), c.whole);
        // The double helper RoundToCents must agree with the Currency rounding on every row.
        EXPECT_DOUBLE_EQ(Currency::Parse(c.amount).RoundedToCents().ToDouble(), RoundToCents(Currency::Parse(c.amount).ToDouble()));
    }
}

// A process running under a locale that writes decimal commas (the C library's printf follows it).
class CommaLocale {
public:
    // Tries the listed locales in turn and keeps the first whose decimal point is a comma. If none
    // is found, the old locale is restored and Active stays false.
    CommaLocale()
    {
        const char* old = std::setlocale(LC_NUMERIC, nullptr);
        // The old name is copied into a string because later setlocale calls may overwrite the
        // buffer it points to.
        old_ = old ? old : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
            if (std::setlocale(LC_NUMERIC, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                active_ = true;
                return;
            }
        std::setlocale(LC_NUMERIC, old_.c_str());
    }
    // Restores the locale so that later tests do not run with decimal commas.
    ~CommaLocale() { std::setlocale(LC_NUMERIC, old_.c_str()); }
    bool Active() const { return active_; }

private:
    std::string old_;
    bool active_ = false;
};

TEST(Currency, FromDoubleIgnoresTheLocale)
{
    CommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma is installed (scripts/setup.sh makes de_DE)";
    EXPECT_EQ(Currency::FromDouble(1.00005).Units(), 10001);
    EXPECT_EQ(Currency::FromDouble(-2.34565).Units(), -23457);
    EXPECT_EQ(Currency::FromDouble(12.5).ToString(), "12.5");
    // The shortest text of 1e-5 uses an exponent. Its value is a tenth of a unit, so it rounds to
    // zero.
    EXPECT_EQ(Currency::FromDouble(1e-5).Units(), 0);   // 1e-05 as the shortest text
    EXPECT_EQ(Currency::FromDouble(12345678901.2345).Units(), 123456789012345);
    EXPECT_THROW(Currency::FromDouble(1e300), EConvertError);
}

TEST(Currency, ArithmeticIsExact)
{
    Currency sum;
    // Ten additions of 0.1 give exactly 1, which repeated double addition does not.
    for (int i = 0; i < 10; ++i) sum += Currency::Parse("0.1");
    EXPECT_EQ(sum, Currency::Parse("1"));
    EXPECT_EQ((Currency::Parse("5") - Currency::Parse("7.25")).ToString(), "-2.25");
    EXPECT_LT(Currency::Parse("-1"), Currency::Parse("0.0001"));
}

}  // namespace
