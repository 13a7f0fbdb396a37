#pragma once
// The brands.
#include <string>

#include "dal/DalKind.h"
#include "dal/KeyIndex.h"

class TDalBrand : public TDalKind<TDalBrand> {
public:
    static constexpr const char* Kind = "Brand";
    static constexpr const char* Table = "brand";
    static constexpr const char* IdField = "BrandId";
    static constexpr const char* NameField = "CBraName";

    TDalBrand() = default;   // loads nothing

    TDataSet BrandData;   // BrandId, CBraName, IsClosed first

    void LoadData(const std::string& storeCode = {});   // the code does not narrow the list
    void GetItems(TStrings& strings);                    // sorted by name
    int GetIdByName(const std::string& name);
    int GetIdOrAdd(const std::string& name);
    void AssignData(TDataSet& dataSet);                  // the cached rows become all rows of dataSet

    using TDalKind::DeleteById;
    using TDalKind::GetAll;
    using TDalKind::InsertOrUpdate;
    using TDalKind::LoadItems;
    using TDalKind::LoadKeyItems;
    using TDalKind::SelectAll;

private:
    TKeyIndex byName_{BrandData, NameField, true};
};
