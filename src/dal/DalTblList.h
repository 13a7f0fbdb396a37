#pragma once
// The server's named field-attribute lists (tblList with its tblfa rows): the column layouts of document and
// report grids, with the places of their size columns.
#include <string>

#include "core/DataPacket.h"

class TDataSet;

class TDalTblList {
public:
    TDalTblList() = delete;

    // One request row per filter row (its name and value); nullptr for every list.
    static void GetAll(TDataSet* filter, TDataPacket& data);
    static void GetByListName(const std::string& listName, TDataPacket& data);
    static int GetListId(const std::string& listName);           // 0 for an unknown list
    static void GetSizePos(const std::string& listName, std::string& sizePos);   // "" for an unknown list
    static void GetFieldAttributes(const std::string& listName, TDataPacket& data);
};
