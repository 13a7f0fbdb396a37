#pragma once
// The server's system values; the client uses the cost-price mode (1 fixed, 2 moving weighted average).
#include "dal/DalKind.h"

class TDalSysInfo {
public:
    TDalSysInfo();   // loads and reads the values at once

    TDataSet SysInfoData;
    int CostPriceMode = 1;

    void LoadData();
    void ReadValues();
    void SetCostPriceMode(int mode);
};
