#pragma once
// The bank accounts that payments go through.
#include "dal/DalKind.h"

class TDalBank {
public:
    TDalBank() = default;

    TDataSet BankData;   // bankId, cBankName in name order

    void LoadData();
    void GetItems(TStrings& strings);   // loads first when not loaded; names only
};
