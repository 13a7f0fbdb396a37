/*
 * Formats the summary shown after an import: the added and changed counts, then the refused rows
 * numbered as rows of the workbook.
 */
#include "imports/ImportRows.h"

#include <algorithm>

std::string RowLines(const std::vector<TImportReport::TRefusal>& rows)
{
    constexpr size_t kShown = 20;   // a box of a screen's height; the user deletes these and tries again
    std::string text;
    // With 25 refusals, this writes 20 lines and then one "……" line.
    for (size_t i = 0; i < std::min(rows.size(), kShown); ++i)
        text += "\r\n第 " + std::to_string(rows[i].Row) + " 行：" + rows[i].Reason;
    if (rows.size() > kShown) text += "\r\n……";
    return text;
}

std::string ImportReportText(const TImportReport& report, const std::function<int(int)>& fileRow)
{
    std::string text = "导入完成：共导入 " + std::to_string(report.Taken()) + " 行（新增 " +
                       std::to_string(report.Added) + " 行，修改 " + std::to_string(report.Changed) + " 行）。";
    if (report.Refused.empty()) return text;
    // The rows are renumbered on a copy, so the caller's report keeps its packet indexes.
    std::vector<TImportReport::TRefusal> rows = report.Refused;
    for (TImportReport::TRefusal& r : rows) r.Row = fileRow(r.Row);
    return text + "\r\n有 " + std::to_string(rows.size()) + " 行没有导入（行号是Excel文件中的行号）：" + RowLines(rows);
}
