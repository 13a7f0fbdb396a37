/*
 * Maps a grid's field names to column indexes through a list of name=index lines, built once from
 * the grid and read back by IndexOf.
 */
#include "billgrid/FieldIndexMgr.h"

#include "ui/DumoGrid.h"
#include "core/Errors.h"

TFieldIndexMgr::TFieldIndexMgr(const TDumoGrid& grid)
{
    const TStringsUpdate update(IndexList);
    for (int c = 0; c < grid.ColumnCount(); ++c) IndexList.Add(grid.FieldNameOf(c) + "=" + std::to_string(c));
}

int TFieldIndexMgr::IndexOf(const std::string& fieldName) const
{
    const int line = IndexList.IndexOfName(fieldName);
    if (line < 0) throw EDumoError("字段 " + fieldName + " 不在索引中！");
    return std::stoi(IndexList.ValueFromIndex(line));
}
