#pragma once
// The code lists of the table Refdict (document sub-types, sales seasons), read at every call.
#include <string>

#include "dal/StringList.h"

class TRefdictDal {
public:
    void GetKeyItems(const std::string& classId, TStrings& keyItems, TStrings& items);
    void GetItems(const std::string& classId, TStrings& strings);
    void GetSellBillTypes(TStrings& keyItems, TStrings& items) { GetKeyItems("SellBillType", keyItems, items); }
    void GetSellBackBillTypes(TStrings& keyItems, TStrings& items) { GetKeyItems("SellBackBillType", keyItems, items); }
    void GetSellSeasons(TStrings& keyItems, TStrings& items) { GetKeyItems("SellSeason", keyItems, items); }
    void GetPurchaseBillTypes(TStrings& keyItems, TStrings& items) { GetKeyItems("PurchaseBillType", keyItems, items); }
    void GetPurBackBillTypes(TStrings& keyItems, TStrings& items) { GetKeyItems("PurBackBillType", keyItems, items); }
    // The list with "所有类型" (tag 0) first, for report filters.
    void GetPurchaseBillTypeFilter(TStrings& strings);
    void GetPurBackBillTypeFilter(TStrings& strings);
};
