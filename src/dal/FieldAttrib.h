#pragma once
// One grid column's description, as list, report and document windows keep them in constant tables, and the
// field types that dictionaries name by text.
#include <string>
#include <string_view>
#include <vector>

#include "core/Value.h"

struct TFieldAttrib {
    std::string FieldName;   // matched without regard to ASCII case
    std::string Caption;     // "|" separates the levels of a grouped title ("尺码|S")
    int Width = 0;
    bool Visible = true;
    bool HasButton = false;  // ellipsis edit button, 20 drop-down rows
    bool Colored = false;    // derived column, painted in the info colour and not typed in
    FieldType DataType = FieldType::String;
    int Size = 0;
    bool Required = false;
};

using TFieldArr = std::vector<TFieldAttrib>;
using TFieldStateArray = std::vector<bool>;

// "ftString", "ftInteger", "ftFloat", "ftDatetime", "ftBoolean" without regard to case; anything else a string.
FieldType FieldTypeFromName(std::string_view typeName);
bool IsNameInList(std::string_view name, const std::vector<std::string>& names);
// The attribute of a field, or nullptr.
const TFieldAttrib* FindFieldAttrib(const TFieldArr& attribs, std::string_view fieldName);
