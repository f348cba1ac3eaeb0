/*
 * Checks the script text scanner, whose functions all work on a cursor the caller owns. Each read
 * moves the cursor past one token, and a read that finds no more text sets it to null, which is
 * what ends the loop in the helper. With line crossing off, a line end comes back as an empty
 * token while the cursor stays valid. The later tests cover the length limit, the skipping
 * functions that share the cursor with the reader, and the compression of a script in place.
 */
#include "core/strings/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every token of the text in order, "<eol>" standing for the empty token of a line end.
std::vector<std::string> tokens(const char* text, bool crossLines) {
    std::vector<std::string> out;
    const char* cursor = text;
    while (cursor != nullptr) {
        const std::string token = Text_ReadToken(&cursor, crossLines);
        // An empty token is ambiguous alone, so the cursor decides: still valid means a line end,
        // null means the text is over.
        if (cursor != nullptr) {
            out.push_back(token.empty() ? "<eol>" : token);
        } else {
            EXPECT_EQ(token, "");
        }
    }
    return out;
}

using Tokens = std::vector<std::string>;

TEST(Tokenizer, LinesCommentsAndQuotes) {
    EXPECT_EQ(tokens("a b\nc", false), (Tokens{"a", "b", "<eol>", "c"}));
    EXPECT_EQ(tokens("a b\nc", true), (Tokens{"a", "b", "c"}));
    // The newline inside the block comment does not count as a line end, so b and c stay
    // neighbours.
    EXPECT_EQ(tokens("a // note\n b /* x\ny */ c", false), (Tokens{"a", "<eol>", "b", "c"}));
    // A quote opens a string only at the start of a token; inside x"y it is an ordinary character.
    EXPECT_EQ(tokens("\"two words\" x\"y \"z", true), (Tokens{"two words", "x\"y", "z"}));
    EXPECT_EQ(tokens("\"unclosed", true), (Tokens{"unclosed"}));
    // The literal is split because "\xffb" would be read as one hex escape.
    EXPECT_EQ(tokens("a\xa0\xff"
                     "b",
                     true),
              (Tokens{"a", "b"})); // bytes 128..255 are blanks
    EXPECT_EQ(tokens("x /* never closed", true), (Tokens{"x"}));
    EXPECT_EQ(tokens("", true), Tokens{});

    const char* none = nullptr;
    EXPECT_STREQ(Text_ReadToken(&none, true), "");
    EXPECT_STREQ(Text_ReadToken(nullptr, true), "");
}

TEST(Tokenizer, LongTokens) {
    const std::string quoted = "\"" + std::string(2000, 'q') + "\" next";
    const char* cursor = quoted.c_str();
    // A quoted token is cut at the limit, yet the cursor still passes the closing quote, so the
    // surplus does not turn up as the next token.
    EXPECT_EQ(std::string(Text_ReadTokenMultiline(&cursor)), std::string(MAX_TOKEN_CHARS, 'q'));
    EXPECT_STREQ(Text_ReadTokenMultiline(&cursor), "next");

    const std::string run = std::string(2000, 'r') + " next";
    cursor = run.c_str();
    // An unquoted run that is too long is not cut but dropped whole, and the cursor still passes
    // it.
    EXPECT_STREQ(Text_ReadTokenMultiline(&cursor), "");
    EXPECT_STREQ(Text_ReadTokenMultiline(&cursor), "next");

    // The longest unquoted token has MAX_TOKEN_CHARS - 1 characters, one fewer than a quoted one
    // may return.
    const std::string exact = std::string(MAX_TOKEN_CHARS - 1, 'e');
    cursor = exact.c_str();
    EXPECT_EQ(std::string(Text_ReadTokenMultiline(&cursor)), exact);
    const std::string tooLong = std::string(MAX_TOKEN_CHARS, 'e');
    cursor = tooLong.c_str();
    EXPECT_STREQ(Text_ReadTokenMultiline(&cursor), "");
}

TEST(Tokenizer, SkippingBlocksLinesAndBlanks) {
    // The depth goes 1, 2, 1, 0, and skipping stops right after the brace that brings it back to
    // 0.
    const char* cursor = "{ a { b } c } after";
    Text_SkipBracedBlock(&cursor);
    EXPECT_STREQ(Text_ReadTokenMultiline(&cursor), "after");

    cursor = "no brace { x } after";
    Text_SkipBracedBlock(&cursor); // the depth never rose: only the first token goes
    EXPECT_STREQ(Text_ReadTokenMultiline(&cursor), "brace");

    cursor = "{ unclosed { ";
    Text_SkipBracedBlock(&cursor);
    EXPECT_EQ(cursor, nullptr);

    cursor = "rest of line\nnext";
    Text_SkipLine(&cursor);
    EXPECT_STREQ(cursor, "next");
    // Without a newline the cursor stops at the terminator and does not become null.
    const char* last = "no newline";
    Text_SkipLine(&last);
    EXPECT_STREQ(last, "");

    bool crossed = false;
    EXPECT_STREQ(Text_SkipBlanks(" \t x", &crossed), "x");
    EXPECT_FALSE(crossed);
    EXPECT_STREQ(Text_SkipBlanks(" \n x", &crossed), "x");
    EXPECT_TRUE(crossed);
    EXPECT_EQ(Text_SkipBlanks("  \n ", &crossed), nullptr);
}

TEST(Tokenizer, CompressingAScript) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Runs of blanks shrink to one space, or to one newline if they hold a line break; blanks at
    // the end vanish. A block comment leaves no separator behind, so a and b join.
    const Case cases[] = {
        {"  a   b\t\tc  ", " a b c"},
        {"a  \r\n\n  b", "a\nb"},
        {"a // comment\nb", "a\nb"},
        {"a/* x\n y */b", "ab"},
        {"x \"keep  // this\"  y", "x \"keep  // this\" y"},
        {"open \"quote", "open \"quote"},
        {"trailing \n\n", "trailing"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        const int length = Text_CompressScript(text.data());
        // Compression shortens the text inside the string's own buffer, so size() still gives the
        // old length; c_str() stops at the new terminator.
        EXPECT_STREQ(text.c_str(), c.out) << c.in;
        EXPECT_EQ(length, static_cast<int>(std::string(c.out).size()));
    }
}

} // namespace
