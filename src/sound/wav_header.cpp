// The WAV reader: a bounded walk over the RIFF chunks of a file image.
#include "sound/wav_header.h"

#include "core/common/common.h"

#include <algorithm>
#include <cstring>

namespace {

// Where the chunk walk stands. Every read is checked against the image end, so a hostile length can only
// end the walk.
struct riffWalk_t {
    const std::uint8_t* imageStart;
    const std::uint8_t* imageEnd;
    const std::uint8_t* nextChunk;
    const std::uint8_t* readPosition; // null: the last search failed
};

bool Fits(const riffWalk_t& walk, const std::uint8_t* at, std::ptrdiff_t bytes) {
    return at != nullptr && at >= walk.imageStart && walk.imageEnd - at >= bytes;
}

std::uint32_t Little32At(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The next little-endian 32-bit value; 0 past the image end.
std::int32_t WAV_Little32(riffWalk_t& walk) {
    if (!Fits(walk, walk.readPosition, 4)) {
        walk.readPosition = nullptr;
        return 0;
    }
    const std::uint32_t value = Little32At(walk.readPosition);
    walk.readPosition += 4;
    return static_cast<std::int32_t>(value);
}

std::int32_t WAV_Little16(riffWalk_t& walk) {
    if (!Fits(walk, walk.readPosition, 2)) {
        walk.readPosition = nullptr;
        return 0;
    }
    const std::int32_t value = walk.readPosition[0] | walk.readPosition[1] << 8;
    walk.readPosition += 2;
    return value;
}

void WAV_Skip(riffWalk_t& walk, std::ptrdiff_t bytes) {
    walk.readPosition = Fits(walk, walk.readPosition, bytes) ? walk.readPosition + bytes : nullptr;
}

// From the next chunk on, the chunk of that name: the read position at its start, or null.
void WAV_SeekChunk(riffWalk_t& walk, const char* name) {
    walk.readPosition = nullptr;
    while (Fits(walk, walk.nextChunk, 8)) {
        const std::uint8_t* chunk = walk.nextChunk;
        const std::uint32_t length = Little32At(chunk + 4);
        if (length & 0x80000000u) {
            return;
        }
        // Chunks are padded to even lengths. Past the image end the walk stops on the next test.
        const std::uint64_t step = 8 + ((static_cast<std::uint64_t>(length) + 1) & ~std::uint64_t{1});
        const auto room = static_cast<std::uint64_t>(walk.imageEnd - chunk);
        walk.nextChunk = step >= room ? walk.imageEnd : chunk + step;
        if (std::memcmp(chunk, name, 4) == 0) {
            walk.readPosition = chunk;
            return;
        }
    }
}

} // namespace

wavinfo_t WAV_ParseHeader(const char* name, const std::uint8_t* image, std::int32_t length) {
    (void)name;
    wavinfo_t info{};
    if (image == nullptr || length <= 0) {
        return info;
    }
    riffWalk_t walk{image, image + length, image, nullptr};

    WAV_SeekChunk(walk, "RIFF");
    if (walk.readPosition == nullptr || !Fits(walk, walk.readPosition, 12) ||
        std::memcmp(walk.readPosition + 8, "WAVE", 4) != 0) {
        Com_Print("Missing RIFF/WAVE chunks\n");
        return info;
    }
    const std::uint8_t* chunkArea = walk.readPosition + 12;

    walk.nextChunk = chunkArea;
    WAV_SeekChunk(walk, "fmt ");
    if (walk.readPosition == nullptr) {
        Com_Print("Missing fmt chunk\n");
        return info;
    }
    WAV_Skip(walk, 8);
    info.format = WAV_Little16(walk);
    info.channels = WAV_Little16(walk);
    info.rate = WAV_Little32(walk);
    WAV_Skip(walk, 6);
    info.width = WAV_Little16(walk) / 8;
    if (info.format != 1) {
        Com_Print("Microsoft PCM format only\n");
        return info;
    }

    walk.nextChunk = chunkArea;
    WAV_SeekChunk(walk, "data");
    if (walk.readPosition == nullptr) {
        Com_Print("Missing data chunk\n");
        return info;
    }
    WAV_Skip(walk, 4);
    const std::uint32_t declared = static_cast<std::uint32_t>(WAV_Little32(walk));
    if (walk.readPosition == nullptr || info.width <= 0) {
        return info;
    }
    // A data length that runs past the image is cut to what the image holds.
    const auto held = static_cast<std::uint32_t>(walk.imageEnd - walk.readPosition);
    info.samples = static_cast<std::int32_t>(std::min(declared, held) / static_cast<std::uint32_t>(info.width));
    info.dataOffset = static_cast<std::int32_t>(walk.readPosition - image);
    return info;
}
