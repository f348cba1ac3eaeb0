#include "core/strings/strings.h"

#include <gtest/gtest.h>

namespace {

TEST(Wildcard, PatternsMatchTheStartOfTheName) {
    struct Case {
        const char* pattern;
        const char* name;
        bool caseSensitive;
        bool matches;
    };
    const Case cases[] = {
        {"cl_*", "cl_running", false, true},
        {"c?_run", "cl_running", false, true}, // only a prefix has to match
        {"[a-c]x", "bx", true, true},
        {"[a-c]x", "Bx", false, true},
        {"[a-c]x", "Bx", true, false},
        {"[a-c]x", "dx", false, false},
        {"*run*", "cl_running", false, true},
        {"*RUN", "cl_running", false, true},
        {"*RUN", "cl_running", true, false},
        {"*xyz", "cl_running", false, false},
        {"*", "", false, true},
        {"", "anything", false, true},
        {"abc", "ab", false, false},
        {"ab?", "ab", false, true}, // '?' at the end of the name matches nothing and moves nothing
        {"ab?c", "ab", false, false},
        {"*a*b", "xxaxxb", false, true},
        {"*b*a", "xxaxxb", false, false},
        {"[]x", "]x", false, false},  // a lone ']' closes the class at once
        {"[]]]x", "]x", false, true}, // "]]" stands for ']'
        {"[[[]x", "[x", false, true}, // "[[" stands for '['
        {"[xyz", "y", false, true},   // a class running to the end of the pattern still matches
        {"[xyz", "q", false, false},
        {"[a-]x", "-x", false, true}, // '-' before the closing ']' is itself a member
        {"a[b-d]", "a", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Com_MatchPattern(c.pattern, c.name, c.caseSensitive), c.matches)
            << "'" << c.pattern << "' on '" << c.name << "'";
    }
}

TEST(Wildcard, PathPatternsTreatColonsAndBackslashesAsSlashes) {
    EXPECT_TRUE(Com_MatchPathPattern("maps/*.bsp", "maps\\kzdm1.bsp", false));
    EXPECT_TRUE(Com_MatchPathPattern("c:x\\*", "c/x/y", false));
    EXPECT_FALSE(Com_MatchPathPattern("maps/*.bsp", "models/a.md3", false));
    // Long paths are matched whole: a cut copy would drop the end that decides.
    const std::string longPath = std::string(200, 'd') + "\\short.cfg";
    EXPECT_TRUE(Com_MatchPathPattern("*.cfg", longPath.c_str(), false));
    EXPECT_FALSE(Com_MatchPathPattern((std::string(63, 'd') + "*.txt").c_str(), longPath.c_str(), false));
}

TEST(Wildcard, SubstringSearch) {
    const char* text = "Hello World";
    EXPECT_EQ(Com_FindSubstring(text, "World", true), text + 6);
    EXPECT_EQ(Com_FindSubstring(text, "WORLD", false), text + 6);
    EXPECT_EQ(Com_FindSubstring(text, "WORLD", true), nullptr);
    EXPECT_EQ(Com_FindSubstring(text, "ldx", false), nullptr);
}

} // namespace
