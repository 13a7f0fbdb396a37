#pragma once
// Exact money: a signed count of 1/10000 units, as the platform's currency type keeps it.
#include <cstdint>
#include <string>
#include <string_view>

class Currency {
public:
    static constexpr int64_t Scale = 10000;
    constexpr Currency() = default;
    static constexpr Currency FromUnits(int64_t units) { Currency c; c.units_ = units; return c; }
    static Currency FromDouble(double v);              // rounded half away from zero to 4 decimals
    static Currency Parse(std::string_view text);      // "12.5", "-0.0001", "3"; EConvertError on bad text
    constexpr int64_t Units() const { return units_; }
    double ToDouble() const { return static_cast<double>(units_) / Scale; }
    std::string ToString() const;                      // shortest exact text: "12.5", "-0.0001", "3"

    // The amount times a factor (a quantity, a discount), the factor taken as its 15-digit decimal (0.85, not
    // 0.84999...), rounded half away from zero to 4 decimals as FromDouble rounds. EConvertError past the range.
    Currency Times(double factor) const;
    Currency RoundedToCents() const;                   // halves to even, as RoundToCents rounds
    Currency Truncated() const;                        // whole units toward zero

    friend constexpr bool operator==(Currency a, Currency b) { return a.units_ == b.units_; }
    friend constexpr auto operator<=>(Currency a, Currency b) { return a.units_ <=> b.units_; }
    friend constexpr Currency operator+(Currency a, Currency b) { return FromUnits(a.units_ + b.units_); }
    friend constexpr Currency operator-(Currency a, Currency b) { return FromUnits(a.units_ - b.units_); }
    friend constexpr Currency operator-(Currency a) { return FromUnits(-a.units_); }
    Currency& operator+=(Currency o) { units_ += o.units_; return *this; }
    Currency& operator-=(Currency o) { units_ -= o.units_; return *this; }

private:
    int64_t units_ = 0;
};

// RoundTo(x, -2) of amounts and prices kept as doubles: to cents, halves to even.
double RoundToCents(double x);
