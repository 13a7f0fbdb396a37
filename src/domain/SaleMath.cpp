/*
 * A line starts from the goods' figures. The remembered member discount, the cost mode and the
 * price type then override them, and a price-list entry overrides last.
 */
#include "domain/SaleMath.h"

#include <cmath>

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
    // Price types 2 to 5 pick Price[0] to Price[3]; a type outside 1 to 6 leaves SalePrice empty.
    case 5: line.SalePrice = goods.Price[context.PriceType - 2]; break;
    default: break;
    }
    // Because this comes last, a price-list entry beats both the member discount and the price
    // type.
    if (context.InPriceList) {
        line.Discount = context.ListDiscount;
        line.SalePrice = context.ListPrice;
        line.Memo = context.ListContent;
    }
    return line;
}
