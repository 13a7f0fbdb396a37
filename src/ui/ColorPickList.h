#pragma once
// The colour pick list of a bill grid: the colours allowed for the row's goods code, from the colour-group cache.
#include <string>

class TDumoGrid;

class TColorPickList {
public:
    TDumoGrid* Grid = nullptr;   // not owned
    // The first "ColorName" column (any case) refreshes its pick list when the user drops it down.
    void AttachGrid(TDumoGrid* grid);
    // The drop-down goes on as usual after the list is filled for the current row's goods code.
    void ColorNameEditButtonDown(bool& handled);
    // The colours allowed for the goods code, 20 rows; nothing without a "ColorName" column.
    void FillColorPickList(const std::string& cInvCode);
};
