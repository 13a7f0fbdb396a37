/*
 * Holds the widget-free rules behind the customer receipt and account-period windows. These cover
 * the receipt total, the closing-date lock, the toolbar states, the required-field messages and
 * the period stamping. The two local helpers read possibly missing fields leniently: a missing or
 * null field counts as 0 or as empty.
 */
#include "domain/CustomerAccounts.h"

#include <cmath>

#include "bills/Receipts.h"
#include "domain/Utils.h"

namespace {

double Amount(TDataSet& ds, const char* name) {
    const TField* f = ds.FindField(name);
    return !f || f->IsNull() ? 0 : f->AsFloat();
}

bool Empty(TDataSet& ds, const char* name) {
    const TField* f = ds.FindField(name);
    if (!f || f->IsNull()) return true;
    // A field holding only blanks counts as empty.
    return f->AsString().find_first_not_of(' ') == std::string::npos;
}

}  // namespace

void RecalcReceiptMoney(TDataSet& receipt) {
    bills::TReceiptAmounts a;
    const std::pair<Currency*, const char*> tenders[] = {{&a.Cash, "ICashMoney"}, {&a.Bank, "IBankMoney"},
                                                         {&a.Card, "ICardMoney"}, {&a.PileMoney, "IPileMoney"},
                                                         {&a.Ticket, "ITicketMoney"}};
    // Each tender passes through Currency, so the sum is added as the receipt rules add amounts.
    for (const auto& [tender, field] : tenders) *tender = Currency::FromDouble(Amount(receipt, field));
    const double sum = a.Total().ToDouble();
    TField& money = receipt.FieldByName("IMoney");
    // IMoney is written only when it is null or differs by more than 0.001, so a total that
    // already matches is left untouched.
    if (money.IsNull() || std::fabs(money.AsFloat() - sum) > 0.001) money.SetAsFloat(sum);
}

TDateTime ClosingDateOf(const Value& greatestEndDate, TDateTime now) {
    return greatestEndDate.IsNull() ? IncMonth(now, -120) : greatestEndDate.AsDateTime();
}

std::string ClosingDateRefusal(TDateTime closing) {
    return "不能再输入结帐日期以前的单据！当前结帐日期：" + FormatDateTime("yyyy-MM-dd", closing);
}

TReceiptActions ReceiptActionsFor(int state, const TReceiptState& r, TDateTime closing) {
    TReceiptActions a;
    // While editing, only saving, cancelling and the editors are offered, whatever the receipt's
    // state.
    if (state == 0) {
        a.Save = a.Cancel = a.Editors = true;
        return a;
    }
    // A receipt is open only when a row exists, its flag is 0, and its date falls on or after the
    // day after the closing date.
    const bool open = r.HasRow && r.Flag == 0 && AfterClosingDate(r.Date, closing);
    a.Add = true;
    a.Edit = a.Delete = a.Check = open && r.Auditing == 0;
    a.UnCheck = open && r.Auditing == 1 && !a.Check;
    return a;
}

std::string MissingReceiptField(TDataSet& receipt) {
    static const std::pair<const char*, const char*> kRequired[] = {{"CustomerID", "客户不能为空！"},
                                                                    {"dDate", "日期不能为空！"},
                                                                    {"cCode", "单据编号不能为空！"},
                                                                    {"cBankName", "收款帐号不能为空！"}};
    // The fields are checked in order, and the first empty one decides the message.
    for (const auto& [field, message] : kRequired)
        if (Empty(receipt, field)) return message;
    const TField& bank = receipt.FieldByName("IBankMoney");
    if (bills::BankTenderWithoutBank(bank.IsNull() ? 0 : bank.AsFloat(), receipt.FieldByName("cBankName").AsString()))
        return bills::kBankTenderNeedsBank;
    return {};
}

std::string NoReceiptAmount(TDataSet& receipt) {
    // A positive SID or SBID means a sale or return stands behind the receipt, so a zero total is
    // allowed.
    if (Amount(receipt, "SID") > 0 || Amount(receipt, "SBID") > 0) return {};
    const TField* type = receipt.FindField("RecieveType");
    return bills::NoAmountRefusal(type && !type->IsNull() ? type->AsString() : std::string(),
                                  Currency::FromDouble(Amount(receipt, "IMoney")));
}

// The first day of this month minus one day gives the last day of the previous month.
TDateTime DefaultPeriodEnd(TDateTime today) { return FirstDayOfMonth(today) - 1; }

void StampPeriod(TDataSet& header) {
    const TField& end = header.FieldByName("EndDate");
    // Without an EndDate, neither begindate nor cmonth is touched.
    if (end.IsNull()) return;
    const TDateTime e = DateOf(end.AsDateTime());
    // IncMonth clamps the day to the month's length: an EndDate on day 31 gives a begindate on day
    // 30 when the previous month has 30 days.
    header.FieldByName("begindate").SetAsDateTime(IncMonth(e, -1));
    header.FieldByName("cmonth").SetAsString(FormatDateTime("yyyy.MM", e));
}

void RenumberLines(TDataSet& lines) {
    if (!lines.Active()) return;
    const bool readOnly = lines.ReadOnly;
    // ReadOnly is lifted only while numbering and is restored afterwards. The cursor is left at
    // the end.
    lines.ReadOnly = false;
    int n = 0;
    for (lines.First(); !lines.Eof(); lines.Next()) {
        lines.Edit();
        lines.FieldByName("itemno").SetAsInteger(++n);
        lines.Post();
    }
    lines.ReadOnly = readOnly;
}

bool LocateCustomerCode(TDataSet& customers, const std::string& code) {
    // An inactive dataset or an empty code returns false without searching.
    if (!customers.Active() || code.empty()) return false;
    return customers.Locate("CCusCode", Value(code), LocateOptions{true, false});
}
