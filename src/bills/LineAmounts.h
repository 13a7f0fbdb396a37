#pragma once
// How a bill line's amounts follow from its quantity and prices, family by family: the bill windows work a
// line out with these rules while it is typed, and the service with the same rules when it sets a line's
// quantity from its size rows.
#include <optional>
#include <string>

#include "core/Currency.h"

// The shop options that decide how a sale line's amount is rounded.
struct TRowOptions {
    bool SalePriceTimesQty = false;   // option 15: sale price × quantity, cents
    bool TruncateUnits = false;       // option 3: whole units toward zero
    bool RoundUpUnits = false;        // option 27: whole units, up only past 0.01
};

// iMoney of a retail or wholesale sale line (and of its return), to the fen (halves to even) unless an option
// makes it whole units; an empty discount counts as 1.
Currency LineMoney(Currency tagPrice, Currency salePrice, double qty, std::optional<double> discount,
                   const TRowOptions& options);

// A sales-order line: iBMoney = price x quantity, iCMoney = cost x quantity, iMoney with the discount when
// one is given.
struct TSellOrderAmounts {
    double BMoney = 0, CMoney = 0, Money = 0;
};
TSellOrderAmounts SellOrderAmounts(double price, double costPrice, std::optional<double> discount, double num);

namespace bills {

// A line's prices as posted; an empty one was not given.
struct TLinePrices {
    std::optional<double> Price;       // iPrice
    std::optional<double> SalePrice;   // iSPrice
    std::optional<double> CostPrice;   // iCPrice
    std::optional<double> Discount;    // iDiscount
};

// The amounts a quantity gives at the line's prices. An amount whose price was not given stays empty: the
// line keeps the amount it came with.
struct TLineAmounts {
    std::optional<double> Money;    // iMoney
    std::optional<double> BMoney;   // iBMoney, on the families that keep it
    std::optional<double> CMoney;   // iCMoney, on the families that keep it
};

// `header` names the family by its header table ("sell", "purchase", ...); `options` matter to the sale and
// its return only.
TLineAmounts LineAmounts(const std::string& header, const TLinePrices& prices, double num,
                         const TRowOptions& options);

// Whether the family's line amount follows the shop's rounding options.
bool AmountsFollowRowOptions(const std::string& header);

}  // namespace bills
