/*
 * Loads the customer-type table at construction and serves it as lists, an indented tree and name
 * lookups. Name lookups use byName_ over AreaData, and add-on-miss goes through the shared coded
 * helper.
 */
#include "dal/DalArea.h"

#include "dal/CDSHelper.h"

TDalArea::TDalArea() { LoadData(); }

void TDalArea::LoadData() {
    TDataPacket data;
    // false asks for the rows that are not taken out of use.
    GetAll(false, data);
    AreaData.SetData(data);
}

void TDalArea::GetItems(TStrings& strings) { TCDSHelper::FillNamesWithIds(IdField, NameField, AreaData, strings); }

void TDalArea::GetTreeItems(TStrings& items, TStrings& ids) {
    TStringsUpdate b1(items), b2(ids);
    items.Clear();
    ids.Clear();
    if (AreaData.Active()) {
        const int id = AreaData.FieldByName(IdField).Index(), code = AreaData.FieldByName("cArCode").Index(),
                  name = AreaData.FieldByName(NameField).Index();
        for (int r = 0, n = AreaData.RecordCount(); r < n; ++r) {
            const auto len = static_cast<int>(AreaData.CellAt(r, code).AsString().size());
            // Each code character beyond two adds one space: "01" gets no indent, "0102" two
            // spaces, "010203" four, so deeper types sit further right.
            const std::string indent(static_cast<size_t>(len > 2 ? len - 2 : 0), ' ');
            // The id is stored as the item's object and also appended to ids at the same position.
            items.AddObject(indent + AreaData.CellAt(r, name).AsString(), static_cast<int>(AreaData.CellAt(r, id).AsInteger()));
            ids.Add(AreaData.CellAt(r, id).AsString());
        }
    }
}

int TDalArea::GetIdByName(const std::string& name) {
    const int row = byName_.Find(Value(name));
    return dalkind::IntOfRow(AreaData, row, IdField);
}

void TDalArea::GetIdNameList(THashedStringList& list) {
    // Nothing is added while the data is not loaded.
    if (!AreaData.Active()) return;
    const int id = AreaData.FieldByName(IdField).Index(), name = AreaData.FieldByName(NameField).Index();
    for (int r = 0, n = AreaData.RecordCount(); r < n; ++r)
        list.Add(AreaData.CellAt(r, id).AsString() + "=" + AreaData.CellAt(r, name).AsString());
}

int TDalArea::GetIdOrAdd(const std::string& name) {
    return dalkind::GetIdOrAddCoded(Kind, AreaData, byName_, IdField, name);
}
