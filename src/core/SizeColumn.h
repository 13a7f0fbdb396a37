#pragma once
// The size columns of a size-matrix dataset. A grid of one block of sizes names its columns "S_<size id>"; a grid
// holding several blocks of the same sizes (stores, parties, size groups) names them "S_<block>_<size id>". A field
// is a size column when its name begins with exactly "S_" (upper-case S): every other field is a line field.
#include <optional>
#include <string>
#include <string_view>

bool IsSizeField(std::string_view fieldName);

std::string SizeColumnName(int sizeId);
std::string SizeColumnName(std::string_view sizeId);
// Block "0" (and no block) is the single-block form.
std::string SizeColumnName(std::string_view block, std::string_view sizeId);

struct TSizeColumnName {
    std::string Block;   // empty in the single-block form
    int SizeId = 0;
};
// The parts of a size column whose last part is a size id; nothing for any other name.
std::optional<TSizeColumnName> ParseSizeColumn(std::string_view fieldName);
