/*
 * Hides grid columns by the field permissions of a dictionary without ever showing a column that
 * another rule hid. It also sets the two cost columns from the cost-price right and their fields'
 * Visible flags.
 */
#include "ui/FieldPermissionColumns.h"

#include <vector>

#include "core/DataSet.h"
#include "core/Rights.h"
#include "dal/DalFieldPermission.h"
#include "gateway/UserInfo.h"
#include "ui/DumoGrid.h"

void HideFieldPermissionColumns(TDumoGrid& grid, const std::string& dictionary)
{
    TDataSet* data = grid.DataSet();
    if (!data) return;
    // A permission only hides: a column hidden for another reason (a right, the window's own choice) stays hidden.
    std::vector<TField*> hiddenBefore;
    for (int c = 0; c < grid.ColumnCount(); ++c)
        if (TField* f = data->FindField(grid.FieldNameOf(c)); f && !grid.ColumnVisible(c)) hiddenBefore.push_back(f);
    TDalFieldPermission().HideFields(*data, dictionary);
    // Whatever HideFields leaves in the Visible flags, the fields whose columns were hidden before
    // are marked hidden again.
    for (TField* f : hiddenBefore) f->Visible = false;
    for (int c = 0; c < grid.ColumnCount(); ++c)
        if (const TField* f = data->FindField(grid.FieldNameOf(c)); f && !f->Visible) grid.SetColumnVisible(c, false);
}

void ShowCostColumnsByRight(TDumoGrid& grid)
{
    const bool mayCost = CurrentUser.HasRight(rights::SeeCostPrice);
    TDataSet* data = grid.DataSet();
    for (const char* cost : {"iCPrice", "iCMoney"}) {
        const int c = grid.ColumnOfField(cost);
        if (c < 0) continue;
        const TField* field = data ? data->FindField(cost) : nullptr;
        // A column is shown only with the right and a Visible field. A missing dataset or field
        // hides the column.
        grid.SetColumnVisible(c, mayCost && field && field->Visible);
    }
}
