#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <utility>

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

// Cells in any order, a store's apart and its sizes in another order than the store's before, each land under
// their store and size: stores and sizes in the order first met.
TEST(AllotText, CellsInAnyOrderLandUnderTheirStoreAndSize)
{
    EXPECT_EQ(WriteAllotText({{1, 3, 1}, {2, 4, 2}, {1, 4, 3}, {2, 3, 4}, {1, 5, 5}, {3, 5, 6}, {3, 3, 7}}),
              "3,4,5|1:1,3,5;2:4,2,;3:7,,6");
}

// Every quantity reads back as the number written, whole or not, signed, with more digits than a whole number
// of 64 bits holds, or beyond what a double holds exactly.
TEST(AllotText, EveryQuantityReadsBackAsWritten)
{
    for (const double n : {0.0, -0.0, 1.0, 99999.0, 100000.0, 123456.0, -1.0, -100000.0, 0.5, 1e15, 1e20,
                           123456789012345.0, 1234567890123456789.0, 2.5e-7}) {
        SCOPED_TRACE(n);
        const std::vector<TAllotCell> cells = ReadAllotText(WriteAllotText({{7, 3, n}}));
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells[0].Num, n);
        EXPECT_EQ(std::signbit(cells[0].Num), std::signbit(n));
    }
    for (const auto& [text, n] : std::vector<std::pair<const char*, double>>{
             {"3|7:100000000000000000000", 1e20}, {"3|7:0000000000000000000012", 12}, {"3|7:007", 7}, {"3|7:-0", -0.0}}) {
        SCOPED_TRACE(text);
        const std::vector<TAllotCell> cells = ReadAllotText(text);
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells[0].Num, n);
        EXPECT_EQ(std::signbit(cells[0].Num), std::signbit(n));
    }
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
