#pragma once
// How values are kept in the stores: date-times as "yyyy-MM-dd hh:nn:ss" text (SQLite) or timestamp
// (PostgreSQL), booleans as 0/1, money and floats as numbers. Both backends read back through here.
#include <string>
#include <string_view>

#include "core/Value.h"

namespace db {

// The text form of a date-time in the stores (seconds precision).
std::string StorageDateTime(TDateTime dt);

// A value read as text (PostgreSQL text results, SQLite text cells) typed by the declared field type.
Value ValueFromText(FieldType type, std::string_view text);

// SQLite declared column type ("VARCHAR(50)", "MONEY", "BIT" ...) to a field type and size.
FieldType FieldTypeFromDecl(std::string_view decl, int& size);

}  // namespace db
