/*
 * Loads the stores with GetAll(false) into StoreData and answers lookups from that cache: sorted
 * pick lists, the name by id, and per-store integer settings through the id index. The static
 * loaders instead fetch the store list again on each call and read the lower-case field names
 * storeid and cstoname from the packet.
 */
#include "dal/DalStore.h"

#include "dal/CDSHelper.h"

void TDalStore::LoadData(const std::string&) {
    TDataPacket data;
    GetAll(false, data);
    StoreData.SetData(data);
}

void TDalStore::GetItems(TStrings& strings) {
    dalkind::FillSortedItems(StoreData, IdField, NameField, strings);
}

void TDalStore::GetKeyItems(TStrings& keyItems, TStrings& items) {
    dalkind::FillSortedKeyItems(StoreData, IdField, NameField, keyItems, items);
}

void TDalStore::GetNameById(int storeId, std::string& name) {
    // Lookups go through byId_ on StoreId, so LoadData must have filled StoreData first.
    const int row = byId_.Find(Value(storeId));
    name = dalkind::TextOfRow(StoreData, row, NameField);
}

int TDalStore::IntById(int storeId, const char* field) {
    return dalkind::IntOfRow(StoreData, byId_.Find(Value(storeId)), field);
}

// Both price getters share IntById, which reads one integer column of the row found for the store.
int TDalStore::GetPriceType(int storeId) { return IntById(storeId, "PriceType"); }

int TDalStore::GetPriceListId(int storeId) { return IntById(storeId, "pricelistid"); }

void TDalStore::GetIdNameList(THashedStringList& list) {
    // Nothing is appended while StoreData is inactive; the list is never cleared here, so the
    // caller clears it when needed.
    if (!StoreData.Active()) return;
    // The column indexes are looked up once, outside the row loop.
    const int id = StoreData.FieldByName(IdField).Index(), name = StoreData.FieldByName(NameField).Index();
    for (int r = 0, n = StoreData.RecordCount(); r < n; ++r)
        list.Add(StoreData.CellAt(r, id).AsString() + "=" + StoreData.CellAt(r, name).AsString());
}

void TDalStore::GetNameIdList(TStringList& list) {
    if (!StoreData.Active()) return;
    const int id = StoreData.FieldByName(IdField).Index(), name = StoreData.FieldByName(NameField).Index();
    for (int r = 0, n = StoreData.RecordCount(); r < n; ++r)
        list.Add(StoreData.CellAt(r, name).AsString() + "=" + StoreData.CellAt(r, id).AsString());
}

void TDalStore::LoadItems(TStrings& strings) {
    dalkind::ItemsFromPacket(DalSelectData(DalRoute(Kind, "GetAll")), "storeid", "cstoname", strings);
}

void TDalStore::LoadKeyItems(TStrings& keyItems, TStrings& items) {
    dalkind::KeyItemsFromPacket(DalSelectData(DalRoute(Kind, "GetAll")), "storeid", "cstoname", keyItems, items);
}
