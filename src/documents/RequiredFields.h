#pragma once
// The required-field tables of a document: tested in order before a header or detail row is posted.
#include <string>
#include <vector>

class TDataSet;

struct TRequiredField {
    std::string Field;
    std::string EmptyValue;   // the field's text that counts as empty
    std::string Message;
};

// The message of the first entry whose field text equals its empty value; "" when every field is filled.
std::string MissingRequiredField(TDataSet& row, const std::vector<TRequiredField>& table);
