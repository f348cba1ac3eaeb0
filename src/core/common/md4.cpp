// MD4 as RFC 1320 defines it: three rounds of sixteen steps over 64-byte blocks, little-endian throughout.
#include "core/common/md4.h"

#include <bit>
#include <cstring>

namespace {
// Assembles the word by shifts, so the result depends neither on the host's byte order nor on the
// alignment of p: bytes 01 02 03 04 give 0x04030201.
std::uint32_t loadLittle(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void storeLittle(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
}

// Picks bit by bit: where x has a 1 the bit comes from y, elsewhere from z.
constexpr std::uint32_t roundF(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return (x & y) | (~x & z);
}
constexpr std::uint32_t roundG(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return (x & y) | (x & z) | (y & z);
}
constexpr std::uint32_t roundH(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return x ^ y ^ z;
}

constexpr std::uint32_t kRound2 = 0x5a827999;
constexpr std::uint32_t kRound3 = 0x6ed9eba1;

// Word order and shift amounts of each round, as listed in the RFC.
constexpr int kOrder2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
// Each entry is its index with the four bits reversed: step 1 (0001) takes word 8 (1000).
constexpr int kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
constexpr int kShift1[4] = {3, 7, 11, 19};
constexpr int kShift2[4] = {3, 5, 9, 13};
constexpr int kShift3[4] = {3, 9, 11, 15};

// MD4_Finish stores the state words little-endian, so loading them the same way yields the same
// checksum whatever the host's byte order.
std::int32_t foldDigest(const std::uint8_t digest[16]) {
    const std::uint32_t folded =
        loadLittle(digest) ^ loadLittle(digest + 4) ^ loadLittle(digest + 8) ^ loadLittle(digest + 12);
    return static_cast<std::int32_t>(folded);
}
} // namespace

// The zeroed counts matter as much as the constants: MD4_Feed derives the fill of block from them.
md4ctx_t MD4_Start() {
    md4ctx_t context{};
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
    return context;
}

void MD4_Block(md4ctx_t* context, const std::uint8_t block[64]) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        x[i] = loadLittle(block + 4 * i);
    }
    // The four registers rotate through the steps: step i updates register (-i mod 4).
    std::uint32_t r[4] = {context->state[0], context->state[1], context->state[2], context->state[3]};
    // Targets run r[0], r[3], r[2], r[1] and repeat. The sums wrap modulo 2^32, as MD4 requires.
    const auto step = [&r](int i, std::uint32_t mixed, int shift) {
        std::uint32_t& target = r[(4 - i % 4) % 4];
        target = std::rotl(target + mixed, shift);
    };
    // Reads the k-th register after the target: in step 1 the target is r[3], so k = 1, 2, 3 give
    // r[0], r[1], r[2].
    const auto regs = [&r](int i, int k) { return r[(4 - i % 4 + k) % 4]; };
    for (int i = 0; i < 16; ++i) {
        step(i, roundF(regs(i, 1), regs(i, 2), regs(i, 3)) + x[i], kShift1[i % 4]);
    }
    for (int i = 0; i < 16; ++i) {
        step(i, roundG(regs(i, 1), regs(i, 2), regs(i, 3)) + x[kOrder2[i]] + kRound2, kShift2[i % 4]);
    }
    for (int i = 0; i < 16; ++i) {
        step(i, roundH(regs(i, 1), regs(i, 2), regs(i, 3)) + x[kOrder3[i]] + kRound3, kShift3[i % 4]);
    }
    for (int i = 0; i < 4; ++i) {
        context->state[i] += r[i];
    }
}

// Tops up a partly filled block first, then compresses whole blocks straight from the input and
// keeps the rest. With 50 bytes held, feeding 100 takes 14 to complete a block, compresses 64
// directly and stores 22.
void MD4_Feed(md4ctx_t* context, const std::uint8_t* bytes, std::size_t length) {
    if (length == 0) {
        return; // an empty span may carry no pointer at all
    }
    // Bits to bytes, modulo the block size: 560 bits are 70 bytes, so 6 are held. The low word
    // suffices, since the high word counts multiples of 2^29 bytes.
    std::size_t held = (context->count[0] >> 3) & 63;
    const std::uint64_t bits = (std::uint64_t{context->count[1]} << 32 | context->count[0]) + std::uint64_t{length} * 8;
    context->count[0] = static_cast<std::uint32_t>(bits);
    context->count[1] = static_cast<std::uint32_t>(bits >> 32);

    if (held > 0) {
        const std::size_t take = length < 64 - held ? length : 64 - held;
        std::memcpy(context->block + held, bytes, take);
        held += take;
        bytes += take;
        length -= take;
        if (held < 64) {
            return;
        }
        MD4_Block(context, context->block);
    }
    for (; length >= 64; bytes += 64, length -= 64) {
        MD4_Block(context, bytes);
    }
    if (length > 0) {
        std::memcpy(context->block, bytes, length);
    }
}

void MD4_Finish(std::uint8_t digest[16], md4ctx_t* context) {
    // Saved before padding, because MD4_Feed adds the padding to count as well.
    std::uint8_t lengthBytes[8];
    storeLittle(lengthBytes, context->count[0]);
    storeLittle(lengthBytes + 4, context->count[1]);

    // One 0x80 byte, then zeros up to 56 bytes modulo 64, then the 64-bit length.
    static constexpr std::uint8_t kPadding[64] = {0x80};
    const std::size_t held = (context->count[0] >> 3) & 63;
    // Room for the 8 length bytes must remain: 55 held needs 1 padding byte, while 56 held needs
    // 64 and so spills into another block.
    const std::size_t padding = held < 56 ? 56 - held : 120 - held;
    MD4_Feed(context, kPadding, padding);
    MD4_Feed(context, lengthBytes, sizeof lengthBytes);

    for (int i = 0; i < 4; ++i) {
        storeLittle(digest + 4 * i, context->state[i]);
    }
    *context = md4ctx_t{};
}

std::int32_t Com_DigestChecksum(std::span<const std::uint8_t> data) {
    md4ctx_t context = MD4_Start();
    MD4_Feed(&context, data.data(), data.size());
    std::uint8_t digest[16];
    MD4_Finish(digest, &context);
    return foldDigest(digest);
}

std::int32_t Com_DigestChecksumKeyed(std::span<const std::uint8_t> data, std::int32_t key) {
    std::uint8_t keyBytes[4];
    // The cast keeps the bit pattern, so a key of -1 feeds four 0xff bytes.
    storeLittle(keyBytes, static_cast<std::uint32_t>(key));
    md4ctx_t context = MD4_Start();
    MD4_Feed(&context, keyBytes, sizeof keyBytes);
    MD4_Feed(&context, data.data(), data.size());
    std::uint8_t digest[16];
    MD4_Finish(digest, &context);
    return foldDigest(digest);
}
