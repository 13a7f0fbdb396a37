#pragma once
// What the stock summary does with its rows besides shaping them, without widgets: the goods-code criterion
// it sends, the colours of a goods code's colour group added as empty rows, the recent sales merged into the
// rows, and the goods-code and price list exported for price lists.
#include <functional>
#include <string>
#include <vector>

#include "core/DataSet.h"
#include "dal/FieldAttrib.h"

// The goods code as typed, trimmed; a comma list becomes " t1.cinvcode='A' or t1.cinvcode='B'" with every
// apostrophe inside a code doubled (the service reads this one shape and binds the codes).
std::string StockCodeCriterion(const std::string& typed);

// For each goods code of the rows, every colour of colorsOf(code) without a row of its own gets one with the
// code, the code's first name and the colour, and no quantities. Codes and colours match without regard to case.
void CompleteColors(TDataSet& summary, const std::function<std::vector<int>(const std::string&)>& colorsOf);

// Each sales row (cinvcode, colorid, inum) sets iSell of the summary row of that code and colour; rows
// without a match are dropped. Nothing happens when the summary has no iSell.
void MergeRecentSales(TDataSet& summary, TDataSet& sales);

// The price list: a caption row ("款号", "货品名称", "库存数量", "吊牌价"), then one text row per goods code
// with its total quantity and the name and tag price of its first row.
void PriceListRows(TDataSet& summary, TDataSet& list);

// The stock of every store side by side: code, name, colour, then for each store (in list order) one column per
// size "S_" + size id + "_" + store id titled store name + "|" + size name, then the total and the prices.
TFieldArr StoreMatrixFields(const std::vector<std::pair<int, std::string>>& stores,
                            const std::vector<std::pair<int, std::string>>& sizes);
// An empty dataset with the fields of the list.
void BuildFieldsDataSet(TDataSet& ds, const TFieldArr& fields);
// One row per main row with every field of the same name copied, zeros included; then each size row
// (cinvcode, colorid, SizeID, storeid, inum) into the cell of its size and store in the row of its code (any
// case) and colour. The current row is tried first, so size rows sorted like the main rows need no search;
// rows and cells without a match are skipped. Each pass tells its progress (rows done of its rows) as it goes,
// and 0 of 0 once both are done.
using TRowProgress = std::function<void(int done, int total)>;
void FillStoreMatrix(TDataSet& main, TDataSet& sizes, TDataSet& matrix, const TRowProgress& progress = {});
