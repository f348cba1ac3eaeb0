/*
 * Checks the console's command layer from buffer to handler: how queued text is cut into lines,
 * how a line is split into tokens, and which handler a line reaches. Many tests queue text, run
 * the buffer once and compare what the probe command `t` stored in the shared list `seen`; the
 * splitter tests skip the buffer and read the argument table directly. That table and the buffer
 * are global, so a read reflects the last split, and text held back by `wait` stays for the next
 * run. The fixture rebuilds commands, variables and buffer before each test.
 */
#include "console_fixture.h"

#include "core/console/cmd.h"
#include "core/files/files.h"

#include <string>
#include <vector>

using testcore::ConsoleTest;

namespace {
// Every line run by the command `t`, its tokens joined by '|'.
std::vector<std::string> seen;

// Starts at 1 to leave out the command's own name, so a bare `t` stores an empty string.
void recordTokens() {
    std::string line;
    for (int i = 1; i < Cmd_ArgCount(); ++i) {
        line += (i > 1 ? "|" : "") + std::string(Cmd_ArgAt(i));
    }
    seen.push_back(line);
}

class CmdTest : public ConsoleTest {
protected:
    void SetUp() override {
        // The base set-up drops all commands, so `t` has to be registered after it.
        ConsoleTest::SetUp();
        seen.clear();
        Cmd_AddCommand("t", recordTokens);
    }

    // Covers one run of the buffer. Text held back by a wait is not in the result: it stays
    // queued, and a later Cbuf_RunPending adds its output to `seen`.
    static std::vector<std::string> lines(const std::string& text) {
        seen.clear();
        Cbuf_AddText(text.c_str());
        Cbuf_RunPending();
        return seen;
    }

    // Splits without running anything and copies the tokens out, because the next split replaces
    // the argument table. Index 0, the command name, is included here, unlike in `seen`.
    static std::vector<std::string> tokens(const char* text, bool literal = false) {
        literal ? Cmd_SplitLineLiteral(text) : Cmd_SplitLine(text);
        std::vector<std::string> result;
        for (int i = 0; i < Cmd_ArgCount(); ++i) {
            result.emplace_back(Cmd_ArgAt(i));
        }
        return result;
    }
};

using Lines = std::vector<std::string>;
} // namespace

TEST_F(CmdTest, BufferCutsLinesAtSeparatorsOutsideQuotesAndComments) {
    struct Case {
        const char* text;
        Lines lines;
    };
    // A block comment hides both ';' and line breaks, and its end also ends the line, so the
    // fourth case gives two commands. A line break ends the line even inside an open quote.
    const Case cases[] = {
        {"t a;t b", {"a", "b"}},
        {"t \"a;b\"", {"a;b"}},
        {"t a // b;t c\nt d", {"a", "d"}},
        {"t a /* b */ t c", {"a", "c"}},
        {"t a /* b\n;t c */t d", {"a", "d"}},
        {"t a\rt b\n\nt c", {"a", "b", "c"}},
        {"t \"a\nt b", {"a", "b"}},
        {"t \"//x\" y", {"//x|y"}},
        {"t a /* open", {"a"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lines(c.text), c.lines) << c.text;
    }
    EXPECT_EQ(run("echo \"a;b\""), "a;b\n");
    EXPECT_EQ(run("echo a // b"), "a\n");
}

TEST_F(CmdTest, OverlongLineRunsInTwoPieces) {
    // 'x' 1500 times: 1023 run, the 1024th is eaten as a separator, the rest is the next line.
    std::string text = "t " + std::string(1498, 'x');
    const Lines result = lines(text);
    ASSERT_EQ(result.size(), 1u) << "the second piece is no command t";
    EXPECT_EQ(result[0], std::string(1021, 'x'));

    // Two characters for "t " plus 1021 'x' make 1023, so the '_' is the 1024th and is eaten; "t
    // tail" then begins a line of its own.
    text = "t " + std::string(1021, 'x') + "_t tail";
    EXPECT_EQ(lines(text), (Lines{std::string(1021, 'x'), "tail"}));
}

// With 1100 filler characters the cut falls inside the quote or comment. What follows the cut must
// be dropped, otherwise the ';' in the tail would count as a separator and "t injected" would run
// as a command.
TEST_F(CmdTest, OverlongLineInsideQuotesOrCommentLosesItsTail) {
    const std::string filler(1100, 'y');
    for (const std::string& text :
         {"t \"" + filler + ";t injected\"\nt next", "t a //" + filler + ";t injected\nt next",
          "t a /*" + filler + ";t injected */t next"}) {
        const Lines result = lines(text);
        ASSERT_EQ(result.size(), 2u) << text.substr(0, 8);
        EXPECT_EQ(result[1], "next");
    }
}

// A plain wait holds the rest until the following run, `wait 0` holds nothing, a negative count
// acts like 1, and `wait 2` leaves one whole run empty in between.
TEST_F(CmdTest, WaitDefersTheRestByRuns) {
    EXPECT_EQ(lines("wait;t x"), Lines{});
    Cbuf_RunPending();
    EXPECT_EQ(seen, Lines{"x"});
    EXPECT_EQ(lines("wait 0;t x"), Lines{"x"});
    EXPECT_EQ(lines("wait -5;t x"), Lines{});
    Cbuf_RunPending();
    EXPECT_EQ(seen, Lines{"x"});
    EXPECT_EQ(lines("wait 2;t x"), Lines{});
    Cbuf_RunPending();
    EXPECT_EQ(seen, Lines{});
    Cbuf_RunPending();
    EXPECT_EQ(seen, Lines{"x"});
}

TEST_F(CmdTest, SplitterTokens) {
    using Tokens = std::vector<std::string>;
    struct Case {
        const char* text;
        Tokens normal;
        Tokens literal;
    };
    // In normal mode a quote starts a new token even in the middle of a word; in literal mode
    // quotes are ordinary characters, so the open quote case splits at its space. Comments
    // separate tokens in both modes. The byte 0xe9 is skipped where a token would start but kept
    // once inside one.
    const Case cases[] = {
        {"a\"b\"", {"a", "b"}, {"a\"b\""}},
        {"  one\ttwo  ", {"one", "two"}, {"one", "two"}},
        {"a//b", {"a"}, {"a"}},
        {"a/*x*/b c", {"a", "b", "c"}, {"a", "b", "c"}},
        {"a /*never closed", {"a"}, {"a"}},
        {"\"\" x", {"", "x"}, {"\"\"", "x"}},
        {"\"open quote", {"open quote"}, {"\"open", "quote"}},
        {"\xe9x a\xe9", {"x", "a\xe9"}, {"x", "a\xe9"}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tokens(c.text), c.normal) << c.text;
        EXPECT_EQ(tokens(c.text, true), c.literal) << c.text;
    }
    Cmd_SplitLine(nullptr);
    EXPECT_EQ(Cmd_ArgCount(), 0);
}

// Surplus words are dropped once the token table is full. A line of 9000 characters is cut to
// 8191, both in its token and in the stored whole line.
TEST_F(CmdTest, SplitterLimits) {
    std::string many;
    for (int i = 0; i < 1100; ++i) {
        many += "a ";
    }
    EXPECT_EQ(tokens(many.c_str()).size(), static_cast<std::size_t>(MAX_STRING_TOKENS));
    const std::string longest(9000, 'z');
    const auto cut = tokens(longest.c_str());
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].size(), 8191u);
    EXPECT_EQ(std::string(Cmd_WholeLine()).size(), 8191u);
}

TEST_F(CmdTest, LineRunsOneOfNamesTheCommandThatRuns) {
    // Each answer is checked against what running the line really runs, so a line the check lets through at
    // once cannot start one of the named commands.
    static std::vector<std::string> ran;
    ran.clear();
    Cmd_AddCommand("map", [] { ran.emplace_back(Cmd_ArgAt(0)); });
    Cmd_AddCommand("quit", [] { ran.emplace_back(Cmd_ArgAt(0)); });
    constexpr const char* names[] = {"map", "quit"};
    // A line keeps MAX_WHOLE_LINE - 1 characters. After MAX_WHOLE_LINE - 4 spaces there is room
    // for three more, so "mapxyz" ends as "map" and counts as named.
    const std::string cutToMap = std::string(MAX_WHOLE_LINE - 4, ' ') + "mapxyz";
    struct Case {
        std::string text;
        bool named;
    };
    // The check takes the text as a single line, where ';' separates nothing: "map;echo x" has the
    // first token "map;echo", which is no command. Quotes around the name alone still match, but
    // quotes around the whole line make one token, "map arena".
    const Case cases[] = {
        {"map arena", true},
        {"  MAP arena", true},
        {"map\tarena", true},
        {"\nquit", true},
        {"\"map\" arena", true},
        {"/* first */ map", true},
        {cutToMap, true},
        {"mapx", false},
        {"map;echo x", false},
        {"echo map", false},
        {"// map", false},
        {"\"map arena\"", false},
        {"/* never closed map", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cmd_LineRunsOneOf(c.text.c_str(), names), c.named) << c.text;
        ran.clear();
        Cmd_RunLine(c.text.c_str());
        EXPECT_EQ(!ran.empty(), c.named) << c.text;
    }
    EXPECT_FALSE(Cmd_LineRunsOneOf(nullptr, names));
}

TEST_F(CmdTest, ArgumentAccess) {
    Cmd_SplitLine("cmd one two three");
    // Reading outside the table gives an empty string, while a negative start for joining counts
    // as 0 and so includes the command name.
    EXPECT_STREQ(Cmd_ArgAt(-1), "");
    EXPECT_STREQ(Cmd_ArgAt(4), "");
    EXPECT_STREQ(Cmd_ArgsJoined(), "one two three");
    EXPECT_STREQ(Cmd_ArgsJoinedFrom(2), "two three");
    EXPECT_STREQ(Cmd_ArgsJoinedFrom(-3), "cmd one two three");
    // Room for three characters and the terminator.
    char small[4];
    Cmd_ArgAtInto(3, small, sizeof(small));
    EXPECT_STREQ(small, "thr");

    // Cleaning turns ';' and both line break characters inside an argument into spaces and cuts a
    // long argument to 255 characters, so the 300 'q' lose 45.
    Cmd_SplitLine(("say \"a;b\nc\rd\" " + std::string(300, 'q')).c_str());
    Cmd_CleanArgs();
    EXPECT_STREQ(Cmd_ArgAt(1), "a b c d");
    EXPECT_EQ(std::string(Cmd_ArgAt(2)), std::string(255, 'q'));

    // 400 words of four letters joined by 399 spaces would be 1999 characters; the joined text
    // stops at 1023.
    std::string wide;
    for (int i = 0; i < 400; ++i) {
        wide += " abcd";
    }
    Cmd_SplitLine(("c" + wide).c_str());
    EXPECT_EQ(std::string(Cmd_ArgsJoined()).size(), 1023u);
}

TEST_F(CmdTest, RegistrationAndLookup) {
    EXPECT_EQ(run("cmdlist w*"), "wait\n1 commands\n");
    // Adding and running ignore case, so "T" collides with "t". A repeat without a handler is
    // accepted silently.
    Cmd_AddCommand("T", recordTokens);
    EXPECT_EQ(output(), "Cmd_AddCommand: T already defined\n");
    Cmd_AddCommand("t", nullptr);
    EXPECT_EQ(output(), "");
    Cmd_DropCommand("T");
    EXPECT_EQ(lines("T kept"), Lines{"kept"}) << "dropping is case-sensitive";

    // A name without handler that is also a variable sets or prints the variable.
    Cmd_AddCommand("modcmd", nullptr);
    Cvar_Get("modcmd", "1", 0);
    run("modcmd 5");
    EXPECT_STREQ(Cvar_TextOf("modcmd"), "5");

    std::vector<std::string> names;
    // The callback captures nothing and receives just the name, so it reaches the local vector
    // through this static pointer.
    static std::vector<std::string>* collected;
    collected = &names;
    Cmd_ForEachCommandName([](const char* name) { collected->push_back(name); });
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "modcmd") << "the newest first";
}

TEST_F(CmdTest, UnknownLinesGoToTheModulesThenTheServer) {
    static std::string order;
    order.clear();
    // The comma expression notes the call and then returns false, which tells the caller that the
    // hook did not take the command, so the search goes on.
    coreHooks.cgameCommand = [] { return order += "cgame ", false; };
    coreHooks.serverGameCommand = [] { return order += "game ", false; };
    coreHooks.uiCommand = [] { return order += "ui ", false; };
    coreHooks.forwardToServer = [] { order += std::string("server:") + Cmd_ArgAt(0); };
    run("nosuch");
    EXPECT_EQ(order, "server:nosuch");
    order.clear();
    // Until these two variables are set, the three module hooks are skipped and the line goes
    // straight to the server.
    Cvar_Get("cl_running", "1", 0);
    Cvar_Get("sv_running", "1", 0);
    run("nosuch");
    EXPECT_EQ(order, "cgame game ui server:nosuch");
    order.clear();
    // A true result ends the search: neither the UI nor the server sees the line.
    coreHooks.serverGameCommand = [] { return order += "game ", true; };
    run("nosuch");
    EXPECT_EQ(order, "cgame game ");

    // Puts back just the four hooks changed here. Assigning the whole set would also replace the
    // fixture's consolePrint, and run() would then collect nothing.
    const coreHooks_t defaults = Com_DefaultHooks();
    coreHooks.cgameCommand = defaults.cgameCommand;
    coreHooks.serverGameCommand = defaults.serverGameCommand;
    coreHooks.uiCommand = defaults.uiCommand;
    coreHooks.forwardToServer = defaults.forwardToServer;
    EXPECT_EQ(run("nosuch"), "Unknown command \"nosuch\"\n");
    EXPECT_EQ(run("-nosuch"), "");
}

TEST_F(CmdTest, ExecAndVstrInsertBeforeWhatWaits) {
    testcore::TempGameFolder folder;
    folder.use();
    const char script[] = "t from_file\n";
    FS_WriteFile("script.cfg", script, sizeof(script) - 1);
    // The name gets .cfg added, and the script goes in front of the waiting text; appended
    // instead, "after" would come first.
    EXPECT_EQ(lines("exec script;t after"), (Lines{"from_file", "after"}));
    EXPECT_EQ(run("execq missing"), "couldn't exec missing.cfg\n");
    EXPECT_EQ(run("exec"), "exec <filename> : execute a script file\n");
    EXPECT_EQ(run("execq"), "execq <filename> : execute a script file without notification\n");

    // The ';' in the value is cut as usual once inserted, giving two lines ahead of "t three". An
    // unknown variable inserts nothing.
    Cvar_Get("script_var", "t one;t two", 0);
    EXPECT_EQ(lines("vstr script_var;t three"), (Lines{"one", "two", "three"}));
    EXPECT_EQ(lines("vstr nothing_here"), Lines{});
    EXPECT_EQ(run("vstr"), "vstr <variablename> : execute a variable command\n");
}

TEST_F(CmdTest, ScriptThatRunsItselfIsCutOffAndLaterTextStillRuns) {
    // Running this variable puts the same text back at the front, so the buffer would not empty by
    // itself; the limit on commands in one run ends it.
    Cvar_Get("loop", "vstr loop", 0);
    const std::string printed = run("vstr loop;t lost");
    EXPECT_NE(printed.find("commands in one run, the rest of the buffer"), std::string::npos) << printed;
    EXPECT_EQ(seen, Lines{}) << "text behind the loop goes with it";
    EXPECT_EQ(lines("t quit_comes_through"), Lines{"quit_comes_through"});

    // Scripts that end, however long, and loops that wait a run each time, are untouched.
    std::string full;
    // Fills the buffer to at most CMD_BUFFER_SIZE - 1 characters with four-character commands. All
    // of them must run, so the command limit must not lie below their count.
    while (full.size() + 4 < CMD_BUFFER_SIZE) {
        full += "t x;";
    }
    const std::size_t count = full.size() / 4;
    Cvar_Get("again", "t y;wait;vstr again", 0);
    output();
    EXPECT_EQ(lines(full).size(), count);
    EXPECT_EQ(lines("vstr again"), Lines{"y"});
    for (int i = 0; i < 3; ++i) {
        Cbuf_RunPending();
        EXPECT_EQ(seen, Lines(static_cast<std::size_t>(i + 2), "y")) << "one more each run";
    }
    EXPECT_EQ(output(), "");
    Cbuf_Setup();
}

TEST_F(CmdTest, BufferOverflowDropsTheWholeText) {
    // CMD_BUFFER_SIZE - 1 characters are the most the buffer takes; one more is refused, at the
    // end as well as at the front.
    const std::string big(CMD_BUFFER_SIZE - 1, ';');
    Cbuf_AddText(big.c_str());
    EXPECT_EQ(output(), "");
    Cbuf_AddText("x");
    EXPECT_EQ(output(), "Cbuf_AddText: overflow\n");
    Cbuf_InsertText("x");
    EXPECT_EQ(output(), "Cbuf_InsertText overflowed\n");
    Cbuf_Setup();
    Cbuf_InsertText(std::string(CMD_BUFFER_SIZE - 1, ';').c_str());
    EXPECT_EQ(output(), "");
    Cbuf_Setup();
}

TEST_F(CmdTest, ExecuteTextWhen) {
    // EXEC_NOW runs past the buffer at once, so the two earlier texts still wait. "t prepended"
    // has no line break of its own, yet it does not merge with "t queued".
    Cbuf_ExecuteText(EXEC_QUEUE, "t queued\n");
    Cbuf_ExecuteText(EXEC_PREPEND, "t prepended");
    Cbuf_ExecuteText(EXEC_NOW, "t now");
    EXPECT_EQ(seen, Lines{"now"});
    Cvar_Get("developer", "1", 0);
    output();
    // Empty text with EXEC_NOW runs the waiting buffer instead.
    Cbuf_ExecuteText(EXEC_NOW, "");
    EXPECT_EQ(seen, (Lines{"now", "prepended", "queued"}));
    EXPECT_EQ(output(), "^3EXEC_NOW \n");
    // The call runs in a child process, so its exit leaves this test's own state as it was.
    EXPECT_EXIT(Cbuf_ExecuteText(static_cast<execWhen_t>(7), "x"), testcore::fatalExit,
                "Cbuf_ExecuteText: bad exec_when");
    // a module's word: the same three, and any other drops the game
    Cbuf_ExecuteTextForModule(EXEC_QUEUE, "t from a module");
    Cbuf_ExecuteTextForModule(EXEC_NOW, "");
    EXPECT_EQ(seen.back(), "from|a|module");
    output();
    for (const std::int32_t when : {-1, 3}) {
        EXPECT_THROW(Cbuf_ExecuteTextForModule(when, "t never"), ErrorUnwind) << when;
        EXPECT_NE(output().find("Cbuf_ExecuteText: bad exec_when " + std::to_string(when)), std::string::npos);
    }
    EXPECT_EQ(seen.back(), "from|a|module");
}
