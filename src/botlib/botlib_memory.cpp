// The memory layer over the server's zone and hunk services.
#include <cstring>

#include "botlib/botlib_local.h"

namespace {

// The tag sits at the start of a prefix as wide as the strictest alignment, so the address handed out keeps the
// alignment of the service's block (pointers and doubles live in these blocks).
constexpr std::int32_t kPrefix = static_cast<std::int32_t>(alignof(std::max_align_t));
constexpr std::uint32_t kZoneTag = 0x12345678u;
constexpr std::uint32_t kHunkTag = 0x87654321u;

void* tagged(void* raw, std::uint32_t tag) {
    if (raw == nullptr) {
        return nullptr;
    }
    std::memcpy(raw, &tag, sizeof(tag));
    return static_cast<std::byte*>(raw) + kPrefix;
}

bool sizeFits(std::int32_t size) {
    return size >= 0 && size <= INT32_MAX - kPrefix;
}

} // namespace

void* BotMem_ZoneAlloc(std::int32_t size) {
    if (!sizeFits(size) || botlibGlobals.services.SV_BotZoneAlloc == nullptr) {
        return nullptr;
    }
    return tagged(botlibGlobals.services.SV_BotZoneAlloc(size + kPrefix), kZoneTag);
}

void* BotMem_ZoneAllocCleared(std::int32_t size) {
    void* block = BotMem_ZoneAlloc(size);
    if (block != nullptr) {
        std::memset(block, 0, static_cast<std::size_t>(size));
    }
    return block;
}

void* BotMem_HunkAlloc(std::int32_t size) {
    if (!sizeFits(size) || botlibGlobals.services.SV_Bot_HunkAlloc == nullptr) {
        return nullptr;
    }
    return tagged(botlibGlobals.services.SV_Bot_HunkAlloc(size + kPrefix), kHunkTag);
}

void* BotMem_HunkAllocCleared(std::int32_t size) {
    void* block = BotMem_HunkAlloc(size);
    if (block != nullptr) {
        std::memset(block, 0, static_cast<std::size_t>(size));
    }
    return block;
}

void BotMem_Free(void* block) {
    if (block == nullptr) {
        return;
    }
    std::byte* raw = static_cast<std::byte*>(block) - kPrefix;
    std::uint32_t tag = 0;
    std::memcpy(&tag, raw, sizeof(tag));
    if (tag == kZoneTag && botlibGlobals.services.SV_BotZoneFree != nullptr) {
        tag = 0; // a second free of the same block then finds no tag
        std::memcpy(raw, &tag, sizeof(tag));
        botlibGlobals.services.SV_BotZoneFree(raw);
    }
}

std::int32_t BotMem_Available() {
    return botlibGlobals.services.SV_BotMemoryLeft != nullptr ? botlibGlobals.services.SV_BotMemoryLeft() : 0;
}

char* BotMem_CopyString(const char* text) {
    const std::size_t length = std::strlen(text);
    if (length >= static_cast<std::size_t>(INT32_MAX - kPrefix)) {
        return nullptr;
    }
    char* copy = static_cast<char*>(BotMem_ZoneAlloc(static_cast<std::int32_t>(length + 1)));
    if (copy != nullptr) {
        std::memcpy(copy, text, length + 1);
    }
    return copy;
}
