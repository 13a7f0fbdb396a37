#include "bills/LineAmounts.h"

#include <strings.h>

Currency LineMoney(Currency tagPrice, Currency salePrice, double qty, std::optional<double> discount,
                   const TRowOptions& options) {
    if (options.SalePriceTimesQty) return salePrice.Times(qty).RoundedToCents();
    const Currency money = tagPrice.Times(qty * discount.value_or(1.0));
    if (options.TruncateUnits) return money.Truncated();
    if (options.RoundUpUnits) {
        const Currency whole = money.Truncated();
        return money - whole <= Currency::FromUnits(Currency::Scale / 100) ? whole
                                                                            : whole + Currency::FromUnits(Currency::Scale);
    }
    // A discounted amount is money the till takes: to the fen (99.99 x 0.5 is 50.00, not 49.995), so the
    // bill's figures, its total and the amount in words all come from the same fen.
    return money.RoundedToCents();
}

TSellOrderAmounts SellOrderAmounts(double price, double costPrice, std::optional<double> discount, double num)
{
    TSellOrderAmounts a;
    a.BMoney = price * num;
    a.CMoney = costPrice * num;
    a.Money = discount ? price * num * *discount : a.BMoney;
    return a;
}

namespace bills {

namespace {

bool Is(const std::string& header, const char* family) { return strcasecmp(header.c_str(), family) == 0; }

// Price x quantity as money: exact to 1/10000, as the amount columns keep it.
std::optional<double> Times(const std::optional<double>& price, double num) {
    if (!price) return std::nullopt;
    return Currency::FromDouble(*price).Times(num).ToDouble();
}

}  // namespace

bool AmountsFollowRowOptions(const std::string& header) { return Is(header, "sell") || Is(header, "sellback"); }

TLineAmounts LineAmounts(const std::string& header, const TLinePrices& p, double num, const TRowOptions& shopOptions) {
    TLineAmounts a;
    if (AmountsFollowRowOptions(header)) {
        TRowOptions options = shopOptions;
        // A return knows no rounding up to whole units: it pays back no more than the line came to.
        if (Is(header, "sellback")) options.RoundUpUnits = false;
        a.BMoney = Times(p.Price, num);
        a.CMoney = Times(p.CostPrice, num);
        if (options.SalePriceTimesQty ? p.SalePrice.has_value() : p.Price.has_value())
            a.Money = LineMoney(Currency::FromDouble(p.Price.value_or(0)), Currency::FromDouble(p.SalePrice.value_or(0)),
                                num, p.Discount, options)
                          .ToDouble();
    } else if (Is(header, "sellorder")) {
        a.BMoney = Times(p.Price, num);
        a.CMoney = Times(p.CostPrice, num);
        if (p.Price) a.Money = SellOrderAmounts(*p.Price, p.CostPrice.value_or(0), p.Discount, num).Money;
    } else if (Is(header, "cussell")) {
        // the customer's own sale: the tag price, its cost and the price it sold at
        a.BMoney = Times(p.Price, num);
        a.CMoney = Times(p.CostPrice, num);
        a.Money = Times(p.SalePrice, num);
    } else if (Is(header, "ckcinit") || Is(header, "cuspurback") || Is(header, "cuspurorder")) {
        // the customer's stock documents: price x quantity to the fen
        if (p.Price) a.Money = RoundToCents(*p.Price * num);
    } else {
        a.Money = Times(p.Price, num);
    }
    return a;
}

}  // namespace bills
