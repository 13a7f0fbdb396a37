#pragma once
// Sums of money written so that both storages add them exactly. SQLite keeps money as binary floating point:
// its plain sum of a year of x.x1 and x.x3 amounts comes back with a remainder (0.30000000000000004, or
// 1.4e-14 where nothing is left), and an amount times a float (a discount) is floating point on PostgreSQL too.
#include <string>

namespace db {

// The sum of the amount expression: each amount taken in ten-thousandths (the step of the exact money type),
// the whole numbers added and the total divided back once. Null when there is no row, as sum() is.
std::string MoneySum(const std::string& amount);
// The same as a window sum: `over` is the window ("order by ... rows between ...").
std::string MoneySumOver(const std::string& amount, const std::string& over);
// An amount worked out of other amounts (sums added or taken away, an amount times a factor) to that step.
std::string MoneyRounded(const std::string& amount);

}  // namespace db
