#include "core/strings/strings.h"

#include <gtest/gtest.h>

TEST(Strings, CaseBlindCompare) {
    EXPECT_EQ(Str_ICompare("Maps/A.bsp", "maps/a.BSP"), 0);
    EXPECT_EQ(Str_ICompare("a", nullptr), -1);
    EXPECT_LT(Str_ICompare("abc", "abd"), 0);
    EXPECT_EQ(Str_ICompareN("abcX", "ABCy", 3), 0);
}
