#pragma once
// The barcode rules that barcode parsing applies: where goods code, colour code and size code stand.
#include "dal/DalKind.h"

class TDalBarcode {
public:
    TDalBarcode() = default;
    TDataSet RuleData;   // one row per rule: CRuleName, IBarcodeLen, iInvBegin, iInvLen, isColor, ...
    void LoadData();
    void GetItems(TStrings& strings);   // rule names, IBarcodeLen as tag
    // Counts the loads: a window that copied the rules sees from it that they were loaded again.
    int Generation() const { return generation_; }

private:
    int generation_ = 0;
};
