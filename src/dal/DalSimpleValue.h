#pragma once
// The key/value settings of the table SimpleValue ("Rule", "SellPrint", "PageWidth" ...), read once.
#include <string>

#include "dal/DalKind.h"
#include "dal/KeyIndex.h"

class TDalSimpleValue {
public:
    TDalSimpleValue();   // loads at once

    TDataSet SimpleValueData;   // KeyName, KeyValue

    void LoadData();
    void GetValue(const std::string& keyName, std::string& value);

private:
    TKeyIndex byKey_{SimpleValueData, "KeyName", true};
};
