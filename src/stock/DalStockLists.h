#pragma once
// The list queries of the open-document pickers of the purchase receipt, the purchase return, the transfer and
// the gain/loss bill.
// Ids go into the statement as numbers; a bill number typed by the user travels as a bound parameter.
#include <string>

#include "core/DataPacket.h"
#include "core/DataSet.h"
#include "core/DateTime.h"

// Dates of every list run from beginDate 00:00:00 to endDate 23:59:59, newest first.
class TDalPurchase {
public:
    TDalPurchase() = delete;
    // Narrowed to the store and the supplier when not 0 and to the trimmed bill number when not blank.
    static void SelectList(int storeId, int vendorId, TDateTime beginDate, TDateTime endDate, const std::string& code,
                           const std::string& userStoreCode, TDataPacket& data);
};

class TDalPurBack {
public:
    TDalPurBack() = delete;
    // Narrowed to the store and the supplier when not 0 and to the trimmed bill number when not blank.
    static void SelectList(int storeId, int vendorId, TDateTime beginDate, TDateTime endDate, const std::string& code,
                           const std::string& userStoreCode, TDataPacket& data);
};

class TDalAdjust {
public:
    TDalAdjust() = delete;
    // Narrowed to the receiving and the sending store when not 0 and to the bill number, as typed, when not empty.
    static void SelectList(int storeIdOut, int storeIdIn, TDateTime beginDate, TDateTime endDate,
                           const std::string& code, const std::string& userStoreCode, TDataPacket& data);
    // Pieces of audited transfers into each store, beginDate 00:00:00 to endDate 23:59:59: detail one row per
    // goods code, summary one row per goods code and receiving store (its id in "sizeid"). The season is matched
    // whole, the goods code by its beginning.
    static void SelectStoreDetail(TDataSet& detail, TDataSet& summary, TDateTime beginDate, TDateTime endDate,
                                  const std::string& season, int brandId, const std::string& cInvCode);
};

class TDalCheckInv {
public:
    TDalCheckInv() = delete;
    static void SelectList(int storeId, const std::string& userStoreCode, TDateTime beginDate, TDateTime endDate,
                           TDataPacket& data);
};
