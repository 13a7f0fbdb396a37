/*
 * Builds SQL text for exact money sums: each amount is rounded to whole ten-thousandths, the whole
 * numbers are summed, and the total is divided back once, so 0.1 becomes 1000.
 */
#include "server/db/MoneySum.h"

namespace db {

namespace {
std::string Units(const std::string& amount) { return "round((" + amount + ") * 10000)"; }
}  // namespace

std::string MoneySum(const std::string& amount) { return "(sum(" + Units(amount) + ") / 10000)"; }

std::string MoneySumOver(const std::string& amount, const std::string& over) {
    return "(sum(" + Units(amount) + ") over (" + over + ") / 10000)";
}

std::string MoneyRounded(const std::string& amount) { return "round(cast((" + amount + ") as numeric), 4)"; }

}  // namespace db
