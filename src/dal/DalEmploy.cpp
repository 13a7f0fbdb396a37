/*
 * Loads the salespersons into EmployData, of one store or of all stores when the store id is 0,
 * and lists them sorted by name.
 */
#include "dal/DalEmploy.h"

#include "dal/CDSHelper.h"

void TDalEmploy::LoadData(int storeId) {
    TDataPacket data;
    SelectByStore(storeId, data);
    EmployData.SetData(data);
}

void TDalEmploy::GetItems(TStrings& strings) {
    dalkind::FillSortedItems(EmployData, IdField, NameField, strings);
}

void TDalEmploy::SelectByStore(int storeId, TDataPacket& data) {
    data = storeId != 0 ? DalSelectSql("select * from employ where storeid=@p1", {{"@p1", std::to_string(storeId)}})
                        : DalSelectSql("select * from employ");
}
