/*
 * Scans the reply table's name column row by row without regard to case and makes the first match
 * the current row.
 */
#include "gateway/ReplyDataSet.h"

#include "core/TextUtil.h"

bool TReplyDataSet::FindRow(const std::string& name)
{
    if (!Active()) return false;
    TField* field = FindField("name");
    if (!field) return false;
    const int column = field->Index();
    const int rows = RecordCount();
    for (int row = 0; row < rows; ++row) {
        if (EqualsNoCase(CellAt(row, column).AsString(), name)) {
            // SetRecNo counts rows from 1, hence row + 1.
            SetRecNo(row + 1);
            return true;
        }
    }
    return false;
}
