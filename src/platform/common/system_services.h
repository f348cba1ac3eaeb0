// The decisions inside the small services, as pure functions, for the per-OS layers and the tests.
#pragma once

#include "platform/sys.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::uint64_t SYS_LOW_MEMORY_BYTES = 134217728; // at most this much physical memory is low
inline constexpr std::size_t SYS_MEMORY_TEST_BYTES = 134217728;  // what the start-up memory test allocates
inline constexpr std::int32_t SYS_MEMORY_TEST_MEGABYTES = 128;

// 1 when the setting is non-zero or the machine has at most 128 MB.
std::int32_t Sys_LowMemoryFor(std::uint64_t physicalMemory, std::int32_t lowMemorySetting);
// Cuts a clipboard text at the first '\n', '\r' or '\b' that follows another character, in place.
void Sys_CutClipboardLine(char* text);
// The `arch` name of a Windows version: platform number 2 is "winnt"; 1 goes by the build number's low
// 16 bits ("win95" below 1111, "win95 osr2.x" below 1998, else "win98"); others "unknown Windows variant".
const char* Sys_ArchForVersion(std::uint32_t platformId, std::uint32_t buildNumber);

// Puts number into a localised text in place of its one integer conversion (%d, %i or %u, with no flags);
// "%%" becomes '%' and any other '%' is copied as it stands, so a text can never read arguments it was not
// given. Always terminates; cuts at size - 1.
void Sys_SubstituteNumber(char* out, std::size_t size, const char* text, std::int32_t number);

// Where the platform finds localised texts: SE_Lookup, unless a test puts its own here. A missing text (null
// or "") falls back to English.
struct sysTextSource_t {
    const char* (*lookup)(const char* key);
};
extern sysTextSource_t sysTextSource;
// The localised text of key, or fallback when there is none.
const char* Sys_LocalisedText(const char* key, const char* fallback);
