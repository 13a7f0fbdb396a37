/*
 * Case-insensitive lookups of field-type names, of names in a list and of column attributes by
 * field name.
 */
#include "dal/FieldAttrib.h"

#include "core/TextUtil.h"

FieldType FieldTypeFromName(std::string_view typeName)
{
    // "FTFLOAT" gives Float. "ftString", an empty name and any unknown name give String.
    if (EqualsNoCase(typeName, "ftInteger")) return FieldType::Integer;
    if (EqualsNoCase(typeName, "ftFloat")) return FieldType::Float;
    if (EqualsNoCase(typeName, "ftDatetime")) return FieldType::DateTime;
    if (EqualsNoCase(typeName, "ftBoolean")) return FieldType::Boolean;
    return FieldType::String;
}

bool IsNameInList(std::string_view name, const std::vector<std::string>& names)
{
    for (const auto& n : names)
        if (EqualsNoCase(name, n)) return true;
    return false;
}

const TFieldAttrib* FindFieldAttrib(const TFieldArr& attribs, std::string_view fieldName)
{
    // The first attribute whose name matches without regard to case is returned. The pointer stays
    // valid only while the array is not resized.
    for (const auto& a : attribs)
        if (EqualsNoCase(a.FieldName, fieldName)) return &a;
    return nullptr;
}
