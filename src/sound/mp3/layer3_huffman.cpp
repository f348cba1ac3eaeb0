// Layer III Huffman decoding: value pairs of the big-values region through multi-level lookup tables that
// decode a whole code per step, and quadruples of the count-1 region.
#include "sound/mp3/layer3.h"
#include "sound/mp3/mp3_tables_data.h"

#include <array>

namespace {

enum class l3codetype_t { None, Lookup, Multi, Escape };

struct l3codetable_t {
    const std::uint32_t* table;
    int linbits;
    l3codetype_t type;
};

// The code tables with the sign bits folded into those first-level entries whose code and signs both lie
// within the level's window (for escape tables, those without a 15, whose linbits come before the sign): such
// an entry has bit 0 set and holds the signed values, and its length counts the sign bits too.
template <std::size_t Size>
constexpr std::array<std::uint32_t, Size> WithSigns(const std::uint32_t (&table)[Size], bool escape) {
    std::array<std::uint32_t, Size> out{};
    for (std::size_t i = 0; i < Size; ++i) {
        out[i] = table[i];
    }
    const int width = static_cast<int>(table[0] & 0xFF);
    for (int index = 0; index < (1 << width); ++index) {
        const std::uint32_t entry = table[1 + index];
        const int length = static_cast<int>(entry >> 24);
        const int x = static_cast<int>((entry >> 8) & 0xFF);
        const int y = static_cast<int>((entry >> 16) & 0xFF);
        const int signs = (x != 0 ? 1 : 0) + (y != 0 ? 1 : 0);
        if (length == 0 || (escape && (x == 15 || y == 15)) || length + signs > width) {
            continue; // a sub-table, an escape, or signs beyond the window
        }
        int at = length;
        int value[2] = {x, y};
        for (int& v : value) {
            if (v != 0) {
                v = (index >> (width - 1 - at)) & 1 ? -v : v;
                ++at;
            }
        }
        out[1 + static_cast<std::size_t>(index)] = 1u | (std::uint32_t{static_cast<std::uint8_t>(value[0])} << 8) |
                                                   (std::uint32_t{static_cast<std::uint8_t>(value[1])} << 16) |
                                                   (static_cast<std::uint32_t>(at) << 24);
    }
    return out;
}

constexpr auto kSigned1 = WithSigns(mp3tables::kHuffmanTable1, false);
constexpr auto kSigned2 = WithSigns(mp3tables::kHuffmanTable2, false);
constexpr auto kSigned3 = WithSigns(mp3tables::kHuffmanTable3, false);
constexpr auto kSigned5 = WithSigns(mp3tables::kHuffmanTable5, false);
constexpr auto kSigned6 = WithSigns(mp3tables::kHuffmanTable6, false);
constexpr auto kSigned7 = WithSigns(mp3tables::kHuffmanTable7, false);
constexpr auto kSigned8 = WithSigns(mp3tables::kHuffmanTable8, false);
constexpr auto kSigned9 = WithSigns(mp3tables::kHuffmanTable9, false);
constexpr auto kSigned10 = WithSigns(mp3tables::kHuffmanTable10, false);
constexpr auto kSigned11 = WithSigns(mp3tables::kHuffmanTable11, false);
constexpr auto kSigned12 = WithSigns(mp3tables::kHuffmanTable12, false);
constexpr auto kSigned13 = WithSigns(mp3tables::kHuffmanTable13, false);
constexpr auto kSigned15 = WithSigns(mp3tables::kHuffmanTable15, false);
constexpr auto kSigned16 = WithSigns(mp3tables::kHuffmanTable16, true);
constexpr auto kSigned24 = WithSigns(mp3tables::kHuffmanTable24, true);

constexpr l3codetype_t N = l3codetype_t::None;
constexpr l3codetype_t L = l3codetype_t::Lookup;
constexpr l3codetype_t M = l3codetype_t::Multi;
constexpr l3codetype_t E = l3codetype_t::Escape;

// By table_select 0..31; tables 4 and 14 do not exist and decode zeros.
constexpr l3codetable_t kCodeTables[32] = {
    {nullptr, 0, N},          {kSigned1.data(), 0, L},  {kSigned2.data(), 0, L},   {kSigned3.data(), 0, L},
    {nullptr, 0, N},          {kSigned5.data(), 0, L},  {kSigned6.data(), 0, L},   {kSigned7.data(), 0, M},
    {kSigned8.data(), 0, M},  {kSigned9.data(), 0, M},  {kSigned10.data(), 0, M},  {kSigned11.data(), 0, M},
    {kSigned12.data(), 0, M}, {kSigned13.data(), 0, M}, {nullptr, 0, N},           {kSigned15.data(), 0, M},
    {kSigned16.data(), 1, E}, {kSigned16.data(), 2, E}, {kSigned16.data(), 3, E},  {kSigned16.data(), 4, E},
    {kSigned16.data(), 6, E}, {kSigned16.data(), 8, E}, {kSigned16.data(), 10, E}, {kSigned16.data(), 13, E},
    {kSigned24.data(), 4, E}, {kSigned24.data(), 5, E}, {kSigned24.data(), 6, E},  {kSigned24.data(), 7, E},
    {kSigned24.data(), 8, E}, {kSigned24.data(), 9, E}, {kSigned24.data(), 11, E}, {kSigned24.data(), 13, E},
};

// Descends the lookup from its first level to the entry of the next code and consumes it.
inline std::uint32_t LookupPair(l3bitreader_t& r, const std::uint32_t* t) {
    for (;;) {
        const int width = static_cast<int>(t[0] & 0xFF);
        const std::uint32_t entry = t[1 + MP3Dec_L3PeekBits(r, width)];
        const int length = static_cast<int>(entry >> 24);
        if (length != 0) {
            MP3Dec_L3DropBits(r, length);
            return entry;
        }
        MP3Dec_L3DropBits(r, width);
        t += entry;
    }
}

// A whole count-1 quadruple: its code, then a sign bit after each nonzero value (v, w, x, y in that order).
struct l3quad_t {
    std::int16_t value[4];
    std::uint8_t length; // bits of code and signs
    std::uint8_t nonzero;
};

constexpr int kQuadBitsA = 10; // the longest code of table A (6 bits) and four signs
constexpr int kQuadBitsB = 8;  // table B's 4 bits and four signs

// The quadruple at the start of every possible `bits`-bit window; table A's codes come from its 6-bit lookup,
// table B's 4 bits are the pattern inverted.
template <int Bits, bool TableB>
constexpr std::array<l3quad_t, 1 << Bits> BuildQuads() {
    std::array<l3quad_t, 1 << Bits> quads{};
    for (int index = 0; index < (1 << Bits); ++index) {
        int pattern = 0;
        int length = 0;
        if constexpr (TableB) {
            pattern = (index >> (Bits - 4)) ^ 15;
            length = 4;
        } else {
            const int entry = mp3tables::kCount1TableA[index >> (Bits - 6)];
            pattern = entry & 15;
            length = entry >> 4;
        }
        l3quad_t& quad = quads[static_cast<std::size_t>(index)];
        for (int i = 0; i < 4; ++i) {
            int v = (pattern >> (3 - i)) & 1;
            if (v != 0) {
                const int sign = (index >> (Bits - 1 - length)) & 1;
                ++length;
                v = sign ? -1 : 1;
            }
            quad.value[i] = static_cast<std::int16_t>(v);
        }
        quad.length = static_cast<std::uint8_t>(length);
        quad.nonzero = pattern != 0 ? 1 : 0;
    }
    return quads;
}

constexpr std::array<l3quad_t, 1 << kQuadBitsA> kQuadsA = BuildQuads<kQuadBitsA, false>();
constexpr std::array<l3quad_t, 1 << kQuadBitsB> kQuadsB = BuildQuads<kQuadBitsB, true>();

inline int Signed(l3bitreader_t& r, int v) {
    return v != 0 && MP3Dec_L3GetBits(r, 1) ? -v : v;
}

} // namespace

void MP3Dec_L3HuffmanPairs(std::int32_t* out, int count, int tableSelect) {
    const l3codetable_t& code = kCodeTables[tableSelect & 31];
    if (code.type == l3codetype_t::None) {
        for (int i = 0; i < count; ++i) {
            out[i] = 0;
        }
        return;
    }
    l3bitreader_t& r = l3Work.bits;
    for (int i = 0; i + 1 < count; i += 2) {
        const std::uint32_t entry = LookupPair(r, code.table);
        int x = static_cast<int>((entry >> 8) & 0xFF);
        int y = static_cast<int>((entry >> 16) & 0xFF);
        if (entry & 1) {
            x = (x ^ 0x80) - 0x80; // signed bytes: the signs are taken already
            y = (y ^ 0x80) - 0x80;
        } else if (code.type == l3codetype_t::Escape) {
            if (x == 15) {
                x += static_cast<int>(MP3Dec_L3GetBits(r, code.linbits));
            }
            x = Signed(r, x);
            if (y == 15) {
                y += static_cast<int>(MP3Dec_L3GetBits(r, code.linbits));
            }
            y = Signed(r, y);
        } else {
            x = Signed(r, x);
            y = Signed(r, y);
        }
        out[i] = x;
        out[i + 1] = y;
        if (MP3Dec_L3PastMarker(r)) {
            return; // the channel overran its data; the caller silences it
        }
    }
}

int MP3Dec_L3HuffmanQuads(std::int32_t* out, int linesAvailable, int bitsLeft, int count1table) {
    l3bitreader_t& r = l3Work.bits;
    const int most = linesAvailable / 4;
    int read = 0;
    int lastNonzero = -1;
    for (; read < most; ++read) {
        const l3quad_t* quad = nullptr;
        if (count1table) {
            if (bitsLeft < 4) {
                break;
            }
            quad = &kQuadsB[MP3Dec_L3PeekBits(r, kQuadBitsB)];
        } else {
            if (bitsLeft <= 0) {
                break;
            }
            quad = &kQuadsA[MP3Dec_L3PeekBits(r, kQuadBitsA)];
        }
        MP3Dec_L3DropBits(r, quad->length);
        bitsLeft -= quad->length;
        std::int32_t* q = out + 4 * read;
        for (int i = 0; i < 4; ++i) {
            q[i] = quad->value[i];
        }
        if (quad->nonzero) {
            lastNonzero = read;
        }
        if (MP3Dec_L3PastMarker(r)) {
            ++read;
            break;
        }
    }
    if (bitsLeft < 0 && read > 0) {
        std::int32_t* q = out + 4 * (read - 1); // it overran part2_3_length
        q[0] = q[1] = q[2] = q[3] = 0;
    }
    if (lastNonzero < 0) {
        return 0;
    }
    const std::int32_t* q = out + 4 * lastNonzero;
    return 4 * lastNonzero + 4 - (q[2] == 0 && q[3] == 0 ? 2 : 0);
}
