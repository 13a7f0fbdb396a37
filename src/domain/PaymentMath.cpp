/*
 * Payment-window money rules over TTenders. The cash due and the tender total go through the bills
 * receipt rules by way of AmountsOf. The two slacks let a typed value sit a hair off the exact
 * sums without being replaced or refused.
 */
#include "domain/PaymentMath.h"

namespace {
// The window's tolerances, in units of 1/10000.
constexpr Currency kTypedCashSlack = Currency::FromUnits(10);   // 0.001
constexpr Currency kTenderSlack = Currency::FromUnits(1);       // 0.0001
}  // namespace

namespace {
bills::TReceiptAmounts AmountsOf(const TTenders& t) {
    return {.Cash = t.Cash, .Bank = t.Bank, .Card = t.Card, .Ticket = t.Ticket, .PileMoney = t.Pile};
}
}  // namespace

Currency CashDue(Currency amount, const TTenders& t) { return bills::CashDue(amount, AmountsOf(t)); }

Currency SettledCash(Currency amount, const TTenders& t) {
    const Currency due = CashDue(amount, t);
    const Currency gap = t.Cash > due ? t.Cash - due : due - t.Cash;
    // With 50 due, a typed 50.0008 (gap 0.0008) stays as typed, while a typed 50.01 is replaced by
    // 50.
    return gap > kTypedCashSlack ? due : t.Cash;
}

Currency TenderTotal(const TTenders& t) { return AmountsOf(t).Total(); }

std::optional<Currency> ChangeFor(Currency handedOver, Currency cash) {
    if (handedOver >= cash) return handedOver - cash;
    return std::nullopt;
}

std::string TenderRefusal(TTenderKind kind, Currency value, Currency cardBalance, Currency amount) {
    if (value == Currency()) return {};
    // The tests run in this order, so a negative card amount below the balance gets the
    // negative-tender text.
    if (kind == TTenderKind::Card && value - cardBalance > kTenderSlack) return kCardBalanceShort;
    // A negative stored-value spend would credit the card, so it is refused like the others.
    if (value < Currency()) return kNegativeTender;
    if (value - amount > kTenderSlack) return kTenderAboveDue;
    return {};
}

std::optional<Currency> CardProposal(Currency balance, Currency amount, const TTenders& tenders) {
    if (balance <= Currency()) return std::nullopt;
    const Currency due = amount - tenders.Bank - tenders.Ticket - tenders.Pile;
    if (due <= Currency()) return Currency();
    // With amount 100, bank 20 and balance 30, the due is 80, so the whole 30 is proposed; with a
    // balance of 100, only 80 is.
    return balance - due <= kTenderSlack ? balance : due;
}
