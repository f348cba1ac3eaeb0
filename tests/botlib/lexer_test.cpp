/*
 * Short script texts go through one helper that loads them, reads tokens until a read returns 0
 * and hands the tokens back for comparison. Errors do not come back as values: they show as
 * missing tokens and as messages in the fixture's print record. A test that looks for a message
 * therefore clears that record first, so that an earlier message cannot satisfy it.
 */
#include <cstring>

#include "botlib/script/lexer.h"
#include "botlib_fixture.h"

namespace botlibtest {
namespace {

using LexerTest = BotLibFixture;

// The subtype depends on the type: the length for names and for strings with their quotes, LEXNUM_
// bits for numbers, the punctuation's own number for punctuation. The two values are compared for
// numbers alone, so other rows carry zeros.
struct expectedToken {
    const char* text;
    std::int32_t type;
    std::int32_t subtype;
    std::uint32_t intvalue;
    double floatvalue;
};

std::vector<lexer_token_t> lex(std::string_view text, std::int32_t flags = 0) {
    lexer_script_t* script = Lexer_LoadMemory(text.data(), static_cast<std::int32_t>(text.size()), "t");
    // Flags go in before the first read, since they change how tokens are formed.
    Lexer_SetFlags(script, flags);
    std::vector<lexer_token_t> tokens;
    lexer_token_t token;
    while (Lexer_ReadToken(script, &token) != 0) {
        tokens.push_back(token);
    }
    Lexer_Free(script);
    return tokens;
}

// Edge cases worth knowing: 4294967297 is 2^32 + 1 and wraps to 1, in the float value too. A float
// takes no suffix, so "1.5u" leaves "u" as a name. "0.5" keeps the octal bit of its leading 0. In
// the string, \65 is decimal and \x41 hex, both giving 'A'. Bytes above 127 are skipped like white
// space, and an unclosed comment simply ends the text.
TEST_F(LexerTest, TokensOfEveryKind) {
    constexpr std::int32_t INT = LEXNUM_INTEGER;
    const struct {
        const char* input;
        std::vector<expectedToken> tokens;
    } cases[] = {
        {"a//b x/y @name", {{"a//b", 4, 4, 0, 0}, {"x/y", 4, 3, 0, 0}, {"@name", 4, 5, 0, 0}}},
        {"1.", {{"1.", 3, LEXNUM_DECIMAL | LEXNUM_FLOAT, 1, 1.0}}},
        {"0.5", {{"0.5", 3, LEXNUM_OCTAL | LEXNUM_FLOAT, 0, 0.5}}},
        {"0", {{"0", 3, LEXNUM_OCTAL | INT, 0, 0}}},
        {"10UL", {{"10", 3, LEXNUM_DECIMAL | LEXNUM_UNSIGNED | LEXNUM_LONG | INT, 10, 10}}},
        {"1.5u", {{"1.5", 3, LEXNUM_DECIMAL | LEXNUM_FLOAT, 1, 1.5}, {"u", 4, 1, 0, 0}}},
        {"0xFF 0xff", {{"0xFF", 3, LEXNUM_HEX | INT, 255, 255}, {"0xff", 3, LEXNUM_HEX | INT, 255, 255}}},
        {"0b101 017 .25",
         {{"0b101", 3, LEXNUM_BINARY | INT, 5, 5},
          {"017", 3, LEXNUM_OCTAL | INT, 15, 15},
          {".25", 3, LEXNUM_DECIMAL | LEXNUM_FLOAT, 0, 0.25}}},
        {"1.2.3", {{"1.2.3", 3, LEXNUM_DECIMAL | LEXNUM_FLOAT, 0, 1.2}}},
        {"4294967297", {{"4294967297", 3, LEXNUM_DECIMAL | INT, 1, 1}}},
        {">>= >> =", {{">>=", 5, 1, 0, 0}, {">>", 5, 21, 0, 0}, {"=", 5, 31, 0, 0}}},
        {"\"ab\" \n \"cd\"", {{"\"abcd\"", 1, 6, 0, 0}}},
        {"'x' \"\\65\\x41\\n\"", {{"'x'", 2, 3, 0, 0}, {"\"AA\n\"", 1, 5, 0, 0}}},
        {"a \x80\xff b", {{"a", 4, 1, 0, 0}, {"b", 4, 1, 0, 0}}},
        {"x /* open", {{"x", 4, 1, 0, 0}}},
    };
    for (const auto& c : cases) {
        const std::vector<lexer_token_t> tokens = lex(c.input);
        // Asserted, not expected, because the loop below indexes both lists by the same counter.
        ASSERT_EQ(tokens.size(), c.tokens.size()) << c.input;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const expectedToken& e = c.tokens[i];
            EXPECT_STREQ(tokens[i].text, e.text) << c.input;
            EXPECT_EQ(tokens[i].type, e.type) << c.input << " " << e.text;
            EXPECT_EQ(tokens[i].subtype, e.subtype) << c.input << " " << e.text;
            if (e.type == LEXTOKEN_NUMBER) {
                EXPECT_EQ(tokens[i].intvalue, e.intvalue) << c.input;
                EXPECT_DOUBLE_EQ(tokens[i].floatvalue, e.floatvalue) << c.input;
            }
        }
    }
    EXPECT_FALSE(Printed("3:"));
}

TEST_F(LexerTest, FlagsKeepStringsApartAndBackslashesPlain) {
    auto apart = lex("\"ab\" \"cd\"", LEXFLAG_NOSTRINGJOIN);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_STREQ(apart[1].text, "\"cd\"");
    // The lexer receives a backslash followed by the letter n, and with this flag both characters
    // stay in the token.
    auto plain = lex("\"a\\nb\"", LEXFLAG_NOESCAPES);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_STREQ(plain[0].text, "\"a\\nb\"");
}

TEST_F(LexerTest, LinesAndWhiteSpace) {
    auto tokens = lex("a\n\n  b c");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[1].line, 3);
    EXPECT_EQ(tokens[1].linescrossed, 2);
    EXPECT_EQ(tokens[2].linescrossed, 0);
    EXPECT_EQ(tokens[1].whitespaceEnd - tokens[1].whitespaceStart, 4);
}

TEST_F(LexerTest, ErrorsAreReportedWithFileAndLine) {
    const struct {
        const char* input;
        const char* message;
    } cases[] = {
        {"\"\\q\"", "file t, line 1: unknown escape char"},
        {"\"abc", "missing trailing quote"},
        {"\"ab\ncd\"", "newline inside string \"ab"},
        {"`", "can't read token"},
        {"\"\\999\"", "2:file t, line 1: too large value in escape character"},
    };
    for (const auto& c : cases) {
        Prints().clear();
        lex(c.input);
        EXPECT_TRUE(Printed(c.message)) << c.input;
    }
    // an unknown escape stores a zero byte and then reads the character as text
    Prints().clear();
    auto tokens = lex("\"\\q\"");
    ASSERT_EQ(tokens.size(), 1u);
    // Index 0 is the opening quote. The characters are checked one by one because a string
    // comparison would stop at the zero byte.
    EXPECT_EQ(tokens[0].text[1], '\0');
    EXPECT_EQ(tokens[0].text[2], 'q');
    // The flag does not make the character readable: reading still ends without a token.
    EXPECT_TRUE(lex("`", LEXFLAG_NOERRORS).empty());
}

TEST_F(LexerTest, OverlongTokensStopAtTheLimit) {
    // 1023 characters and the closing zero fill the 1024 bytes exactly; one more is refused, not
    // cut short.
    const std::string name(1023, 'n');
    auto fits = lex(name);
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_EQ(std::strlen(fits[0].text), 1023u);
    Prints().clear();
    EXPECT_TRUE(lex(name + "n").empty());
    EXPECT_TRUE(Printed("name longer than MAX_TOKEN = 1024"));
    // With its quotes this string has 1022 characters. One more is refused, so strings end one
    // character earlier than names.
    const std::string string1020 = "\"" + std::string(1020, 's') + "\"";
    EXPECT_EQ(lex(string1020).size(), 1u);
    Prints().clear();
    EXPECT_TRUE(lex("\"" + std::string(1021, 's') + "\"").empty());
    EXPECT_TRUE(Printed("string longer than MAX_TOKEN = 1024"));
    Prints().clear();
    EXPECT_TRUE(lex(std::string(1100, '7')).empty());
    EXPECT_TRUE(Printed("number longer than MAX_TOKEN = 1024"));
}

TEST_F(LexerTest, ExpectTokenTypeNamesWhatWasWanted) {
    // Each failed expectation still consumes its token, so the calls below meet "abc", "12", "+"
    // and then the end of the text. The order of the calls matters.
    lexer_script_t* script = Lexer_LoadMemory("abc 12 +", 8, "t");
    lexer_token_t token;
    EXPECT_EQ(Lexer_ExpectTokenType(script, LEXTOKEN_NUMBER, 0, &token), 0);
    EXPECT_TRUE(Printed("expected a number, found abc"));
    EXPECT_EQ(Lexer_ExpectTokenType(script, LEXTOKEN_NUMBER, LEXNUM_HEX | LEXNUM_LONG, &token), 0);
    EXPECT_TRUE(Printed("expected hex long, found 12"));
    EXPECT_EQ(Lexer_ExpectTokenType(script, LEXTOKEN_PUNCTUATION, P_SUB, &token), 0);
    EXPECT_TRUE(Printed("expected -, found +"));
    EXPECT_EQ(Lexer_ExpectTokenType(script, LEXTOKEN_NAME, 0, &token), 0);
    EXPECT_TRUE(Printed("couldn't read expected token"));
    Lexer_Free(script);
    // An array rather than a pointer to a literal, because the quotes are stripped in place.
    char text[] = "\"quoted\"";
    Lexer_StripDoubleQuotes(text);
    EXPECT_STREQ(text, "quoted");
}

TEST_F(LexerTest, FilesAreCompactedAndOpenedBelowTheBaseFolder) {
    env.writeGameFile("botfiles/script.c", "first // comment\n\n\n second /* x */ third");
    Lexer_SetBaseFolder("botfiles");
    lexer_script_t* script = Lexer_LoadFile("script.c");
    ASSERT_NE(script, nullptr);
    lexer_token_t token;
    ASSERT_EQ(Lexer_ReadToken(script, &token), 1);
    ASSERT_EQ(Lexer_ReadToken(script, &token), 1);
    EXPECT_STREQ(token.text, "second");
    EXPECT_EQ(token.line, 2); // lines of the compacted text
    Lexer_Free(script);
    EXPECT_EQ(Lexer_LoadFile("missing.c"), nullptr);
    // The base folder is not tied to one script, so it is reset to keep it from reaching later
    // tests.
    Lexer_SetBaseFolder("");
}

} // namespace
} // namespace botlibtest
