#include "domain/SaleMath.h"

#include <cmath>

double LineMoney(double tagPrice, double salePrice, double qty, std::optional<double> discount,
                 const TRowOptions& options) {
    if (options.SalePriceTimesQty) return RoundToCents(salePrice * qty);
    double money = tagPrice * qty * discount.value_or(1.0);
    if (options.TruncateUnits) return std::trunc(money + 0.00001);
    if (options.RoundUpUnits) {
        const double t = std::trunc(money);
        return money - t <= 0.01 ? t : t + 1;
    }
    return money;
}

bool IsMemberDiscount(double discount) { return discount > 1e-7 && discount < 1; }

TLinePrice SelectLinePrice(const TGoodsPrices& goods, const TPriceContext& context) {
    TLinePrice line;
    line.Name = goods.Name;
    line.Price = goods.TagPrice;
    line.Discount = goods.DefaultDiscount;
    if (IsMemberDiscount(context.RememberedVipDiscount) && context.HeaderCardIsRemembered)
        line.Discount = context.RememberedVipDiscount;
    line.CostPrice = goods.CostPrice;
    if (context.CostMode == 2 && context.MovingCostPrice >= 1e-9) line.CostPrice = context.MovingCostPrice;
    switch (context.PriceType) {
    case 1:
    case 6: line.SalePrice = goods.TagPrice; break;
    case 2:
    case 3:
    case 4:
    case 5: line.SalePrice = goods.Price[context.PriceType - 2]; break;
    default: break;
    }
    if (context.InPriceList) {
        line.Discount = context.ListDiscount;
        line.SalePrice = context.ListPrice;
        line.Memo = context.ListContent;
    }
    return line;
}

double SaleTotalMoney(double openingBalance, double money, std::optional<double> totalDiscount, double freight) {
    return RoundToCents(openingBalance - money * totalDiscount.value_or(1.0) - freight);
}
