#pragma once
// The purchase order and the sales order: size-matrix bills of goods ordered, on the stock bill window, that
// belong to no store, post nothing and are never audited. Also the sales order's line pricing and row maths,
// and the allocation of a purchase order's lines over the stores, none of which needs widgets.
#include <optional>
#include <string>
#include <vector>

#include "bills/LineAmounts.h"
#include "core/AllotText.h"
#include "core/DataSet.h"
#include "documents/StockDocKinds.h"
#include "domain/WholesaleMath.h"

const TStockDocKind& PurOrderDocKind();
const TStockDocKind& SellOrderDocKind();

// A sales-order line is priced as the wholesale sale prices its lines: the price level of the customer's
// policy (the tag price for a policy outside 2..5), the customer's discount when set and not 0, the goods'
// cost price.
struct TSellOrderPrice {
    double Price = 0;       // iPrice
    double CostPrice = 0;   // iCPrice
    double Discount = 1;    // iDiscount
};
TSellOrderPrice SellOrderLinePrice(const TGoodsPrices& goods, const TCustomerTerms& customer);


// ---- allocation of a purchase order over the stores


// The stored rows of the allocation grid (StoreID, "S_" size cells): one per size cell that holds a value,
// 0 included, of every row that names a store. Two rows of one store are refused: the stored rows are keyed
// by store and size.
std::vector<TAllotCell> AllotmentCells(TDataSet& allot);

// The allocation grid refilled from stored quantities: one row per store in the order first met, the goods
// code and colour of the order line, iNum the sum of the row's cells; no pending changes. Quantities of a size
// the grid has no column for are dropped.
void FillAllotment(TDataSet& allot, const std::vector<TAllotCell>& cells, const std::string& code, int colorId);

// What is left of the order line's column after the allocation: the line's value less the column's sum over
// every allocation row (negative when more was allocated than ordered).
double Unallotted(TDataSet& line, TDataSet& allot, const std::string& field);
