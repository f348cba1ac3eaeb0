// A fatal error prints its text and ends the process at once with a non-zero code.
#include "platform/sys.h"

#include <gtest/gtest.h>

TEST(FatalErrorDeathTest, PrintsAndExitsNonZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Sys_FatalError("disk %s at %d%%", "full", 100), testing::ExitedWithCode(1), "disk full at 100%");
}
