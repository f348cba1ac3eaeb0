// A fatal error prints its text and ends the process through the normal quit, with a non-zero code.
#include "platform/sys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

TEST(FatalErrorDeathTest, PrintsAndExitsNonZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Sys_FatalError("disk %s at %d%%", "full", 100), testing::ExitedWithCode(1), "disk full at 100%");
}

TEST(FatalErrorDeathTest, WhatOpenFilesStillHeldReachesThem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The same name in the child that runs the statement: the working folder is the test's.
    const std::filesystem::path path = std::filesystem::current_path() / "fatal_error_open_file.txt";
    std::filesystem::remove(path);
    const auto writeThenFail = [&] {
        std::FILE* file = std::fopen(path.string().c_str(), "wb");
        std::fputs("written before the error", file); // stays in the stream's buffer
        Sys_FatalError("stopped");
    };
    EXPECT_EXIT(writeThenFail(), testing::ExitedWithCode(1), "stopped");
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "written before the error");
    in.close();
    std::filesystem::remove(path);
}
