/*
 * Builds the grid's visible columns in display order, each with a flat title, field name,
 * pick-list marker and a callback for its shown text, and hands them with the dataset to a
 * spreadsheet bridge. Each callback reads the row matching the dataset's current record when it is
 * called, so the texts follow the record the bridge is on.
 */
#include "ui/GridExport.h"

#include <QHeaderView>
#include <QTableView>

#include "core/SizeNames.h"
#include "core/SizeColumn.h"
#include "ui/DumoGrid.h"
#include "ui/Messages.h"

std::vector<TSheetorColumn> GridExportColumns(TDumoGrid& grid)
{
    std::vector<TSheetorColumn> columns;
    TDataSetModel* model = grid.Model();
    // In the order the grid shows them: columns placed or dragged elsewhere stand there in the sheet too.
    const QHeaderView* header = grid.View()->horizontalHeader();
    for (int place = 0; place < grid.ColumnCount(); ++place) {
        // logicalIndex maps a visual place to a model column; a negative result or a hidden column
        // is left out of the sheet.
        const int c = header->logicalIndex(place);
        if (c < 0 || !grid.ColumnVisible(c)) continue;
        TSheetorColumn col;
        col.Title = FlatColumnTitle(model->TitleOf(c).toStdString(), IsSizeField(grid.FieldNameOf(c)));
        col.FieldName = grid.FieldNameOf(c);
        col.HasPickList = !grid.ColumnInfo(c).PickList.isEmpty();
        col.DisplayText = [model, c] {
            TDataSet* ds = model->DataSet();
            // RecNo counts from 1 while the model's rows count from 0, hence the minus one.
            return model->DisplayText(ds->RecNo() - 1, c).toStdString();
        };
        columns.push_back(std::move(col));
    }
    return columns;
}

bool ExportGridToExcel(TDumoGrid& grid, TSheetor* sheetor)
{
    TDataSet* ds = grid.DataSet();
    if (!ds) return false;
    std::unique_ptr<TSheetor> own;
    // Without a given bridge a local one is made and destroyed when the function returns.
    if (!sheetor) {
        own = std::make_unique<TSheetor>();
        sheetor = own.get();
    }
    bool done = sheetor->ExportGrid(*ds, GridExportColumns(grid));
    if (done) ShowMsgBox({"提示", "数据导出成功！", TMsgIcon::Information, mbOK, mbOK});
    return done;
}
