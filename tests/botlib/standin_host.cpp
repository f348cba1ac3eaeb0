/*
 * Supplies two tables of host services for the bot library: one backed by the engine's zone memory
 * and file system, the other by the C heap and by byte spans held in memory. The service functions
 * take no context argument, so they share one static host record with the memory figures, served
 * files, open reads and hunk blocks. Asking for a table also stores its memory figure, and a later
 * call of the same function replaces it. Files must be registered with ServeFile before the
 * library opens them.
 */
#include "standin_host.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/files.h"
#include "core/memory/zone.h"

namespace botlibtest {

namespace {

// A file the memory host serves, and a read in progress (handle n is read n - 1).
struct servedFile_t {
    std::string pattern;
    // Not owned: the caller's bytes must outlive the registration and any read opened from it.
    std::span<const std::uint8_t> bytes;
};
struct openRead_t {
    std::span<const std::uint8_t> bytes;
    std::int32_t position = 0;
    // Closed entries stay in the list for reuse, so the other handles keep their numbers.
    bool open = false;
};

struct standinHost_t {
    std::int32_t zoneBudget = 0;
    std::int32_t memoryLeft = 0;
    std::vector<servedFile_t> files;
    std::vector<openRead_t> reads;
    std::vector<void*> hunk;
    // Counts heap blocks handed out, hunk blocks included; freeing does not lower it.
    std::int64_t allocations = 0;
};
standinHost_t host;

void* coreZoneAlloc(std::int32_t size) {
    return Z_Malloc(size, TAG_BOTLIB, true);
}
std::int32_t coreMemoryLeft() {
    // Follows real use: with a budget of 1000 and 300 bytes under the tag, 700 are left. The heap
    // host reports a fixed figure instead.
    return host.zoneBudget - Z_TagBytes(TAG_BOTLIB);
}

void* heapZoneAlloc(std::int32_t size) {
    ++host.allocations;
    return std::calloc(1, static_cast<std::size_t>(size));
}
void heapZoneFree(void* block) {
    std::free(block);
}
void* heapHunkAlloc(std::int32_t size) {
    void* block = heapZoneAlloc(size);
    // Remembered because the library gets no service to free hunk memory; ReleaseHunk does it.
    host.hunk.push_back(block);
    return block;
}
std::int32_t heapMemoryLeft() {
    return host.memoryLeft;
}

// A star counts only as the first character: "*.aas" matches "maps/rooms.aas", and a lone "*"
// matches every name.
bool matches(std::string_view pattern, std::string_view name) {
    if (pattern.empty() || pattern[0] != '*') {
        return pattern == name;
    }
    const std::string_view ending = pattern.substr(1);
    // The length test must come first, or the subtraction would wrap for a name shorter than the
    // ending.
    return name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending;
}
openRead_t* readOf(fshandle_t handle) {
    if (handle < 1 || handle > static_cast<fshandle_t>(host.reads.size()) || !host.reads[handle - 1].open) {
        return nullptr;
    }
    return &host.reads[handle - 1];
}

std::int32_t openFile(const char* name, fshandle_t* handle, fileopenmode_t mode) {
    *handle = 0;
    if (mode != FSM_READ) {
        return -1;
    }
    // The first registered match wins, so a broad pattern registered early hides a narrower one
    // added later.
    for (const servedFile_t& file : host.files) {
        if (!matches(file.pattern, name)) {
            continue;
        }
        // Takes the lowest closed slot and grows the list only when all are open.
        std::size_t slot = 0;
        while (slot < host.reads.size() && host.reads[slot].open) {
            ++slot;
        }
        if (slot == host.reads.size()) {
            host.reads.emplace_back();
        }
        // The read gets its own copy of the span, so replacing the file later does not change a
        // read in progress.
        host.reads[slot] = {file.bytes, 0, true};
        *handle = static_cast<fshandle_t>(slot + 1);
        return static_cast<std::int32_t>(file.bytes.size());
    }
    return -1;
}
std::int32_t readFile(void* buffer, std::int32_t length, fshandle_t handle) {
    openRead_t* read = readOf(handle);
    if (read == nullptr || length < 0) {
        return 0;
    }
    // Never negative, because seekFile keeps the position within the file.
    const std::int32_t left = static_cast<std::int32_t>(read->bytes.size()) - read->position;
    // With 10 bytes and position 8, a request for 4 returns 2, and the next one returns 0.
    const std::int32_t count = length < left ? length : left;
    std::memcpy(buffer, read->bytes.data() + read->position, static_cast<std::size_t>(count));
    read->position += count;
    return count;
}
void closeFile(fshandle_t handle) {
    if (openRead_t* read = readOf(handle)) {
        read->open = false;
    }
}
std::int32_t seekFile(fshandle_t handle, std::int32_t offset, seekorigin_t origin) {
    openRead_t* read = readOf(handle);
    if (read == nullptr) {
        return -1;
    }
    const auto size = static_cast<std::int64_t>(read->bytes.size());
    const std::int64_t base = origin == FS_SEEK_START ? 0 : origin == FS_SEEK_END ? size : read->position;
    // Summed in 64 bits so a large offset cannot overflow. With size 10, an offset of -4 from the
    // end lands on 6; landing exactly on the size is allowed.
    const std::int64_t target = base + offset;
    if (target < 0 || target > size) {
        // A refused seek leaves the position where it was.
        return -1;
    }
    read->position = static_cast<std::int32_t>(target);
    return 0;
}

} // namespace

void QuietPrint(std::int32_t, const char*, ...) {}

botlibServices_t CoreHostServices(std::int32_t zoneBudget) {
    host.zoneBudget = zoneBudget;
    botlibServices_t services{};
    services.SV_BotPrint = QuietPrint;
    services.SV_BotZoneAlloc = coreZoneAlloc;
    services.SV_BotZoneFree = Z_Free;
    services.SV_BotMemoryLeft = coreMemoryLeft;
    // Hunk requests come from the same tagged zone, so they count against the budget too.
    services.SV_Bot_HunkAlloc = coreZoneAlloc;
    services.FSH_FOpenFile = FSH_FOpenFile;
    services.FS_ReadStreamed = FS_ReadStreamed;
    services.FS_Write = FS_Write;
    services.FS_CloseHandle = FS_CloseHandle;
    services.FS_Seek = FS_Seek;
    services.FS_FOpenFileReplace = FS_FOpenFileReplace;
    services.FS_CloseWrittenFile = FS_CloseWrittenFile;
    return services;
}

botlibServices_t MemoryHostServices(std::int32_t memoryLeft) {
    host.memoryLeft = memoryLeft;
    // No write services are filled in, in line with openFile, which refuses every mode but
    // reading.
    botlibServices_t services{};
    services.SV_BotPrint = QuietPrint;
    services.SV_BotZoneAlloc = heapZoneAlloc;
    services.SV_BotZoneFree = heapZoneFree;
    services.SV_BotMemoryLeft = heapMemoryLeft;
    services.SV_Bot_HunkAlloc = heapHunkAlloc;
    services.FSH_FOpenFile = openFile;
    services.FS_ReadStreamed = readFile;
    services.FS_CloseHandle = closeFile;
    services.FS_Seek = seekFile;
    return services;
}

void ServeFile(std::string_view pattern, std::span<const std::uint8_t> bytes) {
    for (servedFile_t& file : host.files) {
        // Compares the pattern text itself, without wildcard matching. A repeated pattern swaps
        // its bytes in place and keeps its rank in the search order.
        if (file.pattern == pattern) {
            file.bytes = bytes;
            return;
        }
    }
    host.files.push_back({std::string(pattern), bytes});
}

void ServeFile(std::string_view pattern, std::string_view text) {
    ServeFile(pattern, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void ReleaseHunk() {
    for (void* block : host.hunk) {
        std::free(block);
    }
    // Emptying the list keeps a second call from freeing the same blocks again.
    host.hunk.clear();
}

std::int64_t HeapAllocations() {
    return host.allocations;
}

} // namespace botlibtest
