/*
 * Computes a customer's balance after a sale (SaleTotalMoney) or a return (ReturnTotalMoney), each
 * rounded to cents.
 */
#include "bills/SaleBalances.h"

namespace bills {

Currency SaleTotalMoney(Currency openingBalance, Currency money, std::optional<double> totalDiscount, Currency freight) {
    // An empty discount counts as 1: opening 0, money 50, freight 5 gives −55.
    return (openingBalance - money.Times(totalDiscount.value_or(1.0)) - freight).RoundedToCents();
}

Currency ReturnTotalMoney(Currency openingBalance, Currency money, Currency freight) {
    return (openingBalance + money + freight).RoundedToCents();
}

}  // namespace bills
