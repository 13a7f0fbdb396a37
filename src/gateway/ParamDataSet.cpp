#include "gateway/ParamDataSet.h"

#include "core/Codec.h"

TParamDataSet::TParamDataSet()
{
    AddFieldDef("name", FieldType::String, 50);
    AddFieldDef("datatype", FieldType::String, 20);
    AddFieldDef("direction", FieldType::String, 20);
    AddFieldDef("size", FieldType::Integer);
    AddFieldDef("value", FieldType::String, 4000);
    AddFieldDef("textvalue", FieldType::Memo);
    LogChanges = false;
    CreateDataSet();
}

void AppendParamRow(TDataSet& params, const std::string& name, const std::string& datatype,
                    const std::string& direction, int size, const std::optional<std::string>& value,
                    std::optional<std::string> textvalue)
{
    // The service counts names and values in GBK bytes, as the platform's fields did.
    Value v = value ? Value(GbkByteLength(*value) > kParamValueBytes ? CutToGbkBytes(*value, kParamValueBytes) : *value)
                    : Value();
    // Built by moves: a braced list would copy every value, the textvalue included.
    std::vector<Value> row;
    row.reserve(6);
    row.emplace_back(CutToGbkBytes(name, kParamNameBytes));
    row.emplace_back(datatype);
    row.emplace_back(direction);
    row.emplace_back(size);
    row.push_back(std::move(v));
    row.push_back(textvalue ? Value(std::move(*textvalue)) : Value());
    params.AppendRecord(std::move(row));
}

std::unique_ptr<TParamDataSet> CreateParamDataSet()
{
    return std::make_unique<TParamDataSet>();
}
