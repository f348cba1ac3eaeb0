// The game window's procedure. The renderer module creates the window with the class it registers from
// win_hinstance and win_wndproc; every key, character, button and wheel message becomes a system event here.
#include "platform/win32/win_window.h"

#include "platform/common/key_translation.h"
#include "platform/game_window_hooks.h"
#include "platform/input.h"
#include "platform/sys.h"
#include "platform/win32/win_platform_state.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"

#include <windows.h>

#include <strings.h>

namespace {
// Older mouse drivers announce wheel turns with this registered message instead of WM_MOUSEWHEEL.
constexpr const char* LEGACY_WHEEL_MESSAGE_NAME = "MSWHEEL_ROLLMSG";
constexpr WPARAM POWER_QUERY_SUSPEND = 0; // PBT_APMQUERYSUSPEND
constexpr LRESULT BROADCAST_QUERY_DENY_ANSWER = 0x424D5144;
// The low four bits of a WM_SYSCOMMAND wParam are used by the system and must be masked off before
// comparing: 0xF142 becomes 0xF140, which is SC_SCREENSAVE.
constexpr WPARAM SYSTEM_COMMAND_MASK = 0xFFF0;
constexpr int ALT_TAB_HOT_KEY = 0;

struct GameWindowState {
    UINT legacyWheelMessage = 0;
    bool taskSwitchBlocked = false;
    // This and the next two stay null until WM_CREATE fetches them.
    configVar_t* xpos = nullptr;
    configVar_t* ypos = nullptr;
    configVar_t* fullscreen = nullptr;
};
GameWindowState gameWindow;

void queueKey(std::int32_t key, bool down) {
    Sys_QueEvent(winPlatformState.messageTime, SYSEV_KEY, key, down ? 1 : 0, 0, nullptr);
}

// A wheel notch is a press and a release at once: the engine binds wheel directions like keys.
void queueWheel(bool awayFromUser) {
    const auto key = static_cast<std::int32_t>(awayFromUser ? engineKey::MouseWheelUp : engineKey::MouseWheelDown);
    queueKey(key, true);
    queueKey(key, false);
}

bool fullscreen() {
    return gameWindow.fullscreen != nullptr && gameWindow.fullscreen->integer != 0;
}

bool isWindowsNt() {
    return strcasecmp(Cvar_TextOf("arch"), "winnt") == 0;
}

// The flags describe the buttons held at the time of the message, not the one that changed;
// IN_Win32MouseButtons works out the changes.
std::int32_t buttonBits(WPARAM wParam) {
    std::int32_t bits = 0;
    if (wParam & MK_LBUTTON) {
        bits |= MOUSE_BUTTON_LEFT;
    }
    if (wParam & MK_RBUTTON) {
        bits |= MOUSE_BUTTON_RIGHT;
    }
    if (wParam & MK_MBUTTON) {
        bits |= MOUSE_BUTTON_MIDDLE;
    }
    if (wParam & MK_XBUTTON1) {
        bits |= MOUSE_BUTTON_X1;
    }
    if (wParam & MK_XBUTTON2) {
        bits |= MOUSE_BUTTON_X2;
    }
    return bits;
}

void toggleFullscreenOnAltEnter() {
    const configVar_t* allowAltEnter = Cvar_Lookup("cl_allowAltEnter");
    if (gameWindow.fullscreen == nullptr || allowAltEnter == nullptr || allowAltEnter->integer == 0 ||
        !sysGameWindowHooks.displaySwitchAllowed()) {
        return;
    }
    // Subtracting from 1 swaps 0 and 1. The variable applies only on a restart, hence the
    // vid_restart that follows.
    Cvar_AssignNumber("r_fullscreen", static_cast<float>(1 - gameWindow.fullscreen->integer));
    Cbuf_AddText("vid_restart\n");
}

// Keeps the windowed position, as the outer corner, so that the next window opens where this one was.
void rememberWindowPosition(HWND window, LPARAM lParam) {
    if (fullscreen()) {
        return;
    }
    // The 1 by 1 client area grows by the window's frame, so left and top become negative frame
    // offsets. With the client origin at 103, 122 and offsets of -3 and -22, the outer corner is
    // 100, 100.
    RECT rect{0, 0, 1, 1};
    const auto style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    AdjustWindowRect(&rect, style, FALSE);
    // Each half is signed: 0xFFF6 means -10, a position left of the primary screen, not 65526.
    const auto x = static_cast<std::int16_t>(LOWORD(lParam));
    const auto y = static_cast<std::int16_t>(HIWORD(lParam));
    Cvar_AssignNumber("vid_xpos", static_cast<float>(x + rect.left));
    Cvar_AssignNumber("vid_ypos", static_cast<float>(y + rect.top));
    // Cleared after both assignments, so that this handler's own writes do not count as a change.
    gameWindow.xpos->modified = 0;
    gameWindow.ypos->modified = 0;
    if (winPlatformState.appActive != 0) {
        IN_SetAppActive(true);
    }
}

void windowCreated(HWND window) {
    winPlatformState.mainWindow = window;
    gameWindow.xpos = Cvar_Get("vid_xpos", "3", CVAR_ARCHIVE);
    gameWindow.ypos = Cvar_Get("vid_ypos", "22", CVAR_ARCHIVE);
    gameWindow.fullscreen = Cvar_Get("r_fullscreen", "1", CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART);
    // Gives 0 on failure, which WIN_GameWindowProc tests for before it compares.
    gameWindow.legacyWheelMessage = RegisterWindowMessageA(LEGACY_WHEEL_MESSAGE_NAME);
    if (fullscreen()) {
        WIN_BlockTaskSwitch();
    } else {
        WIN_AllowTaskSwitch();
    }
}
} // namespace

std::int32_t WIN_TranslateKey(LPARAM keyData, WPARAM virtualKey) {
    // The low bit of GetKeyState is the toggle state; whether the key is held down is in the high
    // bit.
    const bool numLockOn = (GetKeyState(VK_NUMLOCK) & 1) != 0;
    const UINT character = MapVirtualKeyA(static_cast<UINT>(virtualKey), MAPVK_VK_TO_CHAR);
    return Sys_TranslateVirtualKey(static_cast<std::uint32_t>(keyData), static_cast<std::uint32_t>(virtualKey),
                                   numLockOn, character);
}

void VID_AppActivate(bool active, bool minimized) {
    winPlatformState.minimized = minimized ? 1 : 0;
    Com_DevPrint("VID_AppActivate: %i\n", active ? 1 : 0);
    // A key held while the focus moves may be let go over another window, and its release message
    // would never reach this one.
    sysGameWindowHooks.releaseAllKeys();
    // Active but minimised counts as inactive, so IN_SetAppActive then frees the mouse.
    const bool nowActive = active && !minimized;
    winPlatformState.appActive = nowActive ? 1 : 0;
    IN_SetAppActive(nowActive);
}

// The flag makes repeated calls harmless and tells WIN_AllowTaskSwitch whether there is anything
// to undo.
void WIN_BlockTaskSwitch() {
    if (gameWindow.taskSwitchBlocked) {
        return;
    }
    if (isWindowsNt()) {
        RegisterHotKey(nullptr, ALT_TAB_HOT_KEY, MOD_ALT, VK_TAB); // swallows Alt+Tab
    } else {
        // Windows 95 and 98 disable Alt+Tab while they are told that a screen saver is running.
        SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, 1, nullptr, 0);
    }
    gameWindow.taskSwitchBlocked = true;
}

void WIN_AllowTaskSwitch() {
    if (!gameWindow.taskSwitchBlocked) {
        return;
    }
    if (isWindowsNt()) {
        UnregisterHotKey(nullptr, ALT_TAB_HOT_KEY);
    } else {
        SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, 0, nullptr, 0);
    }
    gameWindow.taskSwitchBlocked = false;
}

// A case that breaks still goes on to DefWindowProcA; one that returns early keeps the default
// handling from taking place.
LRESULT CALLBACK WIN_GameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (gameWindow.legacyWheelMessage != 0 && message == gameWindow.legacyWheelMessage) {
        // The older message carries the signed turn in the whole wParam, where WM_MOUSEWHEEL has
        // it in the high word.
        queueWheel(static_cast<std::int32_t>(wParam) > 0);
        return DefWindowProcA(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_CREATE: windowCreated(window); break;
    case WM_DESTROY:
        winPlatformState.mainWindow = nullptr;
        // Blocking may have begun in another mode than this window's: always give task switching back.
        WIN_AllowTaskSwitch();
        break;
    case WM_MOVE: rememberWindowPosition(window, lParam); break;
    case WM_ACTIVATE: {
        const bool active = LOWORD(wParam) != WA_INACTIVE;
        const bool minimized = HIWORD(wParam) != 0;
        VID_AppActivate(active, minimized);
        // Sound is given the same combined condition that VID_AppActivate stores as appActive.
        sysGameWindowHooks.soundFocusChange(active && !minimized);
        break;
    }
    case WM_CLOSE:
        Com_RequestQuit(); // at the next frame, whatever the command buffer holds or waits for
        break;
    case WM_SYSKEYDOWN:
        if (wParam == VK_RETURN) {
            toggleFullscreenOnAltEnter();
            // Alt+Enter ends here even when the switch is refused, so no key press is queued for
            // it.
            return 0;
        }
        [[fallthrough]];
    case WM_KEYDOWN:
        // Zero means that there is no engine key to report. System keys other than Enter arrive
        // here too.
        if (const std::int32_t key = WIN_TranslateKey(lParam, wParam); key != 0) {
            queueKey(key, true);
        }
        break;
    case WM_SYSKEYUP:
    case WM_KEYUP:
        if (const std::int32_t key = WIN_TranslateKey(lParam, wParam); key != 0) {
            queueKey(key, false);
        }
        break;
    case WM_CHAR:
        // The console key still arrives as a key press; only the character it would type is
        // dropped.
        if (Sys_KeyScanCode(static_cast<std::uint32_t>(lParam)) != CONSOLE_KEY_SCAN_CODE) {
            Sys_QueEvent(winPlatformState.messageTime, SYSEV_CHAR, static_cast<std::int32_t>(wParam), 0, 0, nullptr);
        }
        break;
    case WM_SYSCOMMAND: {
        const WPARAM command = wParam & SYSTEM_COMMAND_MASK;
        if (command == SC_SCREENSAVE || command == SC_MONITORPOWER) {
            // Returning without the default handling keeps the screen saver and the monitor's
            // power saving from starting.
            return 0;
        }
        break;
    }
    // A move carries the button flags too, so a button change that was missed is caught up at the
    // next move.
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP: IN_Win32MouseButtons(buttonBits(wParam)); break;
    // A turn of -120 arrives as 0xFF88 in the high word, and the signed cast keeps it negative.
    // Only the sign counts, so one message is one step whatever its size.
    case WM_MOUSEWHEEL: queueWheel(static_cast<std::int16_t>(HIWORD(wParam)) > 0); break;
    case WM_POWERBROADCAST:
        if (wParam == POWER_QUERY_SUSPEND) {
            return BROADCAST_QUERY_DENY_ANSWER;
        }
        break;
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
