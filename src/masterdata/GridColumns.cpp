/*
 * Grid column helpers. ShowOnlyColumns shows exactly the given fields, with their titles, widths
 * and order. SetKeyPickList fills a column's pick and key lists so it shows names while storing
 * ids. Both look fields up with ColumnOfField and skip any field the grid lacks.
 */
#include "masterdata/GridColumns.h"

#include <QHeaderView>
#include <QTableView>

void ShowOnlyColumns(TDumoGrid& grid, const std::vector<TShownColumn>& columns)
{
    grid.BeginColumnsUpdate();
    // Every column is hidden first, so any field that is not listed stays hidden.
    for (int c = 0; c < grid.ColumnCount(); ++c) grid.SetColumnVisible(c, false);
    for (const TShownColumn& shown : columns) {
        const int c = grid.ColumnOfField(shown.Field);
        if (c < 0) continue;
        grid.SetColumnVisible(c, true);
        grid.ColumnInfo(c).Title = QString::fromStdString(shown.Title);
        if (shown.Width > 0) grid.SetColumnWidth(c, shown.Width);
    }
    // the columns stand in the order given, whatever the order of the fields
    QHeaderView* header = grid.View()->horizontalHeader();
    int place = 0;
    for (const TShownColumn& shown : columns) {
        const int c = grid.ColumnOfField(shown.Field);
        if (c < 0) continue;
        // Each listed column moves to the next place from the left. For example, listed fields B
        // then A put B at visual place 0 and A at 1.
        header->moveSection(header->visualIndex(c), place++);
    }
    grid.EndColumnsUpdate();
}

void SetKeyPickList(TDumoGrid& grid, const char* field, const TStringList& keys, const TStringList& items,
                    int dropDownRows)
{
    const int c = grid.ColumnOfField(field);
    if (c < 0) return;
    TColumnInfo& info = grid.ColumnInfo(c);
    info.PickList.clear();
    info.KeyList.clear();
    // The count comes from items, so keys needs at least as many entries.
    for (int i = 0; i < items.Count(); ++i) {
        info.PickList << QString::fromStdString(items.Strings(i));
        info.KeyList << QString::fromStdString(keys.Strings(i));
    }
    if (dropDownRows > 0) grid.Column(c).DropDownRows = dropDownRows;
}
