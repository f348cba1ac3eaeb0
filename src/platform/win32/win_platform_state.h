// The platform's one window-state record; its address reaches the renderer module, so the layout is fixed.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

struct winPlatformState_t {
    std::uint32_t rendererReserved[2]; // the renderer module's; never read or written here
    HWND mainWindow;                   // set while the game window exists
    HINSTANCE instance;                // from the entry
    std::int32_t appActive;            // 0 or 1
    std::int32_t minimized;            // non-zero while minimised
    OSVERSIONINFOA osVersion;          // dwOSVersionInfoSize = 148
    std::int32_t messageTime;          // ms: the timer time of the last window message taken
};
static_assert(sizeof(OSVERSIONINFOA) == 148);
static_assert(sizeof(void*) != 4 ||
              (sizeof(winPlatformState_t) == 176 && offsetof(winPlatformState_t, mainWindow) == 8 &&
               offsetof(winPlatformState_t, osVersion) == 24 && offsetof(winPlatformState_t, messageTime) == 172));

extern winPlatformState_t winPlatformState;
