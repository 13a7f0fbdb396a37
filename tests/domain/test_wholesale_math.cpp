// The wholesale side's arithmetic: customer pricing of sale and return lines, the return's totals, the amounts
// the receipt and refund windows open with, and the sale's account note, with the examples of their rules.
#include <gtest/gtest.h>

#include "domain/WholesaleMath.h"

namespace {

const TGoodsPrices kGoods{"衬衫", 200, 80, {180, 160, 150, 140}, 0.9};

TEST(WholesaleMath, SaleLinesTakeTheCustomersDiscountAndPricePolicy) {
    const struct {
        std::optional<double> discount;
        int policy;
        double wantDiscount;
        std::optional<double> wantSalePrice;
    } cases[] = {
        {std::nullopt, 0, 1, std::nullopt},   // no discount: 1, not the goods' default 0.9
        {0.0, 0, 1, std::nullopt},            // 0 counts as none
        {0.85, 0, 0.85, std::nullopt},
        {-0.5, 0, -0.5, std::nullopt},        // a negative one is used as it stands
        {0.85, 1, 0.85, 200.0},               // the tag price
        {0.85, 2, 0.85, 180.0},               // price levels 1..4
        {0.85, 3, 0.85, 160.0},
        {0.85, 5, 0.85, 140.0},
        {0.85, 6, 0.9, std::nullopt},         // the goods' discount, the sale price left as it was
        {0.85, 9, 0.85, std::nullopt},
    };
    for (const auto& c : cases) {
        const TWholesalePrice p = WholesaleLinePrice(kGoods, {c.discount, c.policy});
        EXPECT_DOUBLE_EQ(p.Discount, c.wantDiscount) << "policy " << c.policy;
        EXPECT_EQ(p.SalePrice, c.wantSalePrice) << "policy " << c.policy;
    }
}

// Return lines take the customer's discount as the sale does, so a 0.85 customer gets 0.85 back, not 1.
TEST(WholesaleMath, ReturnLinesArePricedAsTheSaleWas) {
    const struct {
        std::optional<double> discount;
        int policy;
        bool option28;
        double price, salePrice, discountWanted;
    } cases[] = {
        {0.85, 0, false, 200, 200, 0.85},
        {1.2, 0, false, 200, 200, 1.2},
        {std::nullopt, 3, false, 200, 160, 1},   // policy 3: price level 2
        {0.0, 9, false, 200, 200, 1},            // any other policy: the tag price
        {0.9, 2, true, 180, 180, 0.9},           // option 28: level 1 as the tag price
    };
    for (const auto& c : cases) {
        const TReturnPrice p = ReturnLinePrice(kGoods, {c.discount, c.policy}, c.option28);
        EXPECT_DOUBLE_EQ(p.Price, c.price);
        EXPECT_DOUBLE_EQ(p.SalePrice, c.salePrice);
        EXPECT_DOUBLE_EQ(p.Discount, c.discountWanted);
    }
}

// A return's balances: what is owed to the customer after it, below nothing while the customer still owes.
TEST(WholesaleMath, ReturnBalances) {
    const auto M = [](const char* amount) { return Currency::Parse(amount); };
    const struct {
        const char *opening, *money, *freight, *refunded, *total, *end;
    } cases[] = {
        {"100", "350", "20", "0", "470", "470"},
        {"-500", "350", "20", "0", "-130", "-130"},
        {"100", "350", "20", "300", "470", "170"},
        {"0.1", "0.2", "0", "0", "0.3", "0.3"},   // exact money: 0.30000000000000004 as doubles
        {"0", "0.005", "0", "0", "0", "0"},       // a half fen to the even fen
        {"0", "0.015", "0", "0", "0.02", "0.02"},
    };
    for (const auto& c : cases) {
        const Currency total = ReturnTotalMoney(M(c.opening), M(c.money), M(c.freight));
        EXPECT_EQ(total, M(c.total)) << c.opening << " " << c.money;
        EXPECT_EQ(ReturnEndMoney(total, M(c.refunded)), M(c.end)) << c.opening << " " << c.refunded;
    }
}

TEST(WholesaleMath, AmountsTheReceiptAndRefundOpenWith) {
    const struct {
        bool onlyThisBill;
        int money, total, receipt, refund;
    } cases[] = {
        {false, 500, 20, 0, 20},      // the customer in credit after the sale: nothing to receive
        {false, 500, -150, 150, 0},   // owing 150: 150; a return leaving the customer owing: no refund
        {true, 500, -150, 500, 500},  // only this bill
        {false, 350, 470, 0, 470},
        {false, 120, -50, 50, 0},     // still owing 50 after the return: the refund opens with 0
        {true, 120, -50, 120, 120},   // ... and with the return's amount when only this bill is paid back
        {false, 0, 0, 0, 0},
    };
    const auto M = [](int amount) { return Currency::FromUnits(int64_t{amount} * Currency::Scale); };
    for (const auto& c : cases) {
        EXPECT_EQ(WholesaleReceiptDue(c.onlyThisBill, M(c.money), M(c.total)), M(c.receipt)) << c.total;
        EXPECT_EQ(RefundDue(c.onlyThisBill, M(c.money), M(c.total)), M(c.refund)) << c.total;
    }
}

TEST(WholesaleMath, AccountNote) {
    // The opening balance as the bill carries it (owing 100: -100); the debts written as what the customer owes.
    EXPECT_EQ(AccountNote(-100, 20, 500, 300), "期初欠款:100  本单货款:500  本次收款:300  本单运费:20  期末欠款:320");
    // Paid in cash, nothing received, no freight, 50 in credit.
    EXPECT_EQ(AccountNote(50, 0, 0, 0), "期初欠款:-50  本单货款:现金结清  期末欠款:-50");
    EXPECT_EQ(AccountNote(0, 0, 99.5, 0), "期初欠款:0  本单货款:99.5  期末欠款:99.5");
    // The closing debt is exact money, not a sum of doubles (0.1 + 0.2 - 0.3 would leave 5.55e-17).
    EXPECT_EQ(AccountNote(-0.1, 0, 0.2, 0.3), "期初欠款:0.1  本单货款:0.2  本次收款:0.3  期末欠款:0");
}

}  // namespace
