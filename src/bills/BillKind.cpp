#include "bills/BillKind.h"

#include <stdexcept>
#include <strings.h>

namespace bills {

// Rights: sale 41 open, 45 add, 42 edit, 43 delete, 44 audit; sales return 46/50/47/48/49; purchase
// 21/25/22/23/24; purchase return 26/30/27/28/29; transfer 51/55/52/53/54; gain/loss 16/20/17/18/19; stock count
// 31 open, 35 add, 32 edit, 33 delete, 35 submit, 34 return. Orders and the customers' requests carry only their
// open right, which then governs every write; the customers' stock adjustment and sales bill are written under
// the sale's add, edit and delete rights.
const std::vector<BillKind>& BillKinds() {
    static const std::vector<BillKind> kinds = {
        {"Sell", "sell", "SellId", 3, "S", true, 41, 45, 42, 43, 44, 44},
        {"SellBack", "sellback", "SellBackID", 4, "SB", true, 46, 50, 47, 48, 49, 49},
        {"Purchase", "purchase", "PurchaseID", 1, "", true, 21, 25, 22, 23, 24, 24},
        {"PurBack", "purback", "PurBackID", 2, "", true, 26, 30, 27, 28, 29, 29},
        {"Adjust", "adjust", "AdjustId", 5, "", true, 51, 55, 52, 53, 54, 54},
        {"CheckInv", "checkinv", "CheckInvId", 6, "", true, 16, 20, 17, 18, 19, 19},
        {"CheckStore", "checkstore", "CheckStoreID", 0, "", true, 31, 35, 32, 33, 35, 34},
        {"PurOrder", "purorder", "PurOrderID", 0, "", true, 56, 56, 56, 56, 56, 56},
        {"SellOrder", "sellorder", "SellOrderID", 0, "", true, 58, 58, 58, 58, 58, 58},
        {"CKCInit", "ckcinit", "CKCInitId", 0, "", true, 150, 45, 42, 43, 150, 150},
        {"CusSell", "cussell", "CusSellid", 0, "", true, 153, 45, 42, 43, 153, 153},
        {"CusPurBack", "cuspurback", "CusPurBackId", 0, "", true, 152, 152, 152, 152, 152, 152},
        {"CusPurOrder", "cuspurorder", "CusPurOrderId", 0, "", true, 151, 151, 151, 151, 151, 151},
    };
    return kinds;
}

const BillKind* FindBillKind(const std::string& name) {
    for (const auto& k : BillKinds())
        if (strcasecmp(k.route.c_str(), name.c_str()) == 0 || strcasecmp(k.header.c_str(), name.c_str()) == 0)
            return &k;
    return nullptr;
}

const BillKind& BillKindOf(const std::string& route) {
    if (const BillKind* k = FindBillKind(route)) return *k;
    throw std::logic_error("no document family " + route);
}

const BillKind* BillKindByStockCode(int code) {
    for (const auto& k : BillKinds())
        if (k.stockCode != 0 && k.stockCode == code) return &k;
    return nullptr;
}

}  // namespace bills
