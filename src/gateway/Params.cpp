/*
 * Keeps a stored-procedure call's parameters in the order they were added and finds them by name
 * without regard to case. It also maps each field type to the platform's ordinal, which is what a
 * parameter table's datatype column carries.
 */
#include "gateway/Params.h"

#include "core/Errors.h"
#include "core/TextUtil.h"

TParam& TParams::Add(const std::string& name, FieldType type, TParamType direction, const ::Value& value, int size)
{
    // A duplicate name is stored as well. The returned reference stays valid only until the next
    // Add, because push_back may reallocate the vector.
    items_.push_back({name, type, direction, size, value});
    return items_.back();
}

TParam* TParams::FindParam(const std::string& name)
{
    // The first match wins, so a later parameter with a duplicate name is never found here.
    for (TParam& p : items_)
        if (EqualsNoCase(p.Name, name)) return &p;
    return nullptr;
}

TParam& TParams::ParamByName(const std::string& name)
{
    TParam* p = FindParam(name);
    if (!p) throw EDatabaseError("Parameter '" + name + "' not found");
    return *p;
}

int FieldTypeOrdinal(FieldType type)
{
    // Ordinals such as 12, 13 and 18..22 are never returned. A value outside the listed cases
    // falls through to 0, as Unknown does.
    switch (type) {
        case FieldType::Unknown: return 0;
        case FieldType::String: return 1;
        case FieldType::SmallInt: return 2;
        case FieldType::Integer: return 3;
        case FieldType::Word: return 4;
        case FieldType::Boolean: return 5;
        case FieldType::Float: return 6;
        case FieldType::Currency: return 7;
        case FieldType::BCD: return 8;
        case FieldType::Date: return 9;
        case FieldType::Time: return 10;
        case FieldType::DateTime: return 11;
        case FieldType::AutoInc: return 14;
        case FieldType::Blob: return 15;
        case FieldType::Memo: return 16;
        case FieldType::Graphic: return 17;
        case FieldType::FixedChar: return 23;
        case FieldType::WideString: return 24;
        case FieldType::LargeInt: return 25;
        case FieldType::Guid: return 35;
        case FieldType::SQLTimeStamp: return 36;
        case FieldType::FMTBcd: return 37;
        case FieldType::WideMemo: return 39;
        case FieldType::ShortInt: return 43;
        case FieldType::Byte: return 44;
    }
    return 0;
}
