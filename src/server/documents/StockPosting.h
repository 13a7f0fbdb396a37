#pragma once
// Stock on hand (OnHand, per store, goods code, colour and size) kept from the audited bills of the six
// posting kinds. An audit posts its bill's quantities as a delta inside the audit's transaction; the
// recomputations rebuild cells from the last month-end snapshot (Stock) plus every audited movement after
// it, so running them again changes nothing.
#include "core/DateTime.h"
#include "server/db/Database.h"
#include "bills/BillKind.h"

namespace documents {

class StockPosting {
public:
    // Adds (direction 1, audit) or takes back (direction -1, un-audit) the bill's quantities.
    static void PostBill(db::Connection& c, const bills::BillKind& kind, int64_t id, int direction);
    // Recomputes every cell of the goods codes on the bill from the snapshot and the audited bills.
    static void RecalcBill(db::Connection& c, const bills::BillKind& kind, int64_t id);
    // Recomputes all of OnHand.
    static void RebuildAll(db::Connection& c);

    // Stock rows (StoreId, CInvCode, ColorId, SizeId, INum) at the start of the day `before`: the last month-end
    // snapshot ending before it plus the audited movements after that snapshot and before the day; or, while
    // no month is closed and fewer days follow the day than precede it, stock on hand less the audited
    // movements from the day on (fromOnHand false: always the former). Adds its parameters ("snap_...").
    static std::string StockBefore(db::Connection& c, TDateTime before, db::Params& params, bool fromOnHand = true);
    // Signed movement rows of every audited posting bill, restricted by where (on header h and line d).
    static std::string AuditedMovements(const std::string& where);
};

}  // namespace documents
