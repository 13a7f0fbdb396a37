/*
 * Holds which colours each goods code comes in, with the full colour list as a fallback. LoadData
 * fills ColorGroupData, which byCode_ searches, and ColorData, from which ColorList is built.
 * GetItemColors tries the cache, then the service for that code, then every colour. AddColor and
 * AddColors write new links to the service without touching the cache.
 */
#include "dal/DalColorGroup.h"

#include "dal/CDSHelper.h"
#include "core/Errors.h"

void TDalColorGroup::LoadData() {
    ColorGroupData.SetData(DalSelectData(DalRoute(Kind, "GetAll")));
    ColorData.SetData(DalSelectData(DalRoute("Color", "GetAll")));
    // The name index makes ColorList come out in name order.
    ColorData.SetIndexFieldNames("name");
    BuildColorList();
}

void TDalColorGroup::BuildColorList() {
    // The filter is switched off so the list holds every colour.
    ColorData.SetFiltered(false);
    if (!ColorData.Active()) {
        ColorList.Clear();
        return;
    }
    TCDSHelper::FillNamesWithIds("ColorId", "Name", ColorData, ColorList);
}

void TDalColorGroup::GetItemColors(const std::string& cInvCode, TStrings& strings) {
    {
        TStringsUpdate batch(strings);
        strings.Clear();
        if (ColorGroupData.Active()) {
            const int name = ColorGroupData.FieldByName(NameField).Index();
            const int id = ColorGroupData.FieldByName(IdField).Index();
            for (int row : byCode_.FindAll({Value(cInvCode)}))
                strings.AddObject(ColorGroupData.CellAt(row, name).AsString(),
                                  static_cast<int>(ColorGroupData.CellAt(row, id).AsInteger()));
        }
    }
    // Each fallback runs only while the list is still empty.
    if (strings.Count() == 0) LoadItemColors(cInvCode, strings);
    if (strings.Count() == 0) GetAllColors(strings);
}

std::vector<int> TDalColorGroup::CachedColorIds(const std::string& cInvCode) {
    std::vector<int> ids;
    if (!ColorGroupData.Active()) return ids;
    const int id = ColorGroupData.FieldByName(IdField).Index();
    for (int row : byCode_.FindAll({Value(cInvCode)}))
        ids.push_back(static_cast<int>(ColorGroupData.CellAt(row, id).AsInteger()));
    return ids;
}

void TDalColorGroup::GetAllColors(TStrings& strings) { strings.Assign(ColorList); }

void TDalColorGroup::LoadItemColors(const std::string& cInvCode, TStrings& strings) {
    TDataPacket data;
    GetByCode(cInvCode, data);
    ItemColorData.SetData(data);
    // Items are appended without clearing; the caller reaches here only with an empty list.
    if (!ItemColorData.Active()) return;
    TField& name = ItemColorData.FieldByName(NameField);
    TField& id = ItemColorData.FieldByName(IdField);
    ItemColorData.First();
    while (!ItemColorData.Eof()) {
        strings.AddObject(name.AsString(), static_cast<int>(id.AsInteger()));
        ItemColorData.Next();
    }
}

void TDalColorGroup::GetByCode(const std::string& cInvCode, TDataPacket& data) {
    data = DalSelectDataByPairs(DalRoute(Kind, "GetAll"), "cinvcode=" + cInvCode);
}

int TDalColorGroup::AddColor(const std::string& cInvCode, int colorId) {
    TDataSet goods;
    // The goods code is trimmed before the lookup.
    goods.SetData(DalSelectDataByPairs(DalRoute("Inventory", "GetByCInvCode"), "cinvcode=" + TrimText(cInvCode)));
    int inventoryId = 0;
    if (goods.Active() && !goods.IsEmpty()) {
        goods.First();
        inventoryId = static_cast<int>(goods.FieldByName("inventoryid").AsInteger());
    }
    // An unknown code raises, with the code in the message.
    if (inventoryId == 0) throw EDumoError("无此款号：" + cInvCode);
    TDataSet group;
    group.SetData(DalSelectDataByPairs(DalRoute(Kind, "GetAll"), "inventoryid=" + std::to_string(inventoryId)));
    TField& color = group.FieldByName("colorid");
    group.First();
    while (!group.Eof()) {
        // If the colour is already linked, nothing is written.
        if (color.AsInteger() == colorId) return inventoryId;
        group.Next();
    }
    // The new row is added to the rows just read, and the whole set is posted.
    group.Append();
    group.FieldByName("inventoryid").SetAsInteger(inventoryId);
    // color still refers to the colorid field, now on the appended row.
    color.SetAsInteger(colorId);
    group.Post();
    DalPostData(DalRoute(Kind, "InsertOrUpdate"), group.Data());
    return inventoryId;
}

void TDalColorGroup::AddColors(int inventoryId, const std::string& colorIds) {
    TStringList items;
    // The text is comma separated: "3, 5" yields two rows linking colours 3 and 5 to inventoryId.
    items.SetDelimitedText(colorIds, ',');
    TDataSet rows;
    rows.AddFieldDef("inventoryid", FieldType::Integer);
    rows.AddFieldDef("colorid", FieldType::Integer);
    rows.CreateDataSet();
    for (int i = 0; i < items.Count(); ++i) {
        const std::string t = TrimText(items.Strings(i));
        int colorId = 0;
        try {
            colorId = dalkind::ListValueToId(t, 0);
        } catch (const EConvertError&) {
            continue;
        }
        if (t.empty()) continue;
        rows.AppendRecord({Value(inventoryId), Value(colorId)});
    }
    // All rows go to the service in one InsertOrUpdate.
    InsertOrUpdate(rows.Data());
}

void TDalColorGroup::GetColorNames(int inventoryId, std::string& names) {
    names.clear();
    // An inventoryId of 0 gives empty text without a call.
    if (inventoryId == 0) return;
    TDataSet group;
    group.SetData(dalkind::GetAll(Kind, false, TNameValues{{"inventoryid", std::to_string(inventoryId)}}));
    if (!group.Active()) return;
    TField& name = group.FieldByName(NameField);
    group.First();
    for (bool first = true; !group.Eof(); first = false) {
        // Names are comma joined in row order, e.g. "Red,Blue".
        if (!first) names += ",";
        names += name.AsString();
        group.Next();
    }
}
