/*
 * Caches the vendor list from GetAll with no filter; the pick-list methods read only that cache,
 * so LoadData must run first.
 */
#include "dal/DalVendor.h"

#include "dal/CDSHelper.h"

void TDalVendor::LoadData() {
    TDataPacket data;
    GetAll(false, nullptr, data);
    VendorData.SetData(data);
}

void TDalVendor::GetItems(TStrings& strings) { TCDSHelper::FillNamesWithIds(IdField, NameField, VendorData, strings); }

void TDalVendor::GetKeyItems(TStrings& keyItems, TStrings& items) {
    TCDSHelper::FillIdNameLists(IdField, NameField, VendorData, keyItems, items);
}
