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

// Libraries

// An opaque library handle; null is none.
using sysLibrary_t = void*;
// A native module's command entry, "vmMain".
using sysModuleEntry_t = std::intptr_t (*)(std::intptr_t command, ...);
// The engine's system-call entry handed to a native module's "dllEntry".
using sysSystemCall_t = std::intptr_t (*)(std::intptr_t number, ...);

// Loads "mp/<name>x86.dll" from a plain file of the game folders (never one only inside a pack), requires
// "dllEntry" and "vmMain", stores vmMain in entry and calls dllEntry with systemCall. Null on any failure.
sysLibrary_t Sys_LoadNativeModule(const char* name, sysModuleEntry_t* entry, sysSystemCall_t systemCall);
// Frees a library; null does nothing; a refusal of the system is fatal.
void Sys_UnloadDll(sysLibrary_t library);

// Executable memory for generated code

// A block of bytes that may be written and executed; null on failure.
void* Sys_AllocExecutable(std::int32_t bytes);
// Makes a block execute-read only; false when the system refuses.
bool Sys_ProtectExecutable(void* block, std::int32_t bytes);
// Gives a block back; null does nothing.
void Sys_FreeExecutable(void* block, std::int32_t bytes);
