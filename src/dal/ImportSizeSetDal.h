#pragma once
// Size names of imported sheets to size ids: the size of that name (as stored or as shown, "M/29"), else the
// import mapping of that name, else the size's own label in a series ("M", "29").
#include <string>

#include "core/DataSet.h"
#include "core/SizeNames.h"

class TImportSizeSetDal {
public:
    TImportSizeSetDal();   // loads the import mapping table; the sizes are the size cache's
    // A name, a mapping, or a label one size alone holds; raises "系统中未录入尺码 ( name ) ，..." otherwise.
    int GetSizeId(const std::string& sizeName);
    // A size's name or the mapping of the text; 0 when neither.
    int NamedSizeId(const std::string& text);
    const TSizeNaming& Naming() const { return naming_; }

private:
    TDataSet mapping_;
    TSizeNaming naming_;
};
