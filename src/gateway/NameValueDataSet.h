#pragma once
// A short parameter or filter table: name (50), value (250).
#include <memory>

#include "core/DataSet.h"

class TNameValueDataSet : public TDataSet {
public:
    TNameValueDataSet();         // open and empty
};

std::unique_ptr<TNameValueDataSet> CreateNameValueDataSet();
