/*
 * Keeps colours in ColorData with id, barcode and name indexes, plus a name=id list that also
 * holds colours taken out of use. Name lookups go through NameIdList, id and barcode lookups
 * through the indexes. Add posts through NewColorData and updates only the list, so ColorData
 * gains a new colour on the next LoadData.
 */
#include "dal/DalColor.h"

#include "dal/CDSHelper.h"

TDalColor::TDalColor() {
    TDataPacket empty;
    // Id -1 is asked for to get the table's columns with no row.
    GetById(-1, empty);
    NewColorData.SetData(empty);
}

void TDalColor::AddNames(TDataSet& rows) {
    if (!rows.Active()) return;
    const int id = rows.FieldByName(IdField).Index();
    const int name = rows.FieldByName(NameField).Index();
    const int n = rows.RecordCount();
    for (int r = 0; r < n; ++r)
        NameIdList.Add(TrimText(rows.CellAt(r, name).AsString()) + "=" + rows.CellAt(r, id).AsString());
}

void TDalColor::LoadData() {
    TDataPacket data;
    GetAll(false, data);
    ColorData.SetData(data);
    // The list is cleared and refilled in one update: colours in use first, then closed ones read
    // separately.
    NameIdList.BeginUpdate();
    NameIdList.Clear();
    AddNames(ColorData);
    TDataPacket closed;
    GetAll(true, closed);
    TDataSet closedRows;
    closedRows.SetData(closed);
    AddNames(closedRows);
    NameIdList.EndUpdate();
}

void TDalColor::GetItems(TStrings& strings) { TCDSHelper::FillNamesWithIds(IdField, NameField, ColorData, strings); }

void TDalColor::GetKeyItems(TStrings& keyItems, TStrings& items) {
    TCDSHelper::FillIdNameLists(IdField, NameField, ColorData, keyItems, items);
}

void TDalColor::GetNameById(int colorId, std::string& name) {
    const int row = byId_.Find(Value(colorId));
    name = dalkind::TextOfRow(ColorData, row, NameField);
}

int TDalColor::GetIdByName(const std::string& name) {
    // The list value is turned into an id, with 0 when the name is absent.
    return dalkind::ListValueToId(NameIdList.Values(TrimText(name)), 0);
}

bool TDalColor::NameExists(const std::string& name) { return !TrimText(NameIdList.Values(name)).empty(); }

int TDalColor::GetIdByBarcodeOrName(const std::string& text) {
    const int result = dalkind::IntOfRow(ColorData, byBarcode_.Find(Value(text)), IdField);
    // The barcode is tried first; a result of 0 falls back to matching the text as a name.
    return result != 0 ? result : dalkind::IntOfRow(ColorData, byName_.Find(Value(text)), IdField);
}

void TDalColor::GetBarcodeById(int colorId, std::string& barcode) {
    const int row = byId_.Find(Value(colorId));
    // barcode is left as passed in when the id is not cached.
    if (row >= 0) barcode = dalkind::TextOfRow(ColorData, row, "BarCode");
}

int TDalColor::Add(const std::string& name, const std::string& barCode) {
    // The carrier holds exactly one row per add.
    NewColorData.EmptyDataSet();
    NewColorData.Append();
    NewColorData.FieldByName("name").SetAsString(TrimText(name));
    NewColorData.FieldByName("barcode").SetAsString(TrimText(barCode));
    NewColorData.FieldByName("isclosed").SetAsBoolean(false);
    NewColorData.Post();
    const int id = InsertOrUpdate(NewColorData.Data());
    // Only NameIdList learns of the new colour; ColorData and its indexes do not.
    NameIdList.Add(TrimText(name) + "=" + std::to_string(id));
    return id;
}

int TDalColor::GetIdOrAdd(const std::string& name) {
    if (const int id = GetIdByName(name); id != 0) return id;
    LoadData();   // another window or user may have added it since the cache was loaded
    if (const int id = GetIdByName(name); id != 0) return id;
    return Add(name, "");
}
