#pragma once
// The route operations every kind of master data shares; the kinds differ only by their route name and table.
// A class publishes the operations its kind has with using-declarations, as class operations.
//
//   class TDalBrand : public TDalKind<TDalBrand> {   // Kind = "Brand", Table = "brand", IdField, NameField
//   public: using TDalKind::GetAll; ...
#include <optional>
#include <string>
#include <vector>

#include "dal/DalWeb.h"
#include "core/DataPacket.h"
#include "core/DataSet.h"
#include "dal/StringList.h"

class TKeyIndex;

// The typed field values of one row (GetFieldValues); nullopt stands for Null (the key is not cached).
using TVariantArray = std::optional<std::vector<Value>>;

// Non-template bodies of the shared operations.
namespace dalkind {
TDataPacket GetAll(const std::string& kind, bool isDeleted, TDataSet* filter);
TDataPacket GetAll(const std::string& kind, bool isDeleted, const TNameValues& filterRows);
TDataPacket GetById(const std::string& kind, int id);
int InsertOrUpdate(const std::string& kind, const TDataPacket& data);
bool DeleteById(const std::string& kind, int id);
std::string GetNewCode(const std::string& kind);
TDataPacket SelectAll(const std::string& table);
// Names with ids as tags / ids and names, from a packet, in its row order or through an index on sortFields.
void ItemsFromPacket(const TDataPacket& data, const std::string& idField, const std::string& nameField,
                     TStrings& strings, const std::string& sortFields = {});
void KeyItemsFromPacket(const TDataPacket& data, const std::string& idField, const std::string& nameField,
                        TStrings& keyItems, TStrings& items, const std::string& sortFields = {});

// A field's value typed as GetFieldValues gives it: text, integer, boolean, float (float, currency, BCD), or the
// value itself for other types; null gives the empty value of the type ("", 0, false, 0.0; Null for others).
Value TypedFieldValue(FieldType type, const Value& v);
// The named fields of visible row `row` (-1: the empty values of the fields), typed; a missing field raises.
std::vector<Value> RowFieldValues(TDataSet& ds, int row, const std::vector<std::string>& fieldNames);

// A string-list value read as an id: trimmed, "" gives notFound; other text that is no integer raises.
int ListValueToId(const std::string& value, int notFound);

// A field of visible row `row` as an integer (0 for row -1), and a field's text ("" for row -1).
int IntOfRow(TDataSet& ds, int row, const std::string& idField);
std::string TextOfRow(TDataSet& ds, int row, const std::string& field);

// A new dataset holding a copy of the packet, sorted through an index "index1" on field.
void OpenSortedCopy(TDataSet& copy, TDataSet& cache, const std::string& field);
// Names with ids as tags / ids and names, from a copy of the cache sorted by name; the cache keeps its order.
void FillSortedItems(TDataSet& cache, const std::string& idField, const std::string& nameField, TStrings& strings);
void FillSortedKeyItems(TDataSet& cache, const std::string& idField, const std::string& nameField, TStrings& keyItems,
                        TStrings& items);

// Find-or-add by trimmed name: the id of the cached row whose name matches without regard to case, the cache
// read afresh from the service first when it lacks the name; otherwise one row with the given leading column
// values is appended to the cache (change log merged first), its delta saved through the kind's InsertOrUpdate
// and the returned id written into the row.
int GetIdOrAdd(const std::string& kind, TDataSet& cache, TKeyIndex& byName, const std::string& idField,
               const std::string& trimmedName, const std::vector<Value>& leadingColumns);
// The same for kinds whose new rows take the next code of the kind: (0, code, name).
int GetIdOrAddCoded(const std::string& kind, TDataSet& cache, TKeyIndex& byName, const std::string& idField,
                    const std::string& name);
}  // namespace dalkind

template <class T>
class TDalKind {
protected:
    static void GetAll(bool isDeleted, TDataSet* filter, TDataPacket& data) {
        data = dalkind::GetAll(T::Kind, isDeleted, filter);
    }
    static void GetAll(bool isDeleted, TDataPacket& data) { data = dalkind::GetAll(T::Kind, isDeleted, nullptr); }
    static void GetById(int id, TDataPacket& data) { data = dalkind::GetById(T::Kind, id); }
    static int InsertOrUpdate(const TDataPacket& data) { return dalkind::InsertOrUpdate(T::Kind, data); }
    static bool DeleteById(int id) { return dalkind::DeleteById(T::Kind, id); }
    static void GetNewCode(std::string& code) { code = dalkind::GetNewCode(T::Kind); }
    static void SelectAll(TDataPacket& data) { data = dalkind::SelectAll(T::Table); }
    static void LoadItems(TStrings& strings) {
        dalkind::ItemsFromPacket(dalkind::GetAll(T::Kind, false, nullptr), T::IdField, T::NameField, strings);
    }
    static void LoadKeyItems(TStrings& keyItems, TStrings& items) {
        dalkind::KeyItemsFromPacket(dalkind::GetAll(T::Kind, false, nullptr), T::IdField, T::NameField, keyItems,
                                    items);
    }
};
