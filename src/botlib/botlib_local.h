// What every part of the bot library shares: the services copy, the set-up state, and the support layer
// (memory, log, CRC-16, clock) through which all of the library's memory and printing pass.
#pragma once

#include <cstdint>

#include "botlib/botlib.h"
#include "core/common/common.h"

// The library's own state; one instance, all zero at program start.
struct botlibGlobals_t {
    botlibServices_t services; // copied on every attach
    botlib_api_t api;          // the one table handed out
    std::int32_t setup;        // 1 between a successful start-up and the next shutdown
    std::int32_t maxentities;  // entity-number limit read at start-up
    std::int32_t maxclients;   // client limit read at start-up
    std::int32_t developer;    // "bot_developer" at start-up
    float time;                // library time in seconds, from the last start frame
};

extern botlibGlobals_t botlibGlobals;

// Prints through the server's print service; nothing while no service is attached.
void BotLib_Print(std::int32_t kind, const char* format, ...) VV_PRINTF(2, 3);

// Memory blocks come from the server's zone (freed here) or hunk (never freed here). Sizes in bytes, >= 0;
// null when the service gives nothing or the size is negative.
void* BotMem_ZoneAlloc(std::int32_t size);
void* BotMem_ZoneAllocCleared(std::int32_t size);
void* BotMem_HunkAlloc(std::int32_t size);
void* BotMem_HunkAllocCleared(std::int32_t size);
// Returns a zone block to the server; hunk blocks and foreign addresses are left alone. Null is ignored.
void BotMem_Free(void* block);
// Bytes the library may still allocate (may be negative).
std::int32_t BotMem_Available();
// A zone copy of the text, or null when memory ran out.
char* BotMem_CopyString(const char* text);

// The library's log "botlib.log": opened at start-up when "bot_developer" and "log" are set.
void BotLog_Open(const char* path);
void BotLog_Close();
void BotLog_Write(const char* format, ...) VV_PRINTF(1, 2);
// True while a log is open.
bool BotLog_IsOpen();

// Opens a file the library writes whole (a navigation world, a route cache) so that it replaces the older
// file only once complete, where the host can; in place otherwise. 0 when it cannot be opened.
fshandle_t BotFile_OpenForReplace(const char* path);
// Closes such a file; false when the host reports that not every byte reached it.
bool BotFile_CloseWritten(fshandle_t handle);

// CRC-16/CCITT-FALSE of length bytes; 0xFFFF for a length of 0 or less.
std::uint16_t BotCrc16(const std::uint8_t* bytes, std::int32_t length);
// Milliseconds since the process started.
std::int32_t BotLib_Milliseconds();
