#include <gtest/gtest.h>

#include <stdexcept>

#include "core/AllotText.h"

namespace {

bool Same(const std::vector<TAllotCell>& a, const std::vector<TAllotCell>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].StoreId != b[i].StoreId || a[i].SizeId != b[i].SizeId || a[i].Num != b[i].Num) return false;
    return true;
}

TEST(AllotText, CellsComeBackAsWrittenWithZerosKeptAndGapsLeftOut)
{
    const std::vector<std::vector<TAllotCell>> cases = {
        {},
        {{7, 3, 0}},
        // Store 7 has no size 5, store 9 no size 3; fractions, negatives and large ids read back exactly.
        {{7, 3, 2}, {7, 4, 0.1}, {9, 4, -1.5}, {9, 5, 1e6}, {2147483, 4, 1.0 / 3}},
    };
    for (const auto& cells : cases) {
        const std::string text = WriteAllotText(cells);
        SCOPED_TRACE(text);
        EXPECT_TRUE(Same(ReadAllotText(text), cells));
    }
    EXPECT_EQ(WriteAllotText({{7, 3, 2}, {7, 4, 0}, {9, 4, 5}}), "3,4|7:2,0;9:,5");
}

TEST(AllotText, TextsNotInTheFormAreRefused)
{
    for (const char* text : {"", "3,4", "x|", "3|a:1", "3|7:1,2", "3|7:nan", "3|7:inf", "3|7:1x", "3|7", "3|7:1;",
                             "3|7:1e999", "3,|7:1"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ReadAllotText(text), std::invalid_argument);
    }
}

}  // namespace
