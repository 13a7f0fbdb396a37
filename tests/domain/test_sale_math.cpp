// The till's arithmetic: line amounts, price selection, header totals, tenders and their checks.
#include <gtest/gtest.h>

#include <cmath>

#include "domain/PaymentMath.h"
#include "domain/SaleMath.h"

namespace {
Currency M(const char* amount) { return Currency::Parse(amount); }
}  // namespace

TEST(SaleMath, LineMoneyByTheRoundingOptions) {
    const TRowOptions none{}, opt15{true, false, false}, opt3{false, true, false}, opt27{false, false, true},
        opt3and27{false, true, true}, opt15and3{true, true, false};
    const struct { const char *price, *sprice; double qty; std::optional<double> disc; TRowOptions opt; const char* want; } cases[] = {
        {"100", "0", 2, 0.85, none, "170"},
        {"100", "0", 2, std::nullopt, none, "200"},        // an empty discount counts as 1
        {"12.005", "0", 1, 1, opt27, "12"},                // fraction 0.005 stays down
        {"12.01", "0", 1, 1, opt27, "12"},                 // 0.01 exactly stays down
        {"12.0101", "0", 1, 1, opt27, "13"},               // past 0.01 goes up
        {"-12.5", "0", 1, 1, opt27, "-12"},                // -12.5 - (-12) = -0.5 does not exceed 0.01
        {"12.9999", "0", 1, 1, opt3, "12"},                // exact money: no nudge upwards
        {"4.3333", "0", 3, 1, opt3, "12"},                 // 12.9999
        {"12.9", "0", 1, 1, opt3and27, "12"},              // option 3 wins
        {"99.99", "0", 3, 0.85, none, "254.97"},           // 254.9745: to the fen
        {"99.99", "0", 1, 0.5, none, "50"},                // 49.995: halves to even, as the print rounds
        {"99.97", "0", 1, 0.5, none, "49.98"},             // 49.985
        {"0.125", "0", 1, 1, none, "0.12"},
        {"-99.99", "0", 1, 0.5, none, "-50"},              // a return line rounds as its sale
        {"100", "33.335", 1, 0.5, opt15, "33.34"},         // sale price × qty, discount ignored
        {"100", "10.125", 2, 0.5, opt15and3, "20.25"},     // options 3 and 27 not applied with 15
        {"100", "0.125", 1, 1, opt15, "0.12"},             // halves to even
        {"0.1", "0", 3, 1, none, "0.3"},                   // 0.1 × 3 is 0.3, not 0.30000000000000004
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineMoney(M(c.price), M(c.sprice), c.qty, c.disc, c.opt).ToString(), M(c.want).ToString())
            << c.price << " × " << c.qty;
}

TEST(SaleMath, RoundToCentsHalvesToEven) {
    EXPECT_NEAR(RoundToCents(0.125), 0.12, 1e-12);
    EXPECT_NEAR(RoundToCents(0.375), 0.38, 1e-12);
    EXPECT_NEAR(RoundToCents(-100.004), -100.0, 1e-12);
}

class PriceSelection : public ::testing::Test {
protected:
    TGoodsPrices goods{"衬衫", 200, 80, {180, 160, 150, 140}, 0.9};
};

TEST_F(PriceSelection, StorePriceTypes) {
    const struct { int type; std::optional<double> sprice; } cases[] = {
        {1, 200}, {2, 180}, {3, 160}, {4, 150}, {5, 140}, {6, 200}, {0, std::nullopt}, {7, std::nullopt},
    };
    for (const auto& c : cases) {
        TPriceContext ctx;
        ctx.PriceType = c.type;
        const TLinePrice p = SelectLinePrice(goods, ctx);
        EXPECT_EQ(p.SalePrice, c.sprice) << c.type;
        EXPECT_DOUBLE_EQ(p.Price, 200);
        EXPECT_DOUBLE_EQ(p.Discount, 0.9) << "type 6 keeps the goods' discount";
    }
}

TEST_F(PriceSelection, MemberDiscountOnlyInsideTheRangeAndForTheRememberedCard) {
    const struct { double remembered; bool sameCard; double want; } cases[] = {
        {0.85, true, 0.85}, {0.85, false, 0.9}, {1.0, true, 0.9}, {1.2, true, 0.9}, {1e-7, true, 0.9}, {0, true, 0.9},
    };
    for (const auto& c : cases) {
        TPriceContext ctx;
        ctx.RememberedVipDiscount = c.remembered;
        ctx.HeaderCardIsRemembered = c.sameCard;
        EXPECT_DOUBLE_EQ(SelectLinePrice(goods, ctx).Discount, c.want) << c.remembered << " " << c.sameCard;
    }
}

TEST_F(PriceSelection, PriceListOverridesMemberAndSalePriceAndCostFollowsTheMode) {
    TPriceContext ctx;
    ctx.RememberedVipDiscount = 0.85;
    ctx.HeaderCardIsRemembered = true;
    ctx.InPriceList = true;
    ctx.ListDiscount = 0.7;
    ctx.ListPrice = 120;
    ctx.ListContent = "特价";
    TLinePrice p = SelectLinePrice(goods, ctx);
    EXPECT_DOUBLE_EQ(p.Discount, 0.7);
    EXPECT_EQ(p.SalePrice, 120);
    EXPECT_EQ(p.Memo, "特价");
    EXPECT_DOUBLE_EQ(p.CostPrice, 80);

    const struct { int mode; double moving, want; } costs[] = {{2, 66, 66}, {2, 0, 80}, {2, -3, 80}, {1, 66, 80}};
    for (const auto& c : costs) {
        TPriceContext cc;
        cc.CostMode = c.mode;
        cc.MovingCostPrice = c.moving;
        EXPECT_DOUBLE_EQ(SelectLinePrice(goods, cc).CostPrice, c.want) << c.mode << " " << c.moving;
    }
}

// A sale's balances stand as the customer's account does: below nothing while the customer owes. The
// wholesale sale has no whole-bill discount (empty here).
TEST(SaleMath, HeaderBalances) {
    const struct {
        const char* what;
        const char *opening, *money;
        std::optional<double> discount;
        const char *freight, *received, *total, *end;
    } cases[] = {
        {"nothing owed, a sale of 100", "0", "100", std::nullopt, "0", "0", "-100", "-100"},
        {"the same, paid", "0", "100", std::nullopt, "0", "100", "-100", "0"},
        {"in credit 50, 100 at 0.9, freight 5", "50", "100", 0.9, "5", "0", "-45", "-45"},
        {"owing 100, goods 500, freight 20, received 300", "-100", "500", std::nullopt, "20", "300", "-620", "-320"},
        {"a discount of 1 is none", "0", "33.333", 1, "0", "0", "-33.33", "-33.33"},
        {"a half fen to the even fen, down", "0", "33.33", 0.5, "0", "0", "-16.66", "-16.66"},
        {"a half fen to the even fen, up", "0", "33.35", 0.5, "0", "0", "-16.68", "-16.68"},
        {"the whole rounded once", "0.004", "0.01", std::nullopt, "0.003", "0", "-0.01", "-0.01"},
    };
    for (const auto& c : cases) {
        const Currency total = SaleTotalMoney(M(c.opening), M(c.money), c.discount, M(c.freight));
        EXPECT_EQ(total, M(c.total)) << c.what;
        EXPECT_EQ(SaleEndMoney(total, M(c.received)), M(c.end)) << c.what;
    }
}

TEST(PaymentMath, TendersSettleTheCash) {
    // due 100, bank 30, voucher 20: cash 50, total 100
    TTenders t{M("100"), M("30"), M("0"), M("20"), M("0")};
    t.Cash = SettledCash(M("100"), t);
    EXPECT_EQ(t.Cash, M("50"));
    EXPECT_EQ(TenderTotal(t), M("100"));
    EXPECT_EQ(ChangeFor(M("50"), t.Cash), M("0"));

    const struct { const char *typed, *want; } typed[] = {{"49.9995", "49.9995"}, {"49.999", "49.999"}, {"49", "50"},
                                                          {"50.002", "50"}};
    for (const auto& c : typed) {
        TTenders x{M(c.typed), M("30"), M("0"), M("20"), M("0")};
        EXPECT_EQ(SettledCash(M("100"), x), M(c.want)) << c.typed;
    }
    EXPECT_EQ(ChangeFor(M("45"), M("50")), std::nullopt);
    EXPECT_EQ(ChangeFor(M("100"), M("62.5")), M("37.5"));
    // Tenders of a tenth each add up exactly to what is due.
    TTenders tenths{M("0.1"), M("0.1"), M("0.1"), M("0"), M("0")};
    EXPECT_EQ(TenderTotal(tenths), M("0.3"));
    EXPECT_EQ(SettledCash(M("0.3"), tenths), M("0.1"));
}

TEST(PaymentMath, TenderRefusals) {
    const struct { TTenderKind kind; const char *value, *balance, *amount, *want; } cases[] = {
        {TTenderKind::Card, "40", "30", "100", kCardBalanceShort},
        {TTenderKind::Card, "10", "0", "100", kCardBalanceShort},   // no card looked up yet
        {TTenderKind::Card, "-5", "30", "100", kNegativeTender},    // a negative spend would credit the card
        {TTenderKind::Card, "30", "30", "100", ""},
        {TTenderKind::Bank, "-1", "0", "100", kNegativeTender},
        {TTenderKind::Ticket, "-1", "0", "100", kNegativeTender},
        {TTenderKind::Bank, "100.001", "0", "100", kTenderAboveDue},
        {TTenderKind::Bank, "100.0001", "0", "100", ""},            // within the window's 0.0001
        {TTenderKind::Bank, "0", "0", "100", ""},
        {TTenderKind::Ticket, "100", "0", "100", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TenderRefusal(c.kind, M(c.value), M(c.balance), M(c.amount)), c.want) << c.value;
}

TEST(PaymentMath, CardProposal) {
    // balance, amount, bank, voucher, points, cash typed before: what the card proposes
    const struct { const char *balance, *amount, *bank, *ticket, *pile, *cash; std::optional<const char*> want; } cases[] = {
        {"30", "100", "0", "0", "0", "100", "30"},
        {"150", "100", "0", "0", "0", "100", "100"},
        {"0", "100", "0", "0", "0", "100", std::nullopt},
        {"-3", "100", "0", "0", "0", "100", std::nullopt},
        {"100.0001", "100", "0", "0", "0", "100", "100.0001"},
        // the other tenders come off first: the card never leaves the cash below zero
        {"500", "160", "100", "0", "0", "60", "60"},
        {"500", "160", "100", "20", "0", "40", "40"},
        {"500", "160", "100", "20", "15", "25", "25"},
        {"30", "160", "100", "0", "0", "60", "30"},
        {"500", "160", "160", "0", "0", "0", "0"},
        {"500", "160", "100", "80", "0", "-20", "0"},
        // typed cash is not a tender the card gives way to: it is what is left after the card
        {"500", "160", "0", "0", "0", "160", "160"},
    };
    for (const auto& c : cases) {
        TTenders t{M(c.cash), M(c.bank), M("0"), M(c.ticket), M(c.pile)};
        const std::optional<Currency> got = CardProposal(M(c.balance), M(c.amount), t);
        EXPECT_EQ(got, c.want ? std::optional<Currency>(M(*c.want)) : std::nullopt) << c.balance << " " << c.bank;
        if (!got) continue;
        if (M(c.bank) + M(c.ticket) + M(c.pile) > M(c.amount)) continue;   // refused before the card
        t.Card = *got;
        EXPECT_GE(SettledCash(M(c.amount), t), M("-0.0001")) << c.balance << " " << c.bank << ": the card's slack at most";
    }
}
