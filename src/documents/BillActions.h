#pragma once
// Which document actions are open in the editor's two states, from the bill's state, the closed month,
// option 11 and the user's rights.
#include <string>

#include "dal/DataHelper.h"

struct TBillRights {
    bool Add = false, Edit = false, Delete = false, Audit = false;
};

struct TBillActions {
    bool Open = false, Add = false, Edit = false, Delete = false, Save = false, Cancel = false;
    bool Check = false, UnCheck = false;
    bool HeaderReadOnly = true;
};

// editState 0 editing, 1 browsing.
TBillActions BillActionsFor(int editState, const TBillState& bill, const std::string& closedMonth, bool option11,
                            const TBillRights& rights);
