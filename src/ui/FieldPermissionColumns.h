#pragma once
// The columns that the administrator's field permissions hide ("字段权限设置"): the ticks of a dictionary
// applied to the grid's dataset, and the grid's columns following their fields. The cost columns, hidden from
// whoever may not see costs.
#include <string>

class TDumoGrid;

void HideFieldPermissionColumns(TDumoGrid& grid, const std::string& dictionary);

// The cost price and cost amount columns (iCPrice, iCMoney) shown to whoever holds right 101 ("查看成本价") where
// their fields are shown (a field permission may hide them), hidden from everyone else, whatever a layout saved
// by another user of the computer had.
void ShowCostColumnsByRight(TDumoGrid& grid);
