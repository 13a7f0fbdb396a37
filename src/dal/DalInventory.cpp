/*
 * Keeps a cache of goods rows in InventoryData and answers code, barcode and field questions from
 * it, asking the server whenever the cache cannot answer. The cache is filled either at once by
 * LoadData or by a packet fetched on a worker thread (LoadInBackground), which AdoptLoaded, Ready
 * or LoadData takes in later. Take is the only place a packet enters the cache. Three key indexes
 * bound to the dataset serve lookups: exact code, code without regard to case, and barcode without
 * regard to case. While a background load is pending, Ready reports false and lookups go to the
 * server instead of waiting.
 */
#include "dal/DalInventory.h"

#include "core/Errors.h"
#include "dal/CacheReads.h"

namespace {
// Gives "" when the packet does not open, has no rows or has no fields, so callers test for empty
// to move to their next fallback.
std::string FirstValue(const TDataPacket& data) {
    TDataSet ds;
    ds.SetData(data);
    if (!ds.Active() || ds.IsEmpty() || ds.FieldCount() == 0) return {};
    return ds.CellAt(0, 0).AsString();
}
}  // namespace

void TDalInventory::LoadData() {
    // An active cache is kept as it is; LoadData never refreshes it.
    if (InventoryData.Active()) return;
    // Takes the result of a load already begun rather than issuing the same query a second time.
    if (auto arrived = background_.Take()) {
        Take(std::move(*arrived));
        return;
    }
    Take(DalSelectSql(dal::kGoodsCacheSql));
}

void TDalInventory::Take(TDataPacket data) {
    InventoryData.SetData(data);
    // The index is set after the data, so the cache is ordered by cinvcode from the moment it is
    // filled.
    InventoryData.SetIndexFieldNames("cinvcode");
}

void TDalInventory::LoadInBackground() {
    // The lambda runs on the worker; its packet reaches the dataset only through Take, on the
    // cache's own thread.
    if (!InventoryData.Active()) background_.Start([] { return DalSelectSql(dal::kGoodsCacheSql); });
}

bool TDalInventory::AdoptLoaded() {
    if (InventoryData.Active()) return true;
    // TakeIfArrived does not wait: while the load is still running, nothing is adopted and the
    // result stays false.
    if (auto arrived = background_.TakeIfArrived()) Take(std::move(*arrived));
    return InventoryData.Active();
}

bool TDalInventory::Ready() {
    if (AdoptLoaded()) return true;
    // While the worker is busy, the answer is false without loading, so callers fall back to the
    // server; with no load begun, LoadData fills the cache at once.
    if (background_.Pending()) return false;
    LoadData();
    return true;
}

TDataSet& TDalInventory::GetInventoryData() {
    LoadData();
    return InventoryData;
}

void TDalInventory::GetCodeList(TStrings& strings) {
    // The list is built once from the cache. An empty cache leaves Count at 0, so the build is
    // attempted again on the next call.
    if (CodeList.Count() == 0) {
        LoadData();
        CodeList.BeginUpdate();
        const int f = InventoryData.FieldByName("cinvcode").Index();
        const int n = InventoryData.RecordCount();
        for (int r = 0; r < n; ++r) CodeList.Add(InventoryData.CellAt(r, f).AsString());
        CodeList.EndUpdate();
    }
    strings.Assign(CodeList);
}

int TDalInventory::CachedRowByCode(const std::string& code) {
    // Case is ignored, so "ab12" finds the row of "AB12"; the answer is -1 while a background load
    // is pending.
    return Ready() ? byCodeNoCase_.Find(Value(code)) : -1;
}

bool TDalInventory::Exists(const std::string& code) {
    if (CachedRowByCode(code) >= 0) return true;
    // A cache miss, including one while the cache is still loading, is settled by the service's
    // Exists route.
    return ExistsOnServer(code);
}

// The attempts run in order: cached code ignoring case, server by code, cached barcode, then
// server by barcode. A scanned barcode thus misses the first two and is found by the third or
// fourth. When all four miss, code stays "".
void TDalInventory::GetCodeByCodeOrBarcode(const std::string& text, std::string& code) {
    code.clear();
    int row = CachedRowByCode(text);
    code = dalkind::TextOfRow(InventoryData, row, "cinvcode");
    if (code.empty()) code = FirstValue(DalSelectSql("select CInvCode from Inventory where CInvCode=@p1", {{"@p1", text}}));
    // The barcode index is only consulted once the cache is active, which it is not while a
    // background load is pending.
    if (code.empty() && InventoryData.Active()) {
        row = byBarcode_.Find(Value(text));
        code = dalkind::TextOfRow(InventoryData, row, "cinvcode");
    }
    if (code.empty())
        code = FirstValue(DalSelectSql("select CInvCode from Inventory where CInvBarcode=@p1", {{"@p1", text}}));
}

TVariantArray TDalInventory::GetFieldValues(const std::string& code, const std::vector<std::string>& fieldNames) {
    // byCode_ compares with case, unlike CachedRowByCode, so "ab12" misses a cached "AB12" and the
    // query below is made.
    const int row = Ready() ? byCode_.Find(Value(code)) : -1;
    if (row >= 0) return dalkind::RowFieldValues(InventoryData, row, fieldNames);
    return SelectFieldValues(code, fieldNames);
}

TVariantArray TDalInventory::SelectFieldValues(const std::string& code, const std::vector<std::string>& fieldNames) {
    std::string list;
    // Joins the names with commas: {"cinvname","iinvoprice"} gives "cinvname,iinvoprice". An empty
    // vector gives "", which raises below.
    for (size_t i = 0; i < fieldNames.size(); ++i) list += (i ? "," : "") + fieldNames[i];
    if (list.empty()) throw EDumoError("空的查询语句，参数错误！");
    // The code is bound, never spliced: it is typed or scanned text.
    TDataSet ds;
    ds.SetData(DalSelectSql("select " + list + " from inventory where cinvcode=@p1", {{"@p1", code}}));
    // With no matching row, row -1 yields the empty typed value of each requested field.
    return dalkind::RowFieldValues(ds, ds.Active() && !ds.IsEmpty() ? 0 : -1, fieldNames);
}

void TDalInventory::GetBarcodeByCode(const std::string& code, std::string& barcode) {
    // Without a ready cache the barcode is queried; an unknown code returns the code itself as the
    // barcode.
    if (!Ready()) {
        TDataSet ds;
        ds.SetData(DalSelectSql("select CInvBarcode from Inventory where CInvCode=@p1", {{"@p1", code}}));
        barcode = ds.Active() && !ds.IsEmpty() ? ds.CellAt(0, 0).AsString() : code;
        return;
    }
    const int row = CachedRowByCode(code);
    // A cached row with an empty CInvBarcode gives "", while a code missing from the cache gives
    // the code back.
    barcode = row < 0 ? code : dalkind::TextOfRow(InventoryData, row, "CInvBarcode");
}

void TDalInventory::Add(const std::string& code, const std::string& name, double oPrice, double iPrice,
                        double cPrice) {
    // The row is built on the table's own structure, with only the code, name and three prices
    // set, and saved through the kind's InsertOrUpdate route. The cache is not touched, so a later
    // Exists on this code misses the cache and is answered by the server.
    TDataSet row;
    row.SetData(DalGetTableStruct("inventory"));
    row.Append();
    row.FieldByName("cinvcode").SetAsString(code);
    row.FieldByName("cinvname").SetAsString(name);
    row.FieldByName("iinvoprice").SetAsFloat(oPrice);
    row.FieldByName("iinviprice").SetAsFloat(iPrice);
    row.FieldByName("iinvcprice").SetAsFloat(cPrice);
    row.Post();
    DalPostData(DalRoute(Kind, "InsertOrUpdate"), row.Data());
}

bool TDalInventory::ExistsOnServer(const std::string& code) {
    // Only the exact reply text "true" counts as existing; any other reply is false.
    return DalExecute(DalRoute(Kind, "Exists"), {{"cinvcode", code}}) == "true";
}

void TDalInventory::Search(const std::string& searchText, bool isDeleted, TDataPacket& data) {
    // A true isDeleted adds an IsDeleted row ahead of the searchtext row (see dalkind::GetAll).
    data = dalkind::GetAll(Kind, isDeleted, TNameValues{{"searchtext", searchText}});
}
