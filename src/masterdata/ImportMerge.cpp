/*
 * Helpers of the simple-list import. MergeImportRows merges rows of trimmed cells into a list by
 * name: it locates each name without regard to case, edits or appends the row, sets the optional
 * second and closed fields and posts. SheetCells turns a sheet packet into the cell rows that the
 * merge reads. ChangedRowsPacket and CurrentRowPacket pack a list's rows for sending.
 */
#include "masterdata/ImportMerge.h"

#include "core/DataSet.h"
#include "core/Errors.h"
#include "core/TextUtil.h"

namespace {

// A missing cell of a short row reads as empty; any other cell is trimmed.
std::string Cell(const std::vector<std::string>& row, size_t column)
{
    return column < row.size() ? std::string(TrimBlanks(row[column])) : std::string();
}

}  // namespace

TImportReport MergeImportRows(TDataSet& list, const TImportMergeSpec& shape,
                              const std::vector<std::vector<std::string>>& sheet)
{
    TImportReport report;
    for (size_t r = 0; r < sheet.size(); ++r) {
        const auto& row = sheet[r];
        const std::string name = Cell(row, 0);
        // The row index is zero-based; the merge stops at the first empty name, and earlier rows
        // stay posted.
        if (name.empty()) throw EImportRowError(static_cast<int>(r), shape.EmptyNameMessage);
        LocateOptions noCase;
        noCase.CaseInsensitive = true;
        const bool found = list.Locate(shape.NameField, Value(name), noCase);
        if (found) {
            // A found row keeps its id and its stored name text; only the second and closed fields
            // are set.
            list.Edit();
        } else {
            list.Append();
            list.FieldByName(shape.IdField).SetAsInteger(0);
            list.FieldByName(shape.NameField).SetAsString(name);
        }
        if (!shape.SecondField.empty()) list.FieldByName(shape.SecondField).SetAsString(Cell(row, 1));
        // This is set on found rows too, so an imported row that was stopped is reopened.
        if (!shape.ClosedField.empty()) list.FieldByName(shape.ClosedField).SetAsBoolean(false);
        list.Post();
        ++(found ? report.Changed : report.Added);
    }
    return report;
}

TDataPacket ChangedRowsPacket(TDataSet& list)
{
    TDataSet temp;
    temp.CopyStructure(list);
    // Walks the whole list, leaving it positioned at its end.
    for (list.First(); !list.Eof(); list.Next()) {
        const UpdateStatus s = list.GetUpdateStatus();
        if (s == UpdateStatus::Modified || s == UpdateStatus::Inserted) temp.AppendFromCurrent(list);
    }
    return temp.Data();
}

TDataPacket CurrentRowPacket(TDataSet& source, TDataSet& temp)
{
    temp.CopyStructure(source);
    temp.Append();
    for (int i = 0; i < source.FieldCount(); ++i)
        if (TField* t = temp.FindField(source.Fields(i).FieldName())) t->SetValue(source.Fields(i).AsValue());
    temp.Post();
    return temp.Data();
}

std::vector<std::vector<std::string>> SheetCells(const TDataPacket& sheet)
{
    TDataSet ds;
    ds.SetData(sheet);
    std::vector<std::vector<std::string>> rows;
    // An inactive packet gives no rows.
    if (!ds.Active()) return rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        std::vector<std::string> cells;
        for (int i = 0; i < ds.FieldCount(); ++i) cells.push_back(ds.Fields(i).AsString());
        rows.push_back(std::move(cells));
    }
    return rows;
}
