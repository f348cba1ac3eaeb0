// The system console window, driven through its controls' own messages as a user's keys and clicks would.
#include "platform/console_field_hooks.h"
#include "platform/sys.h"
#include "platform/win32/win_console_window.h"
#include "platform/win32/win_platform_state.h"

#include "app/engine_hooks.h"
#include "client/console_line.h"
#include "client/keys.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "support/core_environment.h"
#include "support/table_guard.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {
// The fixture opens the real console window, finds its controls by id and sends them messages,
// then compares the log, the input line, the waiting lines and the event queue. SendMessageA
// returns only after the window has handled the message, so results can be checked at once without
// a message loop. Entered lines wait until Sys_ConsoleWindowInput takes them, which is why the
// fixture empties that store after each test.
constexpr int OUTPUT_ID = 100;
constexpr int INPUT_ID = 101;
constexpr int COPY_ID = 1;
constexpr int CLEAR_ID = 3;
constexpr int QUIT_ID = 2;

class ConsoleWindow : public testing::Test {
protected:
    void SetUp() override {
        winPlatformState.instance = GetModuleHandleA(nullptr);
        Sys_OpenConsoleWindow();
        // The window is looked up by both its class name and its title, so a change to either text
        // in the program stops every test here in SetUp.
        window = FindWindowA("VURUVO WinConsole", "Tessaruk Console");
        ASSERT_NE(window, nullptr) << "the console window needs a display";
        output = GetDlgItem(window, OUTPUT_ID);
        input = GetDlgItem(window, INPUT_ID);
    }
    void TearDown() override {
        Sys_CloseConsoleWindow();
        // Windows refuses to unregister a class while one of its windows exists, so this has to
        // follow the close; it uses the same instance handle that SetUp stored.
        UnregisterClassA("VURUVO WinConsole", winPlatformState.instance);
        while (Sys_ConsoleWindowInput() != nullptr) {
        }
    }

    std::string outputText() const {
        // One character more than the text, because GetWindowTextA also writes a terminator;
        // pop_back removes it again.
        std::string text(static_cast<std::size_t>(GetWindowTextLengthA(output)) + 1, '\0');
        GetWindowTextA(output, text.data(), static_cast<int>(text.size()));
        text.pop_back();
        return text;
    }
    std::string inputText() const {
        char text[1024] = "";
        GetWindowTextA(input, text, sizeof(text));
        return text;
    }
    void type(const char* line) const {
        for (const char* c = line; *c != '\0'; ++c) {
            // The detour through unsigned char keeps a character above 127 from being
            // sign-extended into a huge WPARAM.
            SendMessageA(input, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(*c)), 0);
        }
        SendMessageA(input, WM_CHAR, '\r', 0);
    }
    void press(WPARAM virtualKey) const { SendMessageA(input, WM_KEYDOWN, virtualKey, 0); }
    void click(int id) const { SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    // Built before SetUp and destroyed after TearDown, so both outlive the window and its last
    // messages.
    TableGuard tables;
    testsupport::CoreEnvironment core;
    HWND window = nullptr;
    HWND output = nullptr;
    HWND input = nullptr;
};
} // namespace

TEST_F(ConsoleWindow, PrintedTextIsConvertedIntoTheLog) {
    Sys_ConsoleWindowPrint("[skipnotify]*hello ^1red^7\n");
    // The order of the two characters matters: \r\n comes out as two line breaks, \n\r as one. The
    // log therefore has an empty line between a and b but none between b and c.
    Sys_ConsoleWindowPrint("a\r\nb\n\rc");
    EXPECT_EQ(outputText(), "hello red\r\na\r\n\r\nb\r\nc");
}

TEST_F(ConsoleWindow, TypedLinesAreEchoedAndWaitWithTheirBreak) {
    type("quit");
    EXPECT_EQ(inputText(), "");
    EXPECT_EQ(outputText(), "]quit\r\n");
    type("map x");
    const char* waiting = Sys_ConsoleWindowInput();
    ASSERT_NE(waiting, nullptr);
    // Both lines come in one piece, oldest first, each ended by \n; taking them empties the store,
    // so the next call gives null.
    EXPECT_STREQ(waiting, "quit\nmap x\n");
    EXPECT_EQ(Sys_ConsoleWindowInput(), nullptr);
}

TEST_F(ConsoleWindow, HistoryIsTheClientConsolesAndWalksBackNewestFirst) {
    // The hooks as the program fills them; the test keeps its own printing.
    const coreHooks_t testHooks = coreHooks;
    App_InstallEngineHooks();
    coreHooks = testHooks;
    Con_ResetLine();
    press(VK_UP);
    EXPECT_EQ(inputText(), "");
    type("one");
    type("two");
    ASSERT_EQ(consoleLine.nextHistoryLine, 2) << "typed lines go into the client console's history";
    EXPECT_STREQ(consoleLine.history[1].text, "two");
    // A line entered in the client console is one more of the same list.
    Jx_strncpyz(consoleLine.field.text, "three", sizeof(consoleLine.field.text));
    Con_HandleConsoleKey(K_ENTER);
    // Four presses for three entries: the walk stops at the oldest, so "one" comes twice. The
    // client console stored its own line with a leading backslash, while lines typed in this
    // window are kept as typed.
    const char* expected[] = {"\\three", "two", "one", "one"};
    for (const char* line : expected) {
        press(VK_UP);
        EXPECT_EQ(inputText(), line);
    }
    EXPECT_STREQ(consoleLine.field.text, "one") << "the client console's edit line shows the recalled line too";
    press(VK_DOWN);
    EXPECT_EQ(inputText(), "two");
    Cbuf_Setup();
    Con_ResetLine();
}

TEST_F(ConsoleWindow, TabCompletesThroughTheClientsHook) {
    sysConsoleFieldHooks.complete = [](char* line, std::int32_t size) {
        if (std::string(line) == "vid_re") {
            std::snprintf(line, static_cast<std::size_t>(size), "%s", "vid_restart ");
        }
    };
    // Sent one by one rather than through type(), which would end the line with Enter before Tab
    // could complete it.
    for (const char c : std::string("vid_re")) {
        SendMessageA(input, WM_CHAR, static_cast<WPARAM>(c), 0);
    }
    SendMessageA(input, WM_CHAR, '\t', 0);
    // Only the 12 characters of "vid_restart " are compared; whatever follows them in the input is
    // left open.
    EXPECT_EQ(inputText().substr(0, 12), "vid_restart ");
}

TEST_F(ConsoleWindow, CopyLeavesTheLogToGrowAndClearEmptiesIt) {
    Sys_ConsoleWindowPrint("first\n");
    click(COPY_ID);
    // Text put into an edit control replaces its selection, so a selection left behind by Copy
    // could cost the log its first line.
    Sys_ConsoleWindowPrint("second\n");
    EXPECT_EQ(outputText(), "first\r\nsecond\r\n");
    click(CLEAR_ID);
    EXPECT_EQ(outputText(), "");
    Sys_ConsoleWindowPrint("third\n");
    EXPECT_EQ(outputText(), "third\r\n");
}

TEST_F(ConsoleWindow, AFullLogStartsAgainWithTheNewestText) {
    const std::string line(999, 'x');
    // Each print adds 1001 characters, 999 plus \r\n. After 32 prints that would be 32032; the
    // 33rd no longer fits, and the log is left with that line alone.
    for (int i = 0; i < 33; ++i) {
        Sys_ConsoleWindowPrint((line + "\n").c_str());
    }
    EXPECT_EQ(outputText().size(), 1001u);
}

TEST_F(ConsoleWindow, CloseAndQuitOnADedicatedServerQueueQuit) {
    Cvar_Get("dedicated", "0", 0);
    Cvar_Assign("dedicated", "1");
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));
    click(QUIT_ID);
    // One event from closing the window and one from the Quit button. The length 5 counts the
    // terminator of "quit", and the receiver frees the data.
    for (int i = 0; i < 2; ++i) {
        const systemEvent_t event = Sys_NextEvent();
        ASSERT_EQ(event.type, SYSEV_CONSOLE);
        EXPECT_STREQ(static_cast<const char*>(event.data), "quit");
        EXPECT_EQ(event.dataLength, 5);
        Z_Free(event.data);
    }
}

TEST_F(ConsoleWindow, AfterAFatalErrorCloseQuitsAndTheBannerReplacesTheInput) {
    Cvar_Get("dedicated", "0", 0);
    Cvar_Assign("dedicated", "1");
    Sys_ShowErrorBanner("the map is broken");
    EXPECT_EQ(GetDlgItem(window, INPUT_ID), nullptr);
    char banner[80] = "";
    GetWindowTextA(GetDlgItem(window, 10), banner, sizeof(banner));
    EXPECT_STREQ(banner, "the map is broken");
    Sys_ShowConsole(1, 1);
    SendMessageA(window, WM_CLOSE, 0, 0);
    MSG message{};
    // PM_REMOVE also takes the quit message out of the thread's queue, where it could otherwise
    // end a later message loop.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(Sys_NextEvent().type, SYSEV_NONE) << "no quit line for a loop that no longer reads them";
}

TEST_F(ConsoleWindow, VisibilityFollowsTheLevel) {
    Sys_ShowConsole(0, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    Sys_ShowConsole(2, 0);
    // A minimised window still counts as visible to Windows, so IsIconic is what tells level 2
    // from level 1.
    EXPECT_TRUE(IsIconic(window));
    Sys_ShowConsole(1, 0);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_FALSE(IsIconic(window));
}

TEST_F(ConsoleWindow, AFatalErrorWaitsForQuitAndExitsNonZero) {
    const auto fatal = [this] {
        // Quit is pressed as soon as the error loop reads the window's messages.
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(QUIT_ID, BN_CLICKED), 0);
        Sys_ShowConsole(3, 0);
    };
    // On Windows the death test starts a child process that runs the test again from SetUp, so the
    // captured window is the child's own. The text is matched against what the child writes to its
    // error output.
    EXPECT_EXIT(fatal(), testing::ExitedWithCode(1), "Invalid visLevel 3 sent to Sys_ShowConsole");
}
