/*
 * Reads the goods categories into InventoryCData and answers id, code and name lookups through an
 * exact id index and a case-free name index. LoadItems and LoadKeyItems ignore the cache and read
 * the service afresh.
 */
#include "dal/DalInventoryC.h"

namespace {
// Index fields are separated by semicolons: rows sort by category name, and the id breaks ties.
const char* const kSortFields = "CInvCName;InventoryCId";
}

void TDalInventoryC::LoadData() {
    TDataPacket data;
    GetAll(false, data);
    InventoryCData.SetData(data);
}

void TDalInventoryC::GetCodeById(int inventoryCId, std::string& code) {
    const int row = byId_.Find(Value(inventoryCId));
    // An id not in the cache, or any id before LoadData, gives row -1 and so "".
    code = dalkind::TextOfRow(InventoryCData, row, "CInvCCode");
}

int TDalInventoryC::GetIdByName(const std::string& name) {
    const int row = byName_.Find(Value(name));
    // A name not found gives 0.
    return dalkind::IntOfRow(InventoryCData, row, IdField);
}

int TDalInventoryC::GetIdOrAdd(const std::string& name) {
    // May reload the cache from the service and append a new row with a fresh code (see
    // dalkind::GetIdOrAddCoded).
    return dalkind::GetIdOrAddCoded(Kind, InventoryCData, byName_, IdField, name);
}

void TDalInventoryC::LoadItems(TStrings& strings) {
    TDataPacket data;
    GetAll(false, data);
    dalkind::ItemsFromPacket(data, IdField, NameField, strings, kSortFields);
}

void TDalInventoryC::LoadKeyItems(TStrings& keyItems, TStrings& items) {
    TDataPacket data;
    GetAll(false, data);
    dalkind::KeyItemsFromPacket(data, IdField, NameField, keyItems, items, kSortFields);
}
