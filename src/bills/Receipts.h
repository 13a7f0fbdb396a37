#pragma once
// A receipt's rules, as the receipt windows and the service both reckon them: for each kind of receipt (a sale's,
// a return's refund, a customer's receipt or refund, a top-up's) the tenders it may carry, what bounds it, how its
// amounts round and what it books on a member's stored value and points; what a receipt settles (a paid bill stays
// as it was paid for, a refund pays back what the return leaves owed or the return's own amount). The service's
// receipt routes read the posted row, check the operator's right and the document's state, load what these rules
// read and ask them; what the rules refuse is refused in their words.
#include <optional>
#include <string>
#include <string_view>

#include "core/Currency.h"

namespace bills {

// A bank tender is booked to one of the shop's bank accounts (开户银行资料), never to the cash account: said in
// these words by the payment windows and the service.
inline constexpr const char* kCashAccount = "现金";
inline constexpr const char* kBankTenderNeedsBank =
    "刷卡收款需要选择收款银行！没有银行时，请先在“开户银行资料”中添加。";
// A bank amount (not 0) whose account is none or the cash.
bool BankTenderWithoutBank(double bankAmount, std::string_view bankName);
// The account a top-up's receipt is booked under (cBankName): the bank of its bank amount, else the cash,
// whatever bank the window's box showed; the takings summary lists it as its 收单机构.
std::string TopUpAccount(double bankAmount, std::string_view bankName);
// A sale's receipt below zero (the wholesale receipt's correction) is made under the receipts' right (60).
inline constexpr const char* kNegativeReceiptNeedsRight = "负数收款（冲正）需要收款单的权限！";

// A sale with its receipt (a return with its refund) is neither changed, un-audited nor deleted until the
// receipt is deleted: the receipt settled the bill as it stood. Said in these words by the window and the
// service.
const char* PaidBillRefusal(bool sale);

// The amount the refund of a return opens with: the return's own amount when only this bill is paid back,
// else what is owed to the customer after the return, its ITotalMoney (0 when below nothing: the customer
// still owes).
Currency RefundDue(bool onlyThisBill, Currency billMoney, Currency totalMoney);
// The most a refund of the return pays back: what the refund window opens with in either way (the way is the
// workstation's setting, unknown to the service).
Currency RefundLimit(Currency billMoney, Currency totalMoney);

// A customer's receipt or refund taken in the receipts' window must carry an amount: saved without one it would
// stand audited for nothing. The refusal, in the words the window and the service both use; "" when the total
// to the cent (halves up) is not 0. The receipts of sales and returns are their payment windows' concern.
std::string NoAmountRefusal(const std::string& receiptType, Currency total);

// Points turned into money at the till: the shop's rate is the points that make one yuan (the member setting
// 101/"pile_money_rate"; kPointsPerYuan when it is not set to a positive number).
inline constexpr double kPointsPerYuan = 10;
double PointsPerYuan(const std::string& setting);
// The money the points are worth at that rate, in cents (halves to even).
Currency PointsMoney(double points, double pointsPerYuan);

// ---- the words of the tenders' refusals, the same in the payment windows and in the service

inline constexpr const char* kNegativeTender = "金额不能为负数！请检查输入是否有误！";
inline constexpr const char* kTenderAboveDue = "金额超过应收金额！请检查输入是否有误！";
inline constexpr const char* kCardBalanceShort = "储值卡余额不足！请检查输入是否有误！";
inline constexpr const char* kCardIdMissing = "储值支付需要输入储值卡号！";
inline constexpr const char* kVipCardWrong = "会员卡号错误！";
inline constexpr const char* kPileShort = "积分不足！会员 %s 的积分是：%d";
inline constexpr const char* kCardInvalid = "会员卡号无效,请检查是否输入错误!";
inline constexpr const char* kPwdWrong = "消费密码错误，请重新输入！";

// ---- the kinds of receipt

enum class TReceiptKind {
    SalePayment,       // 收款 of a sale (SID): the till's payment window, the wholesale receipt
    ReturnRefund,      // 退款 of a sales return (SBID): the return's refund window
    CustomerReceipt,   // 收款 of a customer's account, in the receipts' window
    CustomerRefund,    // 退款 of a customer's account, in the receipts' window
    TopUp,             // the receipt of a stored-value top-up, stored with it
};

// The tenders, one bit each; the points (IPile) go with the money they are turned into (IPileMoney).
enum TTender : unsigned { kCashTender = 1, kBankTender = 2, kCardTender = 4, kTicketTender = 8, kPointsTender = 16 };

// What bounds a receipt's total.
enum class TReceiptBound {
    Sale,            // what the sale leaves due (its own tenders at most its own amount); below zero, what it pays out
    Refund,          // what the refund window offers for the return
    Account,         // a customer's account: any amount but none
    MoneyReceived,   // a top-up's cash and bank are exactly the money received
};

// What the receipt's stored value and points do to the member's ledgers while it stands audited.
enum class TBooking { Nothing, Spends, GivesBack };

struct TReceiptRules {
    TReceiptKind Kind;
    const char* Type;      // RecieveType
    const char* Name;      // the receipt as a refusal names it
    unsigned Tenders;      // the tenders it may carry
    TReceiptBound Bound;
    TBooking Books;
};
const TReceiptRules& RulesOf(TReceiptKind kind);

// Why a receipt is refused: in the rules' words, for want of the operator's right, or as a malformed request.
struct TReceiptRefusal {
    enum TWhy { None, Refused, NeedsRight, Malformed };
    TWhy Why = None;
    std::string Text;
    explicit operator bool() const { return Why != None; }
};

// The kind of a posted receipt: a sale's takes money and a return's pays it back, whatever type is posted (a
// posted type that says otherwise is refused; none is the document's); a customer's is the posted type's,
// "收款" or "退款" (none: a receipt).
struct TReceiptKindOf {
    TReceiptKind Kind = TReceiptKind::CustomerReceipt;
    TReceiptRefusal Refusal;
};
TReceiptKindOf PostedReceiptKind(std::string_view postedType, bool ofSale, bool ofReturn);
// The kind of a stored receipt row, by its document and type.
TReceiptKind StoredReceiptKind(std::string_view type, bool ofSale, bool ofReturn, bool ofTopUp);

// ---- the amounts

// A receipt's tenders, the points turned into money, the cash handed over and the way (cBankName, trimmed).
struct TReceiptAmounts {
    Currency Cash = {}, Bank = {}, Card = {}, Ticket = {}, PileMoney = {};   // ICashMoney, IBankMoney, ICardMoney,
                                                                            // ITicketMoney, IPileMoney
    double Pile = 0;                                // IPile
    std::optional<Currency> Real = {};              // IRealMoney, when given
    std::string Way = {};                           // cBankName
    Currency Total() const { return Cash + Bank + Card + Ticket + PileMoney; }   // IMoney
};

// An amount to the fen, halves away from zero, as tenders are stored.
Currency ToFen(Currency amount);
// The tenders and the cash handed over to the fen, so that the stored tenders add up to the stored total; the
// points money stays as given (it is the points' worth, to the fen, or refused).
TReceiptAmounts RoundedToFen(TReceiptAmounts a);
// The cash that makes up what the other tenders leave of the amount due.
Currency CashDue(Currency due, const TReceiptAmounts& a);
// The one amount of a one-amount receipt (the wholesale receipt, the refund) taken the way chosen: as cash when
// the way is the cash (现金), else as the bank amount of the bank named.
TReceiptAmounts OneAmount(Currency amount, std::string_view way);

// ---- settling a receipt

// What the rules read of the receipt's document and operator; the route loads it.
struct TReceiptDocument {
    Currency SaleAmount;     // a sale's own amount (iMoney)
    Currency Due;            // the bound: what the sale leaves due, what the refund may pay back, the money received
    double PointsPerYuan = kPointsPerYuan;
    bool ReceiptsRight = false;   // the operator holds the receipts' right (60)
};

// The amounts to store, or the refusal. The checks, in order: a tender the kind does not carry; money the wrong
// way (a tender below zero; a sale's correction below zero, its one amount alone, is the receipts' right's; a
// top-up's tenders on the side of the money received); a customer's receipt of nothing; a sale's cash paid out
// beyond what the sale pays out; points money not the points' worth; a sale's stored value, voucher and points
// money above the sale's own amount; the total above the bound; a bank amount without a bank of the shop. A
// refund's lone bank amount paid as 现金 is stored as cash.
struct TReceiptVerdict {
    TReceiptRefusal Refusal;
    TReceiptAmounts Amounts;
};
TReceiptVerdict SettleReceipt(TReceiptKind kind, const TReceiptAmounts& posted, const TReceiptDocument& document);

// ---- what a receipt books on a member

// The sign its stored value and points are booked with: -1 spent, +1 given back, 0 not booked.
int BookingSign(TReceiptKind kind);
// Whether the member whose stored value or points it spends gives the consumption password (when the shop asks).
inline bool AsksConsumptionPassword(TReceiptKind kind) { return RulesOf(kind).Books == TBooking::Spends; }
// A receipt that spends more stored value or points than the member holds; "" when they cover it.
std::string StoredValueShortRefusal(double spent, double balance);
std::string PointsShortRefusal(double spent, double held, const std::string& memberCard);
// A receipt's booking taken back (un-audited, deleted, changed) would take away a credit the member has spent:
// the refusal saying how much was spent, when a balance went below nothing and below what it was; "" otherwise.
std::string SpentCreditRefusal(const std::string& memberCard, double moneyBefore, double moneyNow, double pointsBefore,
                               double pointsNow);

}  // namespace bills
