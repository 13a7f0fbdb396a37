/*
 * Holds the global cache pointers and the sets behind them. BuildGlobals creates each cache and
 * loads it in a fixed order, calling progress after all but the last. CommitGlobals then points
 * every global at the new set and keeps the old set alive in Replaced until FreeGlobals. The
 * background helpers work on the goods and goods-barcode caches of the current set:
 * StartCacheLoads begins their loads, AdoptLoadedCaches takes in what has arrived, and
 * FinishCacheLoads waits for the rest.
 */
#include "dal/DalGlobals.h"

#include <exception>
#include <vector>

TDalCustomer* DalCustomer = nullptr;
TDalEmploy* DalEmploy = nullptr;
TDalBrand* DalBrand = nullptr;
TDalStore* DalStore = nullptr;
TDalOperator* DalOperator = nullptr;
TDalSize* DalSize = nullptr;
TDalColor* DalColor = nullptr;
TDalBarcode* DalBarcode = nullptr;
TDalVendor* DalVendor = nullptr;
TDalBank* DalBank = nullptr;
TDalInventory* DalInventory = nullptr;
TDalColorGroup* DalColorGroup = nullptr;
TDalSysInfo* DalSysInfo = nullptr;
TDalInventoryC* DalInventoryC = nullptr;
TDalSimpleValue* DalSimpleValue = nullptr;
TDalArea* DalArea = nullptr;
TDalIBarcode* DalIBarcode = nullptr;

namespace {
// Function-local statics are constructed on first use, so they exist whatever order other files'
// static objects are initialised in.
std::unique_ptr<TDalGlobalSet>& Current() {
    static std::unique_ptr<TDalGlobalSet> current;
    return current;
}

std::vector<std::unique_ptr<TDalGlobalSet>>& Replaced() {
    static std::vector<std::unique_ptr<TDalGlobalSet>> replaced;
    return replaced;
}

// A null set clears every pointer. Otherwise each pointer takes the matching member, which stays
// owned by the set.
void Point(TDalGlobalSet* s) {
    DalCustomer = s ? s->Customer.get() : nullptr;
    DalEmploy = s ? s->Employ.get() : nullptr;
    DalBrand = s ? s->Brand.get() : nullptr;
    DalStore = s ? s->Store.get() : nullptr;
    DalOperator = s ? s->Operator.get() : nullptr;
    DalSize = s ? s->Size.get() : nullptr;
    DalColor = s ? s->Color.get() : nullptr;
    DalBarcode = s ? s->Barcode.get() : nullptr;
    DalVendor = s ? s->Vendor.get() : nullptr;
    DalBank = s ? s->Bank.get() : nullptr;
    DalInventory = s ? s->Inventory.get() : nullptr;
    DalColorGroup = s ? s->ColorGroup.get() : nullptr;
    DalSysInfo = s ? s->SysInfo.get() : nullptr;
    DalInventoryC = s ? s->InventoryC.get() : nullptr;
    DalSimpleValue = s ? s->SimpleValue.get() : nullptr;
    DalArea = s ? s->Area.get() : nullptr;
    DalIBarcode = s ? s->IBarcode.get() : nullptr;
}
}  // namespace

std::unique_ptr<TDalGlobalSet> BuildGlobals(const std::string& storeCode, int storeId, const TDalProgress& progress) {
    // If any LoadData throws, the unique_ptr frees the partly built set on the way out, so no
    // global pointer changes.
    auto s = std::make_unique<TDalGlobalSet>();
    // Progress is called 16 times in all: after every cache up to and including Area, but not
    // after IBarcode.
    auto step = [&] { if (progress) progress(); };
    s->Customer = std::make_unique<TDalCustomer>();
    s->Customer->LoadData(storeCode);
    step();
    s->Employ = std::make_unique<TDalEmploy>();
    s->Employ->LoadData(storeId);
    step();
    s->Brand = std::make_unique<TDalBrand>();
    s->Brand->LoadData(storeCode);
    step();
    s->Store = std::make_unique<TDalStore>();
    s->Store->LoadData(storeCode);
    step();
    s->Operator = std::make_unique<TDalOperator>();
    s->Operator->LoadData(storeCode);
    step();
    s->Size = std::make_unique<TDalSize>();
    s->Size->LoadData();
    step();
    s->Color = std::make_unique<TDalColor>();
    s->Color->LoadData();
    step();
    s->Barcode = std::make_unique<TDalBarcode>();
    s->Barcode->LoadData();
    step();
    s->Vendor = std::make_unique<TDalVendor>();
    s->Vendor->LoadData();
    step();
    s->Bank = std::make_unique<TDalBank>();
    s->Bank->LoadData();
    step();
    // Inventory and IBarcode are not loaded here; StartCacheLoads or their first use fills them.
    s->Inventory = std::make_unique<TDalInventory>();   // filled on first use
    step();
    s->ColorGroup = std::make_unique<TDalColorGroup>();
    s->ColorGroup->LoadData();
    step();
    s->SysInfo = std::make_unique<TDalSysInfo>();
    step();
    s->InventoryC = std::make_unique<TDalInventoryC>();
    s->InventoryC->LoadData();
    step();
    s->SimpleValue = std::make_unique<TDalSimpleValue>();
    step();
    s->Area = std::make_unique<TDalArea>();
    step();
    s->IBarcode = std::make_unique<TDalIBarcode>();   // filled on first use
    return s;
}

void CommitGlobals(std::unique_ptr<TDalGlobalSet> set) {
    if (!set) return;
    // The pointers switch first. The old set then moves into Replaced instead of being destroyed,
    // so raw pointers that windows still hold into it stay valid.
    Point(set.get());
    if (Current()) Replaced().push_back(std::move(Current()));
    Current() = std::move(set);
}

void CreateGlobals(const std::string& storeCode, int storeId, const TDalProgress& progress) {
    CommitGlobals(BuildGlobals(storeCode, storeId, progress));
}

void FreeGlobals() {
    // The pointers are cleared before the sets are freed, so no global points into freed memory.
    Point(nullptr);
    Current().reset();
    Replaced().clear();
}

void StartCacheLoads() {
    if (DalInventory) DalInventory->LoadInBackground();
    if (DalIBarcode) DalIBarcode->LoadInBackground();
}

bool AdoptLoadedCaches() {
    bool done = true;
    // A cache that is not yet adopted counts as done only when no load is pending for it. The next
    // line ands into the same flag, so either cache still on its way makes the result false.
    if (DalInventory && !DalInventory->AdoptLoaded()) done = !DalInventory->LoadPending();
    if (DalIBarcode && !DalIBarcode->AdoptLoaded()) done = done && !DalIBarcode->LoadPending();
    return done;
}

void FinishCacheLoads() {
    // A load that failed leaves its cache to load on first use, as it would without the background.
    try {
        // The LoadPending checks leave a cache with nothing on its way to load on first use, and
        // load only the caches whose background loads are still pending.
        if (DalInventory && DalInventory->LoadPending()) DalInventory->LoadData();
        if (DalIBarcode && DalIBarcode->LoadPending()) DalIBarcode->LoadData();
    } catch (const std::exception&) {
    }
}
