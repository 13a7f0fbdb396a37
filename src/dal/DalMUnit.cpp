/*
 * Lists the unit names from the Unit route's GetAll in server order; a packet that does not open
 * clears the list.
 */
#include "dal/DalMUnit.h"

#include "dal/CDSHelper.h"

void TDalMUnit::LoadItems(TStrings& strings) {
    TDataPacket data;
    GetAll(false, nullptr, data);
    TDataSet ds;
    ds.SetData(data);
    if (!ds.Active()) { strings.Clear(); return; }
    TCDSHelper::FillNames("CUnName", ds, strings);
}
