#pragma once
// The goods: the cache of open goods with their prices, filled on first use, and the answers about a goods code
// (does it exist, which code is behind a text, what its fields hold), falling back to the server for what the
// cache does not hold.
#include <string>
#include <vector>

#include "dal/BackgroundPacket.h"
#include "dal/DalKind.h"
#include "dal/KeyIndex.h"

class TDalInventory : public TDalKind<TDalInventory> {
public:
    static constexpr const char* Kind = "Inventory";
    static constexpr const char* Table = "inventory";
    static constexpr const char* IdField = "inventoryid";
    static constexpr const char* NameField = "cInvName";

    TDalInventory() = default;   // loads nothing

    TDataSet InventoryData;   // open goods, by goods code
    TStringList CodeList;     // every cached goods code, built once

    void LoadData();   // waits for a load begun in the background rather than asking twice
    // Begins loading the cache on a worker thread; until it has arrived and been taken in (AdoptLoaded, on the
    // cache's own thread), lookups ask the service and nothing waits for it.
    void LoadInBackground();
    bool AdoptLoaded();   // true when the cache is loaded (now or before)
    bool LoadPending() const { return background_.Pending(); }
    TDataSet& GetInventoryData();
    void GetCodeList(TStrings& strings);
    bool Exists(const std::string& code);
    void GetCodeByCodeOrBarcode(const std::string& text, std::string& code);
    TVariantArray GetFieldValues(const std::string& code, const std::vector<std::string>& fieldNames);
    TVariantArray SelectFieldValues(const std::string& code, const std::vector<std::string>& fieldNames);
    void GetBarcodeByCode(const std::string& code, std::string& barcode);
    void Add(const std::string& code, const std::string& name, double oPrice, double iPrice, double cPrice);

    static bool ExistsOnServer(const std::string& code);
    static void Search(const std::string& searchText, bool isDeleted, TDataPacket& data);
    using TDalKind::DeleteById;
    using TDalKind::GetAll;
    using TDalKind::InsertOrUpdate;
    using TDalKind::SelectAll;

private:
    // Without regard to case; -1 when not cached. The cache is filled on first use (one call, where a bulk of
    // lookups would make one each), unless its load is on its way in the background.
    int CachedRowByCode(const std::string& code);
    bool Ready();   // loaded; loads now unless a load is on its way in the background
    void Take(TDataPacket data);
    TBackgroundPacket background_;
    TKeyIndex byCode_{InventoryData, "cinvcode", false};
    TKeyIndex byCodeNoCase_{InventoryData, "cinvcode", true};
    TKeyIndex byBarcode_{InventoryData, "CInvBarcode", true};
};
