// Layer I and Layer II: bit allocation, scale factors and samples, requantised into blocks of 64 slot values
// (slot 2 s + c for two channels, s for one) that synthesis turns into PCM. Slots at or above the subband limit
// are read past, not requantised; their values stay as initialisation cleared them.
#include "sound/mp3/mp3_internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// 32 subbands times two channels; a single-channel frame uses the first 32 slots at most.
constexpr int kSlots = 64;

// What a slot contributes to each sample group.
enum class slotkind_t : std::uint8_t {
    Zero,     // no samples
    Single,   // its own codes
    PairZero, // a slot pair beyond the joint-stereo bound with no samples
    Pair,     // a slot pair beyond the bound: codes read once, scaled per channel
    End,      // the group is complete
    Skip,     // read past the skip bits, then the group is complete
};

struct l12slot_t {
    slotkind_t kind;
    std::int32_t code; // Layer I allocation or Layer II class
};

// The Layer I/II bit reader over the frame; past the input end it reads zeros.
struct l12bitreader_t {
    const std::uint8_t* data;
    std::int32_t size;
    // Keeps counting past size, where zeros are supplied instead of bytes.
    std::int32_t position;
    std::uint32_t acc; // held bits, left-aligned
    std::int32_t held;
};

// Scratch storage for one frame, filled in stream order by the allocation, scale-factor and sample
// steps. There is a single instance, so two frames must not be decoded at the same time.
struct l12work_t {
    l12bitreader_t bits;
    l12slot_t slots[kSlots + 2]; // room for the skip and end marks after the last slot
    // The allocation of a slot, kept apart from slots because the skip and end marks overwrite
    // entries there. The scale-factor steps still need to know whether a marked slot has samples.
    std::int32_t rawClass[kSlots];
    float step[kSlots];
    // Which scale factors are sent for a slot, 0 to 3, or 4 for a slot without samples.
    std::int32_t selection[kSlots];
};
l12work_t l12Work;

// Levels of the Layer II quantisation classes 0..17.
constexpr int kLevels[18] = {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
// Sample bits per granule of a slot at or above the subband limit, by class.
constexpr int kLayerIISkip[18] = {0, 5, 7, 9, 10, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45, 48};
// Stereo bound in slots by mode x 4 + mode extension.
constexpr int kStereoBound[16] = {64, 64, 64, 64, 8, 16, 24, 32, 64, 64, 64, 64, 32, 32, 32, 32};
// Bits of an allocation field in groups 0 to 3 of a Layer II table.
constexpr int kFieldWidths[4] = {4, 4, 3, 2};

struct l2alloctable_t {
    int groupSizes[4];
    int levels[4][16]; // levels by allocation code, per group
};

// The standard's allocation tables B.2a to B.2d and the LSF table, as levels per allocation code.
constexpr int kRowA0[16] = {0, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
constexpr int kRowA1[16] = {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 65535};
constexpr int kRowA2[8] = {0, 3, 5, 7, 9, 15, 31, 65535};
constexpr int kRowA3[4] = {0, 3, 5, 65535};
constexpr int kRowC0[16] = {0, 3, 5, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
constexpr int kRowC2[8] = {0, 3, 5, 9, 15, 31, 63, 127};
constexpr int kRowL0[16] = {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383};
constexpr int kRowL3[4] = {0, 3, 5, 9};

// Pads a shorter row with zeros, so the codes it lacks mean no samples.
template <std::size_t N>
constexpr std::array<int, 16> Row(const int (&levels)[N]) {
    std::array<int, 16> row{};
    for (std::size_t i = 0; i < N; ++i) {
        row[i] = levels[i];
    }
    return row;
}

// Group sizes are in subbands of one channel; the init doubles them for two channels. A group's
// position fixes its field width through kFieldWidths, so a table that lacks a width keeps an
// empty group there.
struct l2tabledef_t {
    int groupSizes[4];
    std::array<int, 16> rows[4];
};

constexpr std::array<int, 16> kNone{};
constexpr l2tabledef_t kAllocTables[5] = {
    {{3, 8, 12, 4}, {Row(kRowA0), Row(kRowA1), Row(kRowA2), Row(kRowA3)}},
    {{3, 8, 12, 7}, {Row(kRowA0), Row(kRowA1), Row(kRowA2), Row(kRowA3)}},
    {{2, 0, 6, 0}, {Row(kRowC0), kNone, Row(kRowC2), kNone}},
    {{2, 0, 10, 0}, {Row(kRowC0), kNone, Row(kRowC2), kNone}},
    {{4, 0, 7, 19}, {Row(kRowL0), kNone, Row(kRowC2), Row(kRowL3)}},
};

// Turns a level count into its class, the index into kLevels: 9 levels give class 4. A count not
// in the table gives class 0, which means no samples.
constexpr int ClassOf(int levels) {
    for (int c = 0; c < 18; ++c) {
        if (kLevels[c] == levels) {
            return c;
        }
    }
    return 0;
}

// MPEG-1 table choice [two channels][sr_index 0..2][br_index]; -1 is a forbidden combination.
constexpr int kTableChoice[2][3][16] = {
    {{1, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1},
     {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1},
     {1, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1}},
    {{1, -1, -1, -1, 2, -1, 2, 0, 0, 0, 1, 1, 1, 1, 1, -1},
     {0, -1, -1, -1, 2, -1, 2, 0, 0, 0, 0, 0, 0, 0, 0, -1},
     {1, -1, -1, -1, 3, -1, 3, 0, 0, 0, 1, 1, 1, 1, 1, -1}},
};

struct l12tables_t {
    float layerIStep[16];
    float layerIIStep[18];
    float scaleFactor[64];
    std::int16_t group3[27][3];
    std::int16_t group5[125][3];
    std::int16_t group9[729][3];
};
l12tables_t l12Tables;
bool l12TablesBuilt = false;

// A grouped code holds three values as base-L digits, lowest first, each shifted by h to centre on
// zero. With L = 3, code 5 has the digits 2, 1, 0 and gives 1, 0, -1.
template <typename T, int L, int Count>
void BuildGrouping(T (&table)[Count][3]) {
    constexpr int h = (L - 1) / 2;
    for (int c = 0; c < Count; ++c) {
        table[c][0] = static_cast<T>(c % L - h);
        table[c][1] = static_cast<T>((c / L) % L - h);
        table[c][2] = static_cast<T>((c / (L * L)) % L - h);
    }
}

void BuildTables() {
    if (l12TablesBuilt) {
        return;
    }
    l12tables_t& t = l12Tables;
    t.layerIStep[0] = 0.0f;
    for (int a = 1; a < 16; ++a) {
        // Allocation a means samples of a + 1 bits with 2^(a + 1) - 1 levels, so the step is 2
        // divided by that count: 2 / 3 for a = 1.
        t.layerIStep[a] = static_cast<float>(2.0 / ((1 << (a + 1)) - 1));
    }
    t.layerIIStep[0] = 0.0f;
    for (int c = 1; c < 18; ++c) {
        t.layerIIStep[c] = 2.0f / static_cast<float>(kLevels[c]);
    }
    for (int n = 0; n < 64; ++n) {
        // Three index steps halve the factor: index 0 is 65536 and index 3 is 32768. The 64
        // entries cover whatever a six-bit field can hold.
        t.scaleFactor[n] = static_cast<float>(65536.0 * std::pow(2.0, -n / 3.0));
    }
    BuildGrouping<std::int16_t, 3>(t.group3);
    BuildGrouping<std::int16_t, 5>(t.group5);
    BuildGrouping<std::int16_t, 9>(t.group9);
    l12TablesBuilt = true;
}

void Reset(l12bitreader_t& r, const std::uint8_t* data, int size) {
    r = {data, size, 0, 0, 0};
}

// Takes the next n bits, most significant first. A refill leaves 25 to 32 bits held, so n may be
// at most 25; it must be at least 1, as a shift by 32 is undefined.
std::uint32_t GetBits(l12bitreader_t& r, int n) {
    if (r.held < n) {
        while (r.held <= 24) {
            const std::uint32_t byte = r.position < r.size ? r.data[r.position] : 0u;
            ++r.position;
            // Puts the byte directly below the held bits: with 5 held it is shifted by 19.
            r.acc |= byte << (24 - r.held);
            r.held += 8;
        }
    }
    const std::uint32_t v = r.acc >> (32 - n);
    r.acc <<= n;
    r.held -= n;
    return v;
}

// Splits the skip into pieces that GetBits can serve, 40 bits going as 16, 16 and 8. A count of
// zero must not reach GetBits.
void SkipBits(l12bitreader_t& r, int n) {
    for (; n > 16; n -= 16) {
        GetBits(r, 16);
    }
    if (n > 0) {
        GetBits(r, n);
    }
}

// Reads the header after the sync and checks that the frame fits the input. Returns false to refuse it.
bool ReadHeader(mp3decstate_t& state, int paddingSlot) {
    l12bitreader_t& r = l12Work.bits;
    // The version, layer, bit-rate and sample-rate fields are passed over: the decode relies on
    // what the init stored, so a stream that changes them needs a new init.
    GetBits(r, 3);
    const int protection = static_cast<int>(GetBits(r, 1));
    GetBits(r, 6);
    state.paddingBytes = static_cast<int>(GetBits(r, 1)) * paddingSlot;
    GetBits(r, 1);
    // A single-channel stream has no slot pairs, whatever a frame claims.
    const int bound = kStereoBound[GetBits(r, 4)];
    // With a bound of 64 the allocation counter never goes below zero, which is what keeps slots
    // from being paired.
    state.l12.stereoBound = state.l12.channels == 2 ? bound : kSlots;
    GetBits(r, protection ? 4 : 20); // the CRC word is skipped unchecked
    // The whole frame, padding included, must lie within the input. Otherwise the frame routines
    // return zero counts before any samples are decoded.
    const std::int64_t total = static_cast<std::int64_t>(state.frameBytes) + state.paddingBytes;
    return total > 0 && total <= mp3InputEnd - r.data;
}

// The settings both layers share: limit, output variant, synthesis routine and info.
void InitOutput(mp3decstate_t& state, const mp3header_t& header, const mp3initparams_t& params, int rate,
                int samplesPerChannel) {
    const bool twoChannels = header.mode != 3;
    // k is 0 for a single-channel stream and channelCode + 1 for two channels. Just k = 1 keeps
    // two output channels; the other values yield one.
    const int k = twoChannels ? params.channelCode + 1 : 0;
    const int outputChannels = k == 1 ? 2 : 1;
    // For 1152 samples at reduction 1 with two output channels this is 576 * 2 = 1152 values, or
    // 2304 bytes at 16 bits. It must be stored before MP3Dec_SetInfo, which reads it back.
    state.outputValues = (samplesPerChannel >> params.reduction) * outputChannels;
    state.outputBytes = state.outputValues * (params.eightBit ? 1 : 2);
    state.synthBlocks = MP3Dec_SelectSynth(params.eightBit, params.reduction, k);
    MP3Dec_SetInfo(outputChannels, rate, params.reduction, params.eightBit, state.frameBytes);
    std::memset(state.l12.samples, 0, sizeof state.l12.samples);
    MP3Dec_SynthInit(state);
}

// Both inits turn away sr_index 3 before calling, so the reserved table entry is not used here.
int Rate(const mp3header_t& header) {
    return mp3RateDiv50[header.ver_bit][header.sr_index] * 50;
}

} // namespace

void MP3Dec_BuildLayerIITables() {
    BuildTables();
}

// Draws from the same reader as the frame decode, so a call moves the position for whatever is
// read next. n has the limits of GetBits.
std::uint32_t MP3Dec_GetBits(int n) {
    return GetBits(l12Work.bits, n);
}

// Reads a four-bit allocation per slot, or one per slot pair once the stereo bound is passed. With
// a bound of 8 the counter reaches 0 after slot 7, so slot 8 takes it to -1 and is paired with
// slot 9.
void MP3Dec_LayerIAllocation(mp3decstate_t& state) {
    mp3layer12_t& l12 = state.l12;
    l12.skipBits = 0;
    int counter = l12.stereoBound;
    for (int i = 0; i < l12.layerISlots; ++i) {
        const int a = static_cast<int>(GetBits(l12Work.bits, 4));
        l12Work.rawClass[i] = a;
        l12Work.step[i] = l12Tables.layerIStep[a];
        if (i >= state.subbandLimit) {
            // Adds up the bits one block spends on slots at or above the limit. A pair counts once
            // because its codes are stored once.
            l12.skipBits += a == 0 ? 0 : a + 1;
        }
        l12Work.slots[i] = {a == 0 ? slotkind_t::Zero : slotkind_t::Single, a};
        if (--counter < 0 && i + 1 < l12.layerISlots) {
            // The second channel of a pair has a scale factor of its own, so its class and step
            // must be filled in as well.
            l12Work.rawClass[i + 1] = a;
            l12Work.step[i + 1] = l12Work.step[i];
            l12Work.slots[i] = {a == 0 ? slotkind_t::PairZero : slotkind_t::Pair, a};
            l12Work.slots[i + 1] = l12Work.slots[i];
            ++i;
        }
    }
    l12Work.slots[state.subbandLimit] = {slotkind_t::Skip, 0};
    l12Work.slots[l12.layerISlots] = {slotkind_t::End, 0};
}

// Reads a six-bit index for each slot with samples, including those at or above the limit; leaving
// them out would put the reader in the wrong place for the samples. The step is multiplied in
// here, so a sample later needs a single multiplication.
void MP3Dec_LayerIScaleFactors(mp3decstate_t& state) {
    mp3layer12_t& l12 = state.l12;
    for (int i = 0; i < l12.layerISlots; ++i) {
        if (l12Work.rawClass[i] != 0) {
            l12.scaleProducts[0][i] = l12Tables.scaleFactor[GetBits(l12Work.bits, 6)] * l12Work.step[i];
        }
    }
}

// Produces 12 blocks of 64 values. In each block the slots below the limit are decoded and the
// rest are passed over in one skip, so the next block starts at the right bit.
void MP3Dec_LayerISamples(mp3decstate_t& state) {
    mp3layer12_t& l12 = state.l12;
    l12bitreader_t& r = l12Work.bits;
    const float* sp = l12.scaleProducts[0];
    for (int block = 0; block < 12; ++block) {
        float* out = l12.samples + 64 * block;
        for (int i = 0; i < kSlots; ++i) {
            const l12slot_t& slot = l12Work.slots[i];
            const int a = slot.code;
            if (slot.kind == slotkind_t::End) {
                break;
            }
            if (slot.kind == slotkind_t::Skip) {
                SkipBits(r, l12.skipBits);
                break;
            }
            switch (slot.kind) {
            // The buffer still holds the previous frame, and the allocation can differ between
            // frames, so silent slots must be cleared explicitly.
            case slotkind_t::Zero: out[i] = 0.0f; break;
            case slotkind_t::Single:
                // Subtracting 2^a - 1 centres the code: for a = 2 the three-bit codes 0 to 6
                // become -3 to 3.
                out[i] = static_cast<float>(static_cast<int>(GetBits(r, a + 1)) - ((1 << a) - 1)) * sp[i];
                break;
            case slotkind_t::PairZero:
                out[i] = out[i + 1] = 0.0f;
                ++i;
                break;
            default: {
                const float v = static_cast<float>(static_cast<int>(GetBits(r, a + 1)) - ((1 << a) - 1));
                out[i] = v * sp[i];
                out[i + 1] = v * sp[i + 1];
                ++i;
                break;
            }
            }
        }
    }
}

// The three steps share one reader and must run in stream order, since each starts where the one
// before stopped. The returned byte count includes padding, which comes in four-byte slots for
// Layer I.
mp3decresult_t MP3Dec_LayerIFrame(const std::uint8_t* in, std::uint8_t* out) {
    mp3decstate_t& state = *mp3CurrentState;
    Reset(l12Work.bits, in, static_cast<int>(mp3InputEnd - in));
    if (GetBits(l12Work.bits, 12) != 0xFFF || !ReadHeader(state, 4)) {
        return {0, 0};
    }
    MP3Dec_LayerIAllocation(state);
    MP3Dec_LayerIScaleFactors(state);
    MP3Dec_LayerISamples(state);
    state.synthBlocks(state, state.l12.samples, out, 12);
    return {state.frameBytes + state.paddingBytes, state.outputBytes};
}

// Walks the four groups, reading fields of the group's width and mapping each code to a class
// through classTable. Pairing beyond the stereo bound works as in Layer I; group sizes are even
// for two channels, so a pair stays within its group.
void MP3Dec_LayerIIAllocation(mp3decstate_t& state) {
    mp3layer12_t& l12 = state.l12;
    l12.skipBits = 0;
    int counter = l12.stereoBound;
    int i = 0;
    for (int k = 0; k < 4; ++k) {
        const int width = kFieldWidths[k];
        const int end = i + l12.groupSizes[k];
        while (i < end && i < kSlots) {
            const int cls = l12.classTable[k][GetBits(l12Work.bits, width)];
            l12Work.rawClass[i] = cls;
            l12Work.step[i] = l12Tables.layerIIStep[cls];
            if (i >= state.subbandLimit) {
                // Counted for a granule of three samples, since that is the unit in which
                // MP3Dec_LayerIISamples skips.
                l12.skipBits += kLayerIISkip[cls];
            }
            l12Work.slots[i] = {cls == 0 ? slotkind_t::Zero : slotkind_t::Single, cls};
            if (--counter < 0 && i + 1 < end) {
                l12Work.rawClass[i + 1] = cls;
                l12Work.step[i + 1] = l12Work.step[i];
                l12Work.slots[i] = {cls == 0 ? slotkind_t::PairZero : slotkind_t::Pair, cls};
                l12Work.slots[i + 1] = l12Work.slots[i];
                ++i;
            }
            ++i;
        }
    }
    // The end mark must be written second. With an 8-subband table the limit can equal the coded
    // slots, and then the end mark has to replace the skip mark; skipBits is 0 in that case.
    l12Work.slots[state.subbandLimit] = {slotkind_t::Skip, 0};
    l12Work.slots[l12.codedSlots] = {slotkind_t::End, 0};
}

// The selections of all slots come before the first scale factor in the stream, so they need a
// pass of their own.
void MP3Dec_LayerIIScfsi(mp3decstate_t& state) {
    for (int i = 0; i < state.l12.codedSlots; ++i) {
        l12Work.selection[i] = l12Work.rawClass[i] != 0 ? static_cast<int>(GetBits(l12Work.bits, 2)) : 4;
    }
}

// Fills one scale product for each third of the frame. Selection 0 reads three indices, 1 shares
// the first between thirds 0 and 1, 2 uses one for all, and 3 shares the second between thirds 1
// and 2. That costs 18, 12, 6 and 12 bits.
void MP3Dec_LayerIIScaleFactors(mp3decstate_t& state) {
    mp3layer12_t& l12 = state.l12;
    l12bitreader_t& r = l12Work.bits;
    for (int i = 0; i < l12.codedSlots; ++i) {
        const float step = l12Work.step[i];
        // For class 1 and index 3 the product is 32768 * 2 / 3, about 21845, which is what a
        // sample value of 1 becomes.
        auto s = [&](std::uint32_t n) { return l12Tables.scaleFactor[n] * step; };
        float* p0 = &l12.scaleProducts[0][i];
        float* p1 = &l12.scaleProducts[1][i];
        float* p2 = &l12.scaleProducts[2][i];
        switch (l12Work.selection[i]) {
        case 0: {
            *p0 = s(GetBits(r, 6));
            *p1 = s(GetBits(r, 6));
            *p2 = s(GetBits(r, 6));
            break;
        }
        case 1: {
            *p0 = *p1 = s(GetBits(r, 6));
            *p2 = s(GetBits(r, 6));
            break;
        }
        case 2: *p0 = *p1 = *p2 = s(GetBits(r, 6)); break;
        case 3: {
            *p0 = s(GetBits(r, 6));
            *p1 = *p2 = s(GetBits(r, 6));
            break;
        }
        default: break; // no samples: the slot keeps its old values, which nothing reads
        }
    }
}

namespace {

// Three sample values of class cls; grouped codes beyond their table read as its last entry.
void ReadTriple(l12bitreader_t& r, int cls, int (&v)[3]) {
    // Classes 1, 2 and 4 store three samples in one code of 5, 7 or 10 bits; the others store them
    // separately. Class 0 must not get here: the caller handles its slots as Zero or PairZero.
    switch (cls) {
    case 1: {
        const auto& g = l12Tables.group3[std::min<std::uint32_t>(GetBits(r, 5), 26)];
        v[0] = g[0], v[1] = g[1], v[2] = g[2];
        return;
    }
    case 2: {
        const auto& g = l12Tables.group5[std::min<std::uint32_t>(GetBits(r, 7), 124)];
        v[0] = g[0], v[1] = g[1], v[2] = g[2];
        return;
    }
    case 4: {
        const auto& g = l12Tables.group9[std::min<std::uint32_t>(GetBits(r, 10), 728)];
        v[0] = g[0], v[1] = g[1], v[2] = g[2];
        return;
    }
    default: {
        // Class 3 has 7 levels and needs 3 bits; from class 5 on the width is one less than the
        // class, so 15 levels take 4 bits. Subtracting half maps the 7-level codes 0 to 6 onto -3
        // to 3.
        const int bits = cls == 3 ? 3 : cls - 1;
        const int half = (kLevels[cls] - 1) / 2;
        for (int s = 0; s < 3; ++s) {
            v[s] = static_cast<int>(GetBits(r, bits)) - half;
        }
        return;
    }
    }
}

} // namespace

void MP3Dec_LayerIISamples(mp3decstate_t& state) {
    mp3layer12_t& l12 = state.l12;
    l12bitreader_t& r = l12Work.bits;
    for (int part = 0; part < 3; ++part) {
        const float* sp = l12.scaleProducts[part];
        for (int granule = 0; granule < 4; ++granule) {
            // A granule fills three consecutive blocks. The last one, part 2 and granule 3, starts
            // at block 24 + 9 = 33 and ends with block 35, which completes the 36 blocks.
            float* out = l12.samples + 64 * (12 * part + 3 * granule);
            for (int i = 0; i < kSlots; ++i) {
                const l12slot_t& slot = l12Work.slots[i];
                if (slot.kind == slotkind_t::End) {
                    break;
                }
                if (slot.kind == slotkind_t::Skip) {
                    SkipBits(r, l12.skipBits);
                    break;
                }
                int v[3];
                switch (slot.kind) {
                case slotkind_t::Zero:
                    for (int s = 0; s < 3; ++s) {
                        out[64 * s + i] = 0.0f;
                    }
                    break;
                case slotkind_t::Single:
                    ReadTriple(r, slot.code, v);
                    for (int s = 0; s < 3; ++s) {
                        out[64 * s + i] = static_cast<float>(v[s]) * sp[i];
                    }
                    break;
                case slotkind_t::PairZero:
                    for (int s = 0; s < 3; ++s) {
                        out[64 * s + i] = out[64 * s + i + 1] = 0.0f;
                    }
                    ++i;
                    break;
                default:
                    // The codes are read once for both channels, then scaled by each channel's own
                    // product.
                    ReadTriple(r, slot.code, v);
                    for (int s = 0; s < 3; ++s) {
                        out[64 * s + i] = static_cast<float>(v[s]) * sp[i];
                        out[64 * s + i + 1] = static_cast<float>(v[s]) * sp[i + 1];
                    }
                    ++i;
                    break;
                }
            }
        }
    }
}

mp3decresult_t MP3Dec_LayerIIFrame(const std::uint8_t* in, std::uint8_t* out) {
    mp3decstate_t& state = *mp3CurrentState;
    Reset(l12Work.bits, in, static_cast<int>(mp3InputEnd - in));
    if (GetBits(l12Work.bits, 12) != 0xFFF || !ReadHeader(state, 1)) {
        return {0, 0};
    }
    MP3Dec_LayerIIAllocation(state);
    MP3Dec_LayerIIScfsi(state);
    MP3Dec_LayerIIScaleFactors(state);
    MP3Dec_LayerIISamples(state);
    state.synthBlocks(state, state.l12.samples, out, 36);
    return {state.frameBytes + state.paddingBytes, state.outputBytes};
}

int MP3Dec_LayerIInit(const mp3header_t& header, int frameBytes, const mp3initparams_t& params) {
    if (header.sr_index == 3) {
        return 0; // the reserved rate cannot be synthesised
    }
    BuildTables();
    mp3decstate_t& state = *mp3CurrentState;
    mp3layer12_t& l12 = state.l12;
    // Clears the whole record, so it has to come before any of its fields are set.
    std::memset(&l12, 0, sizeof l12);
    state.frameBytes = frameBytes;
    l12.layerISlots = l12.codedSlots = 32;
    // The limit is worked out in subbands and doubled below for two channels, which keeps it even
    // so that it cannot split a slot pair.
    state.subbandLimit = std::min(MP3Dec_SubbandLimit(params.frequencyLimit, Rate(header), params.reduction), 32);
    l12.channels = header.mode != 3 ? 2 : 1;
    if (header.mode != 3) {
        l12.layerISlots *= 2;
        l12.codedSlots *= 2;
        state.subbandLimit *= 2;
    }
    InitOutput(state, header, params, Rate(header), 384);
    state.mp3LayerDecode = &MP3Dec_LayerIFrame;
    return 1;
}

int MP3Dec_LayerIIInit(const mp3header_t& header, int frameBytes, const mp3initparams_t& params) {
    BuildTables();
    // Refusals, here and for a forbidden table choice, come before the current state is touched,
    // so an earlier setup stays in force.
    if (header.option != 2 || header.sr_index == 3) {
        return 0;
    }
    const bool twoChannels = header.mode != 3;
    // With ver_bit 0 table 4 serves all bit rates. Otherwise channels, rate and bit rate choose:
    // two channels at 44100 Hz and 128 kbit/s give table 0, whose groups add up to 27 subbands, or
    // 54 slots.
    const int table = header.ver_bit == 0 ? 4 : kTableChoice[twoChannels ? 1 : 0][header.sr_index][header.br_index];
    if (table < 0) {
        return 0;
    }
    mp3decstate_t& state = *mp3CurrentState;
    mp3layer12_t& l12 = state.l12;
    std::memset(&l12, 0, sizeof l12);
    state.frameBytes = frameBytes;
    const l2tabledef_t& def = kAllocTables[table];
    l12.codedSlots = 0;
    for (int k = 0; k < 4; ++k) {
        l12.groupSizes[k] = def.groupSizes[k];
        l12.codedSlots += def.groupSizes[k];
        for (int code = 0; code < 16; ++code) {
            // Codes are turned into classes once here, so the allocation step needs just a lookup
            // per field.
            l12.classTable[k][code] = ClassOf(def.rows[k][code]);
        }
    }
    // Must be clipped while codedSlots still counts subbands of one channel; both are doubled
    // afterwards.
    state.subbandLimit =
        std::min(MP3Dec_SubbandLimit(params.frequencyLimit, Rate(header), params.reduction), l12.codedSlots);
    l12.channels = twoChannels ? 2 : 1;
    if (twoChannels) {
        for (int& size : l12.groupSizes) {
            size *= 2;
        }
        l12.codedSlots *= 2;
        state.subbandLimit *= 2;
    }
    InitOutput(state, header, params, Rate(header), 1152);
    state.mp3LayerDecode = &MP3Dec_LayerIIFrame;
    return 1;
}
