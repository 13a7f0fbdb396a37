/*
 * Caches the SysInfo rows and reads the cost-price mode from the row whose SysInfoId is 2;
 * SetCostPriceMode writes that row back to the server.
 */
#include "dal/DalSysInfo.h"

#include "dal/KeyIndex.h"

TDalSysInfo::TDalSysInfo() {
    LoadData();
    ReadValues();
}

void TDalSysInfo::LoadData() { SysInfoData.SetData(DalSelectData(DalRoute("SysInfo", "GetAll"))); }

void TDalSysInfo::ReadValues() {
    CostPriceMode = 0;
    if (SysInfoData.Active()) {
        TKeyIndex byId(SysInfoData, "SysInfoId", false);
        CostPriceMode = dalkind::IntOfRow(SysInfoData, byId.Find(Value(2)), "InfoValue");
    }
    // A missing row or a stored zero falls back to mode 1.
    if (CostPriceMode == 0) CostPriceMode = 1;
}

void TDalSysInfo::SetCostPriceMode(int mode) {
    TDataSet row;
    row.SetData(DalGetById(DalRoute("SysInfo", "GetById"), 2));
    row.First();
    row.Edit();
    row.FieldByName("InfoValue").SetAsInteger(mode);
    row.Post();
    DalPostData(DalRoute("SysInfo", "InsertOrUpdate"), row.Data());
    // The cached mode changes only after the post returns.
    CostPriceMode = mode;
}
