// Printing and errors: every subsystem reports through these.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#if defined(__MINGW32__)
// MinGW checks "printf" against the system runtime's formats; the program prints through MinGW's own printf,
// whose formats are the C99 ones.
#define VV_PRINTF(fmt, first) __attribute__((format(gnu_printf, fmt, first)))
#elif defined(__GNUC__)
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

// Capture for the remote console: until Com_StopCapture every print goes only to the buffer, and each print
// reaches flush by itself. Ignored unless buffer, a non-zero size and flush are all given. Empties the buffer.
void Com_StartCapture(char* buffer, std::int32_t size, void (*flush)(const char* text));
// Flushes what the buffer holds and ends capturing.
void Com_StopCapture();
// Captures the prints of one scope (a remote-console command) and ends the capture however the scope is left.
class PrintCaptureScope {
public:
    PrintCaptureScope(char* buffer, std::int32_t size, void (*flush)(const char* text)) {
        Com_StartCapture(buffer, size, flush);
    }
    ~PrintCaptureScope() { Com_StopCapture(); }
    PrintCaptureScope(const PrintCaptureScope&) = delete;
    PrintCaptureScope& operator=(const PrintCaptureScope&) = delete;
};
// True while an error is being handled (from its start until a drop or disconnect is thrown; for ever after a
// fatal one).
bool Com_ErrorInProgress();
// The text of the latest error, at most 4095 characters.
const char* Com_LastErrorText();

// The whole start-up. The command line is split in place, so it must be writable. Returns when the engine runs;
// an error during start-up ends the process.
void Com_Startup(char* commandLine);
// One frame of the whole program; never lets an error escape.
void Com_RunFrame();
// Normal exit (also the `quit` command); never returns.
[[noreturn]] void Com_ShutdownAndQuit();
// Asks for the normal exit at the next frame, whatever the command buffer holds or waits for: a signal, a
// closed window or a typed "quit". Safe to call from anywhere but a signal handler; never exits by itself.
void Com_RequestQuit();
// Whether a quit has been asked for and waits for the next frame.
bool Com_QuitRequested();
// True when the console line that a user typed is the `quit` command, which must not wait behind the buffer.
bool Com_IsQuitLine(const char* text);
// The core's own shutdown: the collision world, the console log and the event journal.
void Com_Teardown();
// Writes the key bindings and the archived variables to a file under the home game folder.
void Com_SaveConfigFile(const char* path);

// Start-up lines: the command line is cut at every '+' and newline into at most 32 lines.
inline constexpr int MAX_STARTUP_LINES = 32;
// Splits the command line in place into the start-up lines.
void Com_SplitCommandLine(char* commandLine);
// Applies every start-up line "set name value" (of that name only, when one is given) as a forced set.
void Com_ApplyStartupSets(const char* name);
// Blanks the first start-up line that is "safe" or "cvar_restart"; true when there was one, now or at an earlier
// call.
bool Com_SafeStartRequested();
// Queues every non-empty start-up line; true when one of them is not a "set..." line.
bool Com_QueueStartupCommands();
// The frame time after fixedtime, timescale and the hitch limits (ms in, ms out).
std::int32_t Com_AdjustFrameMsec(std::int32_t msec);
// True once Com_Startup has finished.
bool Com_FullyInitialised();
// Frames that ended without an error.
std::int32_t Com_FrameCount();

// Local calendar time, the nine fields handed to the game modules (int32 each).
struct wallTime_t {
    std::int32_t second, minute, hour, monthDay, month, year, weekDay, yearDay, daylightSaving;
};
static_assert(sizeof(wallTime_t) == 36);
// Seconds since 1970; fills the local time when a record is given.
std::int64_t Com_WallClock(wallTime_t* local);

// The time (ms, engine clock) of the latest waiting event loop; read by the server and the client.
extern std::int32_t commonFrameTime;
// Time (ms) spent in this frame by the server game module and by the renderer's front and back ends, written by
// those who measure it and printed by com_speeds.
struct FrameTimings {
    std::int32_t gameMsec;
    std::int32_t frontEndMsec;
    std::int32_t backEndMsec;
};
extern FrameTimings com_frameTimings;

// Bounded formatting: cuts to size - 1 characters and says so; returns the length, or size when cut.
int Com_sprintf(char* buffer, int size, const char* format, ...) VV_PRINTF(3, 4);
// Bounded formatting that always terminates; returns the length, or size when the text was cut.
int Str_VFormat(char* buffer, int size, const char* format, va_list args) VV_PRINTF(3, 0);
// The formatted text, cut at 31998 characters, in the next of four rotating 32000-byte buffers; valid until four
// more calls.
char* Str_FormatTemp(const char* format, ...) VV_PRINTF(1, 2);
