#pragma once
// The columns that the administrator's field permissions hide ("字段权限设置"): the ticks of a dictionary
// applied to the grid's dataset, and the grid's columns following their fields.
#include <string>

class TDumoGrid;

void HideFieldPermissionColumns(TDumoGrid& grid, const std::string& dictionary);
