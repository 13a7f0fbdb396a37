/*
 * Converts a bill's detail between the size matrix and line plus size rows, and runs the audit and
 * un-audit calls. Size columns are recognised by IsSizeField and carry their size id after a
 * two-character prefix. Lines and size rows are joined on itemno: compared as lowercase text on
 * load, written as the grid position on save. An audit calls the service route first, then marks
 * the header and recomputes the bill's stock.
 */
#include "dal/DalBillHelper.h"

#include <charconv>
#include <unordered_map>

#include "dal/DalStock.h"
#include "dal/DalWeb.h"
#include "core/DataSet.h"
#include "core/Errors.h"
#include "dal/FuncDb.h"
#include "core/TextUtil.h"

namespace {

// Drops the two-character prefix and parses the rest as a whole integer: "S_12" gives 12, while
// "S_" or "S_12a" raise EConvertError.
int SizeIdOfColumn(const std::string& fieldName)
{
    std::string_view id(fieldName);
    id.remove_prefix(2);
    int value = 0;
    auto [p, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    if (id.empty() || ec != std::errc() || p != id.data() + id.size())
        throw EConvertError("'" + std::string(id) + "' is not a valid integer value");
    return value;
}

void SetAuditFlag(TDataSet& main, int value)
{
    main.Edit();
    main.FieldByName("iauditing").SetAsInteger(value);
    main.Post();
    // Merging the change log leaves the header with no pending change after the flag is set.
    main.MergeChangeLog();
}

void Audit(const std::string& billName, TDataSet& main, const char* route, int flag)
{
    // Field and route names are built from billName: "Purchase" reads "Purchaseid", calls
    // "DALURL_Purchase_Check" and recomputes "Purchased".
    int id = static_cast<int>(main.FieldByName(billName + "id").AsInteger());
    // The service call runs first; if it throws, the flag and stock steps below never run.
    DalExecuteByPairs("DALURL_" + billName + route, "id=" + std::to_string(id));
    SetAuditFlag(main, flag);
    TDalStock::CalcBill(billName + "d", id);
}

int64_t CountOf(const std::string& sql)
{
    TDataSet ds;
    ds.SetData(DalSelectSql(sql));
    // A closed or empty result counts as 0; otherwise the first column of the first row is
    // returned.
    if (!ds.Active() || ds.IsEmpty()) return 0;
    ds.First();
    return ds.Fields(0).AsInteger();
}

}  // namespace

void TDalBillHelper::LoadSizeMatrix(TDataSet& grid, const TDataPacket& lines, const TDataPacket& sizes)
{
    TDataSet l, s;
    l.SetData(lines);
    s.SetData(sizes);
    // The wrapping datasets are local, so the packets themselves stay untouched.
    LoadSizeMatrix(grid, l, s);
}

void TDalBillHelper::LoadSizeMatrix(TDataSet& grid, TDataSet& l, TDataSet& s)
{
    TControlsDisabled guard(grid);
    grid.EmptyDataSet();

    // Size columns by the text of their size id, then each line's cells from the size rows of its itemno.
    std::unordered_map<std::string, int> columnOfSize;
    // Keys are the lowercase text after the prefix, so column "S_12" is found by size id "12".
    for (int i = 0; i < grid.FieldCount(); ++i)
        if (IsSizeField(grid.Fields(i).FieldName()))
            columnOfSize.emplace(LowerAscii(std::string_view(grid.Fields(i).FieldName()).substr(2)), i);
    std::unordered_map<std::string, std::vector<std::pair<int, Value>>> cellsOfItem;
    if (s.Active()) {
        const int itemNo = s.FieldByName("itemno").Index();
        const int sizeId = s.FieldByName("sizeid").Index();
        const int inum = s.FieldByName("inum").Index();
        for (int r = 0, n = s.RecordCount(); r < n; ++r) {
            auto column = columnOfSize.find(LowerAscii(s.CellAt(r, sizeId).AsString()));
            // A size row whose size id has no matching column is dropped.
            if (column == columnOfSize.end()) continue;
            cellsOfItem[LowerAscii(s.CellAt(r, itemNo).AsString())].emplace_back(column->second, s.CellAt(r, inum));
        }
    }
    if (!l.Active()) {
        // With no open line set the grid stays empty, still with its change log merged.
        grid.MergeChangeLog();
        return;
    }

    std::vector<std::pair<TField*, int>> lineFields;   // matrix field, line column
    for (int i = 0; i < grid.FieldCount(); ++i) {
        TField& f = grid.Fields(i);
        // Each non-size grid field is matched once to its line column. FieldByName here is where a
        // missing line field raises.
        if (!IsSizeField(f.FieldName())) lineFields.emplace_back(&f, l.FieldByName(f.FieldName()).Index());
    }
    const int lineItemNo = l.FieldByName("itemno").Index();
    for (int r = 0, n = l.RecordCount(); r < n; ++r) {
        grid.Append();
        for (auto& [field, column] : lineFields) field->SetValue(l.CellAt(r, column));
        // Size cells are looked up by the line's itemno, in lowercase to match the keys built
        // above.
        auto cells = cellsOfItem.find(LowerAscii(l.CellAt(r, lineItemNo).AsString()));
        if (cells != cellsOfItem.end())
            // Backwards, so that the first size row of a cell is the one that stays.
            for (auto it = cells->second.rbegin(); it != cells->second.rend(); ++it)
                grid.Fields(it->first).SetValue(it->second);
        grid.Post();
    }
    // Merging marks the loaded rows as unchanged.
    grid.MergeChangeLog();
}

void TDalBillHelper::SaveSizeMatrix(TDataSet& grid, TDataSet& lines, TDataSet& sizes)
{
    // A pending edit in an editable grid is posted, so the loop reads its values.
    if (!grid.ReadOnly) grid.CheckBrowseMode();
    TDataSet::Bookmark mark = grid.GetBookmark();
    // The destructor returns the grid to the row it was on and turns controls back on, also when a
    // throw leaves the loop.
    struct Restore {
        TDataSet& ds;
        TDataSet::Bookmark mark;
        ~Restore()
        {
            if (mark && ds.BookmarkValid(mark)) ds.GotoBookmark(mark);
            ds.EnableControls();
        }
    } restore{grid, mark};
    grid.DisableControls();

    // line is null for a size column; sizeId is 0 for a line column.
    struct Column { TField* cell; TField* line; int sizeId; };
    std::vector<Column> columns;
    for (int i = 0; i < grid.FieldCount(); ++i) {
        TField& f = grid.Fields(i);
        // Grid fields that are neither size columns nor present in lines are not saved.
        if (IsSizeField(f.FieldName()))
            columns.push_back({&f, nullptr, SizeIdOfColumn(f.FieldName())});
        else if (TField* target = lines.FindField(f.FieldName()))
            columns.push_back({&f, target, 0});
    }
    TField& itemNo = lines.FieldByName("itemno");
    // Size rows are written by position as key, itemno, sizeid and inum, so at least four columns
    // are needed.
    if (sizes.FieldCount() < 4) throw EDatabaseError("Field index out of range");

    for (grid.First(); !grid.Eof(); grid.Next()) {
        // RecNo is the 1-based grid position; it becomes the itemno that links a line to its size
        // rows.
        int recNo = grid.RecNo();
        lines.Append();
        for (auto& c : columns) {
            if (c.line) {
                c.line->SetValue(c.cell->AsValue());
                continue;
            }
            Value cell = c.cell->AsValue();
            // Only a text can be empty without being null; numbers are stored whatever they hold.
            if (cell.IsNull() || (cell.kind() == Value::Kind::String && cell.AsString().empty())) continue;
            // The key column goes in as 0. A grid row 3 holding 5 in S_12 appends {0, 3, 12, 5}.
            sizes.AppendRecord({0, recNo, c.sizeId, cell});
        }
        // This is set after the copied fields, so it overrides any itemno taken from the grid.
        itemNo.SetAsInteger(recNo);
        lines.Post();
    }
}

void TDalBillHelper::CheckBill(const std::string& billName, TDataSet& main) { Audit(billName, main, "_Check", 1); }

void TDalBillHelper::UnCheckBill(const std::string& billName, TDataSet& main) { Audit(billName, main, "_UnCheck", 0); }

bool TDalBillHelper::CheckBaseData(const std::string& billName)
{
    // Only purchases are checked; any other bill returns false without a query.
    if (!EqualsNoCase(billName, "PURCHASE")) return false;
    if (CountOf("select count(*) as c1 from vendor where IsClosed = 0") == 0 ||
        CountOf("select count(*) as c1 from Store where IsClosed = 0") == 0)
        throw EDumoError(kNoBaseDataMessage);
    return true;
}
