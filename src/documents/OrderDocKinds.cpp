/*
 * Builds the purchase order and the sales order as function-local static TStockDocKind values,
 * made once on the first call. Each starts from the shared OrderKind setup and then sets its own
 * captions, party, header layout and line rules. The sales order prices a line through the sales
 * return's pricing. The allocation functions move a purchase order line's quantities between an
 * allocation grid and a flat list of TAllotCell (store, size, quantity). AllotmentCells reads the
 * grid and checks its stores, FillAllotment rebuilds the grid from such a list, and Unallotted
 * sets a line column against the grid's sum, counting the row being written.
 */
#include "documents/OrderDocKinds.h"

#include <map>
#include <set>

#include "core/Errors.h"
#include "dal/DataHelper.h"
#include "core/SizeColumn.h"

namespace {
using C = THeaderControl;
using I = THeaderItems;

// What both orders share: goods lines, no store, no audit, the grid print only; the open right governs every
// write (the service checks the same).
void OrderKind(TStockDocKind& k, const std::string& route)
{
    // TakeBillKind runs first, so every assignment below takes precedence over anything it sets
    // for the route.
    TakeBillKind(k, route);
    // Here a colour counts as missing only when its text is empty; a zero ColorID passes this
    // table.
    k.DetailRequired = {{"cInvCode", "", "款号不能为空"}, {"ColorID", "", "颜色不为能空"}};
    k.FooterExcluded = {"ColorID", "iPrice"};
    k.ReadOnlyColumns = {"cInvName", "iNum", "iMoney"};
    k.RowMathsFields = {"iPrice"};
    k.ImportRefused = "请先建立新单据，并填写表头数据后再导入明细数据！";
    k.Audits = false;   // never audited in their window
    k.StoreField.clear();   // the stock row of the grid shows all stores
    // The toolbar has no audit actions, which matches Audits being false.
    k.Toolbar = {"acPre", "acNext", "acOpen", "|", "acAdd", "acEdit", "acDelete", "acSave", "acCancel", "|",
                 "acImport", "btnPrint", "|", "acExit"};
}

}  // namespace

const TStockDocKind& PurOrderDocKind()
{
    // The immediately invoked lambda builds the kind once, on the first call, and every caller
    // gets a reference to that same object; C++ makes the static's initialisation thread-safe.
    static const TStockDocKind kind = [] {
        TStockDocKind k;
        OrderKind(k, "PurOrder");
        k.ClassName = "TfrmPurOrder";
        k.Caption = "采购订单";
        k.Prefix = billprefix::PurchaseOrder;
        k.Dictionary = "Core_PurOrder";
        k.Party = TPartyKind::Supplier;
        k.PartyField = "VendorID";
        k.PartyCaption = "供应商";
        k.ImportKind = 6;
        k.PrintTitle = "采 购 订 单";
        k.LayoutSection = "PurOrder";
        k.HeaderFields = {
            {"dbcmbVendor", "供应商", "VendorID", C::KeyCombo, I::Vendors, 0, 0},
            {"dtpDDate", "日期", "dDate", C::Date, I::None, 0, 1},
            {"dbedtCCode", "单号", "cCode", C::Text, I::None, 0, 2},
            {"dbedtCUserName", "操作员", "cUserName", C::ReadOnlyText, I::None, 1, 0},
            {"dbedtCMemo", "备注", "cMemo", C::Text, I::None, 1, 1, 2},
        };
        k.HeaderRequired = {{"VendorID", "", "供应商不能为空！"}};
        // The purchase order takes an import line's IPrice into iPrice, where the sales order
        // takes OPrice.
        k.ImportedValues = {{"iPrice", &TImportLine::IPrice, 0}};
        k.GoodsPriceField = "iInvIprice";
        k.AsksUnknownGoods = true;
        k.ColorsWhileScanning = true;   // no scanning pause
        k.PrintHeader = {{"供应商", "VendorID"}, {"", ""}, {"单号", "cCode"}, {"日期", "dDate"}};
        k.ListKey = "PurOrderId";
        // The window's own action: the order's allocation over the stores.
        k.Toolbar.insert(k.Toolbar.end() - 1, {"acAllot", "|"});
        return k;
    }();
    return kind;
}

const TStockDocKind& SellOrderDocKind()
{
    static const TStockDocKind kind = [] {
        TStockDocKind k;
        OrderKind(k, "SellOrder");
        k.ClassName = "TfrmSellOrder";
        k.Pricing = TLinePricing::SellOrder;
        k.ColorsWhileScanning = true;   // no scanning pause
        k.Caption = "销售订单";
        k.Prefix = billprefix::SaleOrder;
        k.Dictionary = "Core_SellOrder";
        k.Party = TPartyKind::Customer;
        k.PartyField = "CustomerID";
        k.PartyCaption = "客户";
        k.ImportKind = 7;
        k.PrintTitle = "销 售 订 单";
        k.LayoutSection = "SellOrder";
        k.HeaderFields = {
            {"dbcmbCustomer", "客  户", "CustomerID", C::KeyCombo, I::Customers, 0, 0},
            {"dtpDDate", "日期", "dDate", C::Date, I::None, 0, 1},
            {"dbedtCCode", "单号", "cCode", C::Text, I::None, 0, 2},
            {"dbedtCUserName", "操作员", "cUserName", C::ReadOnlyText, I::None, 1, 0},
            {"dbedtCMemo", "备注", "cMemo", C::Text, I::None, 1, 1, 2},
        };
        k.HeaderRequired = {{"CustomerID", "", "客户不能为空！"}};
        k.ImportedValues = {{"iPrice", &TImportLine::OPrice, 0}};
        // This replaces OrderKind's list rather than extending it, and adds the discount and cost
        // price columns.
        k.FooterExcluded = {"ColorID", "iPrice", "iDiscount", "iCPrice"};
        // iNum and the three money columns are the columns the line's maths write, so the user
        // cannot type into them.
        k.ReadOnlyColumns = {"cInvName", "iNum", "iMoney", "iBMoney", "iCMoney"};
        k.RowMathsFields = {"iPrice", "iDiscount"};
        // A line is priced for the header's customer, so the customer comes first.
        k.LineNeeds = {{"CustomerID", "", "请先选择输入“客户名称”名称！"}};
        k.PrintHeader = {{"客户", "CustomerID"}, {"", ""}, {"单号", "cCode"}, {"日期", "dDate"}};
        k.ListKey = "SellOrderId";
        return k;
    }();
    return kind;
}

// Of the return pricing's result only the sale price and the discount are kept; the cost price
// comes straight from the goods' prices.
TSellOrderPrice SellOrderLinePrice(const TGoodsPrices& goods, const TCustomerTerms& customer)
{
    // The sales return prices its sale price by the same policy table and takes the same discount.
    const TReturnPrice r = ReturnLinePrice(goods, customer, false);
    return {r.SalePrice, goods.CostPrice, r.Discount};
}

// ---- allocation

namespace {

// A name ParseSizeColumn rejects, or one whose parsed Block is not empty, is not a plain size
// cell; sizeId is written only on success.
bool IsSizeField(const std::string& name, int& sizeId)
{
    const auto parsed = ParseSizeColumn(name);
    if (!parsed || !parsed->Block.empty()) return false;
    sizeId = parsed->SizeId;
    return true;
}

}  // namespace

std::vector<TAllotCell> AllotmentCells(TDataSet& allot)
{
    std::vector<TAllotCell> cells;
    if (!allot.Active()) return cells;
    // Leaving edit mode first lets CellAt read the row being typed with the stored rows.
    allot.CheckBrowseMode();
    const int store = allot.FieldByName("StoreID").Index();
    std::vector<std::pair<int, int>> sizes;   // field index, size id
    for (int i = 0; i < allot.FieldCount(); ++i) {
        int sizeId = 0;
        if (IsSizeField(allot.Fields(i).FieldName(), sizeId)) sizes.emplace_back(i, sizeId);
    }
    std::set<int> stores;
    // Rows are read through CellAt by index, so the grid's current record does not move.
    for (int row = 0; row < allot.RecordCount(); ++row) {
        const Value s = allot.CellAt(row, store);
        bool any = false;
        for (const auto& [field, sizeId] : sizes) any = any || !allot.CellAt(row, field).IsNull();
        // A row with no size value at all is skipped even without a store, so a blank row never
        // raises an error.
        if (!any) continue;
        // A row with a quantity but a null or 0 store stops the whole read with an error, and no
        // cells are returned.
        if (s.IsNull() || s.AsInteger() == 0) throw EDumoError("请为每一行分配选择仓库(商场)！");
        const int storeId = static_cast<int>(s.AsInteger());
        // insert fails for a store already met, so a second row of one store raises an error.
        if (!stores.insert(storeId).second) throw EDumoError("同一仓库(商场)只能有一行分配记录！");
        for (const auto& [field, sizeId] : sizes) {
            const Value v = allot.CellAt(row, field);
            // Only null cells are dropped; a 0 quantity is kept as a cell.
            if (!v.IsNull()) cells.push_back({storeId, sizeId, v.AsFloat()});
        }
    }
    return cells;
}

void FillAllotment(TDataSet& allot, const std::vector<TAllotCell>& cells, const std::string& code, int colorId)
{
    // The Restore guard's destructor re-enables the controls however the function leaves, a
    // throwing field write included.
    allot.DisableControls();
    struct Restore {
        TDataSet& ds;
        ~Restore() { ds.EnableControls(); }
    } restore{allot};
    allot.EmptyDataSet();
    std::map<int, int> rowOfStore;   // store -> row
    std::vector<int> order;
    // emplace succeeds only for a store not yet met, so order lists each store once in first-met
    // order; cells of stores 3, 5, 3 give a row for 3, then one for 5.
    for (const TAllotCell& c : cells)
        if (rowOfStore.emplace(c.StoreId, static_cast<int>(order.size())).second) order.push_back(c.StoreId);
    for (int storeId : order) {
        allot.Append();
        allot.FieldByName("StoreID").SetAsInteger(storeId);
        allot.FieldByName("cInvCode").SetAsString(code);
        allot.FieldByName("ColorID").SetAsInteger(colorId);
        double total = 0;
        // A size without a grid column is left out of iNum as well, so iNum matches the visible
        // cells: store 3 holding 2 of a shown size and 4 of an unshown one gets iNum 2.
        for (const TAllotCell& c : cells) {
            if (c.StoreId != storeId) continue;
            if (TField* f = allot.FindField(SizeColumnName(c.SizeId))) {
                f->SetAsFloat(c.Num);
                total += c.Num;
            }
        }
        allot.FieldByName("iNum").SetAsFloat(total);
        allot.Post();
    }
    // Merging the change log leaves the refilled rows as the stored state, with no pending
    // changes.
    allot.MergeChangeLog();
    if (!allot.IsEmpty()) allot.First();
}

double Unallotted(TDataSet& line, TDataSet& allot, const std::string& field)
{
    // The ordered value counts 0 when the line is inactive, empty, lacks the field, or holds null.
    const TField* ordered = line.Active() && !line.IsEmpty() ? line.FindField(field) : nullptr;
    double allotted = 0;
    if (allot.Active()) {
        TField& f = allot.FieldByName(field);
        // Sum covers the stored rows, and the row in Insert or Edit is then added. With stored
        // rows summing 10, editing a row stored as 4 that now holds 6 gives 12, and inserting a
        // row holding 3 gives 13.
        allotted = allot.Sum(field);
        // The row being written counts with what it holds now.
        const double now = f.IsNull() ? 0 : f.AsFloat();
        if (allot.State() == DataSetState::Insert) allotted += now;
        else if (allot.State() == DataSetState::Edit) {
            // RecNo() - 1 turns the 1-based record number into CellAt's row index, so the old
            // stored value can be taken out.
            const Value stored = allot.CellAt(allot.RecNo() - 1, f.Index());
            allotted += now - (stored.IsNull() ? 0 : stored.AsFloat());
        }
    }
    // With 15 ordered and 12 allotted the result is 3; it goes negative once more is allotted than
    // ordered.
    return (ordered && !ordered->IsNull() ? ordered->AsFloat() : 0) - allotted;
}
