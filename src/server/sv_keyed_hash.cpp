// SipHash-2-4: a short keyed hash, fast on the few bytes of an address.
#include "server/sv_local.h"

#include "platform/sys.h"

#include <array>
#include <bit>

namespace {
// Computes a 64-bit keyed hash: SV_DrawSecret makes the key from 16 random bytes, and SV_KeyedHash
// mixes it into four words, absorbs the data eight bytes at a time and folds the words together.
// Bytes are read in little-endian order whatever the machine.
struct sipState_t {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13) ^ v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16) ^ v2;
        v0 += v3;
        v3 = std::rotl(v3, 21) ^ v0;
        v2 += v1;
        v1 = std::rotl(v1, 17) ^ v2;
        v2 = std::rotl(v2, 32);
    }

    void absorb(std::uint64_t word) {
        v3 ^= word;
        round();
        round();
        v0 ^= word;
    }
};

std::uint64_t littleEndianWord(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i) {
        word |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    }
    return word;
}
} // namespace

serverSecret_t SV_DrawSecret() {
    std::array<std::uint8_t, 16> bytes{};
    Sys_RandomBytes(bytes);
    return {littleEndianWord(bytes.data(), 8), littleEndianWord(bytes.data() + 8, 8)};
}

std::uint64_t SV_KeyedHash(const serverSecret_t& secret, std::span<const std::uint8_t> data) {
    sipState_t s{secret.k0 ^ 0x736f6d6570736575ull, secret.k1 ^ 0x646f72616e646f6dull,
                 secret.k0 ^ 0x6c7967656e657261ull, secret.k1 ^ 0x7465646279746573ull};
    const std::size_t whole = data.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        s.absorb(littleEndianWord(data.data() + i, 8));
    }
    // This last word is absorbed even when no bytes remain. It holds the 0 to 7 left over and, in
    // its top byte, the length modulo 256, so inputs differing only in trailing zeros give
    // different words. Ten bytes leave two here, with 10 on top.
    s.absorb(littleEndianWord(data.data() + whole, data.size() - whole) | static_cast<std::uint64_t>(data.size())
                                                                              << 56);
    s.v2 ^= 0xff;
    for (int i = 0; i < 4; ++i) {
        s.round();
    }
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}
