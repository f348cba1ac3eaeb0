// Layer III internals shared by its frame, scale-factor, Huffman, requantisation and filterbank steps.
#pragma once

#include "sound/mp3/mp3_internal.h"

#include <cstdint>

// Side information of one granule and channel.
struct l3granule_t {
    std::int32_t part2_3_length; // bits of scale factors and Huffman data
    std::int32_t big_values;
    std::int32_t global_gain; // already adjusted for mid/side and for mixing to one channel
    std::int32_t scalefac_compress;
    std::int32_t window_switching;
    std::int32_t block_type; // 0 normal, 1 start, 2 short, 3 stop
    std::int32_t mixed_block;
    std::int32_t table_select[3];
    std::int32_t subblock_gain[3];
    std::int32_t region0_count;
    std::int32_t region1_count;
    std::int32_t preflag;
    std::int32_t scalefac_scale;
    std::int32_t count1table_select;
};
static_assert(sizeof(l3granule_t) == 18 * 4);

// Scale factors of one granule and channel: long bands 0..20, short [window][band 0..11].
struct l3scalefac_t {
    std::int32_t l[23];
    std::int32_t s[3][13];
};

// Where the nonzero values of a requantised channel end, by band.
struct l3bandinfo_t {
    std::int32_t type;         // 0 long bands only, 1 short bands present
    std::int32_t lastNonzero;  // long: last long band with a nonzero value (-1 none); short: the largest below
    std::int32_t firstShort;   // 12 for long blocks, 3 for mixed, 0 for short
    std::int32_t longBands;    // 22, the long bands of a mixed block, or 0
    std::int32_t lastShort[3]; // last nonzero short band per window; firstShort - 1 for a window without one
    std::int32_t lastLong;     // last nonzero band of the long bands (-1 none)
};

// LSF intensity information of channel 1.
struct l3isinfo_t {
    std::int32_t bands[3]; // band counts of groups 0..2
    std::int32_t slen[3];
    std::int32_t scale; // intensity scale, 0 or 1
};

// The Layer III bit reader over a bounded buffer: past its end it reads zeros.
struct l3bitreader_t {
    const std::uint8_t* data = nullptr;
    std::int32_t size = 0;     // bytes that may be read; later positions read as zero
    std::int32_t position = 0; // next byte to load
    std::int32_t marker = 0;   // the Huffman loops stop once position passes this byte
    std::uint32_t acc = 0;     // held bits, left-aligned
    std::int32_t held = 0;
    std::int32_t startBit = 0; // bit count consumed at the last Reset, for bits-read accounting
};

// Process-wide working storage of one frame.
struct l3work_t {
    l3bitreader_t bits;
    l3granule_t side[2][2]; // [granule][channel]
    std::int32_t main_data_begin;
    std::int32_t scfsi[2];
    std::int32_t mode;
    std::int32_t jsExtension; // the mode extension of a joint-stereo frame, else 0
    l3scalefac_t scalefac[2][2];
    l3bandinfo_t bandInfo[2];
    l3isinfo_t isInfo;
    std::int32_t values[2][576]; // Huffman output per channel, before requantisation
};
extern l3work_t l3Work;

inline void MP3Dec_L3Reset(l3bitreader_t& r, const std::uint8_t* data, int size, int position) {
    r.data = data;
    r.size = size;
    r.position = position;
    r.acc = 0;
    r.held = 0;
    r.startBit = position * 8;
}

// Loads whole bytes, most significant first, until more than 24 bits are held; past the end, zeros.
inline void MP3Dec_L3Refill(l3bitreader_t& r) {
    if (static_cast<std::uint32_t>(r.held) <= 24 && r.position <= r.size - 4) {
        // Four bytes at once. Below the held bits the accumulator may keep the first bits of the byte that comes
        // next; they are that byte's own bits, so loading it later ORs them in unchanged.
        const std::uint8_t* at = r.data + r.position;
        const std::uint32_t word = (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
                                   (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]};
        r.acc |= word >> r.held;
        r.position += (32 - r.held) >> 3;
        r.held += ((32 - r.held) >> 3) * 8;
        return;
    }
    while (r.held <= 24) {
        const std::uint32_t byte = r.position < r.size ? r.data[r.position] : 0u;
        ++r.position;
        r.acc |= byte << (24 - r.held);
        r.held += 8;
    }
}

// The next n (0..24) bits.
inline std::uint32_t MP3Dec_L3GetBits(l3bitreader_t& r, int n) {
    if (n <= 0) {
        return 0;
    }
    if (r.held < n) {
        MP3Dec_L3Refill(r);
    }
    const std::uint32_t v = r.acc >> (32 - n);
    r.acc = n == 32 ? 0 : r.acc << n;
    r.held -= n;
    return v;
}

// The next n bits without consuming them; refills only when 10 or fewer are held.
inline std::uint32_t MP3Dec_L3PeekBits(l3bitreader_t& r, int n) {
    if (r.held <= 10) {
        MP3Dec_L3Refill(r);
    }
    return r.acc >> (32 - n);
}

inline void MP3Dec_L3DropBits(l3bitreader_t& r, int n) {
    r.acc <<= n;
    r.held -= n;
}

// As GetBits, refilling when fewer than n + 2 are held.
inline std::uint32_t MP3Dec_L3GetBitsChecked(l3bitreader_t& r, int n) {
    if (n <= 0) {
        return 0;
    }
    if (r.held < n + 2) {
        MP3Dec_L3Refill(r);
    }
    const std::uint32_t v = r.acc >> (32 - n);
    r.acc <<= n;
    r.held -= n;
    return v;
}

// Bits consumed since the last reset.
inline int MP3Dec_L3BitsRead(const l3bitreader_t& r) {
    return r.position * 8 - r.held - r.startBit;
}

inline bool MP3Dec_L3PastMarker(const l3bitreader_t& r) {
    return r.position > r.marker;
}

// Side information after the sync; the bytes of header and side information. valid is false for a reserved rate.
int MP3Dec_L3SideInfoMpeg1(l3bitreader_t& r, mp3decstate_t& state, bool& valid);
int MP3Dec_L3SideInfoLsf(l3bitreader_t& r, mp3decstate_t& state, int slot, bool& valid);
// Decodes one granule of every channel from the reservoir into PCM at out.
void MP3Dec_L3DecodeGranule(mp3decstate_t& state, std::uint8_t* out, int slot, int granuleIndex);
mp3decresult_t MP3Dec_L3FrameMpeg1(const std::uint8_t* in, std::uint8_t* out);
mp3decresult_t MP3Dec_L3FrameLsf(const std::uint8_t* in, std::uint8_t* out);
mp3decresult_t MP3Dec_LayerIIIFrame(const std::uint8_t* in, std::uint8_t* out);

void MP3Dec_L3ScaleFactorsMpeg1(l3scalefac_t& sf, const l3granule_t& gr, int scfsi, int granule,
                                const l3scalefac_t& granule0);
void MP3Dec_L3ScaleFactorsLsf(l3scalefac_t& sf, l3granule_t& gr, int intensityChannel, l3isinfo_t& is);
void MP3Dec_L3HuffmanPairs(std::int32_t* out, int count, int tableSelect);
int MP3Dec_L3HuffmanQuads(std::int32_t* out, int linesAvailable, int bitsLeft, int count1table);

void MP3Dec_L3BuildTables();
void MP3Dec_L3Requantise(const std::int32_t* in, float* spectrum, int& lineCount, const l3scalefac_t& sf,
                         const l3granule_t& gr, l3bandinfo_t& info, int mixedLongBands, const mp3layer3_t& l3);
void MP3Dec_L3MidSide(float* left, float* right, int count);
void MP3Dec_L3IntensityMpeg1(float* left, float* right, const l3scalefac_t& sf1, const l3bandinfo_t& info0,
                             const l3bandinfo_t& info1, int count0, int midSide, const mp3layer3_t& l3);
void MP3Dec_L3IntensityLsf(float* left, float* right, const l3scalefac_t& sf1, const l3bandinfo_t& info0,
                           const l3bandinfo_t& info1, const l3isinfo_t& is, int count0, int midSide,
                           const mp3layer3_t& l3);
void MP3Dec_L3Antialias(float* spectrum, int boundaries);

// Channel routines: hybrid filterbank, mixing and synthesis of granule slot g.
void MP3Dec_L3XformStereo(mp3decstate_t& state, std::uint8_t* out, int slot);
void MP3Dec_L3XformMono(mp3decstate_t& state, std::uint8_t* out, int slot);
void MP3Dec_L3XformRight(mp3decstate_t& state, std::uint8_t* out, int slot);
void MP3Dec_L3XformMix(mp3decstate_t& state, std::uint8_t* out, int slot);
void MP3Dec_L3BuildWindows();
void MP3Dec_L3BuildImdct();

// Hybrid of one channel: spectrum (slot g, receives the new overlap), the previous overlap (slot g^1), the
// subband block y, and line ranges: below normalLines (a mixed block's long part, else 0) the long transform takes
// the normal window, below longLines the window of the block type, and up to totalLines the short transform.
// Returns the lines (a multiple of 18) whose output or overlap may be nonzero.
int MP3Dec_L3Hybrid(float* spectrum, const float* previous, float (*y)[32], int blockType, int normalLines,
                    int longLines, int totalLines, int previousCount, int hybridSubbands);
// The hybrid of a second channel added into y and into the first channel's new overlap.
int MP3Dec_L3HybridSum(float* spectrum, float* overlap, float (*y)[32], int blockType, int normalLines, int longLines,
                       int totalLines);
void MP3Dec_L3SumChannels(float* spectrum0, const float* spectrum1, int count);
void MP3Dec_L3FreqInvert(float (*y)[32], int count);
const float* MP3Dec_L3WindowTable();
const float* MP3Dec_L3ImdctLongTable();
const float* MP3Dec_L3ImdctShortTable();
const float* MP3Dec_L3GainTable();
const float* MP3Dec_L3PowerTable();
const float* MP3Dec_L3ScaleGainTable();
const float* MP3Dec_L3SubblockTable();
const float* MP3Dec_L3AntialiasTable();
const float* MP3Dec_L3IntensityMpeg1Table();
const float* MP3Dec_L3IntensityLsfTable();
