/*
 * Prices a goods item's sale line and return line from its tag price, level prices and the
 * customer's discount and price policy, picks the amount a receipt opens with, and writes a sale's
 * account note. Both line pricers take the discount through CustomerDiscount. The note adds its
 * money as Currency before turning it back into doubles.
 */
#include "domain/WholesaleMath.h"

#include "core/TextUtil.h"

namespace {

// Price level n (1..4) of the policy (2..5), else empty.
std::optional<double> PolicyLevel(const TGoodsPrices& goods, int policy) {
    // Policy 2 reads Price[0] and policy 5 reads Price[3]; any other policy, 1 and 6 included,
    // gives empty.
    if (policy >= 2 && policy <= 5) return goods.Price[policy - 2];
    return std::nullopt;
}

// The shortest general form up to 15 significant digits.
std::string Number(double v) { return FormatDisplayDouble(v); }

}  // namespace

double CustomerDiscount(const TCustomerTerms& customer) {
    return customer.Discount && *customer.Discount != 0 ? *customer.Discount : 1.0;
}

TWholesalePrice WholesaleLinePrice(const TGoodsPrices& goods, const TCustomerTerms& customer) {
    TWholesalePrice p;
    p.Discount = CustomerDiscount(customer);
    // A policy outside 1..6 leaves SalePrice empty and keeps the customer's discount; policy 6
    // puts the goods' default discount in its place.
    if (customer.PricePolicy == 1) p.SalePrice = goods.TagPrice;
    else if (const auto level = PolicyLevel(goods, customer.PricePolicy)) p.SalePrice = *level;
    else if (customer.PricePolicy == 6) p.Discount = goods.DefaultDiscount;
    return p;
}

TReturnPrice ReturnLinePrice(const TGoodsPrices& goods, const TCustomerTerms& customer, bool option28) {
    TReturnPrice p;
    p.Price = option28 ? goods.Price[0] : goods.TagPrice;
    p.SalePrice = PolicyLevel(goods, customer.PricePolicy).value_or(goods.TagPrice);
    p.Discount = CustomerDiscount(customer);
    return p;
}

Currency WholesaleReceiptDue(bool onlyThisBill, Currency billMoney, Currency totalMoney) {
    if (onlyThisBill) return billMoney;
    // A total of -250 opens the receipt at 250; a total of exactly 0 also opens at 0.
    return totalMoney > Currency() ? Currency() : -totalMoney;
}

std::string AccountNote(double openingBalance, double freight, double goods, double received) {
    // Exact money: 0.1 + 0.2 - 0.3 as doubles leaves a remainder the note would show.
    const Currency opening = Currency::FromDouble(openingBalance);
    // The closing balance is opening + received - freight - goods, then negated for the note: -100
    // + 300 - 20 - 500 = -320, written as 320.
    const Currency end = opening + Currency::FromDouble(received) - Currency::FromDouble(freight) - Currency::FromDouble(goods);
    std::string text = "期初欠款:" + Number((-opening).ToDouble());
    text += goods != 0 ? "  本单货款:" + Number(goods) : std::string("  本单货款:现金结清");
    if (received != 0) text += "  本次收款:" + Number(received);
    if (freight != 0) text += "  本单运费:" + Number(freight);
    return text + "  期末欠款:" + Number((-end).ToDouble());
}
