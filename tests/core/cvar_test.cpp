/*
 * Checks the console variables through the lines a user types and through the calls code makes,
 * then reads back value, flags, latch and printed text. Console `set` passes the protection
 * checks, whereas Cvar_Assign forces its value, so tests use the second to prepare a state and the
 * first to prove a refusal. The variables live in one global table, which the fixture sets up
 * again before each test; some tests probe its slots and name buckets too. Reading the printed
 * text also removes it, so a bare output() call clears earlier messages.
 */
#include "console_fixture.h"

#include "core/console/cvar.h"
#include "core/console/cvar_private.h"
#include "core/files/files.h"

#include <cfloat>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using testcore::ConsoleTest;

namespace {
class CvarTest : public ConsoleTest {};

// Binary mode keeps line endings as written, so the comparison is byte for byte. A file that
// cannot be opened gives an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST_F(CvarTest, UserMadeVariableMergesWhenCodeRegistersIt) {
    run("set a_user 7");
    const configVar_t* var = Cvar_Lookup("A_USER");
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->flags, CVAR_USER_MADE);

    // Registration adopts a variable the user made first: the user's 7 stays the value, the code's
    // 3 becomes the reset value, and the user-made mark gives way to the flags passed in.
    var = Cvar_Get("a_user", "3", CVAR_ARCHIVE);
    EXPECT_STREQ(var->value, "7");
    EXPECT_STREQ(var->reset, "3");
    EXPECT_EQ(var->flags, CVAR_ARCHIVE);

    run("set b_user 7");
    var = Cvar_Get("b_user", "3", CVAR_ROM);
    EXPECT_STREQ(var->value, "3") << "a read-only registration forces its default";
}

TEST_F(CvarTest, ValuesReadAsNumbers) {
    struct Case {
        const char* text;
        float number;
        std::int32_t integer;
    };
    // The two numbers are read from the text separately. For " -3e2x" the float takes the exponent
    // and gives -300, while the integer stops at the 'e' and gives -3. Values out of range stop at
    // the limit, and hexadecimal or "inf" is not understood, so both read as 0.
    const Case cases[] = {{"1.9", 1.9f, 1}, {"abc", 0, 0},         {" -3e2x", -300, -3},
                          {"0x10", 0, 0},   {"+.5", 0.5f, 0},      {"12e", 12, 12},
                          {"", 0, 0},       {"inf", 0, 0},         {"99999999999", 1e11f, INT32_MAX},
                          {"-7", -7, -7},   {"1e999", FLT_MAX, 1}, {"-1e40", -FLT_MAX, -1}};
    for (const Case& c : cases) {
        // The pointer is taken before the assignment and read after it, so the assignment has to
        // change the variable in place.
        const configVar_t* var = Cvar_Get("number_case", "0", 0);
        Cvar_Assign("number_case", c.text);
        EXPECT_FLOAT_EQ(var->number, c.number) << c.text;
        EXPECT_EQ(var->integer, c.integer) << c.text;
    }
}

TEST_F(CvarTest, BadNamesBecomeBadname) {
    // The assignment is not lost: after the message the value lands in BADNAME.
    EXPECT_EQ(run("set \"a;b\" 1"), "invalid cvar name string: a;b\n");
    EXPECT_STREQ(Cvar_TextOf("BADNAME"), "1");
}

// The bucket is the low byte of the sum of each folded character times its place plus 119, however long
// the name; the oracle sums exactly in 64 bits.
TEST_F(CvarTest, NamesOfAnyLengthHashToTheLowByteOfTheirSum) {
    // 20000 times 'z' (122) already sum to 24,689,140,000, past 32 bits. Bytes from 0x80 up count
    // as negative, so the last name drives the sum far below zero.
    for (const std::string& name : {std::string("Sv_Hostname"), std::string(20000, 'Z') + "\x87\xff",
                                    std::string("a") + std::string(30000, '\x90')}) {
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < name.size(); ++i) {
            // Folding covers A to Z alone. "Ab" gives 97 * 119 + 98 * 120 = 23303, whose low byte
            // is 7.
            const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
            // The cast to signed char fixes the sign, which plain char leaves to the platform.
            sum += static_cast<std::int64_t>(static_cast<signed char>(c)) * static_cast<std::int64_t>(i + 119);
        }
        EXPECT_EQ(Cvar_HashName(name.c_str()), static_cast<int>(sum & 255)) << name.size();
    }
}

TEST_F(CvarTest, LatchedVariableWaitsForRegistration) {
    Cvar_Get("latched", "0", CVAR_APPLY_ON_RESTART);
    // The new value is parked in `latched` while the value in use stays 0. Asking for the same
    // value again prints nothing.
    EXPECT_EQ(run("set latched 1"), "latched will be changed upon restarting.\n");
    EXPECT_EQ(run("set latched 1"), "");
    EXPECT_STREQ(Cvar_TextOf("latched"), "0");
    EXPECT_EQ(run("latched"), "\"latched\" is:\"0^7\", the default\nlatched: \"1\"\n");
    EXPECT_EQ(run("set latched 0"), "") << "setting back the current value drops the latch silently";
    EXPECT_EQ(Cvar_Lookup("latched")->latched, nullptr);

    run("set latched 2");
    // Registering again is the moment the parked value takes over, and the latch is empty
    // afterwards.
    const configVar_t* var = Cvar_Get("latched", "0", CVAR_APPLY_ON_RESTART);
    EXPECT_STREQ(var->value, "2");
    EXPECT_EQ(var->latched, nullptr);
}

TEST_F(CvarTest, ProtectionsRefuseUnforcedChanges) {
    // Cheat protection holds while sv_cheats is 0; with 1, the same `set` goes through at the end
    // of the test.
    Cvar_Assign("sv_cheats", "0");
    Cvar_Get("timescale", "1", CVAR_CHEAT_PROTECTED);
    Cvar_Get("ro", "1", CVAR_ROM);
    Cvar_Get("wp", "1", CVAR_WRITE_PROTECTED);
    EXPECT_EQ(run("set timescale 2"), "timescale is cheat protected.\n");
    // A variable's name followed by a value works like `set` and meets the same checks.
    EXPECT_EQ(run("ro 2"), "ro is read only.\n");
    EXPECT_EQ(run("set wp 2"), "wp is write protected.\n");
    EXPECT_STREQ(Cvar_TextOf("timescale"), "1");
    Cvar_Assign("timescale", "2");
    EXPECT_STREQ(Cvar_TextOf("timescale"), "2");
    Cvar_Assign("sv_cheats", "1");
    run("set timescale 3");
    EXPECT_STREQ(Cvar_TextOf("timescale"), "3");
}

TEST_F(CvarTest, SetWordsAddTheirFlag) {
    // The last letter of the word picks the flag. `SETA` still finds its command, as command names
    // ignore case, but no archive flag is added.
    run("seta archived 1; sets served 1; setu user 1; SETA upper 1");
    EXPECT_TRUE(Cvar_QueryFlags("archived") & CVAR_ARCHIVE);
    EXPECT_TRUE(Cvar_QueryFlags("served") & CVAR_IN_SERVERINFO);
    EXPECT_TRUE(Cvar_QueryFlags("user") & CVAR_IN_USERINFO);
    EXPECT_FALSE(Cvar_QueryFlags("upper") & CVAR_ARCHIVE);
    // The top bit marks a missing variable, which a plain 0 could not tell apart from a variable
    // without flags.
    EXPECT_EQ(Cvar_QueryFlags("missing"), static_cast<std::int32_t>(0x80000000u));
    EXPECT_EQ(Cvar_QueryFlags("upper"), CVAR_USER_MADE | 0x40000000);

    EXPECT_EQ(run("set"), "usage: set <variable> <value>\n");
    EXPECT_EQ(run("seta archived"), "\"archived\" is:\"1^7\", the default\n");
    // The value is joined from tokens with single spaces, so the extra blanks are lost.
    EXPECT_EQ(run("set joined a  b   c"), "");
    EXPECT_STREQ(Cvar_TextOf("joined"), "a b c");
}

TEST_F(CvarTest, ToggleWalksItsList) {
    struct Case {
        const char* before;
        const char* after;
    };
    // A match moves on to the next entry and the last wraps to the first, so "c" gives "a". A
    // value that is not listed, such as "z", starts at the first.
    const Case cases[] = {{"c", "a"}, {"b", "c"}, {"z", "a"}, {"a", "b"}};
    for (const Case& c : cases) {
        Cvar_Assign("x", c.before);
        run("toggle x a b c");
        EXPECT_STREQ(Cvar_TextOf("x"), c.after) << "from " << c.before;
    }
    // Without a list the value flips between 0 and 1, and a missing variable counts as 0.
    run("toggle fresh");
    EXPECT_STREQ(Cvar_TextOf("fresh"), "1");
    run("toggle fresh");
    EXPECT_STREQ(Cvar_TextOf("fresh"), "0");
    EXPECT_EQ(run("toggle x a"), "toggle: nothing to toggle to\n");
    run("fresh !");
    EXPECT_STREQ(Cvar_TextOf("fresh"), "1");
}

TEST_F(CvarTest, UnsetAndRestartRemoveOnlyUserVariables) {
    Cvar_Get("code_var", "5", 0);
    EXPECT_EQ(run("unset code_var"), "Error: unset: Variable code_var is not user created.\n");
    // Enough user variables that several share buckets with the ones that stay.
    for (int i = 0; i < 600; ++i) {
        Cvar_AssignCore(("user" + std::to_string(i)).c_str(), "1", false);
    }
    for (int i = 0; i < 600; i += 2) {
        run(("unset user" + std::to_string(i)).c_str());
    }
    for (int i = 0; i < 600; ++i) {
        // Unsetting the even names must leave their bucket neighbours linked; a broken chain would
        // make an odd name unreachable.
        EXPECT_EQ(Cvar_Lookup(("user" + std::to_string(i)).c_str()) != nullptr, i % 2 == 1) << i;
    }
    EXPECT_NE(Cvar_Lookup("code_var"), nullptr);
    // The filter limits the printed lines, while the totals cover the whole table. Unset lowers
    // the first total but not the second, which still counts the 300 emptied slots.
    const std::string list = run("cvarlist code*");
    EXPECT_NE(list.find("          code_var \"5\"\n"), std::string::npos) << list;
    EXPECT_NE(list.find("\n303 total cvars\n603 cvar indexes\n"), std::string::npos)
        << list; // sv_cheats, dedicated, code_var and 300 of the 600

    Cvar_Get("kept", "1", CVAR_SURVIVES_RESTART);
    Cvar_Assign("kept", "2");
    Cvar_Assign("code_var", "6");
    // Restart deletes what the user made and puts code_var back to its default of 5, but leaves
    // the value of a variable flagged to survive.
    run("cvar_restart");
    EXPECT_EQ(Cvar_Lookup("user1"), nullptr);
    EXPECT_STREQ(Cvar_TextOf("code_var"), "5");
    EXPECT_STREQ(Cvar_TextOf("kept"), "2");
    // The freed slots are used again.
    Cvar_Get("after_restart", "1", 0);
    // The pointer difference is a distance in table slots; a slot behind all those used so far
    // would be about 600 away.
    EXPECT_LT(Cvar_Lookup("after_restart") - Cvar_Lookup("sv_cheats"), 10);
}

TEST_F(CvarTest, CodeRegistrationKeepsTheOriginBits) {
    // With a null record the variable is registered and there is no module copy to fill.
    Cvar_RegisterForModule(nullptr, "mod_var", "1", 0);
    EXPECT_TRUE(Cvar_QueryFlags("mod_var") & CVAR_FROM_MODULE);
    Cvar_Get("mod_var", "1", 0);
    EXPECT_FALSE(Cvar_QueryFlags("mod_var") & CVAR_FROM_MODULE) << "code registering without the bit takes it";
    Cvar_Get("code_only", "1", 0);
    Cvar_Get("code_only", "1", CVAR_FROM_SERVER);
    EXPECT_FALSE(Cvar_QueryFlags("code_only") & CVAR_FROM_SERVER) << "nobody adds it to a variable that lacks it";
}

TEST_F(CvarTest, ModuleRecordsAreCheckedAndCopied) {
    moduleCvar_t record{};
    // Registration fills the record at once. 255 characters fit, while 256 make Cvar_Update raise
    // an error; a shorter value then works again with the same record.
    Cvar_RegisterForModule(&record, "mod", std::string(255, 'v').c_str(), 0);
    EXPECT_EQ(std::string(record.text), std::string(255, 'v'));
    const int countAfterRegistration = record.modificationCount;

    Cvar_Assign("mod", std::string(256, 'w').c_str());
    EXPECT_THROW(Cvar_Update(&record), ErrorUnwind);
    EXPECT_NE(Cvar_TextOf("com_errorMessage"), std::string());
    EXPECT_NE(std::string(Cvar_TextOf("com_errorMessage")).find("exceeds MAX_CVAR_VALUE_STRING"), std::string::npos);

    Cvar_Assign("mod", "2.5");
    Cvar_Update(&record);
    EXPECT_STREQ(record.text, "2.5");
    EXPECT_FLOAT_EQ(record.number, 2.5f);
    EXPECT_EQ(record.integer, 2);
    EXPECT_GT(record.modificationCount, countAfterRegistration);

    // A handle is the variable's slot counted from sv_cheats. The bad ones lie just outside the
    // used range: one before the first slot and one behind com_errorMessage, which the error above
    // created.
    for (const std::int32_t handle :
         {-1, static_cast<std::int32_t>(Cvar_Lookup("com_errorMessage") - Cvar_Lookup("sv_cheats")) + 1}) {
        moduleCvar_t bad{};
        bad.handle = handle;
        EXPECT_THROW(Cvar_Update(&bad), ErrorUnwind) << handle;
        EXPECT_STREQ(Cvar_TextOf("com_errorMessage"), "Cvar_Update: handle out of range");
    }

    // The read-only bit is removed from a module's request, and the archive bit stays.
    Cvar_RegisterForModule(nullptr, "rom_archive", "1", CVAR_ROM | CVAR_ARCHIVE);
    EXPECT_EQ(Cvar_QueryFlags("rom_archive") & (CVAR_ROM | CVAR_ARCHIVE), CVAR_ARCHIVE);
}

TEST_F(CvarTest, GuardedSettersDrop) {
    Cvar_Get("guarded", "1", CVAR_GUARDED);
    EXPECT_THROW(Cvar_AssignGuarded("guarded", "2"), ErrorUnwind);
    EXPECT_STREQ(Cvar_TextOf("com_errorMessage"), "Restricted source tried to set \"guarded\" to \"2\"");
    // A null value leaves nothing to quote, so the message says "modify" and names the variable
    // alone.
    EXPECT_THROW(Cvar_AssignChecked("guarded", nullptr, false), ErrorUnwind);
    EXPECT_STREQ(Cvar_TextOf("com_errorMessage"), "Restricted source tried to modify \"guarded\"");
    Cvar_AssignGuarded("plain", "2");
    EXPECT_STREQ(Cvar_TextOf("plain"), "2");
}

TEST_F(CvarTest, InfoStringsTakeListedVariablesNewestFirst) {
    static std::vector<std::string> pairs;
    pairs.clear();
    // Records each pair in place of writing it, which makes order and capacity visible. The lambda
    // captures nothing, so `pairs` has to be static.
    coreHooks.infoSetValue = [](char*, std::int32_t capacity, const char* key, const char* value) {
        pairs.push_back(std::to_string(capacity) + " " + key + "=" + value);
    };
    Cvar_Get("first", "1", CVAR_IN_SERVERINFO);
    Cvar_Get("hidden", "1", CVAR_IN_SERVERINFO | CVAR_UNLISTED);
    Cvar_Get("other", "1", CVAR_IN_USERINFO);
    Cvar_Get("second", "2", CVAR_IN_SERVERINFO);
    // Both builders pick the same variables and differ in capacity, 1024 against 8192. `hidden` is
    // left out by its unlisted flag, `other` because it carries the user info flag instead.
    Cvar_BuildInfoString(CVAR_IN_SERVERINFO);
    Cvar_BuildBigInfoString(CVAR_IN_SERVERINFO);
    EXPECT_EQ(pairs, (std::vector<std::string>{"1024 second=2", "1024 first=1", "8192 second=2", "8192 first=1"}));
}

TEST_F(CvarTest, ArchiveLinesSkipWhatCannotBeWrittenSafely) {
    testcore::TempGameFolder folder;
    folder.use();
    Cvar_Get("archived_a", "1", CVAR_ARCHIVE);
    Cvar_Get("latched_b", "1", CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART);
    // The pending 2 is what gets written, not the 1 in use; otherwise a change waiting for a
    // restart would be lost.
    run("set latched_b 2");
    // With the word seta, the blanks, the quotes and the line break, the written line is 1023
    // characters long.
    Cvar_Get("long_c", std::string(1014 - 6, 'x').c_str(), CVAR_ARCHIVE); // name 6 + value 1008 = 1014: written
    Cvar_Get("long_d", std::string(1015 - 6, 'x').c_str(), CVAR_ARCHIVE);
    Cvar_Get("quote_e", "", CVAR_ARCHIVE);
    // Read back as a script, this value would close its own quote and run `quit` as a command. A
    // line break would do the same, since it ends a line even inside quotes.
    Cvar_Assign("quote_e", "x\"; quit; \"");
    Cvar_Get("newline_f", "", CVAR_ARCHIVE);
    Cvar_Assign("newline_f", "1\nquit");
    Cvar_Get("plain_g", "1", 0);
    // Drops the latch message, so that the text compared below holds just the warnings.
    output();

    const fshandle_t handle = FS_FOpenFileWrite("archive.cfg");
    ASSERT_NE(handle, 0);
    Cvar_SaveArchived(handle);
    // Closed before the file is read, so that no data is left in a write buffer.
    FS_CloseHandle(handle);

    EXPECT_EQ(output(), "^3WARNING: value of variable \"newline_f\" holds a quote or line break, not written to file\n"
                        "^3WARNING: value of variable \"quote_e\" holds a quote or line break, not written to file\n"
                        "^3WARNING: value of variable \"long_d\" too long to write to file\n");
    // The lines come newest first, like the warnings, and plain_g is missing because it lacks the
    // archive flag.
    EXPECT_EQ(readFile(folder.file("archive.cfg")),
              "seta long_c \"" + std::string(1008, 'x') + "\"\nseta latched_b \"2\"\nseta archived_a \"1\"\n");
}
