/*
 * Implements the operations shared by every kind. Each builds a route from the kind name and an
 * operation name and calls the matching DalWeb function. The list helpers open a packet or a copy
 * of a cache into a dataset, optionally sorted through a temporary index, before filling string
 * lists. The row helpers read one row as typed values, an integer or text, with -1 meaning no row.
 * The find-or-add pair looks a name up in a cache, reloads the cache from the service on a miss,
 * and otherwise appends and saves a new row.
 */
#include "dal/DalKind.h"

#include <charconv>

#include "dal/CDSHelper.h"
#include "core/Errors.h"
#include "dal/KeyIndex.h"

namespace dalkind {

TDataPacket GetAll(const std::string& kind, bool isDeleted, const TNameValues& filterRows) {
    TNameValues rows;
    // The IsDeleted row goes first, ahead of the caller's filters; false adds no row at all rather
    // than a "0".
    if (isDeleted) rows.emplace_back("IsDeleted", "1");
    rows.insert(rows.end(), filterRows.begin(), filterRows.end());
    return DalSelectData(DalRoute(kind, "GetAll"), rows);
}

TDataPacket GetAll(const std::string& kind, bool isDeleted, TDataSet* filter) {
    return GetAll(kind, isDeleted, DalFilterRows(filter));
}

TDataPacket GetById(const std::string& kind, int id) { return DalGetById(DalRoute(kind, "GetById"), id); }

int InsertOrUpdate(const std::string& kind, const TDataPacket& data) {
    return DalPostData(DalRoute(kind, "InsertOrUpdate"), data);
}

bool DeleteById(const std::string& kind, int id) { return DalDeleteById(DalRoute(kind, "DeleteById"), id); }

std::string GetNewCode(const std::string& kind) { return DalExecute(DalRoute(kind, "GetNewCode")); }

// Reads every row and column of the table through a plain query, not through a route.
TDataPacket SelectAll(const std::string& table) { return DalSelectSql("select * from " + table); }

namespace {
void OpenSorted(TDataSet& ds, const TDataPacket& data, const std::string& sortFields) {
    ds.SetData(data);
    // Without sort fields, or when the packet does not open, rows stay in packet order.
    if (!sortFields.empty() && ds.Active()) {
        ds.AddIndex("indexName", sortFields);
        ds.SetIndexName("indexName");
    }
}
}  // namespace

void ItemsFromPacket(const TDataPacket& data, const std::string& idField, const std::string& nameField,
                     TStrings& strings, const std::string& sortFields) {
    TDataSet ds;
    OpenSorted(ds, data, sortFields);
    // A packet that does not open empties the list, so no stale items remain.
    if (!ds.Active()) { strings.Clear(); return; }
    TCDSHelper::FillNamesWithIds(idField, nameField, ds, strings);
}

void KeyItemsFromPacket(const TDataPacket& data, const std::string& idField, const std::string& nameField,
                        TStrings& keyItems, TStrings& items, const std::string& sortFields) {
    TDataSet ds;
    OpenSorted(ds, data, sortFields);
    if (!ds.Active()) { keyItems.Clear(); items.Clear(); return; }
    TCDSHelper::FillIdNameLists(idField, nameField, ds, keyItems, items);
}


Value TypedFieldValue(FieldType type, const Value& v) {
    // The checks run in order: text, integer, boolean, float. Any other type is returned
    // unchanged.
    if (IsStringType(type)) return Value(v.AsString());
    if (IsIntegerType(type)) return Value(v.AsInteger());
    if (type == FieldType::Boolean) return Value(v.AsBoolean());
    if (IsFloatType(type)) return Value(v.AsFloat());
    return v;
}

std::vector<Value> RowFieldValues(TDataSet& ds, int row, const std::vector<std::string>& fieldNames) {
    std::vector<Value> out;
    out.reserve(fieldNames.size());
    for (const auto& name : fieldNames) {
        TField& f = ds.FieldByName(name);
        // FieldByName runs even for row -1, so a field missing from the dataset raises in that
        // case too.
        out.push_back(TypedFieldValue(f.DataType(), row < 0 ? Value() : ds.CellAt(row, f.Index())));
    }
    return out;
}

int ListValueToId(const std::string& value, int notFound) {
    const std::string t = TrimText(value);
    if (t.empty()) return notFound;
    int id = 0;
    // " 42 " gives 42, and "" or blanks give notFound. "4x" stops short of the end, and an
    // out-of-range number such as "99999999999" sets ec; both raise. from_chars accepts no leading
    // '+', so "+5" raises as well.
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), id);
    if (ec != std::errc() || p != t.data() + t.size()) throw EConvertError("'" + t + "' is not a valid integer value");
    return id;
}

int IntOfRow(TDataSet& ds, int row, const std::string& idField) {
    // Row -1 gives 0, which the find-or-add and id lookups use to mean not found.
    return row < 0 ? 0 : static_cast<int>(ds.CellAt(row, ds.FieldByName(idField).Index()).AsInteger());
}

std::string TextOfRow(TDataSet& ds, int row, const std::string& field) {
    return row < 0 ? std::string() : ds.CellAt(row, ds.FieldByName(field).Index()).AsString();
}

void FillSortedItems(TDataSet& cache, const std::string& idField, const std::string& nameField, TStrings& strings) {
    TDataSet sorted;
    OpenSortedCopy(sorted, cache, nameField);
    TCDSHelper::FillNamesWithIds(idField, nameField, sorted, strings);
}

void FillSortedKeyItems(TDataSet& cache, const std::string& idField, const std::string& nameField, TStrings& keyItems,
                        TStrings& items) {
    TDataSet sorted;
    OpenSortedCopy(sorted, cache, nameField);
    TCDSHelper::FillIdNameLists(idField, nameField, sorted, keyItems, items);
}

void OpenSortedCopy(TDataSet& copy, TDataSet& cache, const std::string& field) {
    // The copy shares nothing with the cache's order; a cache that is not active leaves the copy
    // inactive and unindexed.
    copy.SetData(cache.Data());
    if (!copy.Active()) return;
    copy.AddIndex("index1", field);
    copy.SetIndexName("index1");
}

namespace {

// The row of the name in the cache; a name the cache lacks is looked for again in the service's rows, read
// afresh: another window, or another user, may have added it since the cache was loaded.
int FindFresh(const std::string& kind, TDataSet& cache, TKeyIndex& byName, const std::string& trimmedName) {
    // On a miss the cache is replaced by the service's non-deleted rows and the name is looked up
    // once more.
    const int row = byName.Find(Value(trimmedName));
    if (row >= 0) return row;
    cache.SetData(GetAll(kind, false, nullptr));
    return byName.Find(Value(trimmedName));
}

}  // namespace

int GetIdOrAdd(const std::string& kind, TDataSet& cache, TKeyIndex& byName, const std::string& idField,
               const std::string& trimmedName, const std::vector<Value>& leadingColumns) {
    const int row = FindFresh(kind, cache, byName, trimmedName);
    if (row >= 0) return IntOfRow(cache, row, idField);
    // The change log is merged first, so the delta sent next holds only the row appended here.
    cache.MergeChangeLog();
    cache.Append();
    // Values go to fields by position: (0, code, name) fills fields 0, 1 and 2.
    for (size_t i = 0; i < leadingColumns.size(); ++i) cache.Fields(static_cast<int>(i)).SetValue(leadingColumns[i]);
    cache.Post();
    // The service saves the delta and returns the new id.
    const int id = InsertOrUpdate(kind, cache.Delta());
    cache.Edit();
    // The local row takes the service's id. This edit enters the change log again and is merged
    // away on the next add.
    cache.FieldByName(idField).SetAsInteger(id);
    cache.Post();
    return id;
}

int GetIdOrAddCoded(const std::string& kind, TDataSet& cache, TKeyIndex& byName, const std::string& idField,
                    const std::string& name) {
    // Trimming makes " Shirt " and "Shirt" the same key for the lookup and for the stored name.
    const std::string trimmed = TrimText(name);
    const int row = FindFresh(kind, cache, byName, trimmed);
    if (row >= 0) return IntOfRow(cache, row, idField);
    // A code is asked for only after the cache and a fresh read both miss. GetIdOrAdd then reads
    // the service once more before it appends.
    const std::string code = GetNewCode(kind);
    return GetIdOrAdd(kind, cache, byName, idField, trimmed, {Value(0), Value(code), Value(trimmed)});
}

}  // namespace dalkind
