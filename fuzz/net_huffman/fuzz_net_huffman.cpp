// Expands hostile coded data, and checks that shrinking any bytes expands back to them.
#include "core/net/bitmsg.h"
#include "core/net/huffman.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 60000) {
        return 0;
    }
    // Hostile input: expansion is bounded by the message's capacity.
    std::vector<std::uint8_t> expanded(size + 64);
    std::memcpy(expanded.data(), data, size);
    bitmsg_t msg;
    MSG_SetRawBuffer(&msg, expanded.data(), static_cast<int>(expanded.size()));
    msg.curSize = static_cast<int>(size);
    Huff_Expand(&msg, 0);
    if (msg.curSize > msg.maxSize) {
        std::abort();
    }

    // Round trip.
    std::vector<std::uint8_t> coded(size * 3 + 64);
    std::memcpy(coded.data(), data, size);
    MSG_SetRawBuffer(&msg, coded.data(), static_cast<int>(coded.size()));
    msg.curSize = static_cast<int>(size);
    if (Huff_Shrink(&msg, 0)) {
        Huff_Expand(&msg, 0);
        if (msg.curSize != static_cast<int>(size) || std::memcmp(coded.data(), data, size) != 0) {
            std::abort();
        }
    }
    return 0;
}
