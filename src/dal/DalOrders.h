#pragma once
// The queries of purchase and sales orders: the order lists of the pickers, the purchase orders' summaries,
// the comparison of orders with what was received or sold against them, and the allocation of a purchase
// order over the stores with its export into a purchase receipt and transfers. Every typed or chosen value
// travels as a bound parameter.
#include <string>
#include <vector>

#include "core/AllotText.h"
#include "core/DataPacket.h"
#include "core/DateTime.h"

#include "dal/StringList.h"

class TDalPurOrder {
public:
    // Every order number, newest date first.
    void GetCodeList(TStrings& strings);
    // Order headers with CVenName in the date range; supplier when not 0, number prefix when not blank.
    void SelectOrders(int vendorId, const std::string& codePrefix, TDateTime beginDate, TDateTime endDate,
                      TDataPacket& data);
    // Per goods code and colour: quantity, average price, amount. CategoryCode "0" means all categories.
    void SelectColorSummary(int vendorId, int brandId, TDateTime beginDate, TDateTime endDate, int colorId,
                            const std::string& categoryCode, const std::string& itemCode, TDataPacket& data);
    // Per goods code, colour and size: quantity.
    void SelectSizeSummary(int vendorId, int brandId, TDateTime beginDate, TDateTime endDate, int colorId,
                           const std::string& categoryCode, const std::string& itemCode, TDataPacket& data);
    // The order lines; the goods code matches exactly.
    void SelectOrderLines(int vendorId, int brandId, TDateTime beginDate, TDateTime endDate, int colorId,
                          const std::string& categoryCode, const std::string& itemCode, TDataPacket& data);
    // The newest 1000 orders of all suppliers (the order-number picker of the receipts and returns).
    void SelectRecent(TDataPacket& data);
};

class TDalSellOrder {
public:
    // Order headers with CCusName in the date range; customer when not 0, number prefix when not blank.
    void SelectList(int customerId, const std::string& codePrefix, TDateTime beginDate, TDateTime endDate,
                    TDataPacket& data);
    // The newest 1000 orders of all customers.
    void SelectRecent(TDataPacket& data);
    // The order lines with customer, store, goods name and colour name; the goods code matches exactly.
    // CategoryCode "0" means all categories; an id of 0 filters nothing.
    void SelectDetail(int customerId, int brandId, int colorId, TDateTime beginDate, TDateTime endDate,
                      const std::string& itemCode, const std::string& categoryCode, TDataPacket& data);
    // Per goods code and colour: quantity, average price, amount; the goods code matches as a beginning.
    void SelectSummaryByColor(int customerId, int brandId, TDateTime beginDate, TDateTime endDate, int colorId,
                              const std::string& itemCode, const std::string& categoryCode, TDataPacket& data);
    // Per goods code, colour and size: quantity.
    void SelectSummaryBySize(int customerId, int brandId, TDateTime beginDate, TDateTime endDate, int colorId,
                             const std::string& itemCode, const std::string& categoryCode, TDataPacket& data);
};

// The comparison of a purchase order with the receipts that name it, and of sales orders with sales bills.
namespace OrderCompare {
// DDRKDB: per goods code and colour, and per size, ordered less received.
void GetOrderReceiptCompare(const std::string& orderCode, TDataPacket& data);
void GetOrderReceiptGoods(const std::string& orderCode, TDataPacket& data);   // cinvcode, CInvName, colorid
void GetOrderSizeQty(const std::string& orderCode, TDataPacket& data);        // cinvcode, colorid, sizeid, inum
void GetReceivedSizeQty(const std::string& orderCode, TDataPacket& data);
// The comma lists of order and sale numbers, each number its own parameter.
void GetOrderSalesCompare(const std::string& orderCodes, const std::string& saleCodes, TDataPacket& data);
void GetOrderSalesGoods(const std::string& orderCodes, const std::string& saleCodes, TDataPacket& data);
void GetSalesOrderSizeQty(const std::string& orderCodes, TDataPacket& data);
void GetSaleSizeQty(const std::string& saleCodes, TDataPacket& data);
}  // namespace OrderCompare

// The allocation of a purchase order (allocation kind 1) over the stores, kept by the service.
namespace Allotment {
inline constexpr int kPurchaseOrder = 1;
using TStored = TAllotCell;
// The allocation of one order line (goods code and colour).
struct TLine {
    std::string Code;
    int ColorId = 0;
    std::vector<TStored> Cells;
};
// The stored quantities of one order line.
std::vector<TStored> Load(int billType, int billId, const std::string& code, int colorId);
// Replaces the stored quantities of the lines, all of them in one transaction of the service (a line without
// cells keeps nothing).
void Save(int billType, int billId, const std::vector<TLine>& lines);
inline void Save(int billType, int billId, const std::string& code, int colorId, const std::vector<TStored>& cells)
{
    Save(billType, billId, {TLine{code, colorId, cells}});
}
// The order as one unaudited purchase receipt into the store and its allocation as one unaudited transfer from
// there to each store, the order then flagged exported; all in one transaction of the service. Answers the
// number of transfers made.
int ExportToPurchase(int orderId, int receivingStoreId);
}  // namespace Allotment
