/*
 * Fills a grid column's pick list with names and its key list with the matching ids, so the column
 * shows a name and stores its id. A field the grid lacks leaves the grid unchanged, and keys needs
 * as many entries as items.
 */
#include "KeyPickList.h"

void SetKeyPickList(TDumoGrid& grid, const char* field, const TStringList& keys, const TStringList& items,
                    int dropDownRows)
{
    const int c = grid.ColumnOfField(field);
    if (c < 0) return;
    TColumnInfo& info = grid.ColumnInfo(c);
    info.PickList.clear();
    info.KeyList.clear();
    for (int i = 0; i < items.Count(); ++i) {
        info.PickList << QString::fromStdString(items.Strings(i));
        info.KeyList << QString::fromStdString(keys.Strings(i));
    }
    if (dropDownRows > 0) grid.Column(c).DropDownRows = dropDownRows;
}
