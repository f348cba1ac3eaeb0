// Printing: one formatted text fanned out to the remote-console capture, or to the client console, the platform
// console and the console log.
#include "core/common/common.h"
#include "core/common/common_private.h"
#include "core/common/hooks.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "platform/sys.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {
// The log's first line, with the local time in the C library's asctime layout; that layout ends with its own
// newline, so the line is followed by an empty one.
void openingLine(char (&line)[MAX_PRINT_MSG]) {
    static constexpr const char* WEEKDAYS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    wallTime_t now{};
    Com_WallClock(&now);
    char date[32];
    Com_sprintf(date, sizeof(date), "%s %s%3d %02d:%02d:%02d %d\n", WEEKDAYS[static_cast<std::size_t>(now.weekDay) % 7],
                MONTHS[static_cast<std::size_t>(now.month) % 12], now.monthDay, now.hour, now.minute, now.second,
                now.year + 1900);
    Com_sprintf(line, sizeof(line), "logfile opened on %s\n", date);
}

struct PrintState {
    char* captureBuffer;
    std::int32_t captureSize;
    void (*captureFlush)(const char* text);
    fshandle_t log;
    bool inLog; // set while the log is opened or written, so that their own prints do not recurse into it
};
PrintState printing;

void capture(const char* text) {
    const std::size_t length = std::strlen(text);
    if (length + std::strlen(printing.captureBuffer) > static_cast<std::size_t>(printing.captureSize - 1)) {
        printing.captureFlush(printing.captureBuffer);
        printing.captureBuffer[0] = '\0';
    }
    std::strncat(printing.captureBuffer, text,
                 static_cast<std::size_t>(printing.captureSize - 1) - std::strlen(printing.captureBuffer));
    printing.captureFlush(printing.captureBuffer);
    printing.captureBuffer[0] = '\0';
}

void writeLog(const char* text) {
    const configVar_t* logfile = Cvar_Lookup("logfile");
    if (logfile == nullptr || logfile->integer == 0 || printing.inLog) {
        return;
    }
    printing.inLog = true;
    struct Reentry {
        ~Reentry() { printing.inLog = false; }
    } reentry;
    if (printing.log == 0 && coreHooks.fsIsReady()) {
        printing.log = Com_CreateInPlace("jxconsole.log");
        if (printing.log != 0) {
            char opened[MAX_PRINT_MSG];
            openingLine(opened);
            Com_Print("%s", opened);
            // Unbuffered: every line is on disk before anything that follows can crash, and a full disk is
            // reported at the first line that does not fit.
            if (logfile->integer > 1) {
                FS_MakeUnbuffered(printing.log);
            }
            FS_Write(opened, static_cast<std::int32_t>(std::strlen(opened)), printing.log);
        }
    }
    if (printing.log != 0 && coreHooks.fsIsReady()) {
        FS_Write(text, static_cast<std::int32_t>(std::strlen(text)), printing.log);
    }
}

// Printed text holds what peers sent (names, commands, file names). A terminal acts on control bytes (escape
// sequences, a carriage return that overwrites a line) and a log reader takes them at face value, so only
// line ends and tabs go out to either.
void dropControlBytes(char* text) {
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in) {
        const auto c = static_cast<unsigned char>(*in);
        if (c >= 0x20 ? c != 0x7f : c == '\n' || c == '\t') {
            *out++ = *in;
        }
    }
    *out = '\0';
}

void printText(char* text) {
    if (printing.captureBuffer != nullptr) {
        capture(text);
        return;
    }
    if (const configVar_t* dedicated = Cvar_Lookup("dedicated"); dedicated != nullptr && dedicated->integer == 0) {
        coreHooks.consolePrint(text);
    }
    dropControlBytes(text);
    Sys_ConsoleWindowPrint(text);
    writeLog(text);
}
} // namespace

void Com_Print(const char* format, ...) {
    char text[MAX_PRINT_MSG];
    va_list args;
    va_start(args, format);
    Str_VFormat(text, sizeof(text), format, args);
    va_end(args);
    printText(text);
}

void Com_DevPrint(const char* format, ...) {
    const configVar_t* developer = Cvar_Lookup("developer");
    if (developer == nullptr || developer->integer == 0) {
        return;
    }
    char text[MAX_PRINT_MSG];
    va_list args;
    va_start(args, format);
    Str_VFormat(text, sizeof(text), format, args);
    va_end(args);
    printText(text);
}

void Com_StartCapture(char* buffer, std::int32_t size, void (*flush)(const char* text)) {
    if (buffer == nullptr || size <= 0 || flush == nullptr) {
        return;
    }
    printing.captureBuffer = buffer;
    printing.captureSize = size;
    printing.captureFlush = flush;
    buffer[0] = '\0';
}

void Com_StopCapture() {
    if (printing.captureFlush != nullptr) {
        printing.captureFlush(printing.captureBuffer);
    }
    printing.captureBuffer = nullptr;
    printing.captureSize = 0;
    printing.captureFlush = nullptr;
}

void Com_CloseLog() {
    if (printing.log == 0) {
        return;
    }
    // Forgotten first: what closing prints must not be written to the handle being closed.
    const fshandle_t log = printing.log;
    printing.log = 0;
    // A file system that is already down (an error while it restarts) has no handles left to close.
    if (coreHooks.fsIsReady()) {
        FS_CloseHandle(log);
    }
    // The text keeps its value; only the reading that the printer tests changes.
    if (configVar_t* logfile = Cvar_Lookup("logfile")) {
        logfile->integer = 0;
    }
}

int Str_VFormat(char* buffer, int size, const char* format, va_list args) {
    const int length = std::vsnprintf(buffer, static_cast<std::size_t>(size), format, args);
    return length >= size ? size : length;
}

int Com_sprintf(char* buffer, int size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = Str_VFormat(buffer, size, format, args);
    va_end(args);
    if (length == size) {
        Com_Print("Com_sprintf: Output length %d too short, require %d bytes.\n", size, size + 1);
    }
    return length;
}

char* Str_FormatTemp(const char* format, ...) {
    static char buffers[4][32000];
    static int next;
    char* buffer = buffers[next++ & 3];
    va_list args;
    va_start(args, format);
    Str_VFormat(buffer, sizeof(buffers[0]) - 1, format, args); // at most 31998 characters
    va_end(args);
    return buffer;
}
