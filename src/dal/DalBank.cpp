#include "dal/DalBank.h"

#include "dal/CDSHelper.h"

// Loads bank ids and names sorted by name. GetItems triggers this only on first use.
void TDalBank::LoadData() { BankData.SetData(DalSelectSql("select bankId,cBankName from bank order by cBankName")); }

void TDalBank::GetItems(TStrings& strings) {
    if (!BankData.Active()) LoadData();
    TCDSHelper::FillNames("cBankName", BankData, strings);
}
