/*
 * Replaces the contents of a string list with the first column of a reply packet, one line per
 * row.
 */
#include "dal/DbUtility.h"

#include "core/DataSet.h"

void TDbUtility::FillStrings(const TDataPacket& data, TStrings& strings) {
    TDataSet ds;
    ds.SetData(data);
    // The update guard lasts until the function returns, covering the Clear and every Add.
    TStringsUpdate batch(strings);
    strings.Clear();
    if (ds.Active() && ds.FieldCount() > 0) {
        const int rows = ds.RecordCount();
        for (int r = 0; r < rows; ++r) strings.Add(ds.CellAt(r, 0).AsString());
    }
}
