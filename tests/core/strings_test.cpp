#include "core/common/common.h"
#include "core/strings/strings.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

TEST(Strings, TemporaryFormatsCutAt31998Characters) {
    const std::string longText(40000, 'x');
    EXPECT_EQ(std::strlen(Str_FormatTemp("%s", longText.c_str())), 31998u);
    EXPECT_STREQ(Str_FormatTemp("%d-%s", 7, "ok"), "7-ok");
}

TEST(Strings, BoundedCopyZeroFillsAndTerminates) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    Jx_strncpyz(buffer, "abcdef", 4);
    EXPECT_STREQ(buffer, "abc");
    Jx_strncpyz(buffer, "ab", 8);
    EXPECT_EQ(std::string(buffer, 8), std::string("ab\0\0\0\0\0\0", 8));

    EXPECT_DEATH(Jx_strncpyz(buffer, nullptr, 4), "Jx_strncpyz: NULL src");
    EXPECT_DEATH(Jx_strncpyz(nullptr, "a", 4), "Jx_strncpyz: NULL dest");
    EXPECT_DEATH(Jx_strncpyz(buffer, "a", 0), "Jx_strncpyz: destsize < 1");
}

TEST(Strings, ConcatenationStopsAtTheSizeAndOnlyAnOverflowIsFatal) {
    char buffer[8] = "abc";
    Jx_strcat(buffer, 4, "def"); // full but sound: nothing more fits, nothing breaks
    EXPECT_STREQ(buffer, "abc");
    Jx_strcat(buffer, 6, "def");
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_DEATH(Jx_strcat(buffer, 5, "x"), "Jx_strcat: already overflowed");
}

TEST(Strings, ComparisonFoldsOnlyDifferingLetters) {
    struct Case {
        const char* a;
        const char* b;
        int n;
        int folded;
        int exact;
    };
    const Case cases[] = {
        {"abc", "ABD", 99999, -1, 1}, {"_a", "Aa", 99999, 1, 1},    {"Maps/A.bsp", "maps/a.BSP", 99999, 0, -1},
        {"abcX", "ABCy", 3, 0, 1},    {"ab", "abc", 99999, -1, -1}, {"\xe9", "a", 99999, -1, -1},
        {nullptr, "a", 5, -1, -1},    {"a", nullptr, 5, 1, 1},      {nullptr, nullptr, 5, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str_ICompareN(c.a, c.b, c.n), c.folded) << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
        EXPECT_EQ(Str_CompareN(c.a, c.b, c.n), c.exact) << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
    }
    EXPECT_EQ(Str_ICompare(nullptr, nullptr), -1);
    EXPECT_EQ(Str_ICompare("x", "X"), 0);
}

TEST(Strings, CaseAndColours) {
    char text[] = "MiXed_9\xc4";
    EXPECT_STREQ(Str_ToUpper(text), "MIXED_9\xc4");
    EXPECT_STREQ(Str_ToLower(text), "mixed_9\xc4");

    char colours[] = "^1Hi^^7";
    EXPECT_STREQ(Str_StripColors(colours), "Hi^");
    char controls[] = "a\tb\x7f\xff^";
    EXPECT_STREQ(Str_StripColors(controls), "ab^");
    EXPECT_EQ(Str_VisibleLength("^1Hi^^7"), 3);
    EXPECT_EQ(Str_VisibleLength(nullptr), 0);
}

TEST(Strings, PathsLookOnlyAtTheLastComponent) {
    char path[16] = "maps.d/base";
    Path_AddDefaultExtension(path, sizeof(path), ".bsp");
    EXPECT_STREQ(path, "maps.d/base.bsp");
    Path_AddDefaultExtension(path, sizeof(path), ".bsp");
    EXPECT_STREQ(path, "maps.d/base.bsp");

    char out[16];
    Path_RemoveExtension("maps.d/base.bsp", out, sizeof(out));
    EXPECT_STREQ(out, "maps.d/base");
    Path_RemoveExtension("maps.d/base", out, sizeof(out));
    EXPECT_STREQ(out, "maps.d/base");
    Path_RemoveExtension("a/verylongname.txt", out, 6);
    EXPECT_STREQ(out, "a/ver");
    EXPECT_STREQ(Path_SkipDirectories("a/b/c.txt"), "c.txt");
    EXPECT_STREQ(Path_SkipDirectories("c.txt"), "c.txt");
    EXPECT_EQ(Bytes_Swap16(0x4e84), 0x844e);
}

TEST(Strings, NameHashUsesSignedBytesAndArithmeticShifts) {
    // Worked by hand: 'a' * 119 + 'b' * 120 = 11543 + 11760 = 23303.
    const std::int32_t ab = 23303;
    EXPECT_EQ(Com_NameHash("ab", 64), ab ^ (ab >> 10) ^ (ab >> 20));
    EXPECT_EQ(Com_NameHash("abc", 2), Com_NameHash("ab", 64));
    // A byte above 127 counts as negative, so the sum and its shifts are negative too.
    const std::int32_t high = -23 * 119; // 0xe9 as a signed byte
    EXPECT_EQ(Com_NameHash("\xe9", 8), high ^ (high >> 10) ^ (high >> 20));
    EXPECT_EQ(Com_NameHash("", 8), 0);
}

// Every table hashes through one sum; its rules are checked against the sum written out here.
TEST(Strings, NameSumRulesFoldCaseSlashesAndExtensions) {
    const auto plain = [](std::string_view name) {
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < name.size(); ++i) {
            sum += static_cast<std::int64_t>(i + 119) * static_cast<signed char>(name[i]);
        }
        return static_cast<std::uint32_t>(sum & 0xffffffff);
    };
    struct Case {
        std::string_view name;
        nameHashRule_t rule;
        std::string_view readAs;
    };
    const Case cases[] = {
        {"Sound\\Door.wav", NAMEHASH_PATH, "sound/door"},
        {"Sound\\Door.wav", NAMEHASH_FOLD_CASE, "sound\\door.wav"},
        {"Sound\\Door.wav", NAMEHASH_EXACT, "Sound\\Door.wav"},
        {".cfg", NAMEHASH_PATH, ""},
        {"\xE9T\xC9", NAMEHASH_FOLD_CASE, "\xE9t\xC9"}, // only ASCII letters fold
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Com_NameSum(c.name, c.rule), plain(c.readAs)) << c.name << " rule " << c.rule;
    }
    // A name as long as a module may make it: the sum wraps modulo 2^32 (the undefined overflow of a signed sum
    // is what the sanitizers would stop at).
    const std::string longName(100000, '\x80');
    EXPECT_EQ(Com_NameSum(longName, NAMEHASH_EXACT), plain(longName));
    const auto wrapped = static_cast<std::int32_t>(plain(longName));
    EXPECT_EQ(Com_MixNameSum(plain(longName)), wrapped ^ (wrapped >> 10) ^ (wrapped >> 20));
}

TEST(Strings, NumbersReadAsTheCLibraryDoesButSaturate) {
    struct IntCase {
        const char* text;
        std::int32_t value;
    };
    for (const IntCase& c :
         {IntCase{"  42x", 42}, IntCase{"-7", -7}, IntCase{"abc", 0}, IntCase{"", 0}, IntCase{nullptr, 0},
          IntCase{"99999999999", INT32_MAX}, IntCase{"-99999999999999999999999", INT32_MIN}}) {
        EXPECT_EQ(Str_ToInt(c.text), c.value) << (c.text != nullptr ? c.text : "null");
    }
    EXPECT_FLOAT_EQ(Str_ToFloat(" 1.5e2 units"), 150.0F);
    EXPECT_FLOAT_EQ(Str_ToFloat("junk"), 0.0F);
    // Beyond the float range there is no float to convert to, so the reader stops at the largest one.
    EXPECT_EQ(Str_ToFloat("1e300"), FLT_MAX);
    EXPECT_EQ(Str_ToFloat("-1e300"), -FLT_MAX);
    EXPECT_EQ(Str_ToFloat("inf"), FLT_MAX);
    EXPECT_EQ(Str_ToFloat("-infinity"), -FLT_MAX);
    EXPECT_EQ(Str_ToFloat("nan"), 0.0F);
    EXPECT_EQ(Str_ToFloat("-nan(1)"), 0.0F);
}

TEST(Strings, NumbersFormatOnlyIntoIntegerConversions) {
    char out[64];
    const std::array<std::int32_t, 2> numbers = {7, -42};
    struct Case {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"Client %d ping %i", "Client 7 ping -42"},
        {"%s%n%x %d", "%s%n%x 7"},       // nothing but integer conversions is honoured
        {"%3d|%-4d|", "  7|-42 |"},      // flags and widths pass
        {"%d %d %d", "7 -42 %d"},        // a conversion beyond the numbers stays as written
        {"100%% sure %", "100% sure %"}, // a lone '%' at the end stays too
        {"%999999999d", "%999999999d"},  // widths beyond three digits are not conversions
        {"%.500d", "%.500d"},            // nor are precisions
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str_FormatNumbers(out, sizeof(out), c.format, numbers), static_cast<int>(std::strlen(c.expected)));
        EXPECT_STREQ(out, c.expected) << c.format;
    }
    char small[6];
    EXPECT_EQ(Str_FormatNumbers(small, sizeof(small), "abc %d def", numbers), 6);
    EXPECT_STREQ(small, "abc 7");
}

} // namespace
