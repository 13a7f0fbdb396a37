#pragma once
// A field's display text on any visible row of a dataset, for grids, which paint rows the cursor is not on.
#include <string>

class TDataSet;

// The field's display text in visible row `row` (0-based) as if that row were current: a text hook reads that
// row's stored values through the fields and its position through RecNo, while the cursor, the state and the
// edit buffer stay as they are and no event or observer is called. The hook must not move the cursor or edit.
// EDatabaseError for a closed dataset, a row or field out of range.
std::string DisplayTextAt(TDataSet& ds, int row, int field);
