// The Windows process: the platform state record, start-up, the message pump, the fatal exit and the
// normal exit, and what it tells of the machine and its user.
#include "platform/common/os_layer.h"
#include "platform/common/system_services.h"
#include "platform/input.h"
#include "platform/win32/win_console_window.h"
#include "platform/win32/win_platform_state.h"
#include "platform/win32/win_window.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"

#include <windows.h>

#include <mmsystem.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

winPlatformState_t winPlatformState{};

namespace {
constexpr DWORD PLATFORM_WIN32S = 0;
constexpr DWORD FATAL_EXIT_CODE = 1;

bool timerPeriodSet = false;
DWORD exitCode = 0; // FATAL_EXIT_CODE once a fatal error ends the program

void restoreTimerPeriod() {
    if (timerPeriodSet) {
        timeEndPeriod(1);
        timerPeriodSet = false;
    }
}
} // namespace

void Sys_PrepareProcess(void* instance) {
    winPlatformState.instance = static_cast<HINSTANCE>(instance);
    SetErrorMode(SEM_FAILCRITICALERRORS);
    Sys_OpenConsoleWindow(); // before anything prints; without a display the program runs without it
}

void Sys_BeginTimerPeriod() {
    timeBeginPeriod(1);
    timerPeriodSet = true;
}

void Sys_CheckSystemVersion() {
    OSVERSIONINFOA& version = winPlatformState.osVersion;
    version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExA(&version)) {
        Sys_FatalError("Couldn't get OS info");
    }
    if (version.dwMajorVersion < 4) {
        Sys_FatalError("This game requires Windows version 4 or greater");
    }
    if (version.dwPlatformId == PLATFORM_WIN32S) {
        Sys_FatalError("This game doesn't run on Win32s");
    }
    Cvar_Assign("arch", Sys_ArchForVersion(version.dwPlatformId, version.dwBuildNumber));
}

void Sys_RegisterWindowVariables() {
    // Whole addresses as signed decimals: at 32 bits exactly "%i", and a 64-bit build loses nothing.
    const auto assignAddress = [](const char* name, std::intptr_t address) {
        char number[32];
        std::snprintf(number, sizeof(number), "%" PRIdPTR, address);
        Cvar_Get(name, number, CVAR_ROM);
        Cvar_Assign(name, number); // forced: a value from the command line must not stand
    };
    assignAddress("win_hinstance", reinterpret_cast<std::intptr_t>(winPlatformState.instance));
    assignAddress("win_wndproc", reinterpret_cast<std::intptr_t>(&WIN_GameWindowProc));
}

bool Sys_AppMinimized() {
    return winPlatformState.minimized != 0;
}

void* Sys_WindowStateRecord() {
    return &winPlatformState;
}

void Sys_PumpMessages() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!GetMessageA(&message, nullptr, 0, 0)) {
            Com_ShutdownAndQuit();
        }
        winPlatformState.messageTime = static_cast<std::int32_t>(message.time);
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void Sys_FatalError(const char* format, ...) {
    char text[4096];
    va_list args; // NOLINT(cppcoreguidelines-init-variables): va_start sets it
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // What the C streams still hold goes out first, so that the message comes last.
    std::fflush(nullptr);
    // A program started from a shell (or under Wine) has a standard error; a windowed one has none.
    if (HANDLE error = GetStdHandle(STD_ERROR_HANDLE); error != nullptr && error != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(error, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
        WriteFile(error, "\n", 1, &written, nullptr);
    }
    if (exitCode != 0) {
        ExitProcess(FATAL_EXIT_CODE); // a second fatal error on the way out: leave now
    }
    exitCode = FATAL_EXIT_CODE;
    IN_StopInput();
    restoreTimerPeriod();
    if (Sys_ConsoleWindowExists()) {
        // The window keeps the process alive until the user has read the error and pressed Quit or closed it.
        Sys_ConsoleWindowAppend(text);
        Sys_ConsoleWindowAppend("\n");
        Sys_ShowErrorBanner(text);
        Sys_ShowConsole(1, 1);
        MSG message{};
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    } else {
        // Nobody could press Quit: leave at once rather than wait for ever.
        Sys_ConsoleWindowPrint(text);
        Sys_ConsoleWindowPrint("\n");
    }
    // The normal quit closes the window, frees memory and flushes what streams still hold; only the exit
    // code tells of the error.
    Com_ShutdownAndQuit();
    ExitProcess(FATAL_EXIT_CODE);
}

void Sys_ShutdownAndExit() {
    IN_StopInput();
    restoreTimerPeriod();
    Sys_CloseConsoleWindow();
    Z_ShutdownZone();
    Z_ReleaseHunkTags();
    std::fflush(nullptr); // the process's end does not flush the C streams
    ExitProcess(exitCode);
}

std::uint64_t Sys_PhysicalMemoryBytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

bool Sys_SystemUserName(char* buffer, std::int32_t size) {
    DWORD length = static_cast<DWORD>(size);
    return GetUserNameA(buffer, &length) != 0;
}

char* Sys_SystemClipboardText() {
    if (!OpenClipboard(nullptr)) {
        return nullptr;
    }
    char* copy = nullptr;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const auto* text = static_cast<const char*>(GlobalLock(data))) {
            const SIZE_T size = GlobalSize(data);
            if (size < 0x7fffffff) {
                copy = static_cast<char*>(Z_Malloc(static_cast<std::int32_t>(size) + 1, TAG_CLIPBOARD, true));
                strncpy(copy, text, size);
            }
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return copy;
}

bool Sys_AskToGoOn(const char* caption, const char* question) {
    return MessageBoxA(nullptr, question, caption, MB_TASKMODAL | MB_ICONWARNING | MB_YESNO) == IDYES;
}
