#pragma once
// Members' points of a sale or sales return: the ledger rows of the bill (vippile, sourcetype 1 for sales and
// 2 for returns, sourceid = the bill's key) are replaced by one row per member card on its lines while the
// bill is audited, and removed while it is not. One point per unit of the line amount; lines marked
// IsNotPile earn nothing; returns take points back. Running it again changes nothing.
#include <chrono>
#include <functional>

#include "server/db/Database.h"
#include "bills/BillKind.h"

namespace documents {

class BillPoints {
public:
    static constexpr int kSaleSource = 1;
    static constexpr int kReturnSource = 2;
    // kind.pointsKind "S" or "SB"; other kinds are left alone.
    static void Recalc(db::Connection& c, const bills::BillKind& kind, int64_t id, const std::string& operatorName);

    // Every audited sale's and return's points booked, one statement per kind, in the caller's transaction: for a
    // ledger that holds none of them yet (a history written in bulk).
    static void BookAll(db::Connection& c, const std::string& operatorName);

    // Every sale's and return's points again, the same rows as Recalc of each bill, including the removal of
    // rows whose bill is gone. The bills are taken a range of keys at a time, sized to take about `batchTime`: the
    // range's rows are compared with what they should be, and only a range that differs is booked again, in a
    // transaction of its own, so that other writers (logins, tills) get in between.
    struct AllOptions {
        int firstBatch = 2000;                 // bills in the first range
        int minBatch = 500;                    // a range's own cost (its commit) does not shrink with it
        int maxBatch = 200000;
        std::chrono::milliseconds batchTime{250};
        std::chrono::milliseconds pause{0};    // between two ranges, out of the lock
    };
    // Not inside a transaction: it opens its own. Returns the number of bills (audited or not) gone through.
    static int64_t RecalcAll(db::Connection& c, const std::string& operatorName, const AllOptions& options);
    static int64_t RecalcAll(db::Connection& c, const std::string& operatorName) {
        return RecalcAll(c, operatorName, AllOptions{});
    }
};

}  // namespace documents
