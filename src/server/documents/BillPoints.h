#pragma once
// Members' points of a sale or sales return: the ledger rows of the bill (vippile, sourcetype 1 for sales and
// 2 for returns, sourceid = the bill's key) are replaced by one row per member card on its lines while the
// bill is audited, and removed while it is not. One point per unit of the line amount; lines marked
// IsNotPile earn nothing; returns take points back. Running it again changes nothing.
#include "server/db/Database.h"
#include "bills/BillKind.h"

namespace documents {

class BillPoints {
public:
    static constexpr int kSaleSource = 1;
    static constexpr int kReturnSource = 2;
    // kind.pointsKind "S" or "SB"; other kinds are left alone.
    static void Recalc(db::Connection& c, const bills::BillKind& kind, int64_t id, const std::string& operatorName);
};

}  // namespace documents
