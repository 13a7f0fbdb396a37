#pragma once
// A row's identity while the rows are not loaded again: a sort, a filter, rows added or deleted around it do not
// change it; a reload, an emptying or a close ends every identity. The row being entered has its own, which it
// keeps once posted and which no later new row takes.
#include <cstdint>

class TDataSet;

using TRowId = uint64_t;   // 0 = none

TRowId RowIdAt(const TDataSet& ds, int row);   // of visible row i, 0-based; 0 when there is none
TRowId NewRowId(const TDataSet& ds);           // of the row being entered; 0 when none is
// The row's visible position (1-based); -1 while it is the row being entered; 0 when it is gone, hidden, was never
// posted or the rows were loaded again.
int RecNoOfRowId(const TDataSet& ds, TRowId id);
