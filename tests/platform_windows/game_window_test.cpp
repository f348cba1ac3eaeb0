// The game window's procedure on a real window of its own class, fed the messages the system would send.
#include "platform/game_window_hooks.h"
#include "platform/input.h"
#include "platform/sys.h"
#include "platform/win32/win_platform_state.h"
#include "platform/win32/win_window.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "support/core_environment.h"
#include "support/table_guard.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <utility>
#include <vector>

namespace {
// Each test sends messages straight to WIN_GameWindowProc and then reads the events it queued, or
// the settings and quit request it changed. SendMessageA returns after the procedure has run, so
// no message loop is needed. The event queue outlives a single window, so the fixture empties it
// after creating the window and again after destroying it.
constexpr LPARAM keyData(std::uint32_t scanCode, bool extended = false) {
    // The layout Windows gives a key message: repeat count 1 in the low word, the scan code from
    // bit 16, the extended flag in bit 24. keyData(0x1C, true) is 0x011C0001.
    return static_cast<LPARAM>((scanCode << 16) | (extended ? 1u << 24 : 0u) | 1u);
}

// Kept outside the fixture because the hook's lambda captures nothing. It also outlives each test,
// so a test that clears it has to set it back.
bool displaySwitchAllowed = true;

class GameWindow : public testing::Test {
protected:
    void SetUp() override {
        Cvar_Get("r_fullscreen", "0", 0);
        Cvar_Assign("r_fullscreen", "0");
        sysGameWindowHooks.displaySwitchAllowed = [] { return displaySwitchAllowed; };
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = WIN_GameWindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "vuruvo game window test";
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, windowClass.lpszClassName, "game", WS_OVERLAPPEDWINDOW, 100, 100, 320, 240, nullptr,
                                 nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(window, nullptr) << "the game window needs a display";
        // Creating the window already sends it messages; whatever they queued must not show up in
        // a test's first comparison.
        drain();
    }
    void TearDown() override {
        // The window goes before its class, which cannot be unregistered while in use, and the
        // queue is emptied last to catch what the destruction added.
        DestroyWindow(window);
        UnregisterClassA("vuruvo game window test", GetModuleHandleA(nullptr));
        drain();
    }
    void drain() {
        while (Sys_NextEvent().type != SYSEV_NONE) {
        }
    }
    // (type, value, value2) of every event queued since the last call.
    std::vector<std::tuple<int, int, int>> events() {
        std::vector<std::tuple<int, int, int>> out;
        // Reading removes the events, so a second call in the same test sees only what later
        // messages queued.
        for (systemEvent_t event = Sys_NextEvent(); event.type != SYSEV_NONE; event = Sys_NextEvent()) {
            out.emplace_back(event.type, event.value, event.value2);
        }
        return out;
    }

    TableGuard tables;
    testsupport::CoreEnvironment core;
    HWND window = nullptr;
};
using Events = std::vector<std::tuple<int, int, int>>;
} // namespace

TEST_F(GameWindow, KeysBecomeKeyEventsAndTheConsoleKeyTypesNothing) {
    SendMessageA(window, WM_KEYDOWN, VK_RETURN, keyData(0x1C));
    // Bits 30 and 31 mark a key that was down and is now going up, as Windows sets them for
    // WM_KEYUP.
    SendMessageA(window, WM_KEYUP, VK_RETURN, keyData(0x1C) | (3 << 30));
    // Same virtual key and scan code as the main Enter; only the extended flag turns 13 into 170.
    SendMessageA(window, WM_KEYDOWN, VK_RETURN, keyData(0x1C, true));
    SendMessageA(window, WM_KEYDOWN, VK_PRIOR, keyData(0x49, true));
    SendMessageA(window, WM_KEYDOWN, VK_OEM_3, keyData(0x29));
    SendMessageA(window, WM_CHAR, '`', keyData(0x29));
    SendMessageA(window, WM_CHAR, 'q', keyData(0x10));
    EXPECT_EQ(events(), (Events{{SYSEV_KEY, 13, 1},
                                {SYSEV_KEY, 13, 0},
                                {SYSEV_KEY, 170, 1},
                                {SYSEV_KEY, 142, 1},
                                {SYSEV_KEY, 234, 1},
                                {SYSEV_CHAR, 'q', 0}}));
}

TEST_F(GameWindow, WheelTurnsArePressAndReleaseAndButtonsAreMouseKeys) {
    SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    // The turn is a signed 16-bit number in the high word, so -120 travels as 0xFF88. A wheel has
    // no held state, hence a press and a release for each turn.
    SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(events(), (Events{{SYSEV_KEY, 185, 1}, {SYSEV_KEY, 185, 0}, {SYSEV_KEY, 184, 1}, {SYSEV_KEY, 184, 0}}));
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(events(), Events{}) << "buttons count only once the mouse is started";
    Cvar_Get("in_mouse", "-1", 0);
    Cvar_Assign("in_mouse", "-1"); // the Windows cursor: no DirectInput under test
    IN_StartInput();
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON | MK_XBUTTON2, 0);
    // The button mask in wParam counts, not the message's name. This mask lacks the left and
    // second extra buttons that the last one had, so 179 and 183 are released while 180, 181 and
    // 182 are pressed, in order of key number.
    SendMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON | MK_MBUTTON | MK_XBUTTON1, 0);
    EXPECT_EQ(events(), (Events{{SYSEV_KEY, 179, 1},
                                {SYSEV_KEY, 183, 1},
                                {SYSEV_KEY, 179, 0},
                                {SYSEV_KEY, 180, 1},
                                {SYSEV_KEY, 181, 1},
                                {SYSEV_KEY, 182, 1},
                                {SYSEV_KEY, 183, 0}}));
    IN_StopInput();
}

TEST_F(GameWindow, AltEnterSwitchesTheDisplayOnlyWhereAllowedAndQueuesNoKey) {
    Cvar_Get("cl_allowAltEnter", "1", 0);
    displaySwitchAllowed = false; // in a game
    // Bit 29 says that Alt is held. The result 0 marks the key as handled even though the switch
    // is refused.
    EXPECT_EQ(SendMessageA(window, WM_SYSKEYDOWN, VK_RETURN, keyData(0x1C) | (1 << 29)), 0);
    EXPECT_EQ(Cvar_IntegerOf("r_fullscreen"), 0);
    displaySwitchAllowed = true;
    SendMessageA(window, WM_SYSKEYDOWN, VK_RETURN, keyData(0x1C) | (1 << 29));
    EXPECT_EQ(Cvar_IntegerOf("r_fullscreen"), 1);
    EXPECT_EQ(events(), Events{});
    Cvar_Assign("r_fullscreen", "0");
}

// Closing asks for the quit at the next frame rather than queueing it, so that a held command buffer cannot keep
// the program from ending.
TEST_F(GameWindow, ClosingAsksForTheQuitAndSuspendIsRefused) {
    EXPECT_EQ(SendMessageA(window, WM_POWERBROADCAST, 0, 0), 0x424D5144);
    EXPECT_EQ(SendMessageA(window, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    // Checked first, so that the request seen below can only come from WM_CLOSE.
    EXPECT_FALSE(Com_QuitRequested());
    SendMessageA(window, WM_CLOSE, 0, 0); // the window then goes as usual; the engine quits on its next frame
    EXPECT_TRUE(Com_QuitRequested());
    // A quit command that leaves a trace: had closing put "quit" into the command buffer, running
    // the buffer would set vv_test_quit to 1.
    Cmd_AddCommand("quit", [] { Cvar_Assign("vv_test_quit", "1"); });
    Cbuf_RunPending();
    EXPECT_EQ(Cvar_IntegerOf("vv_test_quit"), 0) << "nothing queued";
}

TEST_F(GameWindow, MovingAWindowKeepsItsPositionButNotInFullScreen) {
    // The zero size is ignored because of SWP_NOSIZE. WM_MOVE carries the corner of the client
    // area, but the values kept are those of the outer frame, 200 and 150 as passed here.
    SetWindowPos(window, nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(Cvar_IntegerOf("vid_xpos"), 200);
    EXPECT_EQ(Cvar_IntegerOf("vid_ypos"), 150);
    Cvar_Assign("r_fullscreen", "1");
    // The window really moves, yet the stored position stays at 200, so full screen does not
    // overwrite the place of the windowed mode.
    SetWindowPos(window, nullptr, 300, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(Cvar_IntegerOf("vid_xpos"), 200);
    Cvar_Assign("r_fullscreen", "0");
}
