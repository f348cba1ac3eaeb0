// Printed text on Windows. Until the system console window stands, text goes to the standard output handle,
// which is where a program started from a shell (or under Wine) shows it.
#include "platform/common/os_layer.h"

#include "core/common/common.h"

#include <windows.h>

#include <cstring>
#include <string_view>

namespace {
struct ConsoleState {
    std::int32_t visLevel = 1;
    std::int32_t quitOnClose = 0;
};
ConsoleState console;
} // namespace

void Sys_ConsoleWindowPrint(const char* text) {
    constexpr std::string_view skipNotify = "[skipnotify]";
    if (std::strncmp(text, skipNotify.data(), skipNotify.size()) == 0) {
        text += skipNotify.size();
    }
    if (*text == '*') {
        ++text;
    }
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(output, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

const char* Sys_ConsoleWindowInput() {
    return nullptr; // lines are typed into the system console window, which does not exist yet
}

void Sys_ShowConsole(std::int32_t visLevel, std::int32_t quitOnClose) {
    console.quitOnClose = quitOnClose;
    if (visLevel == console.visLevel) {
        return;
    }
    if (visLevel < 0 || visLevel > 2) {
        Sys_FatalError("Invalid visLevel %d sent to Sys_ShowConsole\n", visLevel);
    }
    console.visLevel = visLevel;
}
