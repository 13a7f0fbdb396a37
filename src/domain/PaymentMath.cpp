#include "domain/PaymentMath.h"

#include <cmath>

double CashDue(double amount, const TTenders& t) { return amount - t.Bank - t.Card - t.Pile - t.Ticket; }

double SettledCash(double amount, const TTenders& t) {
    const double due = CashDue(amount, t);
    return std::fabs(t.Cash - due) > 0.001 ? due : t.Cash;
}

double TenderTotal(const TTenders& t) { return t.Bank + t.Cash + t.Card + t.Pile + t.Ticket; }

std::optional<double> ChangeFor(double handedOver, double cash) {
    const double diff = handedOver - cash;
    if (diff >= 0) return diff;
    return std::nullopt;
}

std::string TenderRefusal(TTenderKind kind, double value, double cardBalance, double amount) {
    if (std::fabs(value) < 0.0001) return {};
    if (kind == TTenderKind::Card && value - cardBalance > 0.0001) return kCardBalanceShort;
    // A negative stored-value spend would credit the card, so it is refused like the others.
    if (value < 0) return kNegativeTender;
    if (value - amount > 0.0001) return kTenderAboveDue;
    return {};
}

std::optional<double> CardProposal(double balance, double amount) {
    if (balance < 0.0001) return std::nullopt;
    return balance - amount <= 0.0001 ? balance : amount;
}
