#pragma once
// A grid's columns by field name, for writing values under a field's column in the footer.
#include <string>

#include "dal/StringList.h"

class TDumoGrid;

class TFieldIndexMgr {
public:
    // One line "field=index" per column, from column 0.
    explicit TFieldIndexMgr(const TDumoGrid& grid);

    // The column of the field (name matched without regard to case; the first column of that field wins);
    // raises "字段 %s 不在索引中！" for a field without a column.
    int IndexOf(const std::string& fieldName) const;

    TStringList IndexList;
};
