#pragma once
// The arithmetic and checks of the payment window: five tenders, the cash still due, the change, and
// the refusals of a typed tender or of a receipt about to be saved. Money is exact (Currency), so tenders
// that add up to the amount due leave nothing over.
#include <optional>
#include <string>

#include "bills/Receipts.h"
#include "core/Currency.h"

struct TTenders {
    Currency Cash;
    Currency Bank;
    Currency Card;     // stored value
    Currency Ticket;   // voucher
    Currency Pile;     // points turned into money
};

// Cash due once the other tenders are taken off the amount.
Currency CashDue(Currency amount, const TTenders& t);
// The cash after a tender changed: a typed cash within 0.001 of what is due stays as typed.
Currency SettledCash(Currency amount, const TTenders& t);
Currency TenderTotal(const TTenders& t);
// The change for the cash handed over; none while it is below the cash due.
std::optional<Currency> ChangeFor(Currency handedOver, Currency cash);

enum class TTenderKind { Bank, Card, Ticket };
// Why a typed tender is refused ("" when it is accepted): below 0.0001 passes, a stored-value amount
// beyond the card's balance, a negative amount (stored value included), more than the amount due.
std::string TenderRefusal(TTenderKind kind, Currency value, Currency cardBalance, Currency amount);

// The stored-value amount a looked-up card proposes: its balance, at most what the bank card, the voucher and
// the points leave due of the amount (nothing when they cover it); empty when the card holds nothing (the card
// box is cleared). The cash is what is left after the card, so it never goes below zero.
std::optional<Currency> CardProposal(Currency balance, Currency amount, const TTenders& tenders);

// Texts of the payment window; those the service says too are the receipt rules'.
using bills::kCardBalanceShort;
using bills::kNegativeTender;
using bills::kTenderAboveDue;
inline constexpr const char* kTicketNumMissing = "必需输入代金卷号码！";
using bills::kCardIdMissing;
using bills::kVipCardWrong;
using bills::kPileShort;
inline constexpr const char* kRealMoneyBlank = "手收现金不能为空，请输入手收现金！";
inline constexpr const char* kRealBelowCash = "手收现金小于应收现金金额，您确实要保存吗？";
inline constexpr const char* kTotalBelowDue = "收款合计小于应收金额, 您确实要保存吗？";
using bills::kCardInvalid;
using bills::kPwdWrong;
