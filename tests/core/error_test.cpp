/*
 * Checks the console's print, capture, log and error paths by what they print, what they throw and
 * which engine hooks they call. The hooks set before each test write to `calls` and the capture
 * callbacks to `flushed`. Both are globals because the lambdas capture nothing, so they have to be
 * emptied between tests. A recoverable error comes back as an ErrorUnwind, which raise() turns
 * into a string to compare. A fatal error ends the process, so it runs in the child process of a
 * death test and is judged by its exit and its stderr text.
 */
#include "console_fixture.h"

#include "core/common/common.h"
#include "core/files/files.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using testcore::ConsoleTest;
using testcore::world;

namespace {
std::vector<std::string> flushed;
std::vector<std::string> calls;

class PrintErrorTest : public ConsoleTest {
protected:
    // The base set-up runs first, so the recording hooks assigned here are the ones in place when
    // a test starts.
    void SetUp() override {
        ConsoleTest::SetUp();
        flushed.clear();
        calls.clear();
        coreHooks.serverStop = [](const char* message) { calls.push_back(std::string("stop:") + message); };
        coreHooks.clientDropConnection = [](std::int32_t quiet) { calls.push_back("drop:" + std::to_string(quiet)); };
        coreHooks.clientClearLevelMemory = [] { calls.push_back("clear"); };
    }
};

// Returns the text carried by the throw, such as "DROPPED\n", which is not the error message
// itself. The message goes through "%s", so a percent sign in it stays plain text. A fatal level
// never returns from here.
std::string raise(errorLevel_t level, const char* text) {
    try {
        Com_RaiseError(level, "%s", text);
    } catch (const ErrorUnwind& unwind) {
        return unwind.text;
    }
    return "no throw";
}
} // namespace

TEST_F(PrintErrorTest, CaptureFlushesEachPrintByItself) {
    char buffer[64];
    Com_StartCapture(buffer, sizeof(buffer), [](const char* text) { flushed.emplace_back(text); });
    Com_Print("one\n");
    Com_Print("two\n");
    Com_Print("three\n");
    EXPECT_EQ(flushed, (std::vector<std::string>{"one\n", "two\n", "three\n"}));
    flushed.clear();
    // 100 characters cannot fit in 64 bytes. The callback first gets what the buffer holds, which
    // is empty because the earlier prints were flushed at once, then the new text cut to 63
    // characters and a terminator.
    Com_Print("%s", std::string(100, 'c').c_str());
    EXPECT_EQ(flushed, (std::vector<std::string>{"", std::string(63, 'c')}));
    Com_StopCapture();
    EXPECT_EQ(output(), "") << "nothing else is printed while capturing";

    Com_StartCapture(nullptr, 64, [](const char*) {});
    Com_Print("free\n");
    EXPECT_EQ(output(), "free\n") << "an incomplete capture is ignored";
}

TEST_F(PrintErrorTest, DropFramesTheTextStopsTheServerAndThrows) {
    EXPECT_EQ(raise(ERRLVL_DROP, "bad thing"), "DROPPED\n");
    EXPECT_EQ(output(), "********************\nERROR: bad thing\n********************\n");
    // The order matters here: the server stops first, with the message in its reason, then the
    // client drops its connection, and level memory is cleared last.
    EXPECT_EQ(calls, (std::vector<std::string>{"stop:Server crashed: bad thing\n", "drop:1", "clear"}));
    EXPECT_STREQ(Cvar_TextOf("com_errorMessage"), "bad thing");
    EXPECT_TRUE(Cvar_QueryFlags("com_errorMessage") & CVAR_ROM);
    EXPECT_FALSE(Com_ErrorInProgress());

    calls.clear();
    EXPECT_EQ(raise(ERRLVL_DISCONNECT, "quietly"), "DROPPED\n");
    EXPECT_STREQ(Cvar_TextOf("com_errorMessage"), "bad thing") << "a disconnect keeps the message";
    calls.clear();
    EXPECT_EQ(raise(ERRLVL_SERVER_DISCONNECT, "server went"), "DISCONNECTED\n");
    // Unlike a drop, this level leaves the server running, so there is no "stop:" entry, yet it
    // does replace the stored message.
    EXPECT_EQ(calls, (std::vector<std::string>{"drop:1", "clear"}));
    EXPECT_STREQ(Cvar_TextOf("com_errorMessage"), "server went");
}

TEST_F(PrintErrorTest, ErrorEndsACaptureLeftOn) {
    char buffer[256];
    Com_StartCapture(buffer, sizeof(buffer), [](const char* text) { flushed.emplace_back(text); });
    raise(ERRLVL_DROP, "in rcon");
    // Looks at the first flush alone, since ending a capture can flush once more with an empty
    // buffer.
    EXPECT_EQ(flushed.front(), "********************\nERROR: in rcon\n********************\n")
        << "the remote user sees the error";
    Com_Print("after\n");
    EXPECT_EQ(output(), "after\n");
}

TEST_F(PrintErrorTest, CaptureScopeEndsWithItsScope) {
    char buffer[256];
    try {
        PrintCaptureScope scope(buffer, sizeof(buffer), [](const char* text) { flushed.emplace_back(text); });
        Com_Print("inside\n");
        // This is no ErrorUnwind, so the error code has no part in ending the capture; the
        // destructor of the scope does it while the stack unwinds.
        throw std::runtime_error("not an engine error");
    } catch (const std::runtime_error&) {
    }
    Com_Print("outside\n");
    // The empty string is the flush made when the scope ends: "inside\n" had already gone out by
    // itself.
    EXPECT_EQ(flushed, (std::vector<std::string>{"inside\n", ""}));
    EXPECT_EQ(output(), "outside\n");
}

TEST_F(PrintErrorTest, TextIsFormattedBeforeTheFileSystemCanChangeIt) {
    static char argument[32];
    std::strcpy(argument, "original");
    static void (*clearPacks)() = coreHooks.fsClearServerPacks;
    // The static initialiser runs once per process, so this assignment picks up the current hook
    // again when the test is repeated.
    clearPacks = coreHooks.fsClearServerPacks;
    coreHooks.fsClearServerPacks = [] {
        std::strcpy(argument, "overwritten");
        clearPacks();
    };
    // The argument is passed as a pointer to the static buffer that the hook overwrites during the
    // error. Formatting it any later than that hook would leave "overwritten" as the last error.
    raise(ERRLVL_DROP, argument);
    EXPECT_STREQ(Com_LastErrorText(), "original");
}

TEST_F(PrintErrorTest, RapidErrorsBecomeFatal) {
    // A clock of its own that starts just after the test program's error clock and ends within a second of it,
    // which moves a second on at each error: the errors before and after this test stay apart from its own.
    world.clock = coreHooks.timeMsec() + 100;
    coreHooks.timeMsec = [] { return world.clock; };
    coreHooks.fsClearServerPacks = [] {};
    // The first error opens a run and three more follow 50 ms apart. Four in a run are still
    // ordinary drops.
    for (int i = 0; i < 4; ++i) {
        world.clock += 50;
        EXPECT_EQ(raise(ERRLVL_DROP, "rapid"), "DROPPED\n") << i;
    }
    world.clock += 100;
    EXPECT_EQ(raise(ERRLVL_DROP, "after a pause"), "DROPPED\n") << "a 100 ms pause resets the run";
    for (int i = 0; i < 3; ++i) {
        // 99 ms is the longest gap that still counts as rapid. Together with the error after the
        // pause these three make four, so the next one is the fifth of its run.
        world.clock += 99;
        EXPECT_EQ(raise(ERRLVL_DROP, "rapid"), "DROPPED\n") << i;
    }
    world.clock += 50;
    EXPECT_EXIT(raise(ERRLVL_DROP, "fifth rapid"), testcore::fatalExit, "fifth rapid");
}

TEST_F(PrintErrorTest, FatalErrorShutsDownAndExits) {
    // These hooks write to stderr because a death test matches the child's stderr; anything added
    // to `calls` in the child would be lost to the parent.
    coreHooks.clientShutdown = [] { std::fprintf(stderr, "client down;"); };
    coreHooks.serverStop = [](const char* message) {
        // Reading the variable from inside the hook shows that the message is stored before the
        // server is stopped.
        std::fprintf(stderr, "%s;message=%s;", message, Cvar_TextOf("com_errorMessage"));
    };
    EXPECT_EXIT(Com_RaiseError(ERRLVL_FATAL, "disk on fire %d", 7), testcore::fatalExit,
                "client down;Server fatal crashed: disk on fire 7\n;message=disk on fire 7;.*disk on fire 7");
    // A level outside the enumeration is treated as fatal.
    EXPECT_EXIT(Com_RaiseError(static_cast<errorLevel_t>(9), "odd level"), testcore::fatalExit, "odd level");
    // With this variable set, even a drop takes the fatal path.
    Cvar_Get("com_buildScript", "1", 0);
    EXPECT_EXIT(raise(ERRLVL_DROP, "build drop"), testcore::fatalExit, "Server fatal crashed: build drop");
}

TEST_F(PrintErrorTest, ErrorDuringAnErrorIsFatal) {
    // The server is stopped while the first error is still being handled, so this second one
    // arrives in the middle of it. The report names the first error's text.
    coreHooks.serverStop = [](const char*) { Com_RaiseError(ERRLVL_DROP, "second"); };
    EXPECT_EXIT(raise(ERRLVL_DROP, "first"), testcore::fatalExit, "recursive error after: first");
}

TEST_F(PrintErrorTest, DeveloperPrintsOnlyWhenDeveloperIsOn) {
    Com_DevPrint("hidden\n");
    Cvar_Get("developer", "0", 0);
    Com_DevPrint("hidden %s\n", "too");
    EXPECT_EQ(output(), "");
    Cvar_Assign("developer", "1");
    Com_DevPrint("shown %d\n", 1);
    EXPECT_EQ(output(), "shown 1\n");
}

TEST_F(PrintErrorTest, LogOpensAtTheFirstPrintAndSurvivesItsOwnPrints) {
    testcore::TempGameFolder folder;
    folder.use();
    Cvar_Get("logfile", "1", 0);
    // A file system that prints while the log is being opened or written (as it does when debugging).
    coreHooks.fsIsReady = [] {
        // This print happens inside another print. It must neither open the log a second time nor
        // end up in it, which the exact file contents below confirm.
        Com_Print("fs busy\n");
        return true;
    };
    Com_Print("first line\n");
    Com_Print("second line\n");
    coreHooks.fsIsReady = [] { return FS_IsReady() != 0; };
    Com_Teardown();
    // Teardown zeroes the integer value and leaves the text at "1", so the print that follows does
    // not open the log again.
    EXPECT_EQ(Cvar_IntegerOf("logfile"), 0);
    EXPECT_STREQ(Cvar_TextOf("logfile"), "1");
    Com_Print("not logged\n");

    std::ifstream in(folder.file("jxconsole.log"));
    std::stringstream log;
    log << in.rdbuf();
    const std::string text = log.str();
    ASSERT_EQ(text.rfind("logfile opened on ", 0), 0u) << text;
    const std::size_t header = text.find("\n\n");
    // The 24 characters of asctime are followed by its own newline and one more, so the pair is
    // found at 18 + 24 = 42, and the logged text starts two characters later.
    ASSERT_EQ(header, std::strlen("logfile opened on ") + 24) << "asctime's 24 characters and an empty line";
    EXPECT_EQ(text.substr(header + 2), "first line\nsecond line\n");
}
