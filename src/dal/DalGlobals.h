#pragma once
// The process-wide master-data caches. The login builds a complete new set aside, in its fixed order, and only
// a set that was built without error replaces the current one, so a failed or cancelled re-login leaves the
// caches of the session as they were.
#include <functional>
#include <memory>
#include <string>

#include "dal/DalArea.h"
#include "dal/DalBank.h"
#include "dal/DalBarcode.h"
#include "dal/DalBrand.h"
#include "dal/DalColor.h"
#include "dal/DalColorGroup.h"
#include "dal/DalCustomer.h"
#include "dal/DalEmploy.h"
#include "dal/DalIBarcode.h"
#include "dal/DalInventory.h"
#include "dal/DalInventoryC.h"
#include "dal/DalOperator.h"
#include "dal/DalSimpleValue.h"
#include "dal/DalSize.h"
#include "dal/DalStore.h"
#include "dal/DalSysInfo.h"
#include "dal/DalVendor.h"

extern TDalCustomer* DalCustomer;
extern TDalEmploy* DalEmploy;
extern TDalBrand* DalBrand;
extern TDalStore* DalStore;
extern TDalOperator* DalOperator;
extern TDalSize* DalSize;
extern TDalColor* DalColor;
extern TDalBarcode* DalBarcode;
extern TDalVendor* DalVendor;
extern TDalBank* DalBank;
extern TDalInventory* DalInventory;
extern TDalColorGroup* DalColorGroup;
extern TDalSysInfo* DalSysInfo;
extern TDalInventoryC* DalInventoryC;
extern TDalSimpleValue* DalSimpleValue;
extern TDalArea* DalArea;
extern TDalIBarcode* DalIBarcode;

// One complete set of caches, owned until it is committed.
struct TDalGlobalSet {
    std::unique_ptr<TDalCustomer> Customer;
    std::unique_ptr<TDalEmploy> Employ;
    std::unique_ptr<TDalBrand> Brand;
    std::unique_ptr<TDalStore> Store;
    std::unique_ptr<TDalOperator> Operator;
    std::unique_ptr<TDalSize> Size;
    std::unique_ptr<TDalColor> Color;
    std::unique_ptr<TDalBarcode> Barcode;
    std::unique_ptr<TDalVendor> Vendor;
    std::unique_ptr<TDalBank> Bank;
    std::unique_ptr<TDalInventory> Inventory;
    std::unique_ptr<TDalColorGroup> ColorGroup;
    std::unique_ptr<TDalSysInfo> SysInfo;
    std::unique_ptr<TDalInventoryC> InventoryC;
    std::unique_ptr<TDalSimpleValue> SimpleValue;
    std::unique_ptr<TDalArea> Area;
    std::unique_ptr<TDalIBarcode> IBarcode;
};

// Called after each cache that advances the login's progress bar (16 times; the last cache does not).
using TDalProgress = std::function<void()>;

// Creates and loads every cache in the login's order with the user's store code and store id (0 = all stores).
// Errors pass through; nothing global changes.
std::unique_ptr<TDalGlobalSet> BuildGlobals(const std::string& storeCode, int storeId, const TDalProgress& progress = {});
// Makes the set the process-wide one. The set it replaces is kept until FreeGlobals: a window that refused to
// close at the re-login (a bill being entered) may still show or read it.
void CommitGlobals(std::unique_ptr<TDalGlobalSet> set);
// BuildGlobals then CommitGlobals.
void CreateGlobals(const std::string& storeCode, int storeId, const TDalProgress& progress = {});
// Frees every set, the replaced ones too, and clears the globals (end of the process, tests).
void FreeGlobals();

// The goods and goods-barcode caches of the current set are the large ones: right after a login they load on
// worker threads while the user already works, and lookups ask the service until they are taken in.
void StartCacheLoads();
// Takes in what has arrived, on the thread that uses the caches; true when nothing is on its way any more.
bool AdoptLoadedCaches();
// Waits for loads on their way and takes them in (before a new login changes the user they were asked as).
void FinishCacheLoads();
