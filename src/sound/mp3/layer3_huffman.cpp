// Layer III Huffman decoding: value pairs of the big-values region through multi-level lookup tables that
// decode a whole code per step, and quadruples of the count-1 region.
#include "sound/mp3/layer3.h"
#include "sound/mp3/mp3_tables_data.h"

namespace {

enum class l3codetype_t { None, Lookup, Multi, Escape };

struct l3codetable_t {
    const std::uint32_t* table;
    int linbits;
    l3codetype_t type;
};

using mp3tables::kHuffmanTable1, mp3tables::kHuffmanTable2, mp3tables::kHuffmanTable3, mp3tables::kHuffmanTable5,
    mp3tables::kHuffmanTable6, mp3tables::kHuffmanTable7, mp3tables::kHuffmanTable8, mp3tables::kHuffmanTable9,
    mp3tables::kHuffmanTable10, mp3tables::kHuffmanTable11, mp3tables::kHuffmanTable12, mp3tables::kHuffmanTable13,
    mp3tables::kHuffmanTable15, mp3tables::kHuffmanTable16, mp3tables::kHuffmanTable24;

constexpr l3codetype_t N = l3codetype_t::None;
constexpr l3codetype_t L = l3codetype_t::Lookup;
constexpr l3codetype_t M = l3codetype_t::Multi;
constexpr l3codetype_t E = l3codetype_t::Escape;

// By table_select 0..31; tables 4 and 14 do not exist and decode zeros.
constexpr l3codetable_t kCodeTables[32] = {
    {nullptr, 0, N},         {kHuffmanTable1, 0, L},  {kHuffmanTable2, 0, L},   {kHuffmanTable3, 0, L},
    {nullptr, 0, N},         {kHuffmanTable5, 0, L},  {kHuffmanTable6, 0, L},   {kHuffmanTable7, 0, M},
    {kHuffmanTable8, 0, M},  {kHuffmanTable9, 0, M},  {kHuffmanTable10, 0, M},  {kHuffmanTable11, 0, M},
    {kHuffmanTable12, 0, M}, {kHuffmanTable13, 0, M}, {nullptr, 0, N},          {kHuffmanTable15, 0, M},
    {kHuffmanTable16, 1, E}, {kHuffmanTable16, 2, E}, {kHuffmanTable16, 3, E},  {kHuffmanTable16, 4, E},
    {kHuffmanTable16, 6, E}, {kHuffmanTable16, 8, E}, {kHuffmanTable16, 10, E}, {kHuffmanTable16, 13, E},
    {kHuffmanTable24, 4, E}, {kHuffmanTable24, 5, E}, {kHuffmanTable24, 6, E},  {kHuffmanTable24, 7, E},
    {kHuffmanTable24, 8, E}, {kHuffmanTable24, 9, E}, {kHuffmanTable24, 11, E}, {kHuffmanTable24, 13, E},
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
        if (code.type == l3codetype_t::Escape) {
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
        int pattern = 0;
        if (count1table) {
            if (bitsLeft < 4) {
                break;
            }
            pattern = static_cast<int>(MP3Dec_L3GetBits(r, 4)) ^ 15;
            bitsLeft -= 4;
        } else {
            if (bitsLeft <= 0) {
                break;
            }
            const int entry = mp3tables::kCount1TableA[MP3Dec_L3PeekBits(r, 6)];
            MP3Dec_L3DropBits(r, entry >> 4);
            bitsLeft -= entry >> 4;
            pattern = entry & 15;
        }
        std::int32_t* q = out + 4 * read;
        for (int i = 0; i < 4; ++i) {
            int v = (pattern >> (3 - i)) & 1;
            if (v) {
                v = MP3Dec_L3GetBits(r, 1) ? -1 : 1;
                --bitsLeft;
            }
            q[i] = v;
        }
        if (pattern != 0) {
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
