#pragma once
// The allocation of one order line over the stores as one short text, so that an order of many lines and stores
// travels in a single call without a packet row per cell:
//   "<size id>,<size id>,...|<store id>:<qty>,<qty>,...;<store id>:..."
// The quantities follow the sizes before "|"; an empty place is a size not given, while 0 is a quantity given.
#include <string>
#include <string_view>
#include <vector>

// One allocated quantity: the store that receives it, the size and the quantity.
struct TAllotCell {
    int StoreId = 0;
    int SizeId = 0;
    double Num = 0;
};

std::string WriteAllotText(const std::vector<TAllotCell>& cells);
// std::invalid_argument for a text not in this form (a quantity that is not a finite number included).
std::vector<TAllotCell> ReadAllotText(std::string_view text);
