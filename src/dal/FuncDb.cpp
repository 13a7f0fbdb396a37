#include "dal/FuncDb.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

#include "core/DataSetImpl.h"
#include "core/Errors.h"
#include "core/TextUtil.h"
#include "core/SizeColumn.h"

namespace {

// Null, or a value whose text is "0"; numbers are tested as numbers, so no text is made for them.
bool IsZeroOrNull(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Null: return true;
    case Value::Kind::Int: return v.AsInteger() == 0;
    case Value::Kind::Float: return v.AsFloat() == 0 && !std::signbit(v.AsFloat());
    case Value::Kind::String: return v.AsBytes() == "0";
    default: return v.AsString() == "0";
    }
}

std::string UpperAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// The visible rows of a dataset, as they stand when taken, as slots of its columns (an edit keeps a row's slot).
struct RowCells {
    const TDataSet::Impl& d;
    const std::vector<uint32_t> view;
    explicit RowCells(const TDataSet& ds) : d(ds.impl()), view(d.view) {}
    int Count() const { return static_cast<int>(view.size()); }
    uint32_t Slot(int row) const { return d.t.rows[view[static_cast<size_t>(row)]].slot; }
    const Column& Col(const TField* f) const { return d.t.cols[static_cast<size_t>(f->Index())]; }
};

// Room for more rows in every column, so that a large append does not copy the columns as they grow.
void ReserveRows(TDataSet& ds, size_t more)
{
    TDataSet::Impl& d = ds.impl();
    for (Column& c : d.t.cols) c.Reserve(c.size() + more, 0);
    d.t.rows.reserve(d.t.rows.size() + more);
    d.t.order.reserve(d.t.order.size() + more);
    d.view.reserve(d.view.size() + more);
}

void AppendRows(TDataSet& source, TDataSet& dest, bool upperCode)
{
    TControlsDisabled guard(dest);
    source.CheckBrowseMode();
    // Field pairs resolved once: the same for every row.
    std::vector<std::pair<TField*, const Column*>> pairs;
    const RowCells from(source);
    TField* code = nullptr;
    for (int i = 0; i < dest.FieldCount(); ++i) {
        TField& d = dest.Fields(i);
        TField* s = source.FindField(d.FieldName());
        if (!s) continue;
        if (upperCode && EqualsNoCase(d.FieldName(), "CINVCODE"))
            code = &d;
        pairs.emplace_back(&d, &from.Col(s));
    }
    // Source rows are read from its columns, from its current row on; it is left at its end as a walk leaves it.
    const int first = source.Eof() ? from.Count() : source.RecNo() - 1;
    ReserveRows(dest, static_cast<size_t>(from.Count() - first));
    for (int r = first; r < from.Count(); ++r) {
        const uint32_t slot = from.Slot(r);
        dest.Append();
        for (auto& [d, s] : pairs) {
            if (s->IsNull(slot)) continue;
            Value v = s->Get(slot);
            if (d == code) d->SetAsString(UpperAscii(v.AsString()));
            else if (!IsZeroOrNull(v)) d->SetValue(std::move(v));
        }
        dest.Post();
    }
    if (!source.Eof()) {
        source.Last();
        source.Next();
    }
}

}  // namespace

double SumSizeBlock(TDataSet& dataSet, const std::string& block)
{
    if (block.empty()) return 0;
    double sum = 0;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField& f = dataSet.Fields(i);
        const std::string& name = f.FieldName();
        if (IsSizeField(name) && name.size() > 2 && name[2] == block[0] && !f.IsNull())
            sum += f.AsFloat();
    }
    return sum;
}

void AppendNonZeroRows(TDataSet& source, TDataSet& dest) { AppendRows(source, dest, false); }

void AppendRowsUpperCode(TDataSet& source, TDataSet& dest) { AppendRows(source, dest, true); }

namespace {

// A key cell as the match sees it: whole numbers alike whatever their type, letters folded when asked.
// Cells are read straight from the columns of a visible row: no cursor move and no value made for most.
void AppendKeyText(std::string& key, const Column& col, uint32_t slot, bool fold)
{
    const auto number = [&key](long long n) {
        char digits[24];
        key.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits));
    };
    if (col.IsNull(slot)) {
        key += '\x01';
    } else if (col.store() == CellStore::Int || col.store() == CellStore::Bool) {
        number(col.Int(slot));
    } else if (col.store() == CellStore::Float && col.Double(slot) == static_cast<double>(static_cast<long long>(col.Double(slot)))) {
        number(static_cast<long long>(col.Double(slot)));
    } else {
        const size_t from = key.size();
        if (col.store() == CellStore::Text) key += col.Text(slot);
        else key += col.Get(slot).AsString();
        if (fold)
            for (size_t i = from; i < key.size(); ++i)
                if (key[i] >= 'a' && key[i] <= 'z') key[i] = static_cast<char>(key[i] - 32);
    }
    key += '\x1f';
}

enum class KeyCase { Blind, UpperSourceCode };

// The rows of a dataset by the texts of their keys, in one flat table probed from the text's hash; the
// first row of a key wins, as a search from the top finds it. Entries keep the row number only: a text is
// checked against the key of the row it names, read again from the columns.
class RowsByKey {
public:
    RowsByKey(const RowCells& rows, std::vector<const Column*> keys, bool fold) : rows_(rows), keys_(std::move(keys)), fold_(fold)
    {
        size_t size = 16;
        while (size < static_cast<size_t>(rows.Count()) * 2) size *= 2;
        table_.assign(size, Entry{});
        std::string key;
        for (int r = 0; r < rows.Count(); ++r) {
            KeyOf(r, key);
            Entry& e = Probe(key, std::hash<std::string_view>()(key));
            if (e.row < 0) e = Entry{std::hash<std::string_view>()(key), r};
        }
    }
    // The row of a key, -1 when none.
    int Find(const std::string& key) { return Probe(key, std::hash<std::string_view>()(key)).row; }

private:
    struct Entry {
        size_t hash = 0;
        int row = -1;
    };
    void KeyOf(int row, std::string& key) const
    {
        key.clear();
        for (const Column* c : keys_) AppendKeyText(key, *c, rows_.Slot(row), fold_);
    }
    // The entry holding the key, or the free one where it would go.
    Entry& Probe(const std::string& key, size_t hash)
    {
        const size_t mask = table_.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            Entry& e = table_[at];
            if (e.row < 0) return e;
            if (e.hash != hash) continue;
            KeyOf(e.row, probe_);
            if (probe_ == key) return e;
        }
    }
    const RowCells& rows_;
    std::vector<const Column*> keys_;
    bool fold_;
    std::vector<Entry> table_;
    std::string probe_;
};

// Size rows into the dest rows of the same key. While no order or filter can move a row, cells are written in
// place by row number; else each goes through an edit and post.
void PivotKeyed(TDataSet& source, TDataSet& dest, const std::vector<std::string>& keyFields, const std::string& block,
                const std::string& valueField, KeyCase keyCase)
{
    TControlsDisabled guard(dest);
    dest.CheckBrowseMode();
    source.First();
    std::vector<TField*> keys, destKeys;
    for (const auto& k : keyFields) {
        keys.push_back(&source.FieldByName(k));
        destKeys.push_back(&dest.FieldByName(k));
    }
    TField& sizeId = source.FieldByName("sizeid");
    TField* value = source.FindField(valueField);
    if (!value) return;
    const bool blind = keyCase == KeyCase::Blind;
    const bool stable = dest.IndexName().empty() && dest.IndexFieldNames().empty() && !dest.Filtered();
    const RowCells to(dest), from(source);
    std::vector<const Column*> destCols, keyCols;
    for (TField* f : destKeys) destCols.push_back(&to.Col(f));
    for (TField* f : keys) keyCols.push_back(&from.Col(f));
    RowsByKey rows(to, destCols, blind);
    std::vector<TDataSet::Bookmark> marks;
    if (!stable) {
        marks.reserve(static_cast<size_t>(to.Count()));
        for (dest.First(); !dest.Eof(); dest.Next()) marks.push_back(dest.GetBookmark());
    }
    const Column& values = from.Col(value);
    const Column& sizes = from.Col(&sizeId);
    // The size column of each size id, found once.
    std::unordered_map<std::string, TField*> cells;
    std::string key, size, lastKey;
    int row = -1;
    for (int r = 0; r < from.Count(); ++r) {
        const uint32_t slot = from.Slot(r);
        if (values.IsNull(slot)) continue;
        const Value v = values.Get(slot);
        if (IsZeroOrNull(v)) continue;
        key.clear();
        for (size_t i = 0; i < keyCols.size(); ++i) AppendKeyText(key, *keyCols[i], slot, blind || i == 0);
        // The sizes of one row mostly come one after another: their row is looked up once.
        if (key != lastKey) {
            row = rows.Find(key);
            lastKey.swap(key);
        }
        if (row < 0) continue;
        size.clear();
        AppendKeyText(size, sizes, slot, false);
        size.pop_back();
        auto cell = cells.find(size);
        if (cell == cells.end()) cell = cells.emplace(size, dest.FindField(SizeColumnName(block, size))).first;
        if (!cell->second) continue;
        if (stable) {
            dest.SetCellAt(row, cell->second->Index(), v);
            continue;
        }
        dest.GotoBookmark(marks[static_cast<size_t>(row)]);
        dest.Edit();
        cell->second->SetValue(v);
        dest.Post();
    }
    source.Last();
    source.Next();
}

// The quick pivots match the key exactly as an index on it would; they leave the matrix without one.
void PivotByIndexKey(TDataSet& source, TDataSet& dest, const std::vector<std::string>& keys)
{
    struct Restore {
        TDataSet& ds;
        ~Restore() { ds.SetIndexFieldNames(""); }
    } restore{dest};
    dest.SetIndexFieldNames("");
    PivotKeyed(source, dest, keys, "0", "Inum", KeyCase::UpperSourceCode);
}

}  // namespace

void PivotSizeRows(TDataSet& source, TDataSet& dest, const std::string& block,
                   const std::vector<std::string>& keyFields, const std::string& valueField)
{
    PivotKeyed(source, dest, keyFields, block, valueField, KeyCase::Blind);
}

void PivotByCodeColor(TDataSet& source, TDataSet& dest) { PivotByIndexKey(source, dest, {"CInvCode", "ColorId"}); }

void PivotByCodeColorStore(TDataSet& source, TDataSet& dest)
{
    PivotByIndexKey(source, dest, {"CInvCode", "ColorId", "StoreId"});
}

void GetRecordPosText(const TDataSet& dataSet, std::string& text)
{
    text.clear();
    if (!dataSet.Active() || dataSet.IsEmpty()) return;
    text = "第" + std::to_string(dataSet.RecNo()) + "行，共" + std::to_string(dataSet.RecordCount()) + "行";
}

std::string RecordPosText(const TDataSet& dataSet)
{
    std::string text;
    GetRecordPosText(dataSet, text);
    return text;
}

bool FieldReadOnly(const TDataSet& dataSet, int field)
{
    const auto& defs = dataSet.impl().t.defs;
    return field >= 0 && field < static_cast<int>(defs.size()) && defs[static_cast<size_t>(field)].ReadOnly;
}

// The open structure is what edits are checked against; the definitions follow so a re-create keeps it.
void SetFieldReadOnly(TDataSet& dataSet, int field, bool readOnly)
{
    auto& open = dataSet.impl().t.defs;
    if (field < 0 || field >= static_cast<int>(open.size())) return;
    open[static_cast<size_t>(field)].ReadOnly = readOnly;
    for (auto& def : dataSet.FieldDefs())
        if (EqualsNoCase(def.Name, open[static_cast<size_t>(field)].Name)) def.ReadOnly = readOnly;
}

void SetFieldsReadOnly(TDataSet& dataSet, const std::vector<std::string>& fieldNames, bool readOnly)
{
    for (const auto& name : fieldNames)
        if (TField* f = dataSet.FindField(name)) SetFieldReadOnly(dataSet, f->Index(), readOnly);
}

void SaveReadOnlyStates(TDataSet& dataSet, TFieldStateArray& states)
{
    states.assign(static_cast<size_t>(dataSet.FieldCount()), false);
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        states[static_cast<size_t>(i)] = FieldReadOnly(dataSet, i);
        SetFieldReadOnly(dataSet, i, false);
    }
}

void RestoreReadOnlyStates(TDataSet& dataSet, const TFieldStateArray& states)
{
    for (size_t i = 0; i < states.size() && static_cast<int>(i) < dataSet.FieldCount(); ++i)
        SetFieldReadOnly(dataSet, static_cast<int>(i), states[i]);
}

void CopyFieldValues(TDataSet& source, TDataSet& dest)
{
    for (int i = 0; i < dest.FieldCount(); ++i) {
        TField& d = dest.Fields(i);
        if (TField* s = source.FindField(d.FieldName())) d.SetValue(s->AsValue());
    }
}

void PacketFieldToStrings(const TDataPacket& packet, const std::string& fieldName, TStrings& strings)
{
    TStringsUpdate update(strings);
    strings.Clear();
    TDataSet ds;
    ds.SetData(packet);
    if (!ds.Active()) return;
    TField& f = ds.FieldByName(fieldName);
    for (ds.First(); !ds.Eof(); ds.Next()) strings.Add(f.AsString());
}
