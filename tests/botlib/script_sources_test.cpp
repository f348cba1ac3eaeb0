/*
 * Checks the library's script-source calls through its API table: loading a file as a numbered
 * source, reading its tokens, asking for its name and line, freeing it, and sharing global
 * defines. Each test first writes small files into the fixture's environment, then loads them by
 * name and compares return codes and token contents. Zero is the failure result for loads, reads
 * and frees alike, so a valid handle is never zero.
 */
#include <cstring>

#include "botlib_fixture.h"

namespace botlibtest {
namespace {

using ScriptSourcesTest = BotLibFixture;

TEST_F(ScriptSourcesTest, HandlesRunFromOneToSixtyThree) {
    env.writeGameFile("scripts/a.txt", "x");
    for (std::int32_t expected = 1; expected <= 63; ++expected) {
        // Nothing is freed here, so the same file ends up open 63 times, each time under its own
        // handle.
        ASSERT_EQ(api->BotLibSourceLoad("scripts/a.txt"), expected);
    }
    EXPECT_EQ(api->BotLibSourceLoad("scripts/a.txt"), 0);
    EXPECT_EQ(api->BotLibSourceFree(5), 1);
    EXPECT_EQ(api->BotLibSourceFree(5), 0);
    // Handle 5 is the only free one, so the next load has to take it.
    EXPECT_EQ(api->BotLibSourceLoad("scripts/a.txt"), 5);
    botlib_script_token_t token{};
    // Covers both neighbours of the valid range 1 to 63 and a negative number.
    for (const std::int32_t bad : {0, 64, -1}) {
        EXPECT_EQ(api->BotLibSourceFree(bad), 0);
        EXPECT_EQ(api->BotLibSourceReadToken(bad, &token), 0);
        EXPECT_EQ(api->BotLibSourceFileLine(bad, token.text, &token.type), 0);
    }
    EXPECT_EQ(api->BotLibSourceLoad("scripts/missing.txt"), 0);
}

TEST_F(ScriptSourcesTest, TokensReachTheModuleWithoutStringQuotes) {
    env.writeGameFile("menu.txt", "\"title\" 'c' 2.5\nname");
    const std::int32_t handle = api->BotLibSourceLoad("menu.txt");
    ASSERT_NE(handle, 0);
    botlib_script_token_t token{};
    ASSERT_EQ(api->BotLibSourceReadToken(handle, &token), 1);
    EXPECT_STREQ(token.text, "title");
    EXPECT_EQ(token.type, 1);
    ASSERT_EQ(api->BotLibSourceReadToken(handle, &token), 1);
    // Only double quotes are stripped; single quotes stay in the text.
    EXPECT_STREQ(token.text, "'c'");
    ASSERT_EQ(api->BotLibSourceReadToken(handle, &token), 1);
    EXPECT_EQ(token.floatvalue, 2.5f);
    EXPECT_EQ(token.intvalue, 2);
    ASSERT_EQ(api->BotLibSourceReadToken(handle, &token), 1);
    char name[65];
    std::int32_t line = 0;
    EXPECT_EQ(api->BotLibSourceFileLine(handle, name, &line), 1);
    EXPECT_STREQ(name, "menu.txt");
    EXPECT_EQ(line, 2);
    EXPECT_EQ(api->BotLibSourceReadToken(handle, &token), 0);
    // A read past the end also empties the token, so the previous text does not linger.
    EXPECT_EQ(token.type, 0);
    EXPECT_STREQ(token.text, "");
}

TEST_F(ScriptSourcesTest, GlobalDefinesReachLaterSourcesAndOutliveTheirClearing) {
    env.writeGameFile("defs.h", "#define MAXBOTS 16\n#define TWICE MAXBOTS\nTWICE");
    env.writeGameFile("use.txt", "MAXBOTS");
    const std::int32_t before = api->BotLibSourceLoad("use.txt");
    ASSERT_EQ(api->BotLibGlobalDefinesLoad("defs.h"), 1);
    const std::int32_t after = api->BotLibSourceLoad("use.txt");
    botlib_script_token_t token{};
    // This source was loaded before the defines and is read after them, yet its token stays
    // unexpanded: what counts is the time of loading.
    ASSERT_EQ(api->BotLibSourceReadToken(before, &token), 1);
    EXPECT_STREQ(token.text, "MAXBOTS");
    // clearing the table while a source still links its defines leaves that source working
    EXPECT_EQ(api->BotLibGlobalDefinesClear(), 0);
    ASSERT_EQ(api->BotLibSourceReadToken(after, &token), 1);
    // TWICE plays no part here; MAXBOTS alone expands to 16.
    EXPECT_STREQ(token.text, "16");
    const std::int32_t cleared = api->BotLibSourceLoad("use.txt");
    ASSERT_EQ(api->BotLibSourceReadToken(cleared, &token), 1);
    EXPECT_STREQ(token.text, "MAXBOTS");
}

TEST_F(ScriptSourcesTest, FileLineWritesAtMostSixtyFourBytes) {
    const std::string longName = std::string(70, 'n') + ".txt";
    env.writeGameFile(longName, "x");
    const std::int32_t handle = api->BotLibSourceLoad(longName.c_str());
    // a name this long does not fit the library's paths, so the file is not opened at all
    EXPECT_EQ(handle, 0);
    // 59 letters and the four of the extension make 63, which with the terminator fills 64 bytes.
    const std::string name63 = std::string(59, 'm') + ".txt";
    env.writeGameFile(name63, "x");
    const std::int32_t fits = api->BotLibSourceLoad(name63.c_str());
    ASSERT_NE(fits, 0);
    char buffer[80];
    // The filler makes an overrun visible: index 64 is the first byte that must keep its mark.
    std::memset(buffer, '#', sizeof(buffer));
    std::int32_t line = 0;
    EXPECT_EQ(api->BotLibSourceFileLine(fits, buffer, &line), 1);
    EXPECT_EQ(std::strlen(buffer), 63u);
    EXPECT_EQ(buffer[64], '#');
}

TEST_F(ScriptSourcesTest, ShutdownReportsOpenSourcesAndKeepsThem) {
    env.writeGameFile("open.txt", "a b");
    ASSERT_EQ(api->BotLibStartUp(), 0);
    const std::int32_t handle = api->BotLibSourceLoad("open.txt");
    // The source is deliberately left unfreed, so shutdown has something to report and the handle
    // can be read afterwards.
    ASSERT_EQ(api->BotLibShutdown(), 0);
    EXPECT_TRUE(Printed("3:file open.txt still open in precompiler"));
    botlib_script_token_t token{};
    EXPECT_EQ(api->BotLibSourceReadToken(handle, &token), 1);
}

} // namespace
} // namespace botlibtest
