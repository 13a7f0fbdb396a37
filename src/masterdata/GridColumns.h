#pragma once
// Column set-ups the list and picker grids share.
#include <string>
#include <vector>

#include "ui/DumoGrid.h"
#include "dal/StringList.h"

struct TShownColumn {
    std::string Field;
    std::string Title;
    int Width = 0;   // 0 keeps the grid's width
};

// Exactly these columns are visible, with their titles (and widths); fields matched without regard to case.
void ShowOnlyColumns(TDumoGrid& grid, const std::vector<TShownColumn>& columns);
// A column that stores ids and shows their names through its pick list.
void SetKeyPickList(TDumoGrid& grid, const char* field, const TStringList& keys, const TStringList& items,
                    int dropDownRows = 0);
