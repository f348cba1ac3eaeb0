// The game window's procedure and the keyboard mapping; main thread only.
#pragma once

#include <windows.h>

#include <cstdint>

// The procedure whose address win_wndproc publishes for the renderer's window class.
LRESULT CALLBACK WIN_GameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The engine key (1..234) of a key message, 0 when it has none; keyData is the message's long parameter.
std::int32_t WIN_TranslateKey(LPARAM keyData, WPARAM virtualKey);
// The application gained or lost the focus: held keys are released, input follows.
void VID_AppActivate(bool active, bool minimized);
// Full screen keeps Alt+Tab from switching away; both are idempotent.
void WIN_BlockTaskSwitch();
void WIN_AllowTaskSwitch();
