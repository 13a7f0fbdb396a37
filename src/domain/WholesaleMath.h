#pragma once
// The arithmetic of the wholesale side: a line's prices from the customer's discount and price policy (sale
// and return), the totals of a return, the amounts the receipt and the refund windows open with, and the
// account note of a sale. No window and no server here.
#include <optional>
#include <string>

#include "bills/Receipts.h"
#include "bills/SaleBalances.h"
#include "domain/SaleMath.h"

// The customer's figures that price a wholesale line.
struct TCustomerTerms {
    std::optional<double> Discount;   // iCusDiscount; empty or 0: none
    int PricePolicy = 0;              // iPricePolicy: 1 tag price, 2..5 price levels 1..4, 6 the goods' discount
};

struct TWholesalePrice {
    double Discount = 1;               // iDiscount
    std::optional<double> SalePrice;   // iSPrice; empty: left as it was
};

// The customer's discount when it is set and not 0, else 1 (a negative one is used as it stands).
double CustomerDiscount(const TCustomerTerms& customer);
// A wholesale sale line: the customer's discount, the sale price by the price policy; policy 6 applies the
// goods' default discount and leaves the sale price.
TWholesalePrice WholesaleLinePrice(const TGoodsPrices& goods, const TCustomerTerms& customer);

// A return line: tag price (price level 1 with option 28), sale price by the policy (the tag price for any
// policy but 2..5) and the customer's discount as the wholesale sale takes it.
struct TReturnPrice {
    double Price = 0;       // iPrice
    double SalePrice = 0;   // iSPrice
    double Discount = 1;    // iDiscount
};
TReturnPrice ReturnLinePrice(const TGoodsPrices& goods, const TCustomerTerms& customer, bool option28);

// The return's balances: the service works them out with the same rules.
using bills::ReturnEndMoney;
using bills::ReturnTotalMoney;

// The amount the wholesale receipt opens with: the bill's amount when only this bill is received, else what
// the customer owes after the bill (0 when in credit).
Currency WholesaleReceiptDue(bool onlyThisBill, Currency billMoney, Currency totalMoney);
// The amount the refund opens with: the service holds a refund to the same reckoning.
using bills::RefundDue;

// The sale's account note: opening balance q (IQK, below nothing when the customer owes), freight f, this
// bill's goods g (0 when not on account), received r; the debts are written as what the customer owes.
// q -100, f 20, g 500, r 300: "期初欠款:100  本单货款:500  本次收款:300  本单运费:20  期末欠款:320".
std::string AccountNote(double openingBalance, double freight, double goods, double received);
