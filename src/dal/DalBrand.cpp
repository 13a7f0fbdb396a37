/*
 * Caches the brand table, serves sorted items and name lookups, and adds a brand through the
 * shared helper when a trimmed name is missing.
 */
#include "dal/DalBrand.h"

#include "dal/CDSHelper.h"

// The store code is ignored; every brand not taken out of use is read.
void TDalBrand::LoadData(const std::string&) {
    TDataPacket data;
    GetAll(false, nullptr, data);
    BrandData.SetData(data);
}

void TDalBrand::GetItems(TStrings& strings) {
    dalkind::FillSortedItems(BrandData, IdField, NameField, strings);
}

int TDalBrand::GetIdByName(const std::string& name) {
    const int row = byName_.Find(Value(name));
    return dalkind::IntOfRow(BrandData, row, IdField);
}

int TDalBrand::GetIdOrAdd(const std::string& name) {
    const std::string trimmed = TrimText(name);
    // The new row carries id 0, the trimmed name and a not-closed flag.
    return dalkind::GetIdOrAdd(Kind, BrandData, byName_, IdField, trimmed, {Value(0), Value(trimmed), Value(false)});
}

void TDalBrand::AssignData(TDataSet& dataSet) { BrandData.SetData(TCDSHelper::DataSetToPacket(dataSet)); }
