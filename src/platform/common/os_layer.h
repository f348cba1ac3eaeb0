// The thin per-OS layer under the Sys_ policy: what posix/ and win32/ each write once. Private to the
// platform library (and its tests).
#pragma once

#include "platform/sys.h"

#include <cstdint>

// The system's millisecond timer (timeGetTime on Windows, a monotonic clock elsewhere); wraps at 2^32.
std::uint32_t Sys_SystemTimerMsec();

// Calls visit(context, name, isDirectory) for every entry of a folder, "." and ".." included, until it returns
// false. False when the folder cannot be read.
using sysEntryVisitor_t = bool (*)(void* context, const char* name, bool isDirectory);
bool Sys_ForEachDirectoryEntry(const char* directory, sysEntryVisitor_t visit, void* context);

// Takes window messages off the queue and dispatches them (queueing events); a request to quit, from the
// window system or a signal, goes through Com_ShutdownAndQuit or the "quit" command.
void Sys_PumpMessages();

// The steps of Sys_PlatformInit that differ by system: a 1 ms timer resolution; the version check that sets
// `arch` (fatal on a system too old); the variables through which a renderer finds the game window.
void Sys_BeginTimerPeriod();
void Sys_CheckSystemVersion();
void Sys_RegisterWindowVariables();

// The machine's physical memory in bytes; 0 when the system does not say.
std::uint64_t Sys_PhysicalMemoryBytes();
// The login name into buffer; false when the system gives none.
bool Sys_SystemUserName(char* buffer, std::int32_t size);
// The clipboard's text as a TAG_CLIPBOARD zone copy, or null.
char* Sys_SystemClipboardText();
// Asks the user a yes/no question (a task-modal box with a warning icon on Windows); true for yes. Without
// anyone to ask, no.
bool Sys_AskToGoOn(const char* caption, const char* question);

// Forgets both clocks' bases, so that their next calls latch anew; for tests that drive the clock.
void Sys_UnlatchClocks();
