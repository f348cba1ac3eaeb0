// The library's log file, written with standard buffered output and flushed after every line so that it is
// complete even when the process ends abruptly.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "botlib/botlib_local.h"
#include "botlib/libvar.h"

namespace {

struct botLog_t {
    std::FILE* file = nullptr;
    char name[1024] = {};
};

botLog_t botLog;

} // namespace

void BotLog_Open(const char* path) {
    if (BotLibVar_ValueDefault("log", "0") == 0.0f) {
        return;
    }
    if (path == nullptr || path[0] == '\0') {
        BotLib_Print(BLPRINT_MESSAGE, "openlog <filename>\n");
        return;
    }
    if (botLog.file != nullptr) {
        BotLib_Print(BLPRINT_ERROR, "log file %s is already opened\n", botLog.name);
        return;
    }
    // The path is built with backslashes; both hosts accept the forward slash.
    char hostPath[1024];
    std::snprintf(hostPath, sizeof(hostPath), "%s", path);
    std::replace(hostPath, hostPath + std::strlen(hostPath), '\\', '/');
    botLog.file = std::fopen(hostPath, "wb");
    if (botLog.file == nullptr) {
        BotLib_Print(BLPRINT_ERROR, "can't open the log file %s\n", path);
        return;
    }
    std::snprintf(botLog.name, sizeof(botLog.name), "%s", path);
    BotLib_Print(BLPRINT_MESSAGE, "Opened log %s\n", botLog.name);
}

void BotLog_Close() {
    if (botLog.file == nullptr) {
        return;
    }
    if (std::fclose(botLog.file) != 0) {
        BotLib_Print(BLPRINT_ERROR, "can't close log file %s\n", botLog.name);
        return;
    }
    botLog.file = nullptr;
    BotLib_Print(BLPRINT_MESSAGE, "Closed log %s\n", botLog.name);
    botLog.name[0] = '\0';
}

void BotLog_Write(const char* format, ...) {
    if (botLog.file == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(botLog.file, format, args);
    va_end(args);
    std::fflush(botLog.file);
}

bool BotLog_IsOpen() {
    return botLog.file != nullptr;
}
