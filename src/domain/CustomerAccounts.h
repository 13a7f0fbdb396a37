#pragma once
// The rules of the customer receipts and of the customers' account periods that need no widgets: the receipt's
// total from its tenders, the closing date that locks receipts, which toolbar actions a receipt allows, the
// required fields; a period's dates, its line numbers and the customer found by a typed code.
#include <string>

#include "core/DataSet.h"
#include "core/DateTime.h"

// ---- receipts

// IMoney := the sum of the five tenders as the receipt rules add them (empty ones count 0) when it differs from it
// by more than 0.001.
void RecalcReceiptMoney(TDataSet& receipt);

// The customers' closing date from the greatest end date of the closed periods; without one, ten years before now.
TDateTime ClosingDateOf(const Value& greatestEndDate, TDateTime now);
// A receipt may be entered or changed only when dated after the closing date: after the whole of that day, since
// a receipt keeps its time of day.
inline bool AfterClosingDate(TDateTime date, TDateTime closing) { return date >= DateOf(closing) + 1; }
std::string ClosingDateRefusal(TDateTime closing);

struct TReceiptActions {
    bool Add = false, Edit = false, Delete = false, Save = false, Cancel = false, Check = false, UnCheck = false;
    bool Editors = false;
};
struct TReceiptState {
    bool HasRow = false;
    int Flag = 0, Auditing = 0;
    TDateTime Date = 0;
};
// state 0 editing, 1 browsing. Only a receipt of this window (flag 0) dated after the closing date is edited,
// deleted or audited while not audited, un-audited while audited.
TReceiptActions ReceiptActionsFor(int state, const TReceiptState& receipt, TDateTime closing);

// The message of the first required field left empty (customer, date, number, account), then of a bank amount
// without a bank account; "" when there is none.
std::string MissingReceiptField(TDataSet& receipt);
// The refusal of a receipt of the customers' own (no sale or return behind it) whose total is 0; "" otherwise.
std::string NoReceiptAmount(TDataSet& receipt);

// ---- account periods

// A new period ends on the last day of the month before today's.
TDateTime DefaultPeriodEnd(TDateTime today);
// What a period's header takes at every post: begindate one calendar month before EndDate (the day clamped to
// that month's length), cmonth "yyyy.MM" of EndDate.
void StampPeriod(TDataSet& header);
// itemno := 1 ... n in row order, so that no two lines share a number.
void RenumberLines(TDataSet& lines);
// The row of customers (CustomerId, CCusCode, cCusName, cCusShortName) whose code is the typed one without
// regard to case; the cursor is left on it. False when there is none.
bool LocateCustomerCode(TDataSet& customers, const std::string& code);
