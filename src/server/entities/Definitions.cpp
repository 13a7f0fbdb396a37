#include <strings.h>

#include "server/entities/EntityDef.h"

#include "core/BarcodeRow.h"

namespace entities {

namespace {
constexpr unsigned kAll = GetAll | GetById | InsertOrUpdate | DeleteById;
constexpr unsigned kList = GetAll | InsertOrUpdate | DeleteById;

EntityDef Ordered(EntityDef e, const char* orderBy) {
    e.orderBy = orderBy;
    return e;
}

EntityDef Written(EntityDef e, std::vector<int> writeRights, std::vector<int> insertRights = {}) {
    e.writeRights = std::move(writeRights);
    e.insertRights = std::move(insertRights);
    return e;
}

// The rights of the windows that write master data: goods list 94 (with its barcodes and photos), categories 93,
// colours 99, brands 97, size series 100, stores 95, customers 92, customer types 96, suppliers 91,
// salespersons 103, the cost method 4, field lists 10.
constexpr int kGoods = 94, kCategories = 93, kColors = 99, kBrands = 97, kSizes = 100, kStores = 95,
              kCustomers = 92, kCustomerTypes = 96, kSuppliers = 91, kSalespersons = 103, kCostMethod = 4,
              kFieldLists = 10;
// The repair of lost goods codes and colours (user administration, right 1) adds the goods rows of codes that
// bills still name.
constexpr int kLostCodeRepair = 1;
// Bills that add goods and colours they meet (an unknown goods code typed or imported into the bill): the add
// and edit rights of every bill kind (sale 45/42, sales return 50/47, purchase 25/22, purchase return 30/27,
// transfer 55/52, gain/loss 20/17, stock count 35/32, orders 56 and 58).
const std::vector<int> kBillEntry = {45, 42, 50, 47, 25, 22, 30, 27, 55, 52, 20, 17, 35, 32, 56, 58};
std::vector<int> GoodsInsertRights() {
    std::vector<int> rights = kBillEntry;
    rights.push_back(kLostCodeRepair);
    return rights;
}
// The wholesale sale, the sales return and the sales order add customers and keep the sales seasons.
const std::vector<int> kSaleEntry = {45, 42, 50, 47, 58};
}  // namespace

const std::vector<int>& BillEntryRights() { return kBillEntry; }

const std::vector<EntityDef>& Definitions() {
    static const std::vector<EntityDef> defs = [] {
        std::vector<EntityDef> d;
        auto add = [&](EntityDef e) { d.push_back(std::move(e)); };
        {
            EntityDef e = Written(EntityDef("Inventory", "inventory", "InventoryID", kAll), {kGoods},
                                  GoodsInsertRights());
            e.closedColumn = "bClosed";
            e.filters = {{"searchtext", {"cInvCode", "cInvName", "cInvBarcode"}, Match::Contains},
                         {"brandid", {"BrandId"}, Match::IdOrAll},
                         {"inventorycid", {"InventoryCId"}, Match::IdOrAll},
                         {"cseason", {"cSeason"}, Match::TextOrAll, {"所有季节"}}};
            e.codeColumn = "cInvCode";
            e.usedByColumns = {"cInvCode"};
            e.usedByCode = true;
            e.codeFixedText = "款号一旦录入不能再修改！";
            // Retail applies the goods' default discount as a factor: goods created without one (by a bill
            // import, say) sell at full price, not at 0.
            e.newRowDefaults = {{"DefaultDiscount", Value(1.0)}};
            add(e);
        }
        {
            EntityDef e = Written(EntityDef("InventoryC", "InventoryC", "InventoryCId", kList | GetNewCode), {kCategories});
            e.codeColumn = "CInvCCode";
            // goods, imports and reports find a category by its name
            e.uniqueColumns = {{"CInvCName", "类别名称"}};
            e.codeWidth = 2;
            e.codeLevels = true;
            e.usedByColumns = {"InventoryCId"};
            add(e);
        }
        {
            EntityDef e = Written(EntityDef("IBarcode", "IBarcode", "ibarcodeid", kList), {kGoods});
            e.filters = {{"cbarcode", {"CBarcode"}, Match::Exact},
                         {"cinvcode", {"CInvCode"}, Match::Exact},
                         {"searchtext", {"CBarcode", "CInvCode"}, Match::Contains}};
            e.orderBy = "CInvCode, ColorId, SizeId, ibarcodeid";
            // A scan of a barcode without its colour or size finds no cell of the goods.
            e.rowRefusal = [](int row, const auto& value) {
                const std::string fault = BarcodeRowFault(value("ColorId").AsInteger(), value("SizeId").AsInteger());
                return fault.empty() ? fault : BarcodeRowRefusal(row, value("CBarcode").AsString(), fault);
            };
            add(e);
        }
        {
            EntityDef e = Written(EntityDef("Color", "color", "ColorId", kAll), {kColors}, kBillEntry);
            e.closedColumn = "IsClosed";
            e.uniqueColumns = {{"Name", "颜色名称"}};
            e.usedByColumns = {"ColorId"};
            add(e);
        }
        add(Written(Ordered(EntityDef("SizeTable", "SizeTable", "SizeId", GetAll | InsertOrUpdate), "ItemNo, SizeId"),
                    {kSizes}));
        // The barcode-rule window is opened without a right: its rules need only the token.
        {
            EntityDef e("BarcodeSize", "BarcodeSize", "barcodesizeid", kList);
            e.uniqueColumns = {{"SizeBarcode", "尺码条码"}};
            add(e);
        }
        {
            // a scanner's rule is chosen by its name
            EntityDef e("Barcode", "Barcode", "barcodeid", kList);
            e.uniqueColumns = {{"cRuleName", "规则名称"}};
            add(e);
        }
        {
            EntityDef e = Written(EntityDef("Store", "store", "StoreId", kList | GetNewCode), {kStores});
            e.closedColumn = "IsClosed";
            e.codeColumn = "StoreCode";
            e.uniqueColumns = {{"StoreCode", "仓库编码"}};
            e.secretColumns = {"Pwd"};
            e.usedByColumns = {"StoreID", "StoreIDout", "StoreIDin"};
            add(e);
        }
        {
            EntityDef e = Written(EntityDef("Customer", "customer", "CustomerId", kList | GetNewCode), {kCustomers}, kSaleEntry);
            e.closedColumn = "IsClosed";
            e.filters = {{"areaid", {"AreaID"}, Match::AreaTree}, {"ipricepolicy", {"iPricePolicy"}, Match::IdOrAll}};
            e.codeColumn = "cCusCode";
            e.uniqueColumns = {{"cCusCode", "客户代码"}};
            e.secretColumns = {"Password", "Password2"};
            e.usedByColumns = {"CustomerID"};
            add(e);
        }
        {
            EntityDef e = Written(EntityDef("Vendor", "vendor", "VendorID", kList | GetNewCode), {kSuppliers});
            e.closedColumn = "IsClosed";
            e.codeColumn = "cVenCode";
            e.uniqueColumns = {{"cVenCode", "供应商代码"}};
            e.usedByColumns = {"VendorID"};
            add(e);
        }
        {
            EntityDef e = Written(EntityDef("Area", "Area", "AreaId", kList | GetNewCode), {kCustomerTypes});
            e.codeColumn = "cArCode";
            e.uniqueColumns = {{"cArCode", "客户类型编码"}};
            e.codeWidth = 2;
            e.codeLevels = true;
            e.usedByColumns = {"AreaID"};
            add(e);
        }
        {
            EntityDef e = Written(EntityDef("Employ", "employ", "EmployId", InsertOrUpdate | DeleteById | GetNewCode),
                                  {kSalespersons});
            e.codeColumn = "EmployNo";
            e.uniqueColumns = {{"EmployNo", "营业员编号"}};
            e.secretColumns = {"Password"};
            e.keptColumns = {"EmployNo", "Name"};
            e.keptValue = "root";
            e.keptText = "内置远程管理员用户，不能删除！";
            add(e);
        }
        {
            // The bank-account dialog of the payment window tests no right. Vouchers name an account by its
            // name, so a named account is not deleted.
            EntityDef e("Bank", "bank", "bankId", kList);
            e.codeColumn = "cBankName";
            e.usedByColumns = {"cBankName"};
            e.usedByCode = true;
            e.uniqueColumns = {{"cBankName", "帐号名称"}};
            add(e);
        }
        {
            EntityDef e = Written(EntityDef("Brand", "brand", "BrandId", kList), {kBrands});
            e.closedColumn = "IsClosed";
            e.uniqueColumns = {{"CBraName", "品牌名称"}};
            e.usedByColumns = {"BrandId"};
            add(e);
        }
        // Seasons and units are kept from the goods editor, which bills open for an unknown goods code too.
        {
            // goods name their season by its text
            EntityDef e = Written(EntityDef("Season", "season", "seasonid", kList), {kGoods}, kBillEntry);
            e.uniqueColumns = {{"cName", "季节名称"}};
            add(e);
        }
        add(Written(EntityDef("Unit", "unit", "unitid", kList), {kGoods}, kBillEntry));
        add(Written(EntityDef("SysInfo", "SysInfo", "SysInfoId", GetAll | GetById | InsertOrUpdate), {kCostMethod}));
        {
            // The sales seasons, kept from the wholesale bills.
            EntityDef e = Written(EntityDef("RefDict", "refdict", "Id", kList), kSaleEntry);
            e.filters = {{"classid", {"ClassId"}, Match::Exact}};
            e.orderBy = "ClassId, RefCode, Id";
            add(e);
        }
        {
            EntityDef e = Written(EntityDef("TblList", "tblList", "tbllistid", kAll), {kFieldLists});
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
