/*
 * Holds one table of document families built on the first call to BillKinds and kept for the rest
 * of the program, so the pointers and references returned by the lookups stay valid. FindBillKind
 * matches a route or header name without regard to case and returns the first row that matches.
 * BillKindOf throws std::logic_error for a name the table lacks. BillKindByStockCode finds the
 * family that posts stock under a code and never matches 0.
 */
#include "bills/BillKind.h"
#include "core/Rights.h"

#include <stdexcept>
#include <strings.h>

namespace bills {

// Each family's rights: open, add, edit, delete, audit, un-audit. Orders and the customers' requests carry only
// their open right, which then governs every write; the customers' stock adjustment and sales bill are written
// under the sale's add, edit and delete rights; a count sheet is submitted under its add right.
const std::vector<BillKind>& BillKinds() {
    using namespace rights;
    // Each row gives route, header, key, stock code, points kind and auditable, then the open,
    // add, edit, delete, audit and un-audit rights. Only Sell and SellBack carry a points kind.
    // Codes 1 to 6 go to six families and the other seven carry 0. A count sheet's audit right is
    // its add-and-submit right, and its un-audit right is the return-and-compare right.
    static const std::vector<BillKind> kinds = {
        {"Sell", "sell", "SellId", 3, "S", true,
         Sale, SaleAdd, SaleEdit, SaleDelete, SaleAudit, SaleAudit},
        {"SellBack", "sellback", "SellBackID", 4, "SB", true,
         SalesReturn, SalesReturnAdd, SalesReturnEdit, SalesReturnDelete, SalesReturnAudit, SalesReturnAudit},
        {"Purchase", "purchase", "PurchaseID", 1, "", true,
         Purchase, PurchaseAdd, PurchaseEdit, PurchaseDelete, PurchaseAudit, PurchaseAudit},
        {"PurBack", "purback", "PurBackID", 2, "", true,
         PurchaseReturn, PurchaseReturnAdd, PurchaseReturnEdit,
         PurchaseReturnDelete, PurchaseReturnAudit, PurchaseReturnAudit},
        {"Adjust", "adjust", "AdjustId", 5, "", true,
         Transfer, TransferAdd, TransferEdit, TransferDelete, TransferAudit, TransferAudit},
        {"CheckInv", "checkinv", "CheckInvId", 6, "", true,
         GainLoss, GainLossAdd, GainLossEdit, GainLossDelete, GainLossAudit, GainLossAudit},
        {"CheckStore", "checkstore", "CheckStoreID", 0, "", true,
         StockCount, StockCountAddAndSubmit, StockCountEdit,
         StockCountDelete, StockCountAddAndSubmit, StockCountReturnAndCompare},
        {"PurOrder", "purorder", "PurOrderID", 0, "", true,
         PurchaseOrder, PurchaseOrder, PurchaseOrder, PurchaseOrder, PurchaseOrder, PurchaseOrder},
        {"SellOrder", "sellorder", "SellOrderID", 0, "", true,
         SalesOrder, SalesOrder, SalesOrder, SalesOrder, SalesOrder, SalesOrder},
        {"CKCInit", "ckcinit", "CKCInitId", 0, "", true,
         CustomerOpeningStock, SaleAdd, SaleEdit, SaleDelete, CustomerOpeningStock, CustomerOpeningStock},
        {"CusSell", "cussell", "CusSellid", 0, "", true,
         CustomerSale, SaleAdd, SaleEdit, SaleDelete, CustomerSale, CustomerSale},
        {"CusPurBack", "cuspurback", "CusPurBackId", 0, "", true,
         CustomerPurchaseReturn, CustomerPurchaseReturn, CustomerPurchaseReturn,
         CustomerPurchaseReturn, CustomerPurchaseReturn, CustomerPurchaseReturn},
        {"CusPurOrder", "cuspurorder", "CusPurOrderId", 0, "", true,
         CustomerPurchaseOrder, CustomerPurchaseOrder, CustomerPurchaseOrder,
         CustomerPurchaseOrder, CustomerPurchaseOrder, CustomerPurchaseOrder},
    };
    return kinds;
}

const BillKind* FindBillKind(const std::string& name) {
    // Route and header differ only in case in every row, so "SELLORDER", "SellOrder" and
    // "sellorder" all find the same row.
    for (const auto& k : BillKinds())
        if (strcasecmp(k.route.c_str(), name.c_str()) == 0 || strcasecmp(k.header.c_str(), name.c_str()) == 0)
            return &k;
    return nullptr;
}

const BillKind& BillKindOf(const std::string& route) {
    if (const BillKind* k = FindBillKind(route)) return *k;
    // Only a name in the table can be passed here; any other name is treated as a program error.
    throw std::logic_error("no document family " + route);
}

const BillKind* BillKindByStockCode(int code) {
    for (const auto& k : BillKinds())
        if (k.stockCode != 0 && k.stockCode == code) return &k;
    return nullptr;
}

}  // namespace bills
