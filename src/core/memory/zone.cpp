// Seed: zone blocks straight from the heap, until the full zone stands.
#include "core/memory/zone.h"

#include "core/common/common.h"

#include <cstdlib>
#include <cstring>

namespace {
struct alignas(16) BlockHeader {
    std::int32_t size;
    memoryTag_t tag;
};
alignas(16) BlockHeader emptyBlock{0, TAG_STATIC};
} // namespace

void* Z_Malloc(std::int32_t size, memoryTag_t tag, bool zeroed, std::int32_t) {
    if (size == 0) {
        return &emptyBlock + 1;
    }
    if (size < 0) {
        Com_RaiseError(ERRLVL_FATAL, "Z_Malloc: negative size %d", size);
    }
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + static_cast<std::size_t>(size)));
    if (header == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "Z_Malloc: failed on allocation of %d bytes", size);
    }
    header->size = size;
    header->tag = tag;
    if (zeroed) {
        std::memset(header + 1, 0, static_cast<std::size_t>(size));
    }
    return header + 1;
}

void Z_Free(void* block) {
    if (block == nullptr) {
        return;
    }
    auto* header = static_cast<BlockHeader*>(block) - 1;
    if (header->tag != TAG_STATIC) {
        std::free(header);
    }
}

std::int32_t Z_Size(void* block) {
    auto* header = static_cast<BlockHeader*>(block) - 1;
    return header->tag == TAG_STATIC ? 0 : header->size;
}

std::int32_t Z_TagBytes(memoryTag_t) {
    return 0;
}
void Z_ReleaseTag(memoryTag_t) {}

char* Z_DupString(const char* text) {
    const auto length = static_cast<std::int32_t>(std::strlen(text));
    auto* copy = static_cast<char*>(Z_Malloc(length + 1, TAG_SMALL));
    std::memcpy(copy, text, static_cast<std::size_t>(length) + 1);
    return copy;
}

void* Hunk_Grab(std::int32_t size) {
    return Z_Malloc(size, TAG_HUNK_MARK1, true);
}
void* Hunk_GrabTemp(std::int32_t size) {
    return Z_Malloc(size, TAG_TEMP_HUNKALLOC);
}

void Z_ShutdownZone() {}
void Z_ReleaseHunkTags() {}
