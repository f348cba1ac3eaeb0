// The small services and the decisions inside them.
#include "platform/common/system_services.h"
#include "platform/sys.h"

#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

// Most tests hand a plain decision function its numbers or text and compare the answer, so the
// machine's memory, clipboard and Windows version play no part. The user name, path and folder
// tests ask the real system instead, and the last one goes through a console setting that must be
// assigned before the call.
TEST(SystemServices, RoundVectorHalvesToEven) {
    struct Case {
        float in[3];
        float out[3];
    };
    const Case cases[] = {
        {{0.5f, 1.5f, -2.5f}, {0.0f, 2.0f, -2.0f}},
        {{2.5f, -0.5f, 3.4999f}, {2.0f, -0.0f, 3.0f}},
        {{-1.51f, 1e9f, 7.0f}, {-2.0f, 1e9f, 7.0f}},
    };
    for (const Case& c : cases) {
        float v[3] = {c.in[0], c.in[1], c.in[2]};
        Sys_RoundVector(v);
        for (int i = 0; i < 3; ++i) {
            // Float comparison takes -0.0 and 0.0 as equal, so the -0.5 case checks the rounding
            // but not the sign of the zero.
            EXPECT_EQ(v[i], c.out[i]) << "component " << i << " of " << c.in[i];
        }
    }
}

TEST(SystemServices, LowMemoryAtOrBelow128MegabytesOrWhenSet) {
    EXPECT_EQ(Sys_LowMemoryFor(134217728, 0), 1);
    EXPECT_EQ(Sys_LowMemoryFor(134217729, 0), 0);
    // 64 GB is far above the limit, so only the non-zero setting can make this low memory.
    EXPECT_EQ(Sys_LowMemoryFor(1ull << 36, 1), 1);
    EXPECT_EQ(Sys_LowMemoryFor(0, 0), 1);
}

TEST(SystemServices, ClipboardKeepsTheFirstLine) {
    // A break at the very start does not end the line: the cut comes at the next break after some
    // text, so "\nsecond\nthird" keeps "\nsecond" and a lone "\n" stays whole.
    const std::pair<const char*, const char*> cases[] = {
        {"first\nsecond", "first"},
        {"\nsecond\nthird", "\nsecond"},
        {"a\rb", "a"},
        {"bs\bx", "bs"},
        {"", ""},
        {"\n", "\n"},
        {"plain", "plain"},
    };
    for (const auto& [in, out] : cases) {
        char text[32];
        std::strcpy(text, in);
        Sys_CutClipboardLine(text);
        EXPECT_STREQ(text, out);
    }
}

TEST(SystemServices, ArchFromTheWindowsVersion) {
    EXPECT_STREQ(Sys_ArchForVersion(1, 1110), "win95");
    EXPECT_STREQ(Sys_ArchForVersion(1, 1111), "win95 osr2.x");
    EXPECT_STREQ(Sys_ArchForVersion(1, 1997), "win95 osr2.x");
    EXPECT_STREQ(Sys_ArchForVersion(1, 1998), "win98");
    EXPECT_STREQ(Sys_ArchForVersion(1, 0x04100000 + 1000), "win95"); // only the low 16 bits count
    EXPECT_STREQ(Sys_ArchForVersion(2, 1), "winnt");
    EXPECT_STREQ(Sys_ArchForVersion(3, 1), "unknown Windows variant");
}

TEST(SystemServices, ALocalisedTextGetsItsNumberButNeverReadsArguments) {
    // Only the first %d or %i takes the number and %% becomes one percent sign; every other
    // conversion here stays as plain text.
    const std::pair<const char*, const char*> cases[] = {
        {"Only %d MB free", "Only 128 MB free"},
        {"%i%% of %d", "128% of %d"},
        {"%s %n %x %d", "%s %n %x 128"},
        {"no number", "no number"},
        {"trailing %", "trailing %"},
    };
    for (const auto& [text, expected] : cases) {
        char out[64];
        Sys_SubstituteNumber(out, sizeof(out), text, 128);
        EXPECT_STREQ(out, expected);
    }
    // Room for five characters and the terminator, so "128 MB left" ends after the M.
    char small[6];
    Sys_SubstituteNumber(small, sizeof(small), "%d MB left", 128);
    EXPECT_STREQ(small, "128 M");
}

TEST(SystemServices, TheCommandLineIsCutTo1023Characters) {
    static char kept[SYS_COMMAND_LINE_BYTES];
    const std::string longLine(2000, 'x');
    Sys_KeepCommandLine(kept, longLine.c_str());
    EXPECT_EQ(std::strlen(kept), 1023u);
    // A shorter line must fully replace the 1023 characters kept before it.
    Sys_KeepCommandLine(kept, "+set a b");
    EXPECT_STREQ(kept, "+set a b");
}

TEST(SystemServices, UserNameAndPaths) {
    EXPECT_GT(std::strlen(Sys_GetUserName()), 0u);
    // The home path is null but the CD path is an empty string, so a caller must test the first
    // before using it as text.
    EXPECT_EQ(Sys_UserHomePath(), nullptr);
    EXPECT_STREQ(Sys_EmptyCDPath(), "");
    EXPECT_EQ(std::filesystem::path(Sys_CurrentDirPath()), std::filesystem::current_path());
}

TEST(SystemServices, MakeDirectory) {
    TempFolder root;
    const std::string folder = root.path() + "/new";
    EXPECT_EQ(Sys_MakeDirectory(folder.c_str()), 1);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(Sys_MakeDirectory(folder.c_str()), 1); // already there
    root.write("file", "x");
    EXPECT_EQ(Sys_MakeDirectory((root.path() + "/file").c_str()), 0);
    // Only the last folder of a path is created; a missing parent makes the call fail.
    EXPECT_EQ(Sys_MakeDirectory((root.path() + "/missing/child").c_str()), 0);
}

TEST(SystemServices, LowMemoryReadsItsSettingOnce) {
    Cvar_Assign("sys_lowmem", "1");
    EXPECT_EQ(Sys_IsLowMemory(), 1);
    EXPECT_NE(Cvar_Lookup("sys_lowmem"), nullptr);
}
