#pragma once
// The purchase receipts' list query of the open-document picker.
#include <string>

#include "core/DataPacket.h"
#include "core/DateTime.h"

class TDalPurchase {
public:
    TDalPurchase() = delete;
    // Bills dated from beginDate 00:00:00 to endDate 23:59:59, narrowed to the store and the supplier when their
    // ids are not 0 and to the trimmed bill number (a bound parameter) when it is not blank; newest first.
    static void SelectList(int storeId, int vendorId, TDateTime beginDate, TDateTime endDate, const std::string& code,
                           const std::string& userStoreCode, TDataPacket& data);
};
