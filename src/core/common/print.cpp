// Seed: plain printing and errors, until the full console core stands.
#include "core/common/common.h"

#include "platform/sys.h"

#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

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

// Seed start-up and frame: the command line's lines, "exec" of loose files, "quit", and console lines
// from the platform, until the full start-up and event loop stand.
namespace {
void execSeed() {
    void* text = nullptr;
    if (FS_ReadFile(Cmd_ArgAt(1), &text) < 0) {
        Com_Print("couldn't exec %s\n", Cmd_ArgAt(1));
        return;
    }
    Cbuf_InsertText(static_cast<const char*>(text));
    FS_FreeFile(text);
}
} // namespace

void Com_Startup(const char* commandLine) {
    Com_Print("%s %s %s\n", "VURUVO VANT V1.03", "win_msvc-x86", __DATE__);
    Cvar_Get("fs_basepath", Sys_CurrentDirPath(), 0);
    Cvar_Get("dedicated", "0", 0);
    Cmd_AddCommand("quit", [] { Com_ShutdownAndQuit(); });
    Cmd_AddCommand("exec", execSeed);
    std::string lines = commandLine;
    for (char& c : lines) {
        c = c == '+' ? '\n' : c;
    }
    Cbuf_AddText((lines + "\n").c_str());
    Sys_PlatformInit();
    Cbuf_RunPending();
}

void Com_RunFrame() {
    for (systemEvent_t event = Sys_NextEvent(); event.type != SYSEV_NONE; event = Sys_NextEvent()) {
        if (event.type == SYSEV_CONSOLE && event.data) {
            Cbuf_AddText(static_cast<const char*>(event.data));
            Cbuf_AddText("\n");
        }
        Z_Free(event.data);
    }
    Cbuf_RunPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Com_ShutdownAndQuit() {
    Sys_ShutdownAndExit();
}
