/*
 * Keeps the goods-barcode cache and its edits. The full table loads either on a worker thread
 * through background_ or on demand in LoadData, and AdoptLoaded takes an arrived packet into
 * IBarcodeData. GetBarcode answers from the index once the cache is in, and asks the service row
 * by row while a load is still on its way. FindBarcode, GetByCode, Add, SaveForCode and the
 * deletes query or change the server directly and leave IBarcodeData as it is.
 */
#include "dal/DalIBarcode.h"

#include "dal/CacheReads.h"

namespace {
TDataPacket GetAllBy(const char* kind, const std::string& name, const std::string& value) {
    return dalkind::GetAll(kind, false, TNameValues{{name, value}});
}
}  // namespace

void DeleteAllIBarcodes() { TDalIBarcode::DeleteAll(); }

namespace {
TDataPacket SelectAllBarcodes() { return DalSelectSql(dal::kGoodsBarcodeCacheSql); }
}  // namespace

void TDalIBarcode::LoadData() {
    // A packet from a background load is used when Take yields one; otherwise the full table is
    // read here.
    auto arrived = background_.Take();
    IBarcodeData.SetData(arrived ? *arrived : SelectAllBarcodes());
}

void TDalIBarcode::LoadInBackground() {
    // An already loaded cache starts no second load.
    if (!IBarcodeData.Active()) background_.Start(SelectAllBarcodes);
}

bool TDalIBarcode::AdoptLoaded() {
    if (IBarcodeData.Active()) return true;
    if (auto arrived = background_.TakeIfArrived()) IBarcodeData.SetData(*arrived);
    return IBarcodeData.Active();
}

void TDalIBarcode::GetBarcode(const std::string& cInvCode, int colorId, int sizeId, std::string& barcode) {
    // There are three cases. With the cache in, the index answers. With a load on its way, a
    // one-row query answers without waiting. With neither, the table is loaded now.
    if (!AdoptLoaded()) {
        if (background_.Pending()) {
            TDataSet ds;
            ds.SetData(DalSelectSql("select CBarcode from IBarcode where CInvCode=@p1 and ColorId=@p2 and SizeId=@p3",
                                    {{"@p1", cInvCode}, {"@p2", std::to_string(colorId)}, {"@p3", std::to_string(sizeId)}}));
            barcode = ds.Active() && !ds.IsEmpty() ? ds.CellAt(0, 0).AsString() : std::string();
            return;
        }
        LoadData();
    }
    // The key order must match the index's field list: CInvCode, ColorId, SizeId.
    const Value key[] = {Value(cInvCode), Value(colorId), Value(sizeId)};
    const int row = byCell_.Find(std::span<const Value>(key));
    barcode = dalkind::TextOfRow(IBarcodeData, row, "CBarcode");
}

bool TDalIBarcode::FindBarcode(const std::string& barcode, std::string& cInvCode, int& colorId, int& sizeId) {
    TDataSet ds;
    // When several rows carry the barcode, only the first one is read.
    ds.SetData(GetAllBy(Kind, "cbarcode", barcode));
    if (!ds.Active() || ds.IsEmpty()) return false;
    ds.First();
    cInvCode = ds.FieldByName("cinvcode").AsString();
    colorId = static_cast<int>(ds.FieldByName("colorid").AsInteger());
    sizeId = static_cast<int>(ds.FieldByName("sizeid").AsInteger());
    return true;
}

void TDalIBarcode::GetByCode(const std::string& cInvCode, TDataPacket& data) { data = GetAllBy(Kind, "cinvcode", cInvCode); }

bool TDalIBarcode::Add(const std::string& barcode, const std::string& cInvCode, int colorId, int sizeId) {
    TDataSet ds;
    ds.SetData(GetAllBy(Kind, "cbarcode", barcode));
    // An inactive answer and an already registered barcode both return false. Otherwise the new
    // row is appended to the empty result and that packet is sent through InsertOrUpdate.
    if (!ds.Active() || !ds.IsEmpty()) return false;
    ds.Append();
    ds.FieldByName("cbarcode").SetAsString(barcode);
    ds.FieldByName("cinvcode").SetAsString(cInvCode);
    ds.FieldByName("colorid").SetAsInteger(colorId);
    ds.FieldByName("sizeid").SetAsInteger(sizeId);
    ds.Post();
    InsertOrUpdate(ds.Data());
    return true;
}

void TDalIBarcode::SaveForCode(const std::string& cInvCode, TDataSet& data) {
    // All of the code's barcodes are deleted first. Each row then has ibarcodeid set to 0 before
    // the whole set is sent, and the caller's dataset is left changed and positioned at its end.
    DeleteByCode(cInvCode);
    TField& id = data.FieldByName("ibarcodeid");
    data.First();
    while (!data.Eof()) {
        data.Edit();
        id.SetAsInteger(0);
        data.Post();
        data.Next();
    }
    InsertOrUpdate(data.Data());
}

bool TDalIBarcode::DeleteByCode(const std::string& cInvCode) {
    // The DeleteById route is called with cinvcode, so it removes by goods code. The result is
    // true whenever the call returns.
    DalExecute(DalRoute(Kind, "DeleteById"), {{"cinvcode", cInvCode}});
    return true;
}

bool TDalIBarcode::DeleteAll() {
    DalExecute(DalRoute(Kind, "DeleteAll"));
    return true;
}
