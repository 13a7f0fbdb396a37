#include "DalBillHelper.h"

#include <charconv>
#include <unordered_map>

#include "DalStock.h"
#include "DalWeb.h"
#include "DataSet.h"
#include "Errors.h"
#include "FuncDb.h"
#include "TextUtil.h"

namespace {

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

std::string CellKey(const std::string& itemNo, const std::string& sizeId) { return itemNo + '\x1f' + sizeId; }

void SetAuditFlag(TDataSet& main, int value)
{
    main.Edit();
    main.FieldByName("iauditing").SetAsInteger(value);
    main.Post();
    main.MergeChangeLog();
}

void Audit(const std::string& billName, TDataSet& main, const char* route, int flag)
{
    int id = static_cast<int>(main.FieldByName(billName + "id").AsInteger());
    DalExecuteByPairs("DALURL_" + billName + route, "id=" + std::to_string(id));
    SetAuditFlag(main, flag);
    TDalStock::CalcBill(billName + "d", id);
}

int64_t CountOf(const std::string& sql)
{
    TDataSet ds;
    ds.SetData(DalSelectSql(sql));
    if (!ds.Active() || ds.IsEmpty()) return 0;
    ds.First();
    return ds.Fields(0).AsInteger();
}

}  // namespace

void TDalBillHelper::LoadSizeMatrix(TDataSet& grid, const TDataPacket& lines, const TDataPacket& sizes)
{
    TControlsDisabled guard(grid);
    grid.EmptyDataSet();
    TDataSet l, s;
    l.SetData(lines);
    s.SetData(sizes);

    std::unordered_map<std::string, Value> cells;
    if (s.Active()) {
        TField& itemNo = s.FieldByName("itemno");
        TField& sizeId = s.FieldByName("sizeid");
        TField& inum = s.FieldByName("inum");
        for (s.First(); !s.Eof(); s.Next())
            cells.emplace(LowerAscii(CellKey(itemNo.AsString(), sizeId.AsString())), inum.AsValue());
    }
    if (!l.Active()) {
        grid.MergeChangeLog();
        return;
    }

    struct Column { TField* cell; TField* line; std::string sizeId; };
    std::vector<Column> columns;
    for (int i = 0; i < grid.FieldCount(); ++i) {
        TField& f = grid.Fields(i);
        if (IsSizeField(f.FieldName()))
            columns.push_back({&f, nullptr, LowerAscii(f.FieldName().substr(2))});
        else
            columns.push_back({&f, &l.FieldByName(f.FieldName()), {}});
    }
    TField& lineItemNo = l.FieldByName("itemno");
    for (l.First(); !l.Eof(); l.Next()) {
        grid.Append();
        std::string itemNo = LowerAscii(lineItemNo.AsString()) + '\x1f';
        for (auto& c : columns) {
            if (c.line) {
                c.cell->SetValue(c.line->AsValue());
                continue;
            }
            auto it = cells.find(itemNo + c.sizeId);
            if (it != cells.end()) c.cell->SetValue(it->second);
        }
        grid.Post();
    }
    grid.MergeChangeLog();
}

void TDalBillHelper::SaveSizeMatrix(TDataSet& grid, TDataSet& lines, TDataSet& sizes)
{
    if (!grid.ReadOnly) grid.CheckBrowseMode();
    TDataSet::Bookmark mark = grid.GetBookmark();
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

    struct Column { TField* cell; TField* line; int sizeId; };
    std::vector<Column> columns;
    for (int i = 0; i < grid.FieldCount(); ++i) {
        TField& f = grid.Fields(i);
        if (IsSizeField(f.FieldName()))
            columns.push_back({&f, nullptr, SizeIdOfColumn(f.FieldName())});
        else if (TField* target = lines.FindField(f.FieldName()))
            columns.push_back({&f, target, 0});
    }
    TField& itemNo = lines.FieldByName("itemno");
    TField& sizeKey = sizes.Fields(0);
    TField& sizeItemNo = sizes.Fields(1);
    TField& sizeId = sizes.Fields(2);
    TField& sizeNum = sizes.Fields(3);

    for (grid.First(); !grid.Eof(); grid.Next()) {
        int recNo = grid.RecNo();
        lines.Append();
        for (auto& c : columns) {
            if (c.line) {
                c.line->SetValue(c.cell->AsValue());
                continue;
            }
            if (c.cell->IsNull() || c.cell->AsString().empty()) continue;
            sizes.Append();
            sizeKey.SetAsInteger(0);
            sizeItemNo.SetAsInteger(recNo);
            sizeId.SetAsInteger(c.sizeId);
            sizeNum.SetValue(c.cell->AsValue());
            sizes.Post();
        }
        itemNo.SetAsInteger(recNo);
        lines.Post();
    }
}

void TDalBillHelper::CheckBill(const std::string& billName, TDataSet& main) { Audit(billName, main, "_Check", 1); }

void TDalBillHelper::UnCheckBill(const std::string& billName, TDataSet& main) { Audit(billName, main, "_UnCheck", 0); }

bool TDalBillHelper::CheckBaseData(const std::string& billName)
{
    if (!EqualsNoCase(billName, "PURCHASE")) return false;
    if (CountOf("select count(*) as c1 from vendor where IsClosed = 0") == 0 ||
        CountOf("select count(*) as c1 from Store where IsClosed = 0") == 0)
        throw EDumoError(kNoBaseDataMessage);
    return true;
}
