/*
 * Checks that size column names built by SizeColumnName are read back by ParseSizeColumn with the
 * same block and size id, and that other names are rejected. The expected names are "S_<size>" and
 * "S_<block>_<size>". A block of "0" or "" gives the single-block form with an empty block.
 * IsSizeField only checks that a name has the size column shape, so a name can pass it and still
 * fail ParseSizeColumn.
 */
#include <gtest/gtest.h>

#include "core/SizeColumn.h"

namespace {

TEST(SizeColumn, NamesRoundTripThroughTheParser)
{
    struct Case { std::string name; std::string block; int size; };
    const Case cases[] = {
        {SizeColumnName(12), "", 12},
        {SizeColumnName("7"), "", 7},
        {SizeColumnName("0", "7"), "", 7},       // block "0" is the single-block form
        {SizeColumnName("", "7"), "", 7},
        {SizeColumnName("3", "15"), "3", 15},
        {SizeColumnName("A", "15"), "A", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(IsSizeField(c.name));
        const auto parsed = ParseSizeColumn(c.name);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->Block, c.block);
        EXPECT_EQ(parsed->SizeId, c.size);
    }
    // The exact spellings: the other cases only check a round trip, so a change to the prefix or
    // separator would pass them but not these two lines.
    EXPECT_EQ(SizeColumnName(12), "S_12");
    EXPECT_EQ(SizeColumnName("3", "15"), "S_3_15");
}

TEST(SizeColumn, OtherNamesAreNotSizeColumns)
{
    for (const char* name : {"", "S", "iNum", "SellId", "cInvCode", "_S_1", "s_9"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsSizeField(name));
        EXPECT_FALSE(ParseSizeColumn(name).has_value());
    }
    // Size-column shaped but without a size id at the end: recognised as a size column, not parsed.
    for (const char* name : {"S_", "S_x", "S_3_", "S__4", "S_12a", "S_99999999999"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ParseSizeColumn(name).has_value());
    }
}

}  // namespace
