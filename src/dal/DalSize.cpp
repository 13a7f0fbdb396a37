/*
 * Fetches the size table and the size barcodes from the server and keeps them in data sets. It
 * builds three string lists from the table for lookups by id, by name and by column position. The
 * default constructor loads nothing, so LoadData must run before any instance lookup. LoadData
 * fills the table, counts it, rebuilds the lists and then loads the barcodes. GetIdByBarcodeOrName
 * tries the barcode index before the name index. SaveSizeTable posts the table and reloads
 * everything, so the lists follow the saved order.
 */
#include "dal/DalSize.h"

#include "dal/CDSHelper.h"
#include "core/Errors.h"
#include "core/SizeColumn.h"
#include "core/SizeNames.h"

namespace {

// The pick lists show each size as a user reads it, not the stored labels of every series.
void ShowAsRead(TStrings& names)
{
    // Each entry is replaced in place by its display form; order and count stay the same.
    for (int i = 0; i < names.Count(); ++i) names.SetStrings(i, SizeDisplayName(names.Strings(i)));
}

}  // namespace

// A free function on the BarcodeSize route, used by LoadData to fill SizeBarcodeData.
void GetAllSizeBarcodes(TDataPacket& data) { data = DalSelectData(DalRoute("BarcodeSize", "GetAll")); }

void TDalSize::GetAll(TDataPacket& data) { data = DalSelectData(DalRoute(Kind, "GetAll")); }

void TDalSize::LoadItems(TStringList& list) {
    TDataPacket data;
    GetAll(data);
    dalkind::ItemsFromPacket(data, "sizeid", "name", list);
}

void TDalSize::LoadKeyItems(TStrings& keyItems, TStrings& items) {
    TDataPacket data;
    GetAll(data);
    dalkind::KeyItemsFromPacket(data, "sizeid", "name", keyItems, items);
    // Only the shown names change; the key list keeps the ids as fetched.
    ShowAsRead(items);
}

void TDalSize::LoadData() {
    TDataPacket table;
    GetAll(table);
    SizeTableData.SetData(table);
    // A table that did not become active counts as zero sizes.
    SizeCount = SizeTableData.Active() ? SizeTableData.RecordCount() : 0;
    BuildLists();
    TDataPacket codes;
    GetAllSizeBarcodes(codes);
    SizeBarcodeData.SetData(codes);
}

void TDalSize::BuildLists() {
    if (!SizeTableData.Active()) return;
    TStringsUpdate b1(SizeList), b2(IdNameList), b3(NameIdList);
    SizeList.Clear();
    IdNameList.Clear();
    NameIdList.Clear();
    TField& id = SizeTableData.FieldByName(IdField);
    TField& name = SizeTableData.FieldByName(NameField);
    SizeTableData.First();
    while (!SizeTableData.Eof()) {
        const std::string n = name.AsString(), i = id.AsString();
        SizeList.AddObject(n, static_cast<int>(id.AsInteger()));
        // IdNameList holds the trimmed name under the id, but NameIdList keys on the untrimmed
        // name, so GetIdByName must be given the name exactly as stored.
        IdNameList.Add(i + "=" + TrimText(n));
        NameIdList.Add(n + "=" + TrimText(i));
        SizeTableData.Next();
    }
}

void TDalSize::GetItems(TStringList& list) { list.Assign(SizeList); }

void TDalSize::GetKeyItems(TStrings& keyItems, TStrings& items) {
    TCDSHelper::FillIdNameLists(IdField, NameField, SizeTableData, keyItems, items);
    ShowAsRead(items);
}

void TDalSize::GetNameById(int sizeId, std::string& name) { name = IdNameList.Values(std::to_string(sizeId)); }

int TDalSize::GetIdByName(const std::string& name) {
    // A blank or all-space name answers -1 without a lookup; an unknown name reaches ListValueToId
    // with -1 as its fallback.
    if (TrimText(name).empty()) return -1;
    return dalkind::ListValueToId(NameIdList.Values(name), -1);
}

int TDalSize::GetIdByBarcodeOrName(const std::string& text) {
    const int result = dalkind::IntOfRow(SizeBarcodeData, byBarcode_.Find(Value(text)), IdField);
    // A barcode match wins; the name is tried only when the barcode lookup gives 0, and 0 from
    // both is the result.
    return result != 0 ? result : dalkind::IntOfRow(SizeTableData, byName_.Find(Value(text)), IdField);
}

void TDalSize::GetBarcodeById(int sizeId, std::string& barcode) {
    const int row = byBarcodeId_.Find(Value(sizeId));
    // With no barcode row for the size, barcode keeps whatever value the caller passed in.
    if (row >= 0) barcode = dalkind::TextOfRow(SizeBarcodeData, row, "SizeBarcode");
}

int TDalSize::GetIdByPosition(int firstColumn, int column) {
    // Example: first size column 5 and column 7 give position 2, the third size; a column past the
    // last size falls back to position 0, the first size.
    int pos = column - firstColumn;
    if (pos >= IdNameList.Count()) pos = 0;
    return dalkind::ListValueToId(IdNameList.Names(pos), 0);   // Names raises the list's index error
}

void TDalSize::GetSizeFieldCaptions(std::string& text) {
    text.clear();
    if (!SizeTableData.Active()) return;
    TField& id = SizeTableData.FieldByName(IdField);
    SizeTableData.First();
    // One "column name=尺码n" pair per size, comma separated, with n counting from 1 in table order.
    for (int n = 1; !SizeTableData.Eof(); ++n) {
        if (n > 1) text += ",";
        text += SizeColumnName(id.AsString()) + "=尺码" + std::to_string(n);
        SizeTableData.Next();
    }
}

void TDalSize::SaveSizeTable(const std::optional<TDataPacket>& data) {
    DalPostPacket(DalRoute(Kind, "InsertOrUpdate"), data ? *data : SizeTableData.Data());
    // Reloading after the post rebuilds the cached table, the lists, SizeCount and the barcodes
    // from the server.
    LoadData();
}
