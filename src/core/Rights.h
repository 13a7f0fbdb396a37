#pragma once
// An operator's rights: a string with one character per right, right n at position n (counted from 1), "1"
// granted. Windows and the service name a right by what it governs. Where one right governs different things in
// different windows, each use has its own name for the same number.
#include <cstddef>
#include <vector>

namespace rights {

inline constexpr std::size_t kCount = 180;   // characters of a full rights string

enum TRight : int {
    None = 0,
    // system
    Users = 1,
    CostPriceMethod = 4,
    ReportDesign = 5,
    RecalcStock = 8,
    MonthEnd = 9,                  // closing and un-closing a month, clearing old data, the data transfer
    FieldRightsAndDictionary = 10,
    SystemOptions = 11,
    ServerSettings = 12,
    RefreshCache = 179,            // also reloading the service's scripts
    // stock gain/loss
    GainLoss = 16, GainLossEdit = 17, GainLossDelete = 18, GainLossAudit = 19, GainLossAdd = 20,
    // purchase receipt and return
    Purchase = 21, PurchaseEdit = 22, PurchaseDelete = 23, PurchaseAudit = 24, PurchaseAdd = 25,
    PurchaseReturn = 26, PurchaseReturnEdit = 27, PurchaseReturnDelete = 28, PurchaseReturnAudit = 29,
    PurchaseReturnAdd = 30,
    // stock count
    StockCount = 31, StockCountEdit = 32, StockCountDelete = 33,
    StockCountReturnAndCompare = 34,   // send a count sheet back, compare a count with the stock
    StockCountAddAndSubmit = 35,
    // sale and sales return
    Sale = 41, SaleEdit = 42, SaleDelete = 43, SaleAudit = 44, SaleAdd = 45,
    SalesReturn = 46, SalesReturnEdit = 47, SalesReturnDelete = 48, SalesReturnAudit = 49, SalesReturnAdd = 50,
    // transfer
    Transfer = 51, TransferEdit = 52, TransferDelete = 53, TransferAudit = 54, TransferAdd = 55,
    // orders
    PurchaseOrder = 56, PurchaseOrderAllot = 57, SalesOrder = 58,
    // money
    Payment = 59, Receipt = 60, CashBook = 61, CustomerAccount = 62,
    PayablesReport = 85, CashBookSummary = 87, ReceivablesReport = 88,
    // master data
    Suppliers = 91, Customers = 92, GoodsCategories = 93, Goods = 94, Stores = 95, CustomerTypes = 96, Brands = 97,
    Colours = 99, Sizes = 100, SeeCostPrice = 101, PriceLists = 102, Salespersons = 103, SeePrices = 107,
    // members
    Members = 106,
    ClearAllPoints = 102,          // the member list's action, under the price lists' number
    MemberImportExport = 104,
    MemberEdit = 107,              // new, edit and delete a member, under the prices' number
    MemberCard = 108,             // card change, top-up, member password
    // reports
    PurchaseOrderReport = 112, SalesOrderReport = 113, OrderAgainstReceipts = 114, OrderAgainstSales = 115,
    StockSummary = 120, StockDetail = 121, PurchaseSellStock = 123, SlowSellers = 124, StoreStockDetail = 125,
    TransferReport = 126, GainLossReport = 128, SalesReport = 130, SalesAnalysis = 132, GrossProfit = 133,
    ReportExport = 134, MemberSpending = 135, SalesChart = 139, PurchaseReport = 140, PurchaseReturnReport = 142,
    StoreStockSummary = 148, StoreTakings = 149,
    // customers' documents
    CustomerOpeningStock = 150, CustomerPurchaseOrder = 151, CustomerPurchaseReturn = 152, CustomerSale = 153,
};

// The rights the rights window lists, with the group it filters on. A bill family's rights are named by the
// family table (bills/BillKind).
struct TRightName {
    TRight right;
    const char* caption;
    const char* group;
};
const std::vector<TRightName>& RightNames();

}  // namespace rights
