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
    // snapshot ending before it plus the audited movements after that snapshot and before the day; or, for a
    // day after the last snapshot with fewer days after it than between the snapshot (or the first sale) and
    // it, stock on hand less the audited movements from the day on (fromOnHand false: always the former).
    // Adds its parameters ("snap_...").
    static std::string StockBefore(db::Connection& c, TDateTime before, db::Params& params, bool fromOnHand = true);
    // Month-end closing of the month of endDate (and any open month before it): stores the stock at its end
    // as the month's snapshot. Refused when that month is closed already. Returns the month ("yyyy.MM").
    static std::string CloseMonth(db::Connection& c, TDateTime endDate);
    // Removes the last month's closing; refused when no month is closed.
    static void UncloseLastMonth(db::Connection& c);
    // The last closed month ("yyyy.MM"), or the last one before the month `before` when that is given; empty
    // when there is none. Read from the row each closing writes with its snapshot (no goods code), through an
    // index of those rows alone: an un-closing leaves its snapshot's rows dead in the table until it is
    // vacuumed, and a look-up through the whole key would step over every one of them.
    static std::string LastClosedMonth(db::Connection& c, const std::string& before = {});
    // The closings made, one row per month in order: cMonth, cMemo.
    static db::ResultSet ClosedMonths(db::Connection& c);

    // Signed movement rows of every audited posting bill, restricted by where (on header h and line d).
    static std::string AuditedMovements(const std::string& where);
};

}  // namespace documents
