/*
 * Declares the store cache. LoadData fills StoreData, the instance getters read it, and byId_
 * indexes it on StoreId for the name and price lookups. The static members fetch from the server
 * without touching the cache. The using lines bring the base's delete, save and select calls into
 * the public interface.
 */
#pragma once
// The stores and warehouses.
#include <string>

#include "dal/DalKind.h"
#include "dal/KeyIndex.h"

class TDalStore : public TDalKind<TDalStore> {
public:
    static constexpr const char* Kind = "Store";
    static constexpr const char* Table = "store";
    static constexpr const char* IdField = "StoreId";
    static constexpr const char* NameField = "cStoName";

    TDalStore() = default;   // loads nothing

    TDataSet StoreData;

    void LoadData(const std::string& storeCode = {});   // all stores; the code does not narrow the list
    void GetItems(TStrings& strings);                    // sorted by name
    void GetKeyItems(TStrings& keyItems, TStrings& items);
    void GetNameById(int storeId, std::string& name);
    int GetPriceType(int storeId);
    int GetPriceListId(int storeId);
    void GetIdNameList(THashedStringList& list);         // appends id=name
    void GetNameIdList(TStringList& list);               // appends name=id

    // Forwards to the base with the deleted flag; LoadData passes false.
    static void GetAll(bool isDeleted, TDataPacket& data) { TDalKind::GetAll(isDeleted, data); }
    static void LoadItems(TStrings& strings);
    static void LoadKeyItems(TStrings& keyItems, TStrings& items);
    using TDalKind::DeleteById;
    using TDalKind::InsertOrUpdate;
    using TDalKind::SelectAll;

private:
    int IntById(int storeId, const char* field);
    TKeyIndex byId_{StoreData, IdField, false};
};
