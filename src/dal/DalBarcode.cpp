#include "dal/DalBarcode.h"

#include "dal/CDSHelper.h"

// Reads the barcode rules from the service and counts each reload in generation_.
void TDalBarcode::LoadData()
{
    RuleData.SetData(DalSelectData(DalRoute("Barcode", "GetAll")));
    ++generation_;
}

void TDalBarcode::GetItems(TStrings& strings) {
    TCDSHelper::FillNamesWithIds("IBarcodeLen", "CRuleName", RuleData, strings);
}
