#pragma once
// The rules of a bill's state and date, the same for the window that offers an action and the service that
// refuses it: editable while unaudited, in a month after the last closed month and, unless processed bills may
// be changed (option 11), not yet processed (iFlag 0); un-auditable while audited in an open month; dated in an
// open month and no more than three days after the server's date.
#include <optional>
#include <string>

#include "core/DateTime.h"

// The header values the rules read.
struct TBillState {
    bool HasRow = false;     // the bill is open and has its header row
    int Auditing = 0;        // iAuditing
    int Flag = 0;            // iFlag
    std::optional<TDateTime> Date;   // dDate; a bill without one is in no closed month
};

enum class TBillAction { Save, Delete, Audit, Unaudit };

// "yyyy.MM" of a date, as months are closed and compared.
std::string BillMonth(TDateTime date);

// Why the action is refused on a bill in this state; empty when it is allowed. A bill without a row (not yet
// stored) refuses nothing here: the service refuses an unknown id on its own.
std::string BillStateRefusal(const TBillState& bill, TBillAction action, const std::string& closedMonth,
                             bool processedEditable);

// What a window offers: a stored bill the rules let change or un-audit.
bool CanEditBill(const TBillState& bill, const std::string& closedMonth, bool processedEditable);
bool CanUnauditBill(const TBillState& bill, const std::string& closedMonth);

// Why a bill may not carry this date; empty when it may.
std::string BillDateRefusal(TDateTime date, const std::string& closedMonth, TDateTime serverDate);

// Why a month-end closing through monthEnd (the last day of the month to close) is refused today: the day has not
// passed, and the days still to come would take no bill once the month is closed. Empty once it has passed.
std::string MonthNotEndedRefusal(TDateTime monthEnd, TDateTime today);
