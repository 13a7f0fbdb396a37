/*
 * Translates each field type into the packet's fieldtype and SUBTYPE attribute pair, and
 * translates pairs back, through the single table kTypes; it also checks that field names can
 * serve as XML attribute names. Several types share one fieldtype and differ only in their
 * subtype, so reading tries the exact pair first and then falls back to the plain type.
 */
#include "core/PacketFormat.h"

#include "core/TextUtil.h"

namespace {

struct TypeRow {
    FieldType type;
    PacketTypeName name;
};

constexpr TypeRow kTypes[] = {
    {FieldType::String, {"string", ""}},
    {FieldType::FixedChar, {"string", "FixedChar"}},
    {FieldType::Guid, {"string", "Guid"}},
    {FieldType::WideString, {"string.uni", ""}},
    {FieldType::ShortInt, {"i1", ""}},
    {FieldType::Byte, {"ui1", ""}},
    {FieldType::SmallInt, {"i2", ""}},
    {FieldType::Word, {"ui2", ""}},
    {FieldType::Integer, {"i4", ""}},
    {FieldType::AutoInc, {"i4", "Autoinc"}},
    {FieldType::LargeInt, {"i8", ""}},
    {FieldType::Boolean, {"boolean", ""}},
    {FieldType::Float, {"r8", ""}},
    {FieldType::Currency, {"r8", "Money"}},
    {FieldType::BCD, {"fixed", ""}},
    {FieldType::FMTBcd, {"fixedFMT", ""}},
    {FieldType::Date, {"date", ""}},
    {FieldType::Time, {"time", ""}},
    {FieldType::DateTime, {"datetime", ""}},
    {FieldType::SQLTimeStamp, {"SQLdateTime", ""}},
    {FieldType::Memo, {"bin.hex", "Text"}},
    {FieldType::WideMemo, {"bin.hex", "WideText"}},
    {FieldType::Blob, {"bin.hex", "Binary"}},
    {FieldType::Graphic, {"bin.hex", "Graphics"}},
};

} // namespace

PacketTypeName PacketTypeOf(FieldType t)
{
    for (const TypeRow& r : kTypes)
        if (r.type == t) return r.name;
    // A type that is not in the table is written as a plain string.
    return {"string", ""};
}

FieldType FieldTypeOfPacket(std::string_view fieldType, std::string_view subType)
{
    // Exact pair first; then the plain type of that fieldtype, so an unknown SUBTYPE degrades gracefully.
    for (const TypeRow& r : kTypes)
        if (EqualsNoCase(r.name.fieldType, fieldType) && EqualsNoCase(r.name.subType, subType)) return r.type;
    // bin.hex has no row with an empty subtype, so an unknown subtype of it reads as Blob.
    if (EqualsNoCase(fieldType, "bin.hex")) return FieldType::Blob;
    for (const TypeRow& r : kTypes)
        if (EqualsNoCase(r.name.fieldType, fieldType) && r.name.subType[0] == 0) return r.type;
    return FieldType::Unknown;
}

bool IsPacketFieldName(std::string_view name)
{
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // Bytes of 0x80 and above count as letters, so non-ASCII UTF-8 names pass without
        // decoding. Digits, '.' and '-' may not begin a name: "2x" fails and "x2" passes.
        bool letter = c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
        bool other = (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!letter && !(i > 0 && other)) return false;
    }
    return true;
}
