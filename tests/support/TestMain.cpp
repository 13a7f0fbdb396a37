// The main of every test program that has none of its own.
#include <gtest/gtest.h>

#include "tests/support/TestProgramFolder.h"

int main(int argc, char** argv)
{
    TTestProgramFolder folder;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
