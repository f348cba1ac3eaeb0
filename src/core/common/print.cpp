// Seed: plain printing and errors, until the full console core stands.
#include "core/common/common.h"

#include "platform/sys.h"

#include <cstdio>

void Com_Print(const char* format, ...) {
    char text[MAX_PRINT_MSG];
    va_list args;
    va_start(args, format);
    Str_VFormat(text, sizeof(text), format, args);
    va_end(args);
    Sys_ConsoleWindowPrint(text);
}

void Com_DevPrint(const char* format, ...) {
    char text[MAX_PRINT_MSG];
    va_list args;
    va_start(args, format);
    Str_VFormat(text, sizeof(text), format, args);
    va_end(args);
    Com_Print("%s", text);
}

void Com_RaiseError(errorLevel_t level, const char* format, ...) {
    static char text[MAX_PRINT_MSG];
    va_list args;
    va_start(args, format);
    Str_VFormat(text, sizeof(text), format, args);
    va_end(args);
    if (level == ERRLVL_DROP || level == ERRLVL_DISCONNECT) {
        Com_Print("********************\nERROR: %s\n********************\n", text);
        throw ErrorUnwind{"DROPPED\n"};
    }
    if (level == ERRLVL_SERVER_DISCONNECT) {
        throw ErrorUnwind{"DISCONNECTED\n"};
    }
    Sys_FatalError("%s", text);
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
    Str_VFormat(buffer, sizeof(buffers[0]), format, args);
    va_end(args);
    return buffer;
}
