#pragma once
// The customer types: a hierarchy of coded groups (a sub-type's code begins with its parent's code).
#include <string>

#include "dal/DalKind.h"
#include "dal/KeyIndex.h"

class TDalArea : public TDalKind<TDalArea> {
public:
    static constexpr const char* Kind = "Area";
    static constexpr const char* Table = "area";
    static constexpr const char* IdField = "AreaId";
    static constexpr const char* NameField = "CArName";

    TDalArea();   // loads at once

    TDataSet AreaData;

    void LoadData();
    void GetItems(TStrings& strings);
    void GetTreeItems(TStrings& items, TStrings& ids);
    int GetIdByName(const std::string& name);
    void GetIdNameList(THashedStringList& list);   // appends id=name
    int GetIdOrAdd(const std::string& name);

    static void GetAll(bool isDeleted, TDataPacket& data) { TDalKind::GetAll(isDeleted, data); }
    using TDalKind::DeleteById;
    using TDalKind::GetNewCode;
    using TDalKind::InsertOrUpdate;

private:
    TKeyIndex byName_{AreaData, NameField, true};
};
