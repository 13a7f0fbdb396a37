/*
 * Hooks the drop-down button of a grid's colour column so that each press first rebuilds the
 * column's pick list from the colours of the current record's goods code.
 */
#include "ui/ColorPickList.h"

#include "dal/DalGlobals.h"
#include "ui/DumoGrid.h"
#include "core/TextUtil.h"

namespace {

int ColorNameColumn(TDumoGrid* grid)
{
    if (!grid) return -1;
    for (int c = 0; c < grid->ColumnCount(); ++c)
        if (EqualsNoCase(grid->FieldNameOf(c), "ColorName")) return c;
    return -1;
}

}  // namespace

void TColorPickList::AttachGrid(TDumoGrid* grid)
{
    Grid = grid;
    int column = ColorNameColumn(grid);
    if (column < 0) return;
    grid->Column(column).OnEditButtonDown = [this](TDumoGrid&, int, bool& handled) { ColorNameEditButtonDown(handled); };
}

void TColorPickList::ColorNameEditButtonDown(bool& handled)
{
    handled = false;
    TDataSet* ds = Grid ? Grid->DataSet() : nullptr;
    // An inactive dataset, or one without a "cinvcode" field, gives an empty code, and the colour
    // cache is still asked with it.
    TField* code = ds && ds->Active() ? ds->FindField("cinvcode") : nullptr;
    FillColorPickList(code ? code->AsString() : std::string());
}

void TColorPickList::FillColorPickList(const std::string& cInvCode)
{
    int column = ColorNameColumn(Grid);
    if (column < 0) return;
    TStringList colors;
    if (DalColorGroup) DalColorGroup->GetItemColors(cInvCode, colors);
    QStringList items;
    for (int i = 0; i < colors.Count(); ++i) items << QString::fromStdString(colors.Strings(i));
    Grid->ColumnInfo(column).PickList = items;
    // With the key list cleared, the chosen colour text itself is stored, because the model maps
    // through keys only when there are some.
    Grid->ColumnInfo(column).KeyList.clear();
    Grid->Column(column).DropDownRows = 20;
}
