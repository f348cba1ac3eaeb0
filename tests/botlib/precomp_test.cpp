/*
 * Feeds short scripts to the script precompiler and checks the tokens it delivers and the messages
 * it prints. Precompile reads a whole text and gives its tokens joined by single spaces, while
 * Prints gathers messages until it is cleared, so loops over cases clear it before every read.
 * Tables cover expansion, expression values and errors; later tests cover limits on length, depth
 * and number, and files that include themselves. The last test compares the results with the
 * system's C preprocessor.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "botlib/script/precomp.h"
#include "botlib_fixture.h"
#include "support/host_shell.h"
#include "support/temp_folder.h"

namespace botlibtest {
namespace {

using PrecompTest = BotLibFixture;

TEST_F(PrecompTest, ExpansionsWorkedByHand) {
    // Several rows hold rules that differ from C. A define that names itself drops that name, so R
    // gives + 1. An #elif is judged on its own even after a taken branch, giving a b. Empty
    // parentheses make no parameter list, so E() keeps them. A negative result is two tokens, the
    // minus sign and the number, and floats are written with two decimals.
    const struct {
        const char* input;
        const char* output;
    } cases[] = {
        {"#define A 1 + 2\nA * A", "1 + 2 * 1 + 2"},
        {"#define F(x, y) y x\nF(a, b c)", "b c a"},
        {"#define M(x) [x]\nM((a, b))", "[ ( a , b ) ]"},
        {"#define S(x) # x\nS(a + b)", "\"a+b\""},
        {"#define J(a, b) a ## b\nJ(foo, 12) J(\"x\", \"y\")", "foo12 \"xy\""},
        {"#define T(a, b, c) a ## b ## c\nT(p, q, r)", "pqr"},
        {"#define E() e\nE()", "e ( )"},
        {"#define G (g)\nG", "( g )"},
        {"#define B 1 \\\n 2\nB", "1 2"},
        {"#define X Y\n#define Y 7\nX", "7"},
        {"#define R R + 1\nR", "+ 1"},
        {"#if 1\na\n#elif 1\nb\n#endif", "a b"},
        {"#if 0\na\n#elif 0\nb\n#else\nc\n#endif", "c"},
        {"#if 1\na\n#else\nb\n#endif", "a"},
        {"#define D\n#ifdef D\nyes\n#endif\n#ifndef D\nno\n#endif", "yes"},
        {"#define D 1\n#undef D\n#ifdef D\nyes\n#endif\nD", "D"},
        {"#if defined(Q) || !defined Q\nq\n#endif", "q"},
        {"\"ab\" \"cd\" e", "\"abcd\" e"},
        {"#if 0\n\"hidden\"\n#endif\n\"shown\"", "\"shown\""},
        {"#define D 1\n#define D 2\nD", "2"},
        {"#pragma once\nafter", "after"},
        {"#eval 7 / 2\n#evalfloat 7 / 2\n#eval 2 - 5", "3 3.50 - 3"},
        {"$evalint(1 + \n (2 * 3)) $evalfloat(1 / 0.5)", "7 2.00"},
        {"#define N 4\n#if N * 2 == 8\neight\n#endif", "eight"},
        {"#if 1 ? 0 : 1\nno\n#else\nyes\n#endif", "yes"},
        {"#eval (1 ? 2 : 3) + 1", "3"},
        // a number too long for a double is infinite; infinity minus itself is no number, yet reads safely
        {"#define HUGE 1%s.0\n#evalfloat HUGE - HUGE", "nan"},
    };
    for (const auto& c : cases) {
        Prints().clear();
        std::string input = c.input;
        // One row carries a placeholder for 400 zeros. A 1 followed by that many digits is beyond
        // the largest double, about 1.8e308, and written out it would make the table unreadable.
        if (const std::size_t at = input.find("%s"); at != std::string::npos) {
            input.replace(at, 2, std::string(400, '0'));
        }
        EXPECT_EQ(Precompile(input), c.output) << c.input;
    }
}

TEST_F(PrecompTest, ExpressionValues) {
    // Division truncates towards zero, so -7 / 2 is -3 and -7 % 3 is -1. & binds before ^: 6 & 3 ^
    // 1 is 2 ^ 1 = 3, where the other order would give 2. Sums wrap at 32 bits, and dividing the
    // lowest value by -1 gives that value again with remainder 0. That value is built by
    // subtraction because 2147483648 has no positive 32-bit form.
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"1 + -1", "0"},
        {"2 + 3 * 4", "14"},
        {"(2 + 3) * 4", "20"},
        {"-7 / 2", "- 3"},
        {"-7 % 3", "- 1"},
        {"1 << 4 | 1", "17"},
        {"-16 >> 2", "- 4"},
        {"~0", "- 1"},
        {"!0 + !5", "1"},
        {"3 > 2 && 2 > 3", "0"},
        {"0 || 5 == 5", "1"},
        {"6 & 3 ^ 1", "3"},
        {"2147483647 + 1", "- 2147483648"},
        {"(0 - 2147483647 - 1) / -1", "- 2147483648"},
        {"(0 - 2147483647 - 1) % -1", "0"},
        {"4 / ~0", "- 4"},
        {"0 ? 1 : 0 ? 2 : 3", "3"},
    };
    for (const auto& c : cases) {
        Prints().clear();
        EXPECT_EQ(Precompile(std::string("#eval ") + c.expression), c.value) << c.expression;
        // Messages begin with their level, and 3 is that of the errors, so this shows the value
        // was reached without one.
        EXPECT_FALSE(Printed("3:")) << c.expression;
    }
}

TEST_F(PrecompTest, ErrorsEndTheReadWithTheirMessage) {
    // Messages are matched by their text as printed, so a change of wording has to be made here as
    // well. The row with #IF shows that directive names are matched by case.
    const struct {
        const char* input;
        const char* message;
    } cases[] = {
        {"#if X\n#endif", "can't evaluate X, not defined"},
        {"#if - (1)\n#endif", "misplaced minus sign in #if/#elif"},
        {"#if 5 % 0\n#endif", "divide by zero in #if/#elif"},
        {"#if 5 / 0\n#endif", "divide by zero in #if/#elif"},
        {"#evalfloat 1 << 2", "illigal operator << on floating point operands"},
        {"#if 1 +\n#endif", "trailing operator in #if/#elif"},
        {"#if (1\n#endif", "too many ( in #if/#elif"},
        {"#if 1)\n#endif", "too many ) in #if/#elsif"},
        {"#if 1 ++ 2\n#endif", "++ or -- used in #if/#elif"},
        {"#if 1 2\n#endif", "syntax error in #if/#elif"},
        {"#if\n#endif", "no value after #if/#elif"},
        {"#IF 1", "unknown precompiler directive IF"},
        {"#\nx", "found # at end of line"},
        {"#endif", "misplaced #endif"},
        {"#else", "misplaced #else"},
        {"#if 1\n#else\n#else\n#endif", "#else after #else"},
        {"#line 5", "#line directive not supported"},
        {"#error stop", "#error directive: stop"},
        {"#define 5", "expected name after #define, found 5"},
        {"#define F(a, a) a", "two the same define parameters"},
        {"#define F(a\n", "define parameters not terminated"},
        {"#define F ## a", "define with misplaced ##"},
        {"#define F(a) a\nF", "define F missing parms"},
        {"#define F(a) a\nF(1, 2)", "define F has too many parms"},
        {"#define F(a) a\nF(1", "define F incomplete"},
        {"#define F(a, b) a b\nF(1)", "too few define parms"},
        {"#define C(a, b) a ## b\nC(+, -)", "can't merge + with -"},
        {"#define S # nothing\nS", "stringizing operator without define parameter"},
        {"#include", "#include without file name"},
        {"#include <>", "#include without file name between < >"},
        {"#include \"absent.h\"", "file absent.h not found"},
        {"$evalint 3", "no leading ( after $evalint/$evalfloat"},
        {"#if 1\nopen", "missing #endif"},
    };
    for (const auto& c : cases) {
        // Neighbouring rows can expect the same message, as the two divisions by zero do. Without
        // clearing, the second would pass on the first one's message.
        Prints().clear();
        Precompile(c.input);
        EXPECT_TRUE(Printed(c.message)) << c.input;
    }
}

// After a failed directive the read goes on with what follows it, each token once.
TEST_F(PrecompTest, ReadingGoesOnAfterACutParameterList) {
    const struct {
        const char* input;
        const char* read;
    } cases[] = {{"#define F(\nfoo bar", "foo bar"}, {"#define F(a,\nfoo bar", "foo bar"}, {"#define F(", ""}};
    for (const auto& c : cases) {
        Prints().clear();
        // The length is counted without the closing zero, and the source made here is released by
        // Precomp_FreeSource below.
        precomp_source_t* source =
            Precomp_LoadSourceMemory(c.input, static_cast<std::int32_t>(std::strlen(c.input)), "t.c");
        std::string joined;
        lexer_token_t token;
        // A read returns 0 for a failed directive as well as at the end of the text, so stopping
        // at the first 0 would miss foo bar. Four failures are allowed; at the end the reads keep
        // returning 0, which ends the loop.
        for (int failures = 0; failures < 4;) {
            if (Precomp_ReadToken(source, &token) == 0) {
                ++failures;
            } else {
                joined += (joined.empty() ? "" : " ") + std::string(token.text);
            }
        }
        Precomp_FreeSource(source);
        EXPECT_EQ(joined, c.read) << c.input;
        EXPECT_TRUE(Printed("expected define parameter")) << c.input;
    }
}

TEST_F(PrecompTest, ValueAndOperatorSpaceHoldsSixtyFour) {
    // The loop starts at 1 because the first value is already there, giving 64 values joined by 63
    // operators. One value more is refused, and the directive then delivers nothing.
    std::string sum = "1";
    for (int i = 1; i < 64; ++i) {
        sum += " + 1";
    }
    EXPECT_EQ(Precompile("#eval " + sum), "64");
    Prints().clear();
    EXPECT_EQ(Precompile("#eval " + sum + " + 1"), "");
    EXPECT_TRUE(Printed("out of value space"));
}

TEST_F(PrecompTest, CircularDefinesEndWithAnError) {
    // The circles run through two defines: plainly, with two uses at each step, and with
    // parameters. Neither define names itself directly, so it is the limit on depth that stops
    // them.
    for (const char* input : {"#define A B\n#define B A\nA after", "#define A B B\n#define B A A\nA",
                              "#define F(x) G(x)\n#define G(x) F(x)\nF(1)"}) {
        Prints().clear();
        Precompile(input);
        EXPECT_TRUE(Printed("levels deep")) << input;
    }
}

TEST_F(PrecompTest, EmptyDefineEndsTheReadWithoutAMessage) {
    // A use of a define without a body delivers no token and ends the read there, so b is not
    // reached. It is not treated as an error.
    EXPECT_EQ(Precompile("#define E\na E b"), "a");
    EXPECT_FALSE(Printed("3:"));
}

TEST_F(PrecompTest, LongTextsAreRefusedRatherThanOverflowing) {
    // Each half fits within the limit of 1024, but two of them make 1200, so it is the joining
    // that has to check the length.
    const std::string half(600, 'n');
    Prints().clear();
    Precompile("#define C(a, b) a ## b\nC(" + half + ", " + half + ")");
    EXPECT_TRUE(Printed("merged name longer than MAX_TOKEN"));
    Prints().clear();
    const std::string quoted = "\"" + std::string(600, 's') + "\"";
    // the lexer joins neighbours in the text itself; the precompiler joins what defines deliver
    EXPECT_EQ(Precompile(quoted + " " + quoted), "");
    EXPECT_TRUE(Printed("string longer than MAX_TOKEN = 1024"));
    Prints().clear();
    // Here both strings come out of a define, so the precompiler does the joining. Its message
    // lacks the equals sign of the lexer's, which shows which of the two refused.
    EXPECT_EQ(Precompile("#define Q " + quoted + "\nQ Q"), "");
    EXPECT_TRUE(Printed("string longer than MAX_TOKEN 1024"));
    Prints().clear();
    Precompile("#include \"" + std::string(80, 'f') + ".h\"");
    EXPECT_TRUE(Printed("#include file name longer than 63"));
    // a long run of short strings joins in a loop, not by recursion
    std::string many;
    // The 300 letters make one token well below 1024, so this tests the number of joins and not
    // the length.
    for (int i = 0; i < 300; ++i) {
        many += "\"a\" ";
    }
    EXPECT_EQ(Precompile(many), "\"" + std::string(300, 'a') + "\"");
}

TEST_F(PrecompTest, IncludesStackAndRefuseRecursion) {
    // The file first includes itself, which is refused, then delivers self and opens a block it
    // never closes. That block ends with the file, so the outer #if still holds and other and last
    // are delivered.
    env.writeGameFile("inc/self.h", "#include \"inc/self.h\"\nself\n#if 1\nx\n");
    env.writeGameFile("inc/other.h", "other");
    Precomp_SetBaseFolder("");
    Prints().clear();
    EXPECT_EQ(Precompile("#if 1\n#include \"inc/self.h\" next\n#include <inc/other.h>\nlast\n#endif"),
              "self x next other last");
    EXPECT_TRUE(Printed("inc\\self.h recursively included"));
    // Messages are counted because finding one would not show that the outer block, closed
    // properly, went unreported.
    std::size_t missing = 0;
    for (const std::string& line : Prints()) {
        missing += line.find("missing #endif") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(missing, 1u); // only the block opened in the included file
}

// Spellings of one file are one file: a script that includes itself under each of them is read once. Files
// that each include the next twice are read at most a bounded number of times.
TEST_F(PrecompTest, RecursionIsFoundUnderEverySpellingAndIncludesAreBounded) {
    std::string self;
    // The spellings differ by dot folders, doubled slashes and letter case. All six are refused
    // inside the file, so its a is delivered once.
    for (const char* spelling : {"inc/a.c", "./inc/a.c", "inc/./a.c", "inc//./a.c", "././inc/a.c", "INC/A.C"}) {
        self += "#include \"" + std::string(spelling) + "\"\n";
    }
    env.writeGameFile("inc/a.c", self + "a\n");
    Precomp_SetBaseFolder("");
    Prints().clear();
    EXPECT_EQ(Precompile("#include \"inc/a.c\"\nend"), "a end");
    EXPECT_TRUE(Printed("recursively included"));

    // Each file includes the next twice, so without a limit the last of the 16 would be read 2 to
    // the 15th, or 32768, times.
    constexpr int kFiles = 16;
    for (int i = 0; i < kFiles; ++i) {
        const std::string next = "inc/d" + std::to_string(i + 1) + ".c";
        env.writeGameFile("inc/d" + std::to_string(i) + ".c",
                          i + 1 < kFiles ? "#include \"" + next + "\"\n#include \"" + next + "\"\n" : "x\n");
    }
    Prints().clear();
    const std::string read = Precompile("#include \"inc/d0.c\"\nend");
    EXPECT_TRUE(Printed("more than 1024 files included"));
    EXPECT_LE(std::count(read.begin(), read.end(), 'x'), 1024);
}

// Defines that each use the next twice double the text with every line: a source expands a bounded number of
// define uses and reads on past the rest.
TEST_F(PrecompTest, DefineExpansionsAreBounded) {
    // L0 would end as 2 to the 21st, or 2097152, x tokens, twice the limit of 1048576 expansions.
    // The nesting stays shallow, so the limit on number is met and not the one on depth.
    constexpr int kLevels = 21;
    std::string text;
    for (int i = 0; i < kLevels; ++i) {
        text += "#define L" + std::to_string(i) + " L" + std::to_string(i + 1) + " L" + std::to_string(i + 1) + "\n";
    }
    text += "#define L" + std::to_string(kLevels) + " x\nL0\n";
    Prints().clear();
    const std::string read = Precompile(text);
    EXPECT_TRUE(Printed("more than 1048576 define expansions"));
    EXPECT_LE(std::count(read.begin(), read.end(), 'x'), 1 << 20);
}

// The precompiler against the system's C preprocessor on the language both speak.
TEST_F(PrecompTest, AgreesWithTheCPreprocessorOnTheCommonSubset) {
    if (!testsupport::HOST_SHELL) {
        GTEST_SKIP() << "the system's C preprocessor runs only on the native host";
    }
    // These keep to what both sides treat alike, leaving out defines that name themselves and an
    // #elif after a taken branch.
    const char* programs[] = {
        "#define SQ(x) ((x) * (x))\n#define TWO 2\nSQ(TWO + 1) SQ(SQ(3))\n",
        "#define CAT(a, b) a ## b\n#define STR(a) # a\nCAT(x, y) CAT(v, 3) STR(q)\n",
        "#define L 1\n#if L == 1 && !defined(M)\nyes\n#else\nno\n#endif\n#if L - 1\nnot\n#elif L\nelif\n#endif\n",
        "#define F(a, b) { a , b }\nF((1, 2), 3) F(, x)\n",
        "#ifndef GUARD\n#define GUARD\nguarded\n#endif\n#ifdef GUARD\nagain\n#endif\n",
        "#define A(x) B(x) + 1\n#define B(y) y * 2\nA(A(4))\n",
    };
    const auto folder = testsupport::MakeScratchFolder("vvcpp.");
    for (const char* program : programs) {
        const auto path = folder / "input.c";
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // cpp opens the file.
        std::ofstream(path) << program;
        // -P leaves out the line markers, which begin with # and would be read as directives when
        // the output is lexed again.
        std::string command = "cpp -P " + path.string() + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char chunk[256];
        // A line longer than 255 characters arrives in pieces, which are appended in order.
        // Reading to the end comes before pclose, which waits for cpp and gives its exit status.
        while (std::fgets(chunk, sizeof(chunk), pipe) != nullptr) {
            output += chunk;
        }
        ASSERT_EQ(pclose(pipe), 0) << "cpp failed on " << program;
        // Lex the preprocessor's output with our own lexer, so both sides are compared token by token.
        EXPECT_EQ(Precompile(program), Precompile(output)) << program;
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace botlibtest
