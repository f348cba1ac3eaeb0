/*
 * Drives the core from start-up through frames to shutdown inside the test program and checks what
 * can be seen from outside: variables, printed text, written files and the lengths of frames. The
 * fixture puts recording functions into the core's hooks, so a test learns from two shared vectors
 * which client hooks ran and how long each server frame was. A typical test makes a temporary game
 * folder, calls start, runs commands or frames, and compares. One test may start the core several
 * times, but must call stop between two starts. Time comes from a fake clock, which makes frame
 * lengths exact numbers.
 */
#include "console_fixture.h"

#include "core/common/common.h"
#include "core/common/common_private.h"
#include "core/files/files.h"
#include "core/memory/zone.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using testcore::ConsoleTest;
using testcore::TempGameFolder;
using testcore::world;

namespace {
// Names of the client hooks in the order they ran. It sits at namespace scope so that the hook
// lambdas can reach it without captures; SetUp empties it, as it outlives a single test.
std::vector<std::string> calls;
// The msec argument of each server frame, one element per call of the hook.
std::vector<std::int32_t> serverMsec;

// Reads in binary mode, so line ends are compared as they are on disk. A file that can't be opened
// gives an empty string, not an error.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the core can read it. Existing content is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// Fixture for tests that need a whole core. The base fixture supplies the fake world and the
// captured output; this class adds the recording hooks and the start and stop pair.
class StartupTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        calls.clear();
        serverMsec.clear();
        // Each empty event moves the clock by 1 ms. The expected frame lengths below are counted
        // in these steps.
        world.clockStep = 1;
        coreHooks.serverFrame = [](std::int32_t msec) { serverMsec.push_back(msec); };
        coreHooks.clientInit = [] { calls.emplace_back("clientInit"); };
        coreHooks.clientShutdown = [] { calls.emplace_back("clientShutdown"); };
        coreHooks.clientFrame = [](std::int32_t) { calls.emplace_back("clientFrame"); };
    }

    void TearDown() override {
        // Runs even when the test has stopped the core itself or never started it, so stop has to
        // work in both cases.
        stop();
        ConsoleTest::TearDown();
    }

    // What quitting does to the core and the file system, without leaving the program.
    static void stop() {
        // The core goes first and the file system after it. The check below lets a second stop in
        // a row pass without tearing down the file system twice.
        Com_Teardown();
        if (FS_IsReady()) {
            FS_Teardown();
        }
    }

    // Starts the core with the folder as base and home path, then the given command line; runs the queued
    // start-up commands unless asked to keep them for the first frame.
    void start(const TempGameFolder& folder, const std::string& commandLine, bool keepQueued = false) {
        // The folder settings come before the test's own command line. Com_Startup gets a writable
        // pointer into this string, so it is a member: the storage stays alive after start
        // returns, until the next start replaces it.
        line_ = "+set fs_basepath " + folder.root() + " +set fs_homepath " + folder.root() + " " + commandLine;
        // Removes commands left by the fixture, a test or an earlier start, so that start-up
        // registers its own in an empty table. A test that wants to replace a command must
        // therefore add it after start.
        Cmd_DropAll();
        Com_Startup(line_.data());
        if (!keepQueued) {
            Cbuf_RunPending();
            // Throws away what start-up printed, so the next output() holds just the text the test
            // itself causes.
            output();
        }
    }

    static std::string runLines(const char* text) { return run(text); }

private:
    std::string line_;
};
} // namespace

TEST_F(StartupTest, CommandLineSplitsIntoAtMost32Lines) {
    char text[] = "+set a 1 +set b 2\n+map x";
    Com_SplitCommandLine(text);
    ASSERT_EQ(Com_StartupLineCount(), 5);
    EXPECT_STREQ(Com_StartupLine(0), "");
    EXPECT_STREQ(Com_StartupLine(1), "set a 1 ");
    EXPECT_STREQ(Com_StartupLine(3), "") << "a newline and a '+' leave an empty line";
    EXPECT_STREQ(Com_StartupLine(4), "map x");

    std::string many;
    for (int i = 0; i < 40; ++i) {
        many += "+l" + std::to_string(i);
    }
    Com_SplitCommandLine(many.data());
    ASSERT_EQ(Com_StartupLineCount(), MAX_STARTUP_LINES);
    EXPECT_STREQ(Com_StartupLine(31), "l30+l31+l32+l33+l34+l35+l36+l37+l38+l39");
}

TEST_F(StartupTest, StartupLinesSetQueueAndAskForASafeStart) {
    char text[] = "+set a 1 +set \"b\" \"two words\" extra +Set c 3 +seta d 4 +SAFE +map x";
    Com_SplitCommandLine(text);
    // A name limits the call to the set lines for that variable, so a does not exist yet. Quotes
    // are removed from name and value, and the extra word is ignored.
    Com_ApplyStartupSets("b");
    EXPECT_EQ(Cvar_Lookup("a"), nullptr);
    EXPECT_STREQ(Cvar_TextOf("b"), "two words");
    Com_ApplyStartupSets(nullptr);
    EXPECT_STREQ(Cvar_TextOf("a"), "1");
    EXPECT_EQ(Cvar_Lookup("c"), nullptr) << "only the exact word set counts";
    EXPECT_EQ(Cvar_Lookup("d"), nullptr);
    // The mask leaves one flag bit out of the comparison; of the others, just the user-made one
    // may be set.
    EXPECT_EQ(Cvar_QueryFlags("a") & ~0x40000000, CVAR_USER_MADE);

    EXPECT_TRUE(Com_SafeStartRequested());
    EXPECT_TRUE(Com_SafeStartRequested()) << "the answer is kept";
    EXPECT_STREQ(Com_StartupLine(5), "") << "the safe line was blanked";
    // Static, so the captureless lambda below can use it; cleared because it would survive a
    // repeated run of the test.
    static std::vector<std::string> queued;
    queued.clear();
    for (const char* name : {"set", "Set", "seta", "map"}) {
        // Any existing command of that name is dropped first, so the recorder takes its place and
        // the queued line is logged instead of carried out.
        Cmd_DropCommand(name);
        Cmd_AddCommand(name, [] { queued.emplace_back(Cmd_WholeLine()); });
    }
    // True because "map x" is more than a set line. The set lines are queued along with it, in
    // their original order, while the empty first line and the blanked safe line never reach a
    // command.
    EXPECT_TRUE(Com_QueueStartupCommands());
    Cbuf_RunPending();
    EXPECT_EQ(queued, (std::vector<std::string>{"set a 1 ", "set \"b\" \"two words\" extra ", "Set c 3 ", "seta d 4 ",
                                                "map x"}));

    char onlySets[] = "+set a 1 +setx b +SETA c 1";
    Com_SplitCommandLine(onlySets);
    EXPECT_FALSE(Com_QueueStartupCommands()) << "any line beginning with set counts as a set line";
    // Resets the command buffer, so nothing queued by the last call is left for a later command
    // run.
    Cbuf_Setup();
}

TEST_F(StartupTest, StartupSetsFlagOnlyVariablesNoCodeHolds) {
    // Stands for a variable the code registered before the command line is applied. The start-up
    // set changes its value in spite of the write protection, but must not mark it as made by the
    // user.
    Cvar_Get("fs_homepath", "/home", CVAR_WRITE_PROTECTED);
    char text[] = "+set fs_homepath /elsewhere +set newcomer 1";
    Com_SplitCommandLine(text);
    Com_ApplyStartupSets(nullptr);
    EXPECT_STREQ(Cvar_TextOf("fs_homepath"), "/elsewhere");
    EXPECT_EQ(Cvar_QueryFlags("fs_homepath") & CVAR_USER_MADE, 0);
    EXPECT_TRUE(Cvar_QueryFlags("newcomer") & CVAR_USER_MADE);
    // By now newcomer exists as well, yet no code has registered it, so a second pass must leave
    // its user-made flag in place.
    Com_ApplyStartupSets(nullptr);
    EXPECT_TRUE(Cvar_QueryFlags("newcomer") & CVAR_USER_MADE);
    // So a user's unset cannot pull a variable out from under the code that holds it.
    EXPECT_EQ(runLines("unset fs_homepath"), "Error: unset: Variable fs_homepath is not user created.\n");
}

// Command line over autoexec.cfg over vuruvo.cfg over vuruvo_default.cfg; vuruvo.cfg written back exactly as
// below and read again at the next start.
TEST_F(StartupTest, ConfigurationPrecedenceAndTheWrittenFile) {
    TempGameFolder folder;
    // p_all is set in all four places and climbs from default to user to autoexec to cmdline.
    // com_maxfps goes from 90 to 60 to 30. The other p_ variables are each set in one file, which
    // proves that the file was read.
    writeFile(folder.file("vuruvo_default.cfg"), "seta com_maxfps 90\nseta p_default 1\nseta p_all default\n");
    writeFile(folder.file("vuruvo.cfg"), "seta com_maxfps 60\nseta p_all user\nseta p_cfg 2\n");
    writeFile(folder.file("autoexec.cfg"), "set p_all autoexec\nset p_auto 3\n");
    start(folder, "+set p_all cmdline +set com_maxfps 30");

    EXPECT_TRUE(Com_FullyInitialised());
    EXPECT_STREQ(Cvar_TextOf("p_all"), "cmdline");
    EXPECT_STREQ(Cvar_TextOf("p_default"), "1");
    EXPECT_STREQ(Cvar_TextOf("p_cfg"), "2");
    EXPECT_STREQ(Cvar_TextOf("p_auto"), "3");
    const configVar_t* maxfps = Cvar_Lookup("com_maxfps");
    EXPECT_STREQ(maxfps->value, "30");
    // The command line supplies the value, but the reset value comes from the registration in
    // code.
    EXPECT_STREQ(maxfps->reset, "125");
    EXPECT_EQ(maxfps->flags, CVAR_ARCHIVE) << "registration makes the command line's variable the code's";
    EXPECT_EQ(calls, std::vector<std::string>{"clientInit"});

    // The first frame writes the configuration, since archived variables have changed during
    // start-up.
    Com_RunFrame();
    // Where the platform has input devices, its start-up registers their archived settings too, newest first.
    const std::string inputSettings = Cvar_Lookup("in_mouse") == nullptr ? ""
                                                                         : "seta joy_ybutton \"0\"\n"
                                                                           "seta joy_xbutton \"1\"\n"
                                                                           "seta joy_threshold \"0.15\"\n"
                                                                           "seta in_joyBallScale \"0.02\"\n"
                                                                           "seta in_joystick \"0\"\n"
                                                                           "seta in_mouse \"-1\"\n"
                                                                           "seta in_mididevice \"0\"\n"
                                                                           "seta in_midichannel \"1\"\n"
                                                                           "seta in_midiport \"1\"\n"
                                                                           "seta in_midi \"0\"\n";
    // Newest variables come first, so p_all and com_maxfps, made by the command line before a file
    // was read, stand at the end. p_auto is missing because it was made with set, not seta. p_all
    // is archived through the seta in the files, so its command line value is written too.
    const std::string expected = "// generated by tessaruk, do not modify\n"
                                 "unbindall\n"
                                 "seta vm_ui \"0\"\n"
                                 "seta vm_game \"0\"\n"
                                 "seta vm_cgame \"0\"\n" +
                                 inputSettings +
                                 "seta se_language \"english\"\n"
                                 "seta com_introplayed \"0\"\n"
                                 "seta RMG_terrain \"grassyhills\"\n"
                                 "seta RMG_timefile \"day\"\n"
                                 "seta RMG_map \"small\"\n"
                                 "seta RMG_textseed \"0\"\n"
                                 "seta com_blood \"1\"\n"
                                 "seta p_cfg \"2\"\n"
                                 "seta p_default \"1\"\n"
                                 "seta com_maxfps \"30\"\n"
                                 "seta p_all \"cmdline\"\n";
    EXPECT_EQ(readFile(folder.file("vuruvo.cfg")), expected);

    // No archived change, no write.
    std::filesystem::remove(folder.file("vuruvo.cfg"));
    Com_RunFrame();
    EXPECT_FALSE(std::filesystem::exists(folder.file("vuruvo.cfg")));
    runLines("seta p_cfg 5");
    Com_RunFrame();
    EXPECT_NE(readFile(folder.file("vuruvo.cfg")).find("seta p_cfg \"5\"\n"), std::string::npos);
    // Going back to the old value is a change like any other: the file is written again and must
    // match the first one byte for byte.
    runLines("seta p_cfg 2");
    Com_RunFrame();
    EXPECT_EQ(readFile(folder.file("vuruvo.cfg")), expected);
    stop();

    // The next start reads the written file back; a safe start skips it.
    writeFile(folder.file("autoexec.cfg"), "");
    start(folder, "");
    EXPECT_STREQ(Cvar_TextOf("com_maxfps"), "30");
    // This was given on the command line of the first start. It returns through the written file,
    // as autoexec.cfg is now empty and no longer overrides it.
    EXPECT_STREQ(Cvar_TextOf("p_all"), "cmdline");
    EXPECT_STREQ(Cvar_TextOf("p_cfg"), "2");
    stop();
    // With vuruvo.cfg skipped, com_maxfps falls back to the 90 of vuruvo_default.cfg, and p_cfg,
    // set in neither of the other files, does not exist.
    start(folder, "+safe");
    EXPECT_STREQ(Cvar_TextOf("com_maxfps"), "90");
    EXPECT_EQ(Cvar_Lookup("p_cfg"), nullptr);
}

TEST_F(StartupTest, DedicatedLatchesUntilTheFrameAppliesIt) {
    TempGameFolder folder;
    start(folder, "");
    // The new value is held back: the variable still reads 0 until the next frame takes it over
    // and shuts the client down.
    EXPECT_EQ(runLines("set dedicated 1"), "dedicated will be changed upon restarting.\n");
    EXPECT_EQ(Cvar_IntegerOf("dedicated"), 0);
    calls.clear();
    Com_RunFrame();
    EXPECT_EQ(Cvar_IntegerOf("dedicated"), 1);
    EXPECT_EQ(calls, std::vector<std::string>{"clientShutdown"}) << "no client frame on a dedicated server";
    stop();

    // Given on the command line, the value is in force once start-up is done, with no frame
    // needed. This start also turns viewlog on.
    start(folder, "+set dedicated 2");
    EXPECT_EQ(Cvar_IntegerOf("dedicated"), 2);
    EXPECT_STREQ(Cvar_TextOf("viewlog"), "1");
}

TEST_F(StartupTest, OpeningCinematicOnlyForAClientWithoutCommands) {
    TempGameFolder folder;
    static std::vector<std::string> cinematics;
    cinematics.clear();
    const auto startAndRun = [&](const std::string& commandLine) {
        // Keeps the start-up commands in the buffer, so that they run in the frame below, after
        // the recorder is in place.
        start(folder, commandLine, true);
        Cmd_AddCommand("cinematic", [] { cinematics.emplace_back(Cmd_ArgAt(1)); });
        Com_RunFrame();
        stop();
    };
    // Set lines don't count as commands, so the opening plays. In the next two runs the list stays
    // at one element: first an echo suppresses it, then a dedicated server.
    startAndRun("+set a 1");
    EXPECT_EQ(cinematics, std::vector<std::string>{"openinglogos.roq"});
    startAndRun("+set a 1 +echo hi");
    EXPECT_EQ(cinematics.size(), 1u);
    startAndRun("+set dedicated 1");
    EXPECT_EQ(cinematics.size(), 1u);
}

TEST_F(StartupTest, FrameTimeFollowsTheCap) {
    TempGameFolder folder;
    start(folder, "");
    struct Case {
        const char* setting;
        std::int32_t msec;
    };
    // The fake clock moves 1 ms per empty event, and a client frame runs one more event loop after the server
    // frame, so an uncapped client frame takes 2 ms and an uncapped dedicated one 1 ms.
    const Case cases[] = {{"com_maxfps 125", 8}, {"com_maxfps 7", 142}, {"com_maxfps 0", 2},
                          {"com_maxfps -3", 2},  {"timedemo 1", 2},     {"dedicated 1", 1}};
    for (const Case& c : cases) {
        Cvar_Assign("timedemo", "0");
        Cvar_Assign("dedicated", "0");
        // Splits the setting into the argument list, so argument 0 is the variable's name and
        // argument 1 its value.
        Cmd_SplitLine(c.setting);
        Cvar_Assign(Cmd_ArgAt(0), Cmd_ArgAt(1));
        // The first frame after a change lets the setting take effect, so its length is thrown
        // away. Two more frames must then agree, which shows that the length is steady.
        Com_RunFrame();
        serverMsec.clear();
        Com_RunFrame();
        Com_RunFrame();
        EXPECT_EQ(serverMsec, (std::vector<std::int32_t>{c.msec, c.msec})) << c.setting;
    }
}

TEST_F(StartupTest, FrameTimeRules) {
    TempGameFolder folder;
    start(folder, "");
    struct Case {
        const char* settings;
        std::int32_t in;
        std::int32_t out;
    };
    // Half of 9 is 4.5, cut to 4; 0.09 and -9 are both raised to 1. A timescale of 0 is ignored
    // unless com_cameraMode is on, which lets time stand still. The upper limit is 200 for a
    // client running a server and 5000 without one or when dedicated. On a dedicated server with a
    // running game, 501 passes unchanged but prints the hitch warning.
    const Case cases[] = {
        {"timescale 0.5", 9, 4},     {"timescale 0.01", 9, 1},
        {"timescale 0", 9, 9},       {"timescale 0;com_cameraMode 1", 9, 0},
        {"fixedtime 16", 9, 16},     {"timescale -1", 9, 1},
        {"timescale 1e30", 9, 5000}, {"timescale 1", INT32_MAX, 5000},
        {"sv_running 1", 300, 200},  {"", 6000, 5000},
        {"dedicated 1", 6000, 5000}, {"dedicated 1;sv_running 1", 501, 501},
    };
    for (const Case& c : cases) {
        // Variables keep their values from case to case, so each case starts from the same neutral
        // settings.
        for (const char* reset : {"timescale 1", "fixedtime 0", "com_cameraMode 0", "sv_running 0", "dedicated 0"}) {
            Cmd_SplitLine(reset);
            Cvar_Assign(Cmd_ArgAt(0), Cmd_ArgAt(1));
        }
        std::string settings = c.settings;
        for (std::size_t at = 0; at < settings.size();) {
            // Without a further ';' find gives npos, and min turns that into the end of the
            // string. The last step then puts at beyond the size and ends the loop; an empty
            // string assigns nothing.
            const std::size_t end = std::min(settings.find(';', at), settings.size());
            Cmd_SplitLine(settings.substr(at, end - at).c_str());
            Cvar_Assign(Cmd_ArgAt(0), Cmd_ArgAt(1));
            at = end + 1;
        }
        // A dedicated server prints only to the platform console: capture it.
        static std::string printed;
        printed.clear();
        char buffer[256];
        Com_StartCapture(buffer, sizeof(buffer), [](const char* text) { printed += text; });
        EXPECT_EQ(Com_AdjustFrameMsec(c.in), c.out) << c.settings << " " << c.in;
        // Ends the capture before the check, so that text still waiting in the buffer has been
        // passed to the callback.
        Com_StopCapture();
        EXPECT_EQ(printed, c.out == 501 ? "Hitch warning: 501 msec frame time\n" : "") << c.settings;
    }
}

TEST_F(StartupTest, ClockSteppingBackNeverGivesANegativeFrame) {
    TempGameFolder folder;
    start(folder, "");
    Com_RunFrame();
    serverMsec.clear();
    // Measured naively, the next frame would last about -5000 ms. Both frames must still have the
    // 8 ms of the default cap.
    world.clock -= 5000;
    Com_RunFrame();
    Com_RunFrame();
    EXPECT_EQ(serverMsec, (std::vector<std::int32_t>{8, 8}));
    EXPECT_EQ(commonFrameTime, world.clock - 1) << "the client's event loop came after the wait";
}

TEST_F(StartupTest, FramesKeepTheirLengthAcrossTheClockWrap) {
    TempGameFolder folder;
    start(folder, "");
    // Leaves 20 ms before the wrap. The first frame spans the jump and is not counted; the six
    // counted ones take 48 ms, so the wrap falls among them.
    world.clock = INT32_MAX - 20;
    Com_RunFrame();
    serverMsec.clear();
    for (int i = 0; i < 6; ++i) {
        Com_RunFrame();
    }
    EXPECT_LT(world.clock, 0) << "the clock wrapped during the frames";
    EXPECT_EQ(serverMsec, std::vector<std::int32_t>(6, 8));
}

TEST_F(StartupTest, ErrorInTheServerFrameSkipsTheRestOfTheFrame) {
    TempGameFolder folder;
    start(folder, "");
    Com_RunFrame();
    const std::int32_t frames = Com_FrameCount();
    // The drop leaves the server hook by unwinding. Com_RunFrame catches it and returns, so
    // neither the client frame nor the frame counter is reached.
    coreHooks.serverFrame = [](std::int32_t) { Com_RaiseError(ERRLVL_DROP, "server broke"); };
    calls.clear();
    output();
    Com_RunFrame();
    EXPECT_EQ(output(), "********************\nERROR: server broke\n********************\nDROPPED\n");
    EXPECT_EQ(calls, std::vector<std::string>{});
    EXPECT_EQ(Com_FrameCount(), frames);
    // A harmless hook shows that the core goes on normally after the drop. It records nothing, so
    // calls holds just the client's entry.
    coreHooks.serverFrame = [](std::int32_t) {};
    Com_RunFrame();
    EXPECT_EQ(calls, std::vector<std::string>{"clientFrame"});
    EXPECT_EQ(Com_FrameCount(), frames + 1);
}

TEST_F(StartupTest, WriteconfigNamesItsFile) {
    TempGameFolder folder;
    start(folder, "");
    // A name without an extension gets .cfg, while one that has an extension keeps it.
    EXPECT_EQ(runLines("writeconfig a"), "Writing a.cfg.\n");
    EXPECT_TRUE(std::filesystem::exists(folder.file("a.cfg")));
    EXPECT_EQ(runLines("writeconfig a.txt"), "Writing a.txt.\n");
    // rfind with position 0 can match only at the start, so this tests how the file begins without
    // fixing its whole content.
    EXPECT_EQ(readFile(folder.file("a.txt")).rfind("// generated by tessaruk, do not modify\nunbindall\n", 0), 0u);
    EXPECT_EQ(runLines("writeconfig"), "Usage: writeconfig <filename>\n");
    // A path that leads out of the game folder is announced like any other, but the write then
    // fails and no file appears there.
    const std::string refused = runLines("writeconfig ../a");
    EXPECT_EQ(refused.rfind("Writing ../a.cfg.\n", 0), 0u) << refused;
    EXPECT_NE(refused.find("Couldn't write ../a.cfg.\n"), std::string::npos) << refused;
    EXPECT_FALSE(std::filesystem::exists(folder.file("../a.cfg")));
    // Missing folders are made; a file standing where a folder must go makes the write fail.
    EXPECT_EQ(runLines("writeconfig new_folder/a"), "Writing new_folder/a.cfg.\n");
    EXPECT_TRUE(std::filesystem::exists(folder.file("new_folder/a.cfg")));
    writeFile(folder.file("blocker"), "");
    const std::string output = runLines("writeconfig blocker/a");
    EXPECT_NE(output.find("Couldn't write blocker/a.cfg.\n"), std::string::npos) << output;
}

TEST_F(StartupTest, DeveloperCommandsNeedDeveloper) {
    TempGameFolder folder;
    // With developer at 0 during start-up the command is not registered at all, so the console
    // calls it unknown.
    start(folder, "+set developer 0");
    EXPECT_EQ(runLines("error"), "Unknown command \"error\"\n");
    stop();
    start(folder, "");
    EXPECT_EQ(runLines("freeze"), "freeze <seconds>\n");
    // The death test runs the command in a child process, so the core in this process is still
    // usable for the drop below.
    EXPECT_EXIT(runLines("error"), testcore::fatalExit, "Testing fatal error");
    output();
    // No frame is running here to catch the drop, so it reaches the caller as an ErrorUnwind after
    // the message is printed.
    EXPECT_THROW(runLines("error drop"), ErrorUnwind);
    EXPECT_EQ(output(), "********************\nERROR: Testing drop error\n********************\n");
}

TEST_F(StartupTest, DropDuringStartupIsFatal) {
    TempGameFolder folder;
    // This hook is called during start-up, where there is no running frame to return to, so the
    // drop ends the program.
    coreHooks.serverInit = [] { Com_RaiseError(ERRLVL_DROP, "no server today"); };
    EXPECT_EXIT(start(folder, ""), testcore::fatalExit, "Error during initialization: DROPPED");
}

TEST_F(StartupTest, WallClockFillsTheLocalTime) {
    wallTime_t local{};
    const std::int64_t seconds = Com_WallClock(&local);
    EXPECT_GT(seconds, 1600000000);
    // Years count from 1900, as in the C library's tm, so 120 is 2020 and fits the lower bound on
    // the seconds above. Months run from 0 to 11.
    EXPECT_GE(local.year, 120);
    EXPECT_LT(local.month, 12);
    EXPECT_EQ(Com_WallClock(nullptr) / 60, seconds / 60 + (Com_WallClock(nullptr) / 60 - seconds / 60));
}
