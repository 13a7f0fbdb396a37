#pragma once
// The size table, whose order is the order of the size columns of every size matrix, and the size codes inside
// barcodes.
#include <optional>
#include <string>

#include "dal/DalKind.h"
#include "dal/KeyIndex.h"

class TDalSize : public TDalKind<TDalSize> {
public:
    static constexpr const char* Kind = "SizeTable";
    static constexpr const char* Table = "sizetable";
    static constexpr const char* IdField = "SizeId";
    static constexpr const char* NameField = "Name";

    TDalSize() = default;   // loads nothing

    TDataSet SizeBarcodeData;   // SizeId, SizeBarcode
    TDataSet SizeTableData;     // SizeId, Name, ... in table order
    TStringList SizeList;       // names as stored, SizeId as tag
    TStringList IdNameList;     // SizeId=trimmed name; position i is the i-th size column
    TStringList NameIdList;     // name=trimmed SizeId
    int SizeCount = 0;

    void LoadData();
    void BuildLists();
    void GetItems(TStringList& list);
    void GetKeyItems(TStrings& keyItems, TStrings& items);
    void GetNameById(int sizeId, std::string& name);
    int GetIdByName(const std::string& name);
    int GetIdByBarcodeOrName(const std::string& text);
    void GetBarcodeById(int sizeId, std::string& barcode);
    int GetIdByPosition(int firstColumn, int column);
    void GetSizeFieldCaptions(std::string& text);
    // nullopt: the cached table with its changes; otherwise the given packet.
    void SaveSizeTable(const std::optional<TDataPacket>& data);

    static void GetAll(TDataPacket& data);
    static void LoadItems(TStringList& list);
    static void LoadKeyItems(TStrings& keyItems, TStrings& items);

private:
    TKeyIndex byBarcode_{SizeBarcodeData, "SizeBarcode", true};
    TKeyIndex byBarcodeId_{SizeBarcodeData, IdField, false};
    TKeyIndex byName_{SizeTableData, NameField, true};
};

void GetAllSizeBarcodes(TDataPacket& data);
