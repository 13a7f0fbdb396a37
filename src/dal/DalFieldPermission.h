#pragma once
// The per-window hiding of dataset fields kept in the table dicts (bVisable true hides the field).
#include <string>

#include "core/DataSet.h"

class TDalFieldPermission {
public:
    void HideFields(TDataSet& dataSet, const std::string& cName);
};
