/*
 * Maps the editor state, the bill's row and the rights to flags: editing opens only Save and
 * Cancel with a writable header, while browsing opens the other actions as rights and the bill's
 * state allow.
 */
#include "documents/BillActions.h"

TBillActions BillActionsFor(int editState, const TBillState& bill, const std::string& closedMonth, bool option11,
                            const TBillRights& rights)
{
    TBillActions a;
    if (editState == 0) {
        a.Save = a.Cancel = true;
        a.HeaderReadOnly = false;
        return a;
    }
    const bool editable = CanEditBill(bill, closedMonth, option11);
    const bool uncheckable = CanUnauditBill(bill, closedMonth);
    // A bill with no header row counts as not audited, so only Check can be offered for it.
    const bool audited = bill.HasRow && bill.Auditing == 1;
    a.Open = true;
    a.Add = rights.Add;
    a.Edit = editable && rights.Edit;
    a.Delete = editable && rights.Delete;
    a.Check = editable && rights.Audit && !audited;
    a.UnCheck = uncheckable && rights.Audit && audited;
    return a;
}
