// Hosts that stand in for the server when a program attaches the bot library by itself: the tests, the fuzz
// targets and the benchmarks. Each fills the library's service table; a caller replaces what it needs after.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "botlib/botlib.h"

namespace botlibtest {

// Prints nothing.
void QuietPrint(std::int32_t kind, const char* format, ...);

// The core's services: zone memory tagged TAG_BOTLIB, reported as left under zoneBudget bytes; hunk memory
// from the zone too (the library never returns it); and the core's file system, whose written files replace
// the old ones only when complete. The print is quiet.
botlibServices_t CoreHostServices(std::int32_t zoneBudget);

// A host without the core: zone and hunk memory from the C heap, memoryLeft bytes always reported as left,
// and the files of ServeFile, read only. The print is quiet.
botlibServices_t MemoryHostServices(std::int32_t memoryLeft);

// Has the memory host serve bytes to reads of the names that match pattern: a name, or "*" and the name's
// ending ("*" alone matches every name). A pattern served before keeps its place and takes the new bytes;
// a name is matched against the patterns in the order they were first served. The bytes must outlive the reads.
void ServeFile(std::string_view pattern, std::span<const std::uint8_t> bytes);
void ServeFile(std::string_view pattern, std::string_view text);

// Frees the memory host's hunk blocks, as the server's hunk is cleared at the next map.
void ReleaseHunk();

// The blocks the memory host has handed out, zone and hunk.
std::int64_t HeapAllocations();

} // namespace botlibtest
