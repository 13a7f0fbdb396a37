#pragma once
// The texts with which the import windows tell the user which rows of a workbook they took and refused.
#include <functional>
#include <string>
#include <vector>

#include "imports/ImportData.h"

// One line "第 N 行：reason" per row, each on a line of its own after a line break; the first 20 rows, then
// "……" when there are more. The rows are numbered as given.
std::string RowLines(const std::vector<TImportReport::TRefusal>& rows);
// What an import took ("新增"/"修改" counts) and, by their rows in the file (fileRow of the packet's row
// index), what it left out.
std::string ImportReportText(const TImportReport& report, const std::function<int(int)>& fileRow);
