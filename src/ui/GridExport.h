#pragma once
// A grid's display texts to a workbook through the spreadsheet bridge.
#include <vector>

#include "ui/SheetorBridge.h"

class TDumoGrid;

// The visible columns as the export sees them: titles, fields, and the texts the grid shows.
std::vector<TSheetorColumn> GridExportColumns(TDumoGrid& grid);
// Exports through a bridge (the one loaded from the program folder when none is given); on success the
// box "数据导出成功！" titled "提示". Answers the bridge's result.
bool ExportGridToExcel(TDumoGrid& grid, TSheetor* sheetor = nullptr);
