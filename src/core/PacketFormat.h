#pragma once
// Names and marks of the XML data packet shared by its reader and writer.
#include <string_view>

#include "core/Value.h"

// RowState bits.
inline constexpr int kRowOriginal = 1;
inline constexpr int kRowDeleted = 2;
inline constexpr int kRowInserted = 4;
inline constexpr int kRowModified = 8;

struct PacketTypeName {
    const char* fieldType;
    const char* subType;   // "" when none
};

PacketTypeName PacketTypeOf(FieldType t);
// fieldtype and SUBTYPE as found (any case); FieldType::Unknown when the pair names no known type.
FieldType FieldTypeOfPacket(std::string_view fieldType, std::string_view subType);

// Field names travel as attribute names of ROW, so they must be XML names.
bool IsPacketFieldName(std::string_view name);
