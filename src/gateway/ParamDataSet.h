#pragma once
// The request parameter table of one call: name, datatype, direction, size, value, textvalue.
#include <memory>
#include <optional>
#include <string>

#include "core/DataSet.h"

class TParamDataSet : public TDataSet {
public:
    TParamDataSet();             // open and empty, in the layout above
};

// Longest parameter name and scalar value, in GBK bytes; longer ones are cut (never inside a character).
inline constexpr size_t kParamNameBytes = 50;
inline constexpr size_t kParamValueBytes = 4000;

// Appends one row. Empty datatype/direction texts are sent as empty; a textvalue of nullopt is null.
// value nullopt is a null value. The textvalue is moved into the row (it can be a large packet).
void AppendParamRow(TDataSet& params, const std::string& name, const std::string& datatype,
                    const std::string& direction, int size, const std::optional<std::string>& value,
                    std::optional<std::string> textvalue);

std::unique_ptr<TParamDataSet> CreateParamDataSet();
