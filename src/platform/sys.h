// The Sys_ interface: what the engine needs of the operating system. Written once per OS under posix/ and
// win32/; the policy above it lives in common/.
#pragma once

#include <cstdint>

// Milliseconds since the time base was set.
std::int32_t Sys_TimeMsec();
// Shows a fatal error and ends the process with a non-zero code; never returns.
[[noreturn]] void Sys_FatalError(const char* format, ...);
// Text for the platform console (stdout on POSIX, the console window on Windows).
void Sys_ConsoleWindowPrint(const char* text);
// True when the machine has little physical memory (the map loader then keeps no file image).
bool Sys_IsLowMemory();
