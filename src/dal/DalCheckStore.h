#pragma once
// Stock-count sheets: their list, and a count against the book stock.
#include <string>

#include "core/DataPacket.h"
#include "core/DateTime.h"

class TDalCheckStore {
public:
    // tag 1: only the goods codes of the sheet are compared.
    static void SelectDiffer(int storeId, int checkStoreId, TDateTime endDate, int brandId, int tag,
                             const std::string& cInvCCode, TDataPacket& data);
    // Sheets dated from beginDate to the start of endDate, newest sheet first; storeId 0 = every store.
    static void SelectList(int storeId, const std::string& userStoreCode, TDateTime beginDate, TDateTime endDate,
                           TDataPacket& data);
};
