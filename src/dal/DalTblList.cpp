/*
 * Fetches named lists from the TblList route and reads the id or the size-position field of the
 * first matching row. Field attributes are then fetched by that id from TblFa.
 */
#include "dal/DalTblList.h"

#include "dal/DalWeb.h"
#include "core/DataSet.h"

namespace {

// A field of the first row of a list reply; "" when the reply has no row.
std::string FirstRowText(const TDataPacket& data, const char* field)
{
    TDataSet ds;
    ds.SetData(data);
    if (!ds.Active() || ds.IsEmpty()) return {};
    ds.First();
    return ds.FieldByName(field).AsString();
}

}  // namespace

void TDalTblList::GetAll(TDataSet* filter, TDataPacket& data)
{
    data = DalSelectData(DalRoute("TblList", "GetAll"), DalFilterRows(filter));
}

void TDalTblList::GetByListName(const std::string& listName, TDataPacket& data)
{
    data = DalSelectData(DalRoute("TblList", "GetAll"), {{"listname", listName}});
}

int TDalTblList::GetListId(const std::string& listName)
{
    TDataPacket data;
    GetByListName(listName, data);
    std::string id = FirstRowText(data, "tbllistid");
    // An empty id gives 0; std::stoi throws on text that does not begin with a number.
    return id.empty() ? 0 : std::stoi(id);
}

void TDalTblList::GetSizePos(const std::string& listName, std::string& sizePos)
{
    TDataPacket data;
    GetByListName(listName, data);
    sizePos = FirstRowText(data, "sizepos");
}

void TDalTblList::GetFieldAttributes(const std::string& listName, TDataPacket& data)
{
    // An unknown list reaches TblFa as id 0.
    data = DalGetById(DalRoute("TblFa", "GetById"), GetListId(listName));
}
