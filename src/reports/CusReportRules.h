#pragma once
// The reports on the wholesale customers' shops choose a kind of result instead of a tab. What they do
// without widgets lives here: whether a kind takes the customer, the sales queries they send, and the
// shaping after the size cells are filled.
#include <string>
#include <utility>
#include <vector>

#include "core/DataSet.h"
#include "reports/ReportDef.h"

inline constexpr const char* kCusStockClass = "TfrmCusStockReport";
inline constexpr const char* kCusSellClass = "TfrmCusSellReport";
inline constexpr const char* kCusProfitClass = "TfrmCusReportProfit";

// Whether a kind of the report uses the customer box; a kind that disables it sends customer 0.
bool CusKindTakesCustomer(const std::string& className, int kind);

// The gross profit's "@Flag": the summary 1, the detail of one customer 2, of every customer 3.
int CusProfitFlag(int kind, int customer);

// One query of the customers' sales: the SQL and its "@" parameters, dates as "@p1" and "@p2", the
// category prefix, season and goods code bound, never spliced.
struct TCusSaleQuery {
    std::string Sql;
    std::vector<std::pair<std::string, std::string>> Params;
};
// The line rows (kinds 0 per goods and colour, 1 per goods, 2 per customer, 3 per goods ranked) and the
// size rows of the same kind under the same criteria. The values' customer is used as given.
TCusSaleQuery CusSaleLines(int kind, const TCriteriaValues& values);
TCusSaleQuery CusSaleSizes(int kind, const TCriteriaValues& values);

// After the size cells are filled: every row that has size cells gets the sum of its cells as its quantity
// and, when it has a price, that quantity times the price as its value.
void SumCusStockCells(TDataSet& rows);

// The sales detail's price: the money over the pieces to cents (halves to even) when the pieces exceed
// 0.0001; otherwise left empty.
void SetCusSalePrices(TDataSet& rows);
