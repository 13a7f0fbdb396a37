#include <strings.h>

#include "server/entities/EntityDef.h"

namespace entities {

namespace {
constexpr unsigned kAll = GetAll | GetById | InsertOrUpdate | DeleteById;
constexpr unsigned kList = GetAll | InsertOrUpdate | DeleteById;

EntityDef Ordered(EntityDef e, const char* orderBy) {
    e.orderBy = orderBy;
    return e;
}
}  // namespace

const std::vector<EntityDef>& Definitions() {
    static const std::vector<EntityDef> defs = [] {
        std::vector<EntityDef> d;
        auto add = [&](EntityDef e) { d.push_back(std::move(e)); };
        {
            EntityDef e("Inventory", "inventory", "InventoryID", kAll);
            e.closedColumn = "bClosed";
            e.filters = {{"searchtext", {"cInvCode", "cInvName", "cInvBarcode"}, Match::Contains},
                         {"brandid", {"BrandId"}, Match::IdOrAll},
                         {"inventorycid", {"InventoryCId"}, Match::IdOrAll},
                         {"cseason", {"cSeason"}, Match::TextOrAll, {"所有季节"}}};
            e.codeColumn = "cInvCode";
            e.usedByColumns = {"cInvCode"};
            e.usedByCode = true;
            // Retail applies the goods' default discount as a factor: goods created without one (by a bill
            // import, say) sell at full price, not at 0.
            e.newRowDefaults = {{"DefaultDiscount", Value(1.0)}};
            add(e);
        }
        {
            EntityDef e("InventoryC", "InventoryC", "InventoryCId", kList | GetNewCode);
            e.codeColumn = "CInvCCode";
            e.codeWidth = 2;
            e.codeLevels = true;
            e.usedByColumns = {"InventoryCId"};
            add(e);
        }
        {
            EntityDef e("IBarcode", "IBarcode", "ibarcodeid", kList);
            e.filters = {{"cbarcode", {"CBarcode"}, Match::Exact},
                         {"cinvcode", {"CInvCode"}, Match::Exact},
                         {"searchtext", {"CBarcode", "CInvCode"}, Match::Contains}};
            e.orderBy = "CInvCode, ColorId, SizeId, ibarcodeid";
            add(e);
        }
        {
            EntityDef e("Color", "color", "ColorId", kAll);
            e.closedColumn = "IsClosed";
            e.usedByColumns = {"ColorId"};
            add(e);
        }
        add(Ordered(EntityDef("SizeTable", "SizeTable", "SizeId", GetAll | InsertOrUpdate), "ItemNo, SizeId"));
        add(EntityDef("BarcodeSize", "BarcodeSize", "barcodesizeid", kList));
        add(EntityDef("Barcode", "Barcode", "barcodeid", kList));
        {
            EntityDef e("Store", "store", "StoreId", kList | GetNewCode);
            e.closedColumn = "IsClosed";
            e.codeColumn = "StoreCode";
            e.secretColumns = {"Pwd"};
            e.usedByColumns = {"StoreID", "StoreIDout", "StoreIDin"};
            add(e);
        }
        {
            EntityDef e("Customer", "customer", "CustomerId", kList | GetNewCode);
            e.closedColumn = "IsClosed";
            e.filters = {{"areaid", {"AreaID"}, Match::AreaTree}, {"ipricepolicy", {"iPricePolicy"}, Match::IdOrAll}};
            e.codeColumn = "cCusCode";
            e.secretColumns = {"Password", "Password2"};
            e.usedByColumns = {"CustomerID"};
            add(e);
        }
        {
            EntityDef e("Vendor", "vendor", "VendorID", kList | GetNewCode);
            e.closedColumn = "IsClosed";
            e.codeColumn = "cVenCode";
            e.usedByColumns = {"VendorID"};
            add(e);
        }
        {
            EntityDef e("Area", "Area", "AreaId", kList | GetNewCode);
            e.codeColumn = "cArCode";
            e.codeWidth = 2;
            e.codeLevels = true;
            e.usedByColumns = {"AreaID"};
            add(e);
        }
        {
            EntityDef e("Employ", "employ", "EmployId", InsertOrUpdate | DeleteById | GetNewCode);
            e.codeColumn = "EmployNo";
            e.secretColumns = {"Password"};
            e.keptColumn = "Name";
            e.keptValue = "root";
            add(e);
        }
        add(EntityDef("Bank", "bank", "bankId", kList));
        {
            EntityDef e("Brand", "brand", "BrandId", kList);
            e.closedColumn = "IsClosed";
            e.usedByColumns = {"BrandId"};
            add(e);
        }
        add(EntityDef("Season", "season", "seasonid", kList));
        add(EntityDef("Unit", "unit", "unitid", kList));
        add(EntityDef("SysInfo", "SysInfo", "SysInfoId", GetAll | GetById | InsertOrUpdate));
        {
            EntityDef e("RefDict", "refdict", "Id", kList);
            e.filters = {{"classid", {"ClassId"}, Match::Exact}};
            e.orderBy = "ClassId, RefCode, Id";
            add(e);
        }
        {
            EntityDef e("TblList", "tblList", "tbllistid", kAll);
            e.filters = {{"listname", {"ListName"}, Match::Exact}};
            add(e);
        }
        add(Ordered(EntityDef("ImportSizeSet", "ImportSizeSet", "SizeName", GetAll), "SizeName"));
        // The import formats and their dictionary are read here; their writes check what arrives
        // (ImportFormatRoutes).
        add(EntityDef("ImportOption", "ImportOption", "Id", GetAll | GetById));
        {
            EntityDef e("ImportDict", "importdict", "ClassId", GetAll);
            e.filters = {{"classid", {"ClassId"}, Match::Exact}};
            e.orderBy = "ClassId, RefCode";
            add(e);
        }
        return d;
    }();
    return defs;
}

const EntityDef* FindDefinition(const std::string& name) {
    for (const auto& e : Definitions())
        if (strcasecmp(e.name.c_str(), name.c_str()) == 0) return &e;
    return nullptr;
}

}  // namespace entities
