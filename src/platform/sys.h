// The Sys_ interface: what the engine needs of the operating system. The policy (event ring, clocks,
// listings, library search) is written once in common/; posix/ and win32/ hold the thin per-OS layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <span>

struct configVar_t;
struct bitmsg_t;
struct peeraddr_t;

// ---------------------------------------------------------------------------------------------------------
// Events

// What an event carries. Any type above SYSEV_PACKET is an error of whoever queued it.
enum systemEventType_t : std::int32_t {
    SYSEV_NONE = 0,          // no more events; only the time counts
    SYSEV_KEY = 1,           // value: key number (0..234), value2: non-zero when pressed
    SYSEV_CHAR = 2,          // value: the typed character
    SYSEV_MOUSE = 3,         // value, value2: relative motion dx, dy
    SYSEV_JOYSTICK_AXIS = 4, // value: axis number, value2: position
    SYSEV_CONSOLE = 5,       // data: a terminated text line
    SYSEV_PACKET = 6,        // data: the 20-byte sender address, then the datagram payload
};

// One event: 24 bytes in the 32-bit product, and the record of the event journal (which writes the six
// words itself, the pointer as 0, so the layout at 64 bits does not matter there).
struct systemEvent_t {
    std::int32_t time;       // engine clock (ms) when queued
    systemEventType_t type;  //
    std::int32_t value;      //
    std::int32_t value2;     //
    std::int32_t dataLength; // bytes of data; 0 = none
    void* data;              // TAG_EVENT zone block owned by the event; its consumer frees it
};
static_assert(sizeof(void*) != 4 || (sizeof(systemEvent_t) == 24 && offsetof(systemEvent_t, dataLength) == 16 &&
                                     offsetof(systemEvent_t, data) == 20));

inline constexpr int SYS_EVENT_RING_SIZE = 256;       // events the platform holds before it drops the oldest
inline constexpr int SYS_PACKET_ADDRESS_BYTES = 20;   // the sender address at the head of a packet event
inline constexpr int SYS_PACKET_BUFFER_BYTES = 49152; // largest datagram taken (MAX_MSGLEN)

// Appends one event; time 0 means now (Sys_TimeMsec(0)). A full ring drops its oldest event, frees that
// event's data and prints "Sys_QueEvent: overflow\n". Safe to call from any thread.
void Sys_QueEvent(std::int32_t time, systemEventType_t type, std::int32_t value, std::int32_t value2,
                  std::int32_t dataLength, void* data);
// The oldest queued event. With none queued it pumps the OS once (messages, one console line, one
// packet); still none: an empty event stamped with the raw timer. Called only by the engine's event loop.
systemEvent_t Sys_NextEvent();

// Where Sys_NextEvent reads datagrams: NET_GetPacket, unless a test puts its own reader here. The reader fills
// the sender and the message's size and read count (past a relay header); 1 when a datagram arrived.
struct sysPacketSource_t {
    int (*getPacket)(peeraddr_t* from, bitmsg_t* msg);
};
extern sysPacketSource_t sysPacketSource;

// ---------------------------------------------------------------------------------------------------------
// Clocks

// The engine clock in ms. raw with a non-zero low byte: the raw system timer. Otherwise the timer less the
// base latched at the first such call (so the first call returns 0). Wraps after 2^31 ms (24.8 days):
// compare times only by their difference.
std::int32_t Sys_TimeMsec(std::int32_t raw);
// Ms since this clock's own first call (the renderer's clock); never shares Sys_TimeMsec's base.
std::int32_t Sys_RefTimeMsec();

// A stand-in for the raw system timer (ms, wrapping), so that tests can drive every clock; null restores
// the system's own.
using sysTimeSource_t = std::uint32_t (*)();
void Sys_SetTimeSource(sysTimeSource_t source);
// The raw system timer in ms (timeGetTime on Windows), through the stand-in when one is set.
std::uint32_t Sys_RawTimerMsec();

// The local calendar time of a moment in seconds since 1970, without the C library's shared record, so any
// thread may ask; false when the system cannot convert it.
bool Sys_LocalTime(std::int64_t seconds, std::tm* fields);

// Fills the bytes from the system's random source, which nobody outside can predict (no seed from a clock);
// for numbers a peer must not guess. Ends the program where the system has none.
void Sys_RandomBytes(std::span<std::uint8_t> out);

// ---------------------------------------------------------------------------------------------------------
// Start-up, errors and exit

// The platform's share of the engine's start-up: timer resolution, the restart commands, the OS version
// and `arch`, `username`, input. Called by Com_Startup once variables and commands exist.
void Sys_PlatformInit();
// The start-up memory test (128 MB from the heap); returns only when the program may go on.
void Sys_TestMemory();
// The user's login name, or "player" when the system gives none (static buffer, at most 1023 chars).
const char* Sys_GetUserName();
// Formats into 4096 bytes, shows the error and ends the process with a non-zero code; never returns.
[[noreturn]] void Sys_FatalError(const char* format, ...);
// The platform's quit: releases the timer, input, the console and all zone memory, then ends the process
// with code 0.
[[noreturn]] void Sys_ShutdownAndExit();
// Text for the platform console (stdout on POSIX, the console window on Windows); a leading
// "[skipnotify]" and then a leading '*' are dropped.
void Sys_ConsoleWindowPrint(const char* text);
// 0 hides, 1 shows, 2 minimises the system console window; quitOnClose is kept for its close button.
void Sys_ShowConsole(std::int32_t visLevel, std::int32_t quitOnClose);
// A line typed into the platform console since the last call (without its line break), or null.
const char* Sys_ConsoleWindowInput();

// ---------------------------------------------------------------------------------------------------------
// Files and paths

// The separator of the host's system paths; game paths accept '/' and '\' and are normalised to it.
#if defined(_WIN32)
inline constexpr char SYS_PATH_SEPARATOR = '\\';
#else
inline constexpr char SYS_PATH_SEPARATOR = '/';
#endif
inline constexpr int SYS_MAX_LISTED_NAMES = 4095; // names a listing holds at most
inline constexpr int SYS_MAX_PATH = 256;          // bytes of a system path, terminator included

// A null-terminated TAG_FILESYS array of zone-copied names, or null (count 0) when nothing matched.
// Without a filter: the entries of directory whose names end with extension (null or "" for any), only
// sub-folders when wantDirectories is set or the extension is "/", else only files; in descending byte
// order. With a filter: every path below directory matching it, as "\sub\name", in the order found.
char** Sys_ListDirectory(const char* directory, const char* extension, const char* filter, std::int32_t* count,
                         bool wantDirectories);
// Frees a listing; null does nothing.
void Sys_ReleaseFileList(char** list);
// 1 when the folder was created or already exists, 0 otherwise.
std::int32_t Sys_MakeDirectory(const char* path);
// The working directory (at most 255 characters, static buffer): the default of fs_basepath.
const char* Sys_CurrentDirPath();
// The same, by its other name.
inline const char* Sys_CurrentDirectory() {
    return Sys_CurrentDirPath();
}
// There is no separate home path: null, and fs_homepath then follows fs_basepath.
const char* Sys_UserHomePath();
// "": the default of fs_cdpath.
const char* Sys_EmptyCDPath();

// Game paths ignore case: when the system path does not exist as written, each component is replaced in place
// by the entry of its folder that equals it ignoring case (same length, so the buffer suffices). True when the
// path then names something; Windows paths ignore case already.
bool Sys_ResolvePathCase(char* path);
// The file's last-write time in seconds since 1970; false when it cannot be read.
bool Sys_FileWriteTime(const char* path, std::int64_t* seconds);
// Copies one file over another (replacing it, keeping its last-write time); false on failure.
bool Sys_CopyFile(const char* from, const char* to);
// Makes a file writable again; false when it cannot.
bool Sys_ClearReadOnly(const char* path);
// Moves a file over another in one step, so that whoever opens the target finds the old file or the new
// one and never neither; false when it cannot (both files are then as they were).
bool Sys_ReplaceFile(const char* from, const char* to);
// Flushes a stream written by the program and asks the system to put its bytes on the disk, so that a
// file renamed into place afterwards survives a crash of the machine too; false on a write error.
bool Sys_FlushToDisk(std::FILE* stream);

// FS_Read of size x count bytes: the read callback of streamed files, cinematics and music.
std::int32_t FS_ReadBlocks(void* buffer, std::int32_t size, std::int32_t count, std::int32_t handle);
// FS_Seek with the same arguments, for seeks with streaming switched off.
std::int32_t FS_SeekRelay(std::int32_t handle, std::int32_t offset, std::int32_t origin);

// ---------------------------------------------------------------------------------------------------------
// Libraries

// An opaque library handle; null is none.
using sysLibrary_t = void*;
// A native module's command entry, "vmMain".
using sysModuleEntry_t = std::intptr_t (*)(std::intptr_t command, ...);
// The engine's system-call entry handed to a native module's "dllEntry".
using sysSystemCall_t = std::intptr_t (*)(std::intptr_t number, ...);

// Loads a library by a plain file name (the renderer module): with tryPlainFirst the name alone first, then
// under fs_basepath, fs_homepath and fs_cdpath joined with fs_game. Names with a path separator, a drive
// or ".." are refused. Null when none loads.
sysLibrary_t Sys_LoadLibraryFromPaths(const char* name, bool tryPlainFirst);
// Loads "mp/<name>x86.dll" from a plain file of the game folders (never one only inside a pack), requires
// "dllEntry" and "vmMain", stores vmMain in entry and calls dllEntry with systemCall. Null on any failure.
sysLibrary_t Sys_LoadNativeModule(const char* name, sysModuleEntry_t* entry, sysSystemCall_t systemCall);
// Frees a library; null does nothing; a refusal of the system is fatal.
void Sys_UnloadDll(sysLibrary_t library);
// The system's own library calls, without any search or check: path is a system path, as given. Null or
// false when the system refuses.
sysLibrary_t Sys_OpenLibrary(const char* path);
void* Sys_LibrarySymbol(sysLibrary_t library, const char* name);
bool Sys_CloseLibrary(sysLibrary_t library);

// The OpenAL library's file name on this system, loaded at run time.
const char* Sys_OpenALLibraryName();
// The OpenAL device name that stands for the one the sound system asks for ("DirectSound3D"); null means
// the system's default device.
const char* Sys_OpenALDeviceName(const char* requested);

// ---------------------------------------------------------------------------------------------------------
// Small services

// The command line as the engine receives it: at most 1023 characters.
inline constexpr std::size_t SYS_COMMAND_LINE_BYTES = 1024;
void Sys_KeepCommandLine(char (&out)[SYS_COMMAND_LINE_BYTES], const char* commandLine);

// A line for the debugger's output window (OutputDebugStringA on Windows); nothing where there is none.
void Sys_DebugOutput(const char* text);

// The clipboard's text up to its first line break (TAG_CLIPBOARD zone block, the caller frees it), or null.
char* Sys_ReadClipboardText();
// 1 when sys_lowmem is set or the machine has at most 128 MB of physical memory (both read once).
std::int32_t Sys_IsLowMemory();
// Rounds each of the three floats to the nearest integer, halves to even.
void Sys_RoundVector(float* v);

// True while the game window is minimised (never on the POSIX host); the frame loop then sleeps.
bool Sys_AppMinimized();
// The platform's one window-state record, whose address the renderer module receives; null on a host without
// windows.
void* Sys_WindowStateRecord();

// The first thing the entry does: keeps the instance handle (Windows), makes critical-error boxes silent,
// installs the handlers that turn SIGINT and SIGTERM into "quit" (POSIX).
void Sys_PrepareProcess(void* instance);

// ---------------------------------------------------------------------------------------------------------
// Executable memory for generated code

// A block of bytes that may be written and executed; null on failure.
void* Sys_AllocExecutable(std::int32_t bytes);
// Makes a block execute-read only; false when the system refuses.
bool Sys_ProtectExecutable(void* block, std::int32_t bytes);
// Gives a block back; null does nothing.
void Sys_FreeExecutable(void* block, std::int32_t bytes);
