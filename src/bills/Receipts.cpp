#include "bills/Receipts.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/TextUtil.h"

namespace bills {

const char* PaidBillRefusal(bool sale) {
    return sale ? "该销售单已经收款，请先删除收款单！" : "该退货单已经退款，请先删除退款单！";
}

Currency RefundDue(bool onlyThisBill, Currency billMoney, Currency totalMoney) {
    if (onlyThisBill) return billMoney;
    return totalMoney < Currency() ? Currency() : totalMoney;
}

Currency RefundLimit(Currency billMoney, Currency totalMoney) {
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
    if (std::fabs(bankAmount) < 0.005) return false;
    const std::string_view bank = TrimBlanks(bankName);
    return bank.empty() || bank == kCashAccount;
}

std::string TopUpAccount(double bankAmount, std::string_view bankName) {
    return std::string(std::fabs(bankAmount) < 0.005 ? std::string_view(kCashAccount) : TrimBlanks(bankName));
}

double PointsPerYuan(const std::string& setting) {
    try {
        size_t used = 0;
        const double rate = std::stod(setting, &used);
        if (used == setting.size() && std::isfinite(rate) && rate > 0) return rate;
    } catch (const std::exception&) {
    }
    return kPointsPerYuan;
}

Currency PointsMoney(double points, double pointsPerYuan) {
    return Currency::FromDouble(points / pointsPerYuan).RoundedToCents();
}

}  // namespace bills
