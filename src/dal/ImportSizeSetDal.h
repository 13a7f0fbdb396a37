#pragma once
// Size names of imported sheets to size ids: the size of that name, else the import mapping of that name.
#include <string>

#include "core/DataSet.h"

class TImportSizeSetDal {
public:
    TImportSizeSetDal();   // loads the import mapping table
    // Raises "系统中未录入尺码 ( name ) ，..." when neither knows the name.
    int GetSizeId(const std::string& sizeName);

private:
    TDataSet mapping_;
};
