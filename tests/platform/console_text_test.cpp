/*
 * Checks three text helpers: one drops leading markers, one converts text into a bounded output
 * buffer, and one appends typed lines to a fixed command buffer. The conversion cases go through a
 * shared helper that compares the returned length with the terminated string. The buffer cases sit
 * right at the size limits.
 */
#include "platform/common/console_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::string convert(const std::string& text, std::size_t bufferBytes = CONSOLE_APPEND_BUFFER_BYTES) {
    std::vector<char> buffer(bufferBytes);
    const std::int32_t length = Sys_ConvertConsoleText(text.c_str(), buffer);
    EXPECT_EQ(static_cast<std::size_t>(length), std::string(buffer.data()).size());
    return buffer.data();
}
} // namespace

TEST(ConsoleText, PrefixesAreDroppedInOrder) {
    EXPECT_STREQ(Sys_StripConsolePrefixes("[skipnotify]*hello"), "hello");
    // The bracketed marker is looked for before the star, so here only the star goes and the
    // marker behind it stays.
    EXPECT_STREQ(Sys_StripConsolePrefixes("*[skipnotify]x"), "[skipnotify]x");
    EXPECT_STREQ(Sys_StripConsolePrefixes("[SKIPNOTIFY]x"), "[SKIPNOTIFY]x");
    EXPECT_STREQ(Sys_StripConsolePrefixes("**x"), "*x");
}

TEST(ConsoleText, LineBreaksAndColourCodes) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Newline then return counts as one break, but return then newline as two. In "^^1x" the first
    // caret stays because another caret follows it, then "^1" is dropped.
    const Case cases[] = {
        {"a\nb", "a\r\nb"},
        {"a\rb", "a\r\nb"},
        {"a\r\nb", "a\r\n\r\nb"},
        {"a\n\rb", "a\r\nb"},
        {"^1red", "red"},
        {"^^1x", "^x"},
        {"end^", "end^"},
        {"^^", "^^"},
        {"plain text", "plain text"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert(c.in), c.out) << c.in;
    }
}

TEST(ConsoleText, LongTextKeepsItsEnd) {
    std::string text(CONSOLE_APPEND_MAX_INPUT + 10, 'a');
    text.replace(0, 10, "0123456789");
    text.back() = 'z';
    const std::string out = convert(text);
    EXPECT_EQ(out.size(), static_cast<std::size_t>(CONSOLE_APPEND_MAX_INPUT));
    // The ten digits were the front of the text, so the cut removed exactly those.
    EXPECT_EQ(out.front(), 'a');
    EXPECT_EQ(out.back(), 'z');
}

TEST(ConsoleText, OutputNeverOverrunsAndNeverSplitsABreak) {
    EXPECT_EQ(convert("abcdef", 4), "abc");
    // Four bytes hold three characters and the terminator. After "ab" one place is left, too small
    // for a two-byte break, and the output stops there.
    EXPECT_EQ(convert("ab\ncd", 4), "ab");
    EXPECT_EQ(convert("\n\n\n", 6), "\r\n\r\n");
    EXPECT_EQ(convert("x", 1), "");
    // Every input character a break: the result is twice as long, capped by the buffer.
    const std::string out = convert(std::string(CONSOLE_APPEND_MAX_INPUT, '\n'));
    EXPECT_EQ(out.size(), static_cast<std::size_t>(CONSOLE_APPEND_MAX_INPUT) * 2);
}

TEST(ConsoleText, TypedLinesAreBoundedAndEachEndsInABreak) {
    char text[CONSOLE_COMMAND_TEXT_BYTES] = "";
    Sys_AppendCommandLine(text, "quit");
    EXPECT_STREQ(text, "quit\n");
    Sys_AppendCommandLine(text, "map x");
    EXPECT_STREQ(text, "quit\nmap x\n");

    // Lines past the limit are cut, then take nothing, and the length never passes the buffer.
    char full[CONSOLE_COMMAND_TEXT_BYTES] = "";
    const std::string longLine(1023, 'x');
    for (int i = 0; i < 10; ++i) {
        Sys_AppendCommandLine(full, longLine.c_str());
        ASSERT_LT(std::string(full).size(), sizeof(full));
    }
    const std::string result = full;
    // The first line alone fills the limit. Ten calls leave only four breaks, so the later ones
    // add nothing.
    EXPECT_EQ(result.substr(0, CONSOLE_COMMAND_TEXT_LIMIT), std::string(CONSOLE_COMMAND_TEXT_LIMIT, 'x'));
    EXPECT_EQ(result.substr(CONSOLE_COMMAND_TEXT_LIMIT), std::string(4, '\n'));
}
