#pragma once
// Which colours each goods code comes in: the colour pick list of a document row, and the allowing of colours.
#include <string>
#include <vector>

#include "dal/DalKind.h"
#include "dal/KeyIndex.h"

class TDalColorGroup : public TDalKind<TDalColorGroup> {
public:
    static constexpr const char* Kind = "ColorGroup";
    static constexpr const char* Table = "colorgroup";
    static constexpr const char* IdField = "ColorId";
    static constexpr const char* NameField = "ColorName";

    TDalColorGroup() = default;   // loads nothing

    TDataSet ColorGroupData;   // one row per goods code and allowed colour
    TDataSet ColorData;        // every colour, in name order
    TDataSet ItemColorData;    // one goods code's group as last read from the server
    TStringList ColorList;     // colour names in name order, ColorId as tag

    void LoadData();
    void BuildColorList();
    void GetItemColors(const std::string& cInvCode, TStrings& strings);
    void GetAllColors(TStrings& strings);
    void LoadItemColors(const std::string& cInvCode, TStrings& strings);
    // The colour ids of a goods code as loaded at the login; empty when the code was not known then.
    std::vector<int> CachedColorIds(const std::string& cInvCode);

    static void GetByCode(const std::string& cInvCode, TDataPacket& data);
    static int AddColor(const std::string& cInvCode, int colorId);
    static void AddColors(int inventoryId, const std::string& colorIds);
    static void GetColorNames(int inventoryId, std::string& names);
    using TDalKind::GetAll;
    using TDalKind::InsertOrUpdate;

private:
    // Goods codes compared with regard to case, as the filter of the pick list does.
    TKeyIndex byCode_{ColorGroupData, "CInvcode", false};
};
