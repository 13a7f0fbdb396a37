/*
 * Builds and reads the field names of size columns, S_ then the size id, or S_ then block,
 * underscore and size id; ParseSizeColumn takes such a name apart again.
 */
#include "core/SizeColumn.h"

#include <charconv>

bool IsSizeField(std::string_view fieldName)
{
    return fieldName.size() >= 2 && fieldName[0] == 'S' && fieldName[1] == '_';
}

std::string SizeColumnName(int sizeId) { return "S_" + std::to_string(sizeId); }

std::string SizeColumnName(std::string_view sizeId) { return "S_" + std::string(sizeId); }

std::string SizeColumnName(std::string_view block, std::string_view sizeId)
{
    // Block 0 counts as none, so SizeColumnName("0", "12") is S_12, which parses back with an
    // empty block.
    if (block.empty() || block == "0") return SizeColumnName(sizeId);
    return "S_" + std::string(block) + "_" + std::string(sizeId);
}

std::optional<TSizeColumnName> ParseSizeColumn(std::string_view fieldName)
{
    if (!IsSizeField(fieldName)) return std::nullopt;
    std::string_view rest = fieldName.substr(2);
    TSizeColumnName parsed;
    // The last underscore splits: S_A_B_12 gives block A_B and size 12; S__12 has an empty block
    // and is refused.
    if (const size_t sep = rest.rfind('_'); sep != std::string_view::npos) {
        parsed.Block = std::string(rest.substr(0, sep));
        rest = rest.substr(sep + 1);
        if (parsed.Block.empty()) return std::nullopt;
    }
    if (rest.empty()) return std::nullopt;
    // The whole rest must be one integer: S_12x is refused.
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), parsed.SizeId);
    if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    return parsed;
}
