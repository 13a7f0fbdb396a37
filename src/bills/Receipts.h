#pragma once
// What a receipt settles, as the bill windows and the service both reckon it: a paid bill stays as it was paid
// for, and a refund pays back what the return leaves owed, or the return's own amount.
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

}  // namespace bills
