// Printing and errors: every subsystem reports through these.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define VV_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define VV_PRINTF(fmt, first)
#endif

// How far an error unwinds (the first argument of Com_RaiseError). Any other value acts as fatal.
enum errorLevel_t : std::int32_t {
    ERRLVL_FATAL = 0,             // shut everything down; the platform's fatal-error window ends the process
    ERRLVL_DROP = 1,              // stop the server, drop the connection, unwind to the frame
    ERRLVL_SERVER_DISCONNECT = 2, // drop the client connection only; the server keeps running
    ERRLVL_DISCONNECT = 3,        // like a drop, but com_errorMessage keeps its text
};

// What a drop or disconnect throws: one of the two constant texts "DROPPED\n" and "DISCONNECTED\n".
// Only the frame and start-up catch it.
struct ErrorUnwind {
    const char* text;
};

inline constexpr std::size_t MAX_PRINT_MSG = 4096;

// Formats into 4096 bytes and prints to every console output (or to the remote-console capture).
void Com_Print(const char* format, ...) VV_PRINTF(1, 2);
// Com_Print only while `developer` is non-zero; formats nothing otherwise.
void Com_DevPrint(const char* format, ...) VV_PRINTF(1, 2);
// Never returns: decides how much of the program stops, then unwinds or ends the process.
[[noreturn]] void Com_RaiseError(errorLevel_t level, const char* format, ...) VV_PRINTF(2, 3);

// Bounded formatting: cuts to size - 1 characters and says so; returns the length, or size when cut.
int Com_sprintf(char* buffer, int size, const char* format, ...) VV_PRINTF(3, 4);
// Bounded formatting that always terminates; returns the length, or size when the text was cut.
int Str_VFormat(char* buffer, int size, const char* format, va_list args) VV_PRINTF(3, 0);
// The formatted text in the next of four rotating 32000-byte buffers; valid until four more calls.
char* Str_FormatTemp(const char* format, ...) VV_PRINTF(1, 2);

// The engine's whole start-up from the command line (console lines separated by '+'); returns when it runs.
void Com_Startup(const char* commandLine);
// One frame of the whole program: events, command buffer, server and client frames.
void Com_RunFrame();
// The normal exit (also the `quit` command): shuts everything down and ends in Sys_ShutdownAndExit.
[[noreturn]] void Com_ShutdownAndQuit();
