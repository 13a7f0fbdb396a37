// Rules of the master-data windows without widgets: the salesperson's rights string.
#include <gtest/gtest.h>

#include "domain/EmployRights.h"

namespace {

TEST(EmployRights, BlankOrShortStringsArePaddedBeforeUse)
{
    struct Case { std::string in; size_t ones; };
    const Case cases[] = {{"", 0}, {"   ", 0}, {"1", 1}, {"11", 2}, {std::string(180, '1'), 180}};
    for (const Case& c : cases) {
        const std::string out = PaddedEmployRights(c.in);
        EXPECT_GE(out.size(), kEmployRightsLength) << c.in;
        EXPECT_EQ(static_cast<size_t>(std::count(out.begin(), out.end(), '1')), c.ones) << c.in;
    }
    // the highest box lies past the end of a short string: read as off, written after padding
    EXPECT_FALSE(EmployRightOn("1111", 29));
    EXPECT_TRUE(EmployRightOn(WithEmployRights("1111", {{29, true}}), 29));
}

TEST(EmployRights, OnlyTheBoxesPositionsChange)
{
    std::string stored(kEmployRightsLength, '0');
    for (int c : {8, 9, 10, 17, 22, 30, 147}) stored[c - 1] = '1';   // characters without a box
    std::map<int, bool> boxes;
    for (const auto& [character, caption] : EmployRightBoxes()) boxes[character] = character % 2 == 1;
    const std::string out = WithEmployRights(stored, boxes);
    for (int c = 1; c <= static_cast<int>(kEmployRightsLength); ++c) {
        const bool boxed = boxes.count(c) > 0;
        EXPECT_EQ(EmployRightOn(out, c), boxed ? c % 2 == 1 : EmployRightOn(stored, c)) << c;
    }
    EXPECT_EQ(EmployRightBoxes().size(), 22u);
    EXPECT_EQ(EmployRightBoxes().back().first, 29);
}

}  // namespace
