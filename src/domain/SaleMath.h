#pragma once
// The arithmetic of a retail sale: the price a goods line starts with, the amount of a line and the
// totals of the header. No window and no server here, so every rule is tested by itself.
#include <optional>
#include <string>

#include "bills/LineAmounts.h"
#include "bills/SaleBalances.h"
#include "core/Currency.h"

// The goods' own figures: name, tag price, cost, the four price levels and the default discount.
struct TGoodsPrices {
    std::string Name;
    double TagPrice = 0;
    double CostPrice = 0;
    double Price[4] = {0, 0, 0, 0};
    double DefaultDiscount = 1;
};

// What else decides a new line's prices: the remembered member, the cost mode, the store's price type
// and its price-list entry.
struct TPriceContext {
    double RememberedVipDiscount = 0;
    bool HeaderCardIsRemembered = false;   // the header's card equals the remembered card
    int CostMode = 1;
    double MovingCostPrice = 0;            // consulted in cost mode 2
    int PriceType = 1;
    bool InPriceList = false;
    double ListDiscount = 1;
    double ListPrice = 0;
    std::string ListContent;
};

struct TLinePrice {
    std::string Name;
    double Price = 0;                  // iPrice
    double Discount = 1;               // iDiscount
    double CostPrice = 0;              // iCPrice
    std::optional<double> SalePrice;   // iSPrice; empty: left as it was
    std::optional<std::string> Memo;   // MemoText from the price list
};

TLinePrice SelectLinePrice(const TGoodsPrices& goods, const TPriceContext& context);

// A member discount is applied only strictly between 1e-7 and 1.
bool IsMemberDiscount(double discount);

// The header's balances: the service works them out with the same rules.
using bills::SaleEndMoney;
using bills::SaleTotalMoney;
