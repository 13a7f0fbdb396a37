/*
 * Works each rule out as a refusal text, where an empty text means the action is allowed.
 * BillStateRefusal checks in a fixed order: closed month, then audit state, then the processed
 * flag. CanEditBill and CanUnauditBill only ask whether a stored bill gets no refusal.
 */
#include "bills/BillStateRules.h"

namespace {

const char* ActionText(TBillAction a)
{
    switch (a) {
    case TBillAction::Save: return "修改";
    case TBillAction::Delete: return "删除";
    case TBillAction::Audit: return "审核";
    case TBillAction::Unaudit: return "弃审";
    }
    // Only reached for a value outside the four enumerators; it gives an empty action word.
    return "";
}

}  // namespace

std::string BillMonth(TDateTime date) { return FormatDateTime(kMonthFormat, date); }

std::string BillStateRefusal(const TBillState& bill, TBillAction action, const std::string& closedMonth,
                             bool processedEditable)
{
    if (!bill.HasRow) return {};
    // Months are compared as fixed-width "yyyy.MM" texts, so text order is month order, and a bill
    // in the closed month itself is refused.
    if (bill.Date && BillMonth(*bill.Date) <= closedMonth)
        return closedMonth + "月已结账，不能" + ActionText(action) + "结账月份及以前的单据！";
    // Un-audit is decided here alone: the processed flag and processedEditable never block it, and
    // an audited bill passes.
    if (action == TBillAction::Unaudit)
        return bill.Auditing == 0 ? "单据尚未审核，不能弃审！" : "";
    if (bill.Auditing != 0)
        return action == TBillAction::Audit ? "单据已经审核，不能重复审核！"
                                            : std::string("单据已审核，不能") + ActionText(action) + "！";
    if (bill.Flag != 0 && !processedEditable) return std::string("单据已处理，不能") + ActionText(action) + "！";
    return {};
}

bool CanEditBill(const TBillState& bill, const std::string& closedMonth, bool processedEditable)
{
    return bill.HasRow && BillStateRefusal(bill, TBillAction::Save, closedMonth, processedEditable).empty();
}

bool CanUnauditBill(const TBillState& bill, const std::string& closedMonth)
{
    return bill.HasRow && BillStateRefusal(bill, TBillAction::Unaudit, closedMonth, false).empty();
}

std::string BillDateRefusal(TDateTime date, const std::string& closedMonth, TDateTime serverDate)
{
    if (BillMonth(date) <= closedMonth)
        return closedMonth + "月已结账，不能再输入结帐日期以前的单据！\r\n如果您未结账，请检查系统日期是否设置错误！";
    // TDateTime counts days, so a bill dated up to three days after the server's date, time of day
    // included, is accepted.
    if (date > serverDate + 3) return "单据日期错误：[" + DateTimeToStr(date) + "]，系统不允许超前输入单据。";
    return {};
}

std::string MonthNotEndedRefusal(TDateTime monthEnd, TDateTime today)
{
    // Both sides drop the time of day, so closing is refused on the month's last day itself and
    // allowed from the next day on.
    if (DateOf(monthEnd) < DateOf(today)) return {};
    return BillMonth(monthEnd) + "月还没有结束（截止日期：" + FormatDateTime("yyyy-mm-dd", monthEnd) +
           "），只能结账到已经过去的月份！";
}
