/*
 * Reads one class of the Refdict table by ClassId through a parameterised query, fresh at every
 * call, and fills string lists with its codes and captions. The lists are cleared inside an update
 * scope and stay empty when the result is not active.
 */
#include "dal/RefdictDal.h"

#include "dal/DalKind.h"

namespace {
TDataPacket SelectClass(const std::string& classId) {
    return DalSelectSql("select RefCode, RefCaption from Refdict where ClassId = @p1", {{"@p1", classId}});
}
}  // namespace

void TRefdictDal::GetKeyItems(const std::string& classId, TStrings& keyItems, TStrings& items) {
    TStringsUpdate b1(keyItems), b2(items);
    keyItems.Clear();
    items.Clear();
    TDataSet ds;
    ds.SetData(SelectClass(classId));
    if (!ds.Active()) return;
    for (int r = 0, n = ds.RecordCount(); r < n; ++r) {
        // Column 0 is RefCode and column 1 is RefCaption, by the order of the select.
        keyItems.Add(ds.CellAt(r, 0).AsString());
        items.Add(ds.CellAt(r, 1).AsString());
    }
}

void TRefdictDal::GetItems(const std::string& classId, TStrings& strings) {
    TStringsUpdate b(strings);
    strings.Clear();
    TDataSet ds;
    ds.SetData(SelectClass(classId));
    if (!ds.Active()) return;
    for (int r = 0, n = ds.RecordCount(); r < n; ++r)
        strings.AddObject(ds.CellAt(r, 1).AsString(), static_cast<int>(ds.CellAt(r, 0).AsInteger()));
}

void TRefdictDal::GetPurchaseBillTypeFilter(TStrings& strings) {
    GetItems("PurchaseBillType", strings);
    // Inserted after the fill, so the catch-all entry sits first with tag 0.
    strings.InsertObject(0, "所有类型", 0);
}

void TRefdictDal::GetPurBackBillTypeFilter(TStrings& strings) {
    GetItems("PurBackBillType", strings);
    strings.InsertObject(0, "所有类型", 0);
}
