#pragma once
// The sales returns' queries: the open-document list, the print head and print lines, and whether the
// customer was supplied the goods and colour within a year of a date.
#include <set>
#include <string>
#include <utility>

#include "core/DataPacket.h"
#include "core/DateTime.h"

class TDalSellBack {
public:
    TDalSellBack() = delete;
    // Returns dated from beginDate 00:00:00 to endDate 23:59:59, narrowed to the store and the customer when
    // their ids are not 0 and to the trimmed bill number (bound) when it is not blank; newest first.
    static void SelectList(int storeId, int customerId, TDateTime beginDate, TDateTime endDate, const std::string& code,
                           const std::string& userStoreCode, TDataPacket& data);
    static void SelectPrintHead(int sellBackId, TDataPacket& data);
    // The return's member card and that member's points, and its print lines.
    static void SelectPrintData(const std::string& code, std::string& vipCardId, int& vipPile, TDataPacket& data);
    static bool WasReplenished(int customerId, const std::string& cInvCode, int colorId, TDateTime date);
    // Every goods code and colour the customer was supplied within a year of the date, in one call.
    static std::set<std::pair<std::string, int>> ReplenishedGoods(int customerId, TDateTime date);
};
