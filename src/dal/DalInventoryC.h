/*
 * Declares the goods categories kind: the route name, table and field constants the TDalKind
 * operations read, a cache dataset, and two key indexes bound to that cache.
 */
#pragma once
// The goods categories.
#include <string>

#include "dal/DalKind.h"
#include "dal/KeyIndex.h"

class TDalInventoryC : public TDalKind<TDalInventoryC> {
public:
    static constexpr const char* Kind = "InventoryC";
    static constexpr const char* Table = "inventoryc";
    static constexpr const char* IdField = "InventoryCId";
    static constexpr const char* NameField = "CInvCName";

    TDalInventoryC() = default;   // loads nothing

    // The column order matters: GetIdOrAddCoded fills fields 0, 1 and 2 by position with (0, code,
    // name).
    TDataSet InventoryCData;   // InventoryCId, CInvCCode, CInvCName first

    void LoadData();
    void GetCodeById(int inventoryCId, std::string& code);
    int GetIdByName(const std::string& name);
    int GetIdOrAdd(const std::string& name);

    static void LoadItems(TStrings& strings);
    static void LoadKeyItems(TStrings& keyItems, TStrings& items);
    using TDalKind::DeleteById;
    using TDalKind::GetAll;
    using TDalKind::GetNewCode;
    using TDalKind::InsertOrUpdate;

private:
    // These members are declared after InventoryCData, so the dataset they bind to is constructed
    // first.
    TKeyIndex byId_{InventoryCData, IdField, false};
    TKeyIndex byName_{InventoryCData, NameField, true};
};
