#include "dal/FuncDb.h"

#include <unordered_map>

#include "core/DataSetImpl.h"
#include "core/Errors.h"
#include "core/TextUtil.h"
#include "core/SizeColumn.h"

namespace {

bool IsZeroOrNull(const Value& v) { return v.IsNull() || v.AsString() == "0"; }

std::string UpperAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

void AppendRows(TDataSet& source, TDataSet& dest, bool upperCode)
{
    TControlsDisabled guard(dest);
    // Field pairs resolved once: the same for every row.
    std::vector<std::pair<TField*, TField*>> pairs;
    TField* code = nullptr;
    for (int i = 0; i < dest.FieldCount(); ++i) {
        TField& d = dest.Fields(i);
        TField* s = source.FindField(d.FieldName());
        if (!s) continue;
        if (upperCode && EqualsNoCase(d.FieldName(), "CINVCODE"))
            code = &d;
        pairs.emplace_back(&d, s);
    }
    while (!source.Eof()) {
        dest.Append();
        for (auto& [d, s] : pairs) {
            Value v = s->AsValue();
            if (d == code) {
                if (!v.IsNull()) d->SetAsString(UpperAscii(v.AsString()));
            } else if (!IsZeroOrNull(v)) {
                d->SetValue(v);
            }
        }
        dest.Post();
        source.Next();
    }
}

// Index lookup of the matrix rows by their key texts, so a pivot does not scan the matrix per size row.
void PivotIndexed(TDataSet& source, TDataSet& dest, const std::vector<std::string>& keys)
{
    TControlsDisabled guard(dest);
    struct Restore {
        TDataSet& ds;
        ~Restore() { ds.SetIndexFieldNames(""); }
    } restore{dest};
    std::string joined;
    for (const auto& k : keys) joined += (joined.empty() ? "" : ";") + k;
    dest.SetIndexFieldNames(joined);

    auto keyOf = [](TDataSet& ds, const std::vector<TField*>& fields, bool upperFirst) {
        std::string key;
        for (size_t i = 0; i < fields.size(); ++i) {
            std::string text = fields[i]->AsString();
            key += (i == 0 && upperFirst) ? UpperAscii(text) : text;
            key += '\x1f';
        }
        (void)ds;
        return key;
    };
    std::vector<TField*> destKeys, srcKeys;
    for (const auto& k : keys) {
        destKeys.push_back(&dest.FieldByName(k));
        srcKeys.push_back(&source.FieldByName(k));
    }
    std::unordered_map<std::string, TDataSet::Bookmark> rows;
    for (dest.First(); !dest.Eof(); dest.Next())
        rows.emplace(keyOf(dest, destKeys, false), dest.GetBookmark());

    TField& sizeId = source.FieldByName("SizeId");
    TField* inum = source.FindField("Inum");
    for (source.First(); !source.Eof(); source.Next()) {
        auto it = rows.find(keyOf(source, srcKeys, true));
        if (it == rows.end()) continue;
        if (!inum || IsZeroOrNull(inum->AsValue())) continue;
        dest.GotoBookmark(it->second);
        TField* cell = dest.FindField(SizeColumnName(sizeId.AsString()));
        if (!cell) continue;
        dest.Edit();
        cell->SetValue(inum->AsValue());
        dest.Post();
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

// A key value as the case-blind match sees it: letters folded, whole numbers alike whatever their type.
void AppendKeyText(std::string& key, const Value& v)
{
    if (v.IsNull()) {
        key += '\x01';
    } else if (v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Bool) {
        key += std::to_string(v.AsInteger());
    } else if (v.kind() == Value::Kind::Float && v.AsFloat() == static_cast<double>(static_cast<long long>(v.AsFloat()))) {
        key += std::to_string(static_cast<long long>(v.AsFloat()));
    } else {
        key += UpperAscii(v.AsString());
    }
    key += '\x1f';
}

}  // namespace

// The dest rows are found through a table of their key texts built once (the first row of a key wins, as a
// search from the top finds it): a search per size row made large replies quadratic.
void PivotSizeRows(TDataSet& source, TDataSet& dest, const std::string& block,
                   const std::vector<std::string>& keyFields, const std::string& valueField)
{
    TControlsDisabled guard(dest);
    std::vector<TField*> keys, destKeys;
    for (const auto& k : keyFields) {
        keys.push_back(&source.FieldByName(k));
        destKeys.push_back(&dest.FieldByName(k));
    }
    TField& sizeId = source.FieldByName("sizeid");
    TField* value = source.FindField(valueField);
    if (!value) return;
    // Rows are reached by their place while no order or filter can move them on a post; else by bookmark.
    const bool stable = dest.IndexName().empty() && dest.IndexFieldNames().empty() && !dest.Filtered();
    std::unordered_map<std::string, TDataSet::Bookmark> rows;
    rows.reserve(static_cast<size_t>(dest.RecordCount()));
    std::string key;
    for (dest.First(); !dest.Eof(); dest.Next()) {
        key.clear();
        for (TField* f : destKeys) AppendKeyText(key, f->AsValue());
        rows.emplace(key, stable ? dest.RecNo() : dest.GetBookmark());
    }
    std::unordered_map<std::string, TField*> cells;
    for (source.First(); !source.Eof(); source.Next()) {
        const Value v = value->AsValue();
        if (IsZeroOrNull(v)) continue;
        key.clear();
        for (TField* f : keys) AppendKeyText(key, f->AsValue());
        const auto row = rows.find(key);
        if (row == rows.end()) continue;
        const std::string size = sizeId.AsString();
        auto cell = cells.find(size);
        if (cell == cells.end()) cell = cells.emplace(size, dest.FindField(SizeColumnName(block, size))).first;
        if (!cell->second) continue;
        if (stable) dest.SetRecNo(static_cast<int>(row->second));
        else dest.GotoBookmark(row->second);
        dest.Edit();
        cell->second->SetValue(v);
        dest.Post();
    }
}

void PivotByCodeColor(TDataSet& source, TDataSet& dest) { PivotIndexed(source, dest, {"CInvCode", "ColorId"}); }

void PivotByCodeColorStore(TDataSet& source, TDataSet& dest)
{
    PivotIndexed(source, dest, {"CInvCode", "ColorId", "StoreId"});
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
