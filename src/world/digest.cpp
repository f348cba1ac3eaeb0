// The map checksum: MD4 of the file, folded to 32 bits. It must match what every peer computes, so it follows
// the common digest exactly.
#include "world/cm_local.h"

#include <array>
#include <cstring>

namespace {
// Hashes a byte range in 64-byte blocks. CM_DigestChecksum feeds the data, then a tail of padding
// and bit length through the same md4Feed, which hands each filled block to md4Block. The Md4
// record carries the chaining state, the byte total and the partly filled block between those
// calls. The result is complete only after the tail has gone in.
struct Md4 {
    std::array<std::uint32_t, 4> state{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    std::uint64_t bytes = 0;
    // Only the first bytes & 63 entries are waiting input; whatever lies after them is left from
    // earlier blocks.
    std::array<std::uint8_t, 64> pending{};
};

// s must stay within 1..31, since a shift by 32 is undefined; the rounds use 3 to 19.
constexpr std::uint32_t rotl(std::uint32_t x, int s) {
    return (x << s) | (x >> (32 - s));
}

void md4Block(Md4& md, const std::uint8_t* block) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        // Assembled byte by byte as little-endian, so the digest does not depend on the host's
        // byte order or on alignment.
        x[i] = static_cast<std::uint32_t>(block[i * 4]) | static_cast<std::uint32_t>(block[i * 4 + 1]) << 8 |
               static_cast<std::uint32_t>(block[i * 4 + 2]) << 16 | static_cast<std::uint32_t>(block[i * 4 + 3]) << 24;
    }
    std::uint32_t a = md.state[0], b = md.state[1], c = md.state[2], d = md.state[3];
    const auto f = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); };
    const auto g = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (x & z) | (y & z); };
    const auto h = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; };
    constexpr int r1[4] = {3, 7, 11, 19};
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t t = rotl(a + f(b, c, d) + x[i], r1[i & 3]);
        a = d, d = c, c = b, b = t;
    }
    constexpr int r2[4] = {3, 5, 9, 13};
    for (int i = 0; i < 16; ++i) {
        // Walks the words by column: 0, 4, 8, 12, then 1, 5, 9, 13; i = 6 gives 2 * 4 + 1 = 9.
        const int k = (i & 3) * 4 + (i >> 2);
        const std::uint32_t t = rotl(a + g(b, c, d) + x[k] + 0x5a827999u, r2[i & 3]);
        a = d, d = c, c = b, b = t;
    }
    constexpr int r3[4] = {3, 9, 11, 15};
    constexpr int order3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t t = rotl(a + h(b, c, d) + x[order3[i]] + 0x6ed9eba1u, r3[i & 3]);
        a = d, d = c, c = b, b = t;
    }
    // Adding to the old state, not replacing it, chains this block to those before it.
    md.state[0] += a, md.state[1] += b, md.state[2] += c, md.state[3] += d;
}

void md4Feed(Md4& md, const std::uint8_t* data, std::size_t length) {
    // The fill level must be taken before bytes grows. With 60 bytes pending and 10 arriving, 4
    // complete a block and 6 start the next.
    std::size_t used = md.bytes & 63;
    md.bytes += length;
    while (length > 0) {
        const std::size_t take = std::min<std::size_t>(64 - used, length);
        std::memcpy(md.pending.data() + used, data, take);
        used += take, data += take, length -= take;
        if (used == 64) {
            md4Block(md, md.pending.data());
            used = 0;
        }
    }
}
} // namespace

std::int32_t CM_DigestChecksum(const void* data, std::int32_t length) {
    Md4 md;
    md4Feed(md, static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length));
    // Taken before the tail is fed, because md4Feed counts the padding too.
    const std::uint64_t bits = md.bytes * 8;
    std::uint8_t tail[72] = {0x80};
    // Pads to 56 mod 64, leaving 8 bytes for the length: 3 pending bytes take 53, while 56 take
    // 64, which with the length fills all 72 bytes of tail.
    const std::size_t padding = ((md.bytes & 63) < 56 ? 56 : 120) - (md.bytes & 63);
    for (int i = 0; i < 8; ++i) {
        tail[padding + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    md4Feed(md, tail, padding + 8);
    return static_cast<std::int32_t>(md.state[0] ^ md.state[1] ^ md.state[2] ^ md.state[3]);
}
