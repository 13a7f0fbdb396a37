#pragma once
// A workbook sheet as the Excel import window hands it over: fields named by the header captions, text cells,
// an empty cell as null.
#include <string>
#include <vector>

#include "core/DataSet.h"

inline TDataPacket Sheet(const std::vector<std::string>& captions, const std::vector<std::vector<std::string>>& rows)
{
    TDataSet ds;
    for (const auto& c : captions) ds.AddFieldDef(c, FieldType::String, 100);
    ds.CreateDataSet();
    for (const auto& r : rows) {
        std::vector<Value> values;
        for (const auto& cell : r) values.push_back(cell.empty() ? Value() : Value(cell));
        ds.AppendRecord(values);
    }
    return ds.Data();
}
