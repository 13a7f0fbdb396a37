#pragma once
// Parameter values travel as text; the service types them by the parameter's declared field type.
#include <optional>
#include <string>
#include <string_view>

#include "core/Value.h"

namespace wire {

// Null stays null; an empty text is null for every type but the string types. Booleans take
// "True"/"False"/"1"/"0" (any case); dates every form the clients send, and a bare day serial number.
// EConvertError naming the text when it does not fit the type.
Value ParamValue(FieldType type, const std::optional<std::string>& text);

// A text that plainly is a date ("yyyy-MM-dd", "yyyy.MM.dd", "yyyy/MM/dd", optionally with " hh:nn[:ss[.zzz]]"
// or "Thh:nn:ss"): the generic SQL routes bind these as dates so every backend compares them as dates.
bool LooksLikeDate(std::string_view text);

}  // namespace wire
