#pragma once
// The reply table of one call: rows name, value, textvalue; rows found by name without regard to case.
#include <string>

#include "core/DataSet.h"

class TReplyDataSet : public TDataSet {
public:
    // Moves to the first row named name (without regard to case); false, and the row unchanged, when
    // there is none or the table is closed.
    bool FindRow(const std::string& name);
};
