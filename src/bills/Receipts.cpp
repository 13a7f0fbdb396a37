/*
 * Decides receipt and refund amounts against per-kind rules in kRules: the type word, the name,
 * the tenders carried, what bounds the total and how stored value is booked. SettleReceipt rounds
 * the posted tenders to the fen and trims the way. It then runs TenderNotCarried, WrongWay and
 * Unbacked in that order, stopping at the first refusal, and then checks the total bound and the
 * bank name. Along the way it turns a bank-only refund into the way named and books a top-up's
 * cash. The other functions resolve a receipt kind from posted or stored type text, work out
 * refund dues and points money, and build the texts for shortages and credit already spent.
 */
#include "bills/Receipts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "core/TextUtil.h"

namespace bills {

const char* PaidBillRefusal(bool sale) {
    return sale ? "该销售单已经收款，请先删除收款单！" : "该退货单已经退款，请先删除退款单！";
}

Currency RefundDue(bool onlyThisBill, Currency billMoney, Currency totalMoney) {
    // The total due is never negative: a negative total counts as nothing due. For example, a
    // total of -20 gives 0.
    if (onlyThisBill) return billMoney;
    return totalMoney < Currency() ? Currency() : totalMoney;
}

Currency RefundLimit(Currency billMoney, Currency totalMoney) {
    // The larger of the bill's own amount and the clamped total. For example, bill 50 and total
    // -20 give max(50, 0) = 50.
    return std::max(RefundDue(true, billMoney, totalMoney), RefundDue(false, billMoney, totalMoney));
}

std::string NoAmountRefusal(const std::string& receiptType, Currency total) {
    // Nothing to the cent, halves rounded up as the stored total is.
    const Currency halfCent = Currency::FromUnits(Currency::Scale / 200);
    if (total >= halfCent || total <= -halfCent) return {};
    const std::string what = receiptType == "退款" ? "退款" : "收款";
    return what + "金额不能为0，请输入" + what + "金额！";
}

bool BankTenderWithoutBank(double bankAmount, std::string_view bankName) {
    // Less than half a fen of bank money counts as no bank tender, so no bank is needed.
    if (std::fabs(bankAmount) < 0.005) return false;
    const std::string_view bank = TrimBlanks(bankName);
    return bank.empty() || bank == kCashAccount;
}

std::string TopUpAccount(double bankAmount, std::string_view bankName) {
    // With no bank amount the account is the cash account; otherwise it is the trimmed bank name
    // as given.
    return std::string(std::fabs(bankAmount) < 0.005 ? std::string_view(kCashAccount) : TrimBlanks(bankName));
}

double PointsPerYuan(const std::string& setting) {
    try {
        size_t used = 0;
        const double rate = std::stod(setting, &used);
        // The whole text must parse to a finite rate above zero. "1.5x", "0", "-2" and text stod
        // cannot parse (caught below) all fall back to kPointsPerYuan.
        if (used == setting.size() && std::isfinite(rate) && rate > 0) return rate;
    } catch (const std::exception&) {
    }
    return kPointsPerYuan;
}

Currency PointsMoney(double points, double pointsPerYuan) {
    // For example, 250 points at 100 per yuan give 2.50.
    return Currency::FromDouble(points / pointsPerYuan).RoundedToCents();
}

namespace {

constexpr Currency kSlack = Currency::FromUnits(1);      // 0.0001
// 50 units of 0.0001 make the half fen allowed over a bound as rounding.
constexpr Currency kHalfFen = Currency::FromUnits(50);   // half a fen over is rounding

bool Given(Currency c) { return c > kSlack || c < -kSlack; }
bool Given(double d) { return std::fabs(d) > 0.0001; }

constexpr unsigned kEveryTender = kCashTender | kBankTender | kCardTender | kTicketTender | kPointsTender;

const TReceiptRules kRules[] = {
    {TReceiptKind::SalePayment, "收款", "销售收款", kEveryTender, TReceiptBound::Sale, TBooking::Spends},
    {TReceiptKind::ReturnRefund, "退款", "销售退货单", kCashTender | kBankTender, TReceiptBound::Refund, TBooking::Nothing},
    {TReceiptKind::CustomerReceipt, "收款", "客户收款", kEveryTender, TReceiptBound::Account, TBooking::Spends},
    {TReceiptKind::CustomerRefund, "退款", "客户退款", kEveryTender, TReceiptBound::Account, TBooking::GivesBack},
    {TReceiptKind::TopUp, "收款", "储值充值", kCashTender | kBankTender, TReceiptBound::MoneyReceived, TBooking::Nothing},
};

// Whether the receipt takes this tender and no other.
bool Alone(const TReceiptAmounts& a, TTender tender) {
    const struct {
        TTender bit;
        bool given;
    } tenders[] = {{kCashTender, Given(a.Cash)}, {kBankTender, Given(a.Bank)}, {kCardTender, Given(a.Card)},
                   {kTicketTender, Given(a.Ticket)}, {kPointsTender, Given(a.PileMoney) || Given(a.Pile)}};
    // Also true when no tender is given at all.
    for (const auto& t : tenders)
        if (t.bit != tender && t.given) return false;
    return true;
}

std::string Formatted(const char* format, double value) {
    char text[160];
    // snprintf cuts the text to 159 characters and always ends it.
    std::snprintf(text, sizeof text, format, value);
    return text;
}

TReceiptRefusal Refused(std::string text, TReceiptRefusal::TWhy why = TReceiptRefusal::Refused) {
    return {why, std::move(text)};
}

// A tender the kind does not carry, named by its caption and its field.
TReceiptRefusal TenderNotCarried(const TReceiptRules& rules, const TReceiptAmounts& a) {
    const struct {
        TTender bit;
        bool given;
        const char* caption;
        const char* column;
    } tenders[] = {{kCardTender, Given(a.Card), "储值支付", "ICardMoney"},
                   {kPointsTender, Given(a.Pile), "积分", "IPile"},
                   {kPointsTender, Given(a.PileMoney), "积分折现", "IPileMoney"},
                   {kTicketTender, Given(a.Ticket), "代金券", "ITicketMoney"}};
    // Every kind carries cash and bank, so only these four fields can be refused. The first one
    // given but not carried names the refusal.
    for (const auto& t : tenders)
        if (t.given && !(rules.Tenders & t.bit))
            return Refused(std::string(rules.Name) + "只能以现金或银行" + rules.Type + "，不能有" + t.caption + "（" +
                           t.column + "）金额！");
    return {};
}

// Money the wrong way: every tender is at least nothing, but for a sale's correction below zero (its one amount
// alone, the receipts' right's to make) and the cash a sale of goods brought back pays out, down to the sale's
// own amount. A top-up's cash and bank are on the side of the money received and are exactly it.
TReceiptRefusal WrongWay(TReceiptKind kind, const TReceiptAmounts& a, const TReceiptDocument& d) {
    const TReceiptRules& rules = RulesOf(kind);
    if (rules.Bound == TReceiptBound::MoneyReceived) {
        // A negative due means stored value going back, so both tenders must then be zero or
        // below; otherwise they must be zero or above.
        const bool back = d.Due < Currency();
        for (const Currency tender : {a.Cash, a.Bank})
            if (back ? tender > Currency() : tender < Currency())
                return Refused(back ? "退回储值的收款金额不能为正数！" : kNegativeTender);
        // Cash equals CashDue exactly when Total() equals the due, so the tenders must add up to
        // the money received.
        if (a.Cash != CashDue(d.Due, a))
            return Refused("收款合计（现金 " + a.Cash.ToString() + " + 刷卡 " + a.Bank.ToString() + "）必须等于实收金额 " +
                           d.Due.ToString() + "！");
        return {};
    }
    const bool sale = kind == TReceiptKind::SalePayment;
    // A sale whose only tender is the bank may be a correction below zero, but that needs the
    // receipts right.
    const bool bankCorrection = sale && Alone(a, kBankTender);
    for (const Currency tender : {a.Card, a.Ticket, a.PileMoney})
        if (tender < -kSlack) return Refused(kNegativeTender);
    if (a.Pile < -0.0001 || (a.Bank < -kSlack && !bankCorrection)) return Refused(kNegativeTender);
    if (bankCorrection && a.Bank < -kSlack && !d.ReceiptsRight)
        return Refused(kNegativeReceiptNeedsRight, TReceiptRefusal::NeedsRight);
    if (rules.Bound == TReceiptBound::Account)
        if (std::string none = NoAmountRefusal(rules.Type, a.Total()); !none.empty()) return Refused(none);
    // Cash and total both at least zero pass for every kind that reaches this point.
    if (a.Cash >= -kSlack && a.Total() >= -kSlack) return {};
    if (!sale) return Refused(kNegativeTender);
    // Cash is not below zero but the total is, which can only be the bank correction already
    // allowed above.
    if (a.Cash >= -kSlack) return {};   // the bank's correction
    const bool paysOut = d.SaleAmount < -kSlack;
    // A sale below zero pays out cash down to its own amount within half a fen. For a sale of -80,
    // cash of -80.004 passes and -80.01 is refused.
    if (paysOut && a.Cash >= d.SaleAmount - kHalfFen && a.Total() >= d.SaleAmount - kHalfFen) return {};
    const bool cashCorrection = Alone(a, kCashTender) && a.Way == kCashAccount;
    if (cashCorrection && d.ReceiptsRight) return {};
    if (paysOut) return Refused(Formatted("退款金额不能超过应退金额：%.2f", (-d.SaleAmount).ToDouble()));
    if (cashCorrection) return Refused(kNegativeReceiptNeedsRight, TReceiptRefusal::NeedsRight);
    return Refused(kNegativeTender);
}

// The tenders something stands behind: points money is what the points are worth at the shop's rate, and a
// sale's stored value, voucher and points money pay no more than the sale's own amount, each or together (the
// rest of a voucher is not paid out in cash).
TReceiptRefusal Unbacked(TReceiptKind kind, const TReceiptAmounts& a, const TReceiptDocument& d) {
    if (a.Pile > 0.0001 || a.PileMoney > kSlack) {
        // The points money must equal the points' worth after fen rounding exactly, with no slack.
        const Currency worth = PointsMoney(a.Pile, d.PointsPerYuan);
        if (a.PileMoney != worth) {
            char text[160];
            std::snprintf(text, sizeof text, "积分折现金额不正确！%g 积分只能折现 %s 元", a.Pile, worth.ToString().c_str());
            return Refused(text);
        }
    }
    if (kind != TReceiptKind::SalePayment) return {};
    // Only a sale bounds these tenders, by its amount clamped at zero. Each tender and the running
    // sum are checked. For example, with a due of 100, card 60 and ticket 50 reach 110 and are
    // refused.
    const Currency due = std::max(Currency(), d.SaleAmount);
    Currency backed;
    for (const Currency tender : {a.Card, a.Ticket, a.PileMoney}) {
        backed += tender;
        if (tender - due > kSlack || backed - due > kSlack) return Refused(kTenderAboveDue);
    }
    return {};
}

}  // namespace

const TReceiptRules& RulesOf(TReceiptKind kind) {
    for (const TReceiptRules& r : kRules)
        if (r.Kind == kind) return r;
    // Every enumerator has a row, so this throw is only reached for a value outside the
    // enumeration.
    throw std::logic_error("no rules of the receipt kind");
}

TReceiptKindOf PostedReceiptKind(std::string_view posted, bool ofSale, bool ofReturn) {
    // A sale's and a return's kinds are fixed whatever text was posted; empty text takes the
    // default type word.
    if (ofSale) {
        if (!posted.empty() && posted != "收款")
            return {TReceiptKind::SalePayment, Refused("销售单的收款单只能收款！退款请通过销售退货单办理。")};
        return {TReceiptKind::SalePayment, {}};
    }
    if (ofReturn) {
        if (!posted.empty() && posted != "退款") return {TReceiptKind::ReturnRefund, Refused("销售退货单的退款单只能退款！")};
        return {TReceiptKind::ReturnRefund, {}};
    }
    if (!posted.empty() && posted != "收款" && posted != "退款")
        return {TReceiptKind::CustomerReceipt, Refused("单据类型只能是“收款”或“退款”！", TReceiptRefusal::Malformed)};
    return {posted == "退款" ? TReceiptKind::CustomerRefund : TReceiptKind::CustomerReceipt, {}};
}

TReceiptKind StoredReceiptKind(std::string_view type, bool ofSale, bool ofReturn, bool ofTopUp) {
    // A top-up comes first, so it wins over the sale and return flags.
    if (ofTopUp) return TReceiptKind::TopUp;
    if (ofSale) return TReceiptKind::SalePayment;
    if (ofReturn) return TReceiptKind::ReturnRefund;
    return TrimBlanks(type) == "退款" ? TReceiptKind::CustomerRefund : TReceiptKind::CustomerReceipt;
}

Currency ToFen(Currency amount) {
    const int64_t units = amount.Units();
    // C++'s % keeps the sign of units, so halves round away from zero. 12345 units give 12300 and
    // -12350 give -12400.
    const int64_t below = units % 100;   // the sign of units
    return Currency::FromUnits(units - below + (below >= 50 ? 100 : below <= -50 ? -100 : 0));
}

TReceiptAmounts RoundedToFen(TReceiptAmounts a) {
    for (Currency* tender : {&a.Cash, &a.Bank, &a.Card, &a.Ticket}) *tender = ToFen(*tender);
    if (a.Real) a.Real = ToFen(*a.Real);
    return a;
}

// The due less every tender but cash: what cash must be for the total to equal the due.
Currency CashDue(Currency due, const TReceiptAmounts& a) { return due - (a.Total() - a.Cash); }

TReceiptAmounts OneAmount(Currency amount, std::string_view way) {
    TReceiptAmounts a;
    a.Way = std::string(TrimBlanks(way));
    (a.Way == kCashAccount ? a.Cash : a.Bank) = amount;
    return a;
}

TReceiptVerdict SettleReceipt(TReceiptKind kind, const TReceiptAmounts& posted, const TReceiptDocument& d) {
    const TReceiptRules& rules = RulesOf(kind);
    // Every check below sees the amounts already rounded to the fen, and the verdict carries the
    // rounded amounts.
    TReceiptVerdict v{{}, RoundedToFen(posted)};
    TReceiptAmounts& a = v.Amounts;
    a.Way = std::string(TrimBlanks(a.Way));
    // Each check's result is stored in v.Refusal and the chain stops at the first that tests true,
    // so a later check runs only after the earlier ones passed.
    if ((v.Refusal = TenderNotCarried(rules, a)) || (v.Refusal = WrongWay(kind, a, d)) ||
        (v.Refusal = Unbacked(kind, a, d)))
        return v;
    // Only the sale kind is bounded here, by the due plus half a fen.
    if (rules.Bound == TReceiptBound::Sale && a.Total() > d.Due + kHalfFen) {
        v.Refusal = Refused(Formatted("收款合计超过应收金额！应收金额：%.2f", d.Due.ToDouble()));
        return v;
    }
    // A refund pays back one amount the way named: paid as the cash, it is cash, stored and reported as cash.
    if (kind == TReceiptKind::ReturnRefund && Alone(a, kBankTender)) {
        const TReceiptAmounts one = OneAmount(a.Bank, a.Way);
        a.Cash = one.Cash;
        a.Bank = one.Bank;
    }
    // This runs after the refund move, so a refund turned into cash needs no bank.
    if (BankTenderWithoutBank(a.Bank.ToDouble(), a.Way)) {
        v.Refusal = Refused(kBankTenderNeedsBank);
        return v;
    }
    if (rules.Bound == TReceiptBound::Refund && a.Total() > d.Due + kHalfFen) {
        v.Refusal = Refused(Formatted("退款金额不能超过应退金额：%.2f", d.Due.ToDouble()));
        return v;
    }
    // The cash handed over for a top-up is its cash, and its cash is booked under the cash whatever bank the
    // window's box showed.
    if (rules.Bound == TReceiptBound::MoneyReceived) {
        // The top-up's cash becomes its real amount received.
        a.Real = a.Cash;
        a.Way = TopUpAccount(a.Bank.ToDouble(), a.Way);
    }
    return v;
}

int BookingSign(TReceiptKind kind) {
    // The signs: -1 when the receipt spends stored value, 1 when it gives it back, 0 when it books
    // none.
    switch (RulesOf(kind).Books) {
    case TBooking::Spends: return -1;
    case TBooking::GivesBack: return 1;
    case TBooking::Nothing: return 0;
    }
    return 0;
}

std::string StoredValueShortRefusal(double spent, double balance) {
    return spent - balance > 0.0001 ? kCardBalanceShort : std::string();
}

std::string PointsShortRefusal(double spent, double held, const std::string& memberCard) {
    if (spent <= held + 0.0001) return {};
    char text[256];
    // The points held are shown cut to a whole number.
    std::snprintf(text, sizeof text, kPileShort, memberCard.c_str(), static_cast<int>(held));
    return text;
}

std::string SpentCreditRefusal(const std::string& memberCard, double moneyBefore, double moneyNow, double pointsBefore,
                               double pointsNow) {
    // Refused only when the balance is now below zero and lower than it was. For example, money
    // from 30 down to -20 reports min(20, 50) = 20 spent, and points are checked only when money
    // passes.
    const bool money = moneyNow < -0.005 && moneyNow < moneyBefore - 0.005;
    const bool points = pointsNow < -0.0001 && pointsNow < pointsBefore - 0.0001;
    if (!money && !points) return {};
    char text[256];
    if (money)
        std::snprintf(text, sizeof text, "该收款单退给会员卡 %s 的储值已被消费 %.2f 元，不能弃审或删除！", memberCard.c_str(),
                      std::min(-moneyNow, moneyBefore - moneyNow));
    else
        std::snprintf(text, sizeof text, "该收款单退给会员卡 %s 的积分已被使用 %g 分，不能弃审或删除！", memberCard.c_str(),
                      std::min(-pointsNow, pointsBefore - pointsNow));
    return text;
}

}  // namespace bills
