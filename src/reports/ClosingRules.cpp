/*
 * Works out the dates a month-end closing covers and builds the question shown to the user before
 * the closing runs.
 */
#include "reports/ClosingRules.h"

#include "bills/BillStateRules.h"
#include "core/Errors.h"

namespace {

TDateTime FirstDayOf(TDateTime d)
{
    const DateParts p = DecodeDate(d);
    return EncodeDate(p.year, p.month, 1);
}

std::string DateText(TDateTime d) { return FormatDateTime("yyyy-mm-dd", d); }

}  // namespace

TClosingPeriod ClosingPeriod(const std::string& last, TDateTime closingDate, TDateTime today)
{
    // The closing date's month must come after last, compared as text.
    if (last >= ClosedMonthOf(closingDate)) throw EDumoError("指定日期已结账，不能重复结账！");
    TClosingPeriod p;
    TDateTime lastFirst = 0;
    // The month text gets a day of 1 appended to be parsed. The period starts on the first day of
    // the following month and ends on the last day of the closing date's month, which is the first
    // of the month after it minus one day.
    if (!TryParseDateTime(last + ".01", kDotDateFormat, lastFirst)) throw EDumoError("结账月份不正确：" + last);
    p.Begin = IncMonth(lastFirst, 1);
    // A begin equal to the date encoded here is shown with a fixed text instead of as a date.
    p.BeginText = p.Begin == EncodeDate(1999, 2, 1) ? std::string("初始建账日") : DateText(p.Begin);
    p.End = IncMonth(FirstDayOf(closingDate), 1) - 1;
    // MonthNotEndedRefusal gives a non-empty reason when that rule refuses the end date as of
    // today, and that reason is thrown.
    if (std::string refusal = MonthNotEndedRefusal(p.End, today); !refusal.empty()) throw EDumoError(refusal);
    if (p.Begin > p.End)
        throw EDumoError("开始日期大于结束日期，您的电脑系统日期可能不正确，请调整系统日期！");
    return p;
}

std::string ClosingQuestion(const TClosingPeriod& p)
{
    std::string q = "您当前要结账的业务期间为：\r\n";
    // A period beginning on or before the encoded cut-off shows only its end date.
    if (p.Begin <= EncodeDate(2005, 1, 1)) q += " 截止日期：" + DateText(p.End);
    else q += "开始日期：" + p.BeginText + " 截止日期：" + DateText(p.End);
    return q + "\r\n结账需要较长时间，请您耐心等待！";
}

// The last day of the month before today's month.
TDateTime DefaultClosingDate(TDateTime today) { return FirstDayOf(today) - 1; }

std::string ClosedMonthOf(TDateTime endDate) { return FormatDateTime(kMonthFormat, endDate); }
