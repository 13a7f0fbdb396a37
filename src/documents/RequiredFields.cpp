/*
 * Walks a required-field table in order and returns the first failing entry's message.
 */
#include "documents/RequiredFields.h"

#include "core/DataSet.h"

std::string MissingRequiredField(TDataSet& row, const std::vector<TRequiredField>& table)
{
    for (const TRequiredField& r : table)
        if (row.FieldByName(r.Field).AsString() == r.EmptyValue) return r.Message;
    return {};
}
