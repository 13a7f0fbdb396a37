#pragma once
// The colours: ids to names and back, colour codes inside barcodes, and the adding of a colour by name.
#include <string>

#include "dal/DalKind.h"
#include "dal/KeyIndex.h"

class TDalColor : public TDalKind<TDalColor> {
public:
    static constexpr const char* Kind = "Color";
    static constexpr const char* Table = "color";
    static constexpr const char* IdField = "ColorId";
    static constexpr const char* NameField = "Name";

    TDalColor();   // NewColorData takes the colour table's structure from GetById(-1)

    TDataSet ColorData;      // colours in use, server order
    TDataSet NewColorData;   // empty table with the colour columns; carries a new colour to the server
    TStringList NameIdList;  // trimmed name=ColorId: colours in use first, then those taken out of use

    void LoadData();
    void GetItems(TStrings& strings);
    void GetKeyItems(TStrings& keyItems, TStrings& items);
    void GetNameById(int colorId, std::string& name);
    int GetIdByName(const std::string& name);
    bool NameExists(const std::string& name);
    int GetIdByBarcodeOrName(const std::string& text);
    void GetBarcodeById(int colorId, std::string& barcode);
    int Add(const std::string& name, const std::string& barCode);
    // The colour of that name (stopped ones too), the cache read afresh first when it lacks the name; a new colour
    // without barcode when the service has none either.
    int GetIdOrAdd(const std::string& name);

    static void GetAll(bool isDeleted, TDataPacket& data) { TDalKind::GetAll(isDeleted, data); }
    using TDalKind::DeleteById;
    using TDalKind::GetById;
    using TDalKind::InsertOrUpdate;
    using TDalKind::LoadItems;
    using TDalKind::LoadKeyItems;
    using TDalKind::SelectAll;

private:
    void AddNames(TDataSet& rows);
    TKeyIndex byId_{ColorData, IdField, false};
    TKeyIndex byBarcode_{ColorData, "BarCode", true};
    TKeyIndex byName_{ColorData, NameField, true};
};
