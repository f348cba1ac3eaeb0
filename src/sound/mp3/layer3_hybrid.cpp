// The Layer III hybrid filterbank: an inverse MDCT per subband with the window of the block type, overlap-add
// with the previous granule, frequency inversion of the odd subbands, and the channel routines that decide which
// channels are transformed, whether two are mixed, and hand each result to synthesis.
#include "sound/mp3/layer3.h"
#include "sound/mp3/mp3_vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The inverse transforms are computed as DCT-IVs: the 36 outputs of the long transform are 18 DCT-IV values, the
// first nine (x[i] = y[i + 9]) with their sign and the rest (x[i] = -y[26 - i], x[i] = -y[i - 27]) negated;
// likewise the 12 outputs of each short transform (x[i] = y[i + 3], -y[8 - i], -y[i - 9]). The windows carry
// those signs. A DCT-IV of size n is a DCT-III of the neighbour sums x[k] + x[k - 1], scaled by
// 0.5 / cos((2i + 1) pi / 4n); the DCT-III splits into one of half the size for the even terms and a DCT-IV of
// half the size for the odd ones.
struct l3hybridtables_t {
    float window[4][36];
    // The 18-line transform: 0.5 / cos((2n + 1) pi / 72) for n = 0..17, 0.5 / cos((2n + 1) pi / 36) for n = 0..8,
    // then cos(j k pi / 36) for j = 0, 2, .. 16 (the nine terms) by odd k = 1..7 (the first four outputs).
    float longKernel[18 + 9 + 36];
    // The 6-line transform: 0.5 / cos((2n + 1) pi / 24) for n = 0..5, 0.5 / cos((2n + 1) pi / 12) for n = 0..2,
    // cos(pi / 6).
    float shortKernel[6 + 3 + 1];
};
l3hybridtables_t l3Hybrid;

// The same constants with each value in all four lanes, for the kernels, which transform four subbands at once.
struct l3hybridvectors_t {
    mp3vec4_t window[4][36];
    mp3vec4_t long72[18];
    mp3vec4_t long36[9];
    mp3vec4_t longCos[4][9]; // [output n][term m]: cos((2n + 1) m pi / 18)
    mp3vec4_t short24[6];
    mp3vec4_t short12[3];
    mp3vec4_t short6;
    mp3vec4_t half;
};
l3hybridvectors_t l3Vectors;

void BuildWindowTables(l3hybridtables_t& t) {
    const double pi = 4.0 * std::atan(1.0);
    for (int i = 0; i < 36; ++i) {
        const double normal = std::sin(pi / 36.0 * (i + 0.5));
        const double start = i < 18 ? normal : i < 24 ? 1.0 : i < 30 ? std::sin(pi / 12.0 * (i - 18 + 0.5)) : 0.0;
        const double stop = i < 6 ? 0.0 : i < 12 ? std::sin(pi / 12.0 * (i - 6 + 0.5)) : i < 18 ? 1.0 : normal;
        const double shortWindow = i < 12 ? std::sin(pi / 12.0 * (i + 0.5)) : 0.0;
        const double sign = i < 9 ? 1.0 : -1.0;
        t.window[0][i] = static_cast<float>(sign * normal);
        t.window[1][i] = static_cast<float>(sign * start);
        t.window[3][i] = static_cast<float>(sign * stop);
        t.window[2][i] = static_cast<float>(i < 3 ? shortWindow : -shortWindow);
    }
}

void BuildImdctTables(l3hybridtables_t& t, l3hybridvectors_t& v) {
    const double pi = 4.0 * std::atan(1.0);
    float* at = t.longKernel;
    for (int n = 0; n < 18; ++n) {
        *at++ = static_cast<float>(0.5 / std::cos((2 * n + 1) * pi / 72.0));
    }
    for (int n = 0; n < 9; ++n) {
        *at++ = static_cast<float>(0.5 / std::cos((2 * n + 1) * pi / 36.0));
    }
    for (int j = 0; j <= 16; j += 2) {
        for (int k = 1; k <= 7; k += 2) {
            *at++ = static_cast<float>(std::cos(j * k * pi / 36.0));
        }
    }
    at = t.shortKernel;
    for (int n = 0; n < 6; ++n) {
        *at++ = static_cast<float>(0.5 / std::cos((2 * n + 1) * pi / 24.0));
    }
    for (int n = 0; n < 3; ++n) {
        *at++ = static_cast<float>(0.5 / std::cos((2 * n + 1) * pi / 12.0));
    }
    *at = static_cast<float>(std::cos(pi / 6.0));

    for (int type = 0; type < 4; ++type) {
        for (int i = 0; i < 36; ++i) {
            v.window[type][i] = MP3Dec_Splat4(t.window[type][i]);
        }
    }
    for (int n = 0; n < 18; ++n) {
        v.long72[n] = MP3Dec_Splat4(t.longKernel[n]);
    }
    for (int n = 0; n < 9; ++n) {
        v.long36[n] = MP3Dec_Splat4(t.longKernel[18 + n]);
    }
    for (int m = 0; m < 9; ++m) {
        for (int n = 0; n < 4; ++n) {
            v.longCos[n][m] = MP3Dec_Splat4(t.longKernel[27 + 4 * m + n]);
        }
    }
    for (int n = 0; n < 6; ++n) {
        v.short24[n] = MP3Dec_Splat4(t.shortKernel[n]);
    }
    for (int n = 0; n < 3; ++n) {
        v.short12[n] = MP3Dec_Splat4(t.shortKernel[6 + n]);
    }
    v.short6 = MP3Dec_Splat4(t.shortKernel[9]);
    v.half = MP3Dec_Splat4(0.5f);
}

// The 9-point DCT-III, out[n] = sum over m of u[m] cos((2n + 1) m pi / 18): outputs n and 8 - n share their terms,
// with the odd ones negated.
inline void Dct3Nine(const mp3vec4_t* u, mp3vec4_t* out) {
    const l3hybridvectors_t& v = l3Vectors;
    for (int n = 0; n < 4; ++n) {
        const mp3vec4_t* c = v.longCos[n];
        const mp3vec4_t even = u[0] + u[2] * c[2] + u[4] * c[4] + u[6] * c[6] + u[8] * c[8];
        const mp3vec4_t odd = u[1] * c[1] + u[3] * c[3] + u[5] * c[5] + u[7] * c[7];
        out[n] = even + odd;
        out[8 - n] = even - odd;
    }
    out[4] = u[0] - u[2] + u[4] - u[6] + u[8];
}

// The 3-point DCT-III: out[n] = u[0] + u[1] cos((2n + 1) pi / 6) + u[2] cos((2n + 1) pi / 3).
inline void Dct3Three(mp3vec4_t u0, mp3vec4_t u1, mp3vec4_t u2, mp3vec4_t* out) {
    const mp3vec4_t a = u0 + u2 * l3Vectors.half;
    const mp3vec4_t b = u1 * l3Vectors.short6;
    out[0] = a + b;
    out[1] = u0 - u2;
    out[2] = a - b;
}

// The long transform of four subbands, one per lane: y[n] = sum over k of x[k] cos((2n + 1)(2k + 1) pi / 72).
inline void MP3Dec_Imdct18(const mp3vec4_t* x, mp3vec4_t* y) {
    const l3hybridvectors_t& v = l3Vectors;
    mp3vec4_t even[9];
    mp3vec4_t odd[9];
    even[0] = x[0];
    odd[0] = x[1] + x[0];
    mp3vec4_t last = odd[0]; // x[2m - 1] + x[2m - 2]
    for (int m = 1; m < 9; ++m) {
        even[m] = x[2 * m] + x[2 * m - 1];
        const mp3vec4_t sum = x[2 * m + 1] + x[2 * m];
        odd[m] = sum + last;
        last = sum;
    }
    mp3vec4_t e[9];
    mp3vec4_t o[9];
    Dct3Nine(even, e);
    Dct3Nine(odd, o);
    for (int n = 0; n < 9; ++n) {
        const mp3vec4_t scaled = o[n] * v.long36[n];
        y[n] = (e[n] + scaled) * v.long72[n];
        y[17 - n] = (e[n] - scaled) * v.long72[17 - n];
    }
}

// The three short transforms of four subbands, one per lane: y[w][n] = sum over k of x[3k + w]
// cos((2n + 1)(2k + 1) pi / 24).
inline void MP3Dec_Imdct6x3(const mp3vec4_t* x, mp3vec4_t (*y)[6]) {
    const l3hybridvectors_t& v = l3Vectors;
    for (int w = 0; w < 3; ++w) {
        const mp3vec4_t s1 = x[3 + w] + x[w];
        const mp3vec4_t s3 = x[9 + w] + x[6 + w];
        const mp3vec4_t s5 = x[15 + w] + x[12 + w];
        mp3vec4_t e[3];
        mp3vec4_t o[3];
        Dct3Three(x[w], x[6 + w] + x[3 + w], x[12 + w] + x[9 + w], e);
        Dct3Three(s1, s3 + s1, s5 + s3, o);
        for (int n = 0; n < 3; ++n) {
            const mp3vec4_t scaled = o[n] * v.short12[n];
            y[w][n] = (e[n] + scaled) * v.short24[n];
            y[w][5 - n] = (e[n] - scaled) * v.short24[5 - n];
        }
    }
}

// The 18 outputs and the 18 values of new overlap of a long subband from its transform.
inline void WindowLong(const mp3vec4_t* t, int type, mp3vec4_t* out, mp3vec4_t* next) {
    const mp3vec4_t* w = l3Vectors.window[type];
    for (int i = 0; i < 9; ++i) {
        out[i] = t[9 + i] * w[i];
        out[17 - i] = t[9 + i] * w[17 - i];
        next[8 - i] = t[i] * w[26 - i];
        next[9 + i] = t[i] * w[27 + i];
    }
}

// The same for a short subband: the three windowed transforms lie at offsets 6, 12 and 18 of 36 values.
inline void WindowShort(const mp3vec4_t (*t)[6], mp3vec4_t* out, mp3vec4_t* next) {
    const mp3vec4_t* w = l3Vectors.window[2];
    constexpr int kFrom[12] = {3, 4, 5, 5, 4, 3, 2, 1, 0, 0, 1, 2}; // the transform value of each output
    mp3vec4_t s[3][12];
    for (int b = 0; b < 3; ++b) {
        for (int i = 0; i < 12; ++i) {
            s[b][i] = t[b][kFrom[i]] * w[i];
        }
    }
    for (int i = 0; i < 6; ++i) {
        out[i] = mp3vec4_t{};
        out[6 + i] = s[0][i];
        out[12 + i] = s[0][6 + i] + s[1][i];
        next[i] = s[1][6 + i] + s[2][i];
        next[6 + i] = s[2][6 + i];
        next[12 + i] = mp3vec4_t{};
    }
}

constexpr float kSilentSubband[18] = {};

// Loads 18 lines of four subbands, one per lane: rows[l] holds lane l's lines.
inline void LoadSubbands(const float* const* rows, mp3vec4_t* x) {
    for (int k = 0; k < 16; k += 4) {
        MP3Dec_LoadColumns4(rows, k, x + k);
    }
    mp3vec4_t last[4]; // lines 14 .. 17
    MP3Dec_LoadColumns4(rows, 14, last);
    x[16] = last[2];
    x[17] = last[3];
}

// Stores (or, with Sum, adds) 18 values of each of the first `lanes` lanes into its row.
template <bool Sum>
inline void StoreSubbands(const mp3vec4_t* x, float* const* rows, int lanes) {
    mp3vec4_t columns[4][5]; // [lane][lines 0-3, 4-7, 8-11, 12-15, 14-17]
    for (int q = 0; q < 5; ++q) {
        const int k = q < 4 ? 4 * q : 14;
        mp3vec4_t r0 = x[k];
        mp3vec4_t r1 = x[k + 1];
        mp3vec4_t r2 = x[k + 2];
        mp3vec4_t r3 = x[k + 3];
        MP3Dec_Transpose4(r0, r1, r2, r3);
        columns[0][q] = r0;
        columns[1][q] = r1;
        columns[2][q] = r2;
        columns[3][q] = r3;
    }
    for (int l = 0; l < lanes; ++l) {
        float* row = rows[l];
        for (int q = 0; q < 4; ++q) {
            if constexpr (Sum) {
                MP3Dec_Store4(row + 4 * q, MP3Dec_Load4(row + 4 * q) + columns[l][q]);
            } else {
                MP3Dec_Store4(row + 4 * q, columns[l][q]);
            }
        }
        if constexpr (Sum) {
            row[16] += columns[l][4][2];
            row[17] += columns[l][4][3];
        } else {
            row[16] = columns[l][4][2];
            row[17] = columns[l][4][3];
        }
    }
}

// One group of four subbands from sb0: transforms those below `subbands` (long below `longSubbands`, with the
// normal window below `normalSubbands` and the window of `type` above), adds the previous overlap of those below
// `previousSubbands`, and writes (Sum: adds) y and the new overlap of the transformed subbands.
template <bool Sum>
void TransformGroup(float* spectrum, float* overlap, const float* previous, float (*y)[32], int sb0, int type,
                    int normalSubbands, int longSubbands, int subbands, int previousSubbands) {
    const int lanes = std::clamp(subbands - sb0, 0, 4);
    const int longLanes = std::clamp(longSubbands - sb0, 0, lanes);
    const int normalLanes = std::clamp(normalSubbands - sb0, 0, longLanes);
    mp3vec4_t out[18];
    mp3vec4_t next[18];
    if (lanes == 0) {
        for (int i = 0; i < 18; ++i) {
            out[i] = mp3vec4_t{};
            next[i] = mp3vec4_t{};
        }
    } else {
        const float* rows[4];
        for (int l = 0; l < 4; ++l) {
            rows[l] = l < lanes ? spectrum + 18 * (sb0 + l) : kSilentSubband;
        }
        mp3vec4_t x[18];
        LoadSubbands(rows, x);
        if (longLanes > 0) {
            mp3vec4_t t[18];
            MP3Dec_Imdct18(x, t);
            const int window = type == 2 ? 0 : type; // a mixed block's long part: the normal window
            WindowLong(t, window, out, next);
            if (normalLanes > 0 && window != 0) {
                // A mixed start or stop block: its lowest subbands take the normal window, the rest its own.
                mp3vec4_t normalOut[18];
                mp3vec4_t normalNext[18];
                WindowLong(t, 0, normalOut, normalNext);
                const mp3int4_t isNormal = mp3int4_t{0, 1, 2, 3} < normalLanes;
                for (int i = 0; i < 18; ++i) {
                    out[i] = isNormal ? normalOut[i] : out[i];
                    next[i] = isNormal ? normalNext[i] : next[i];
                }
            }
        }
        if (longLanes < lanes) {
            mp3vec4_t t[3][6];
            MP3Dec_Imdct6x3(x, t);
            if (longLanes == 0) {
                WindowShort(t, out, next);
            } else {
                // Lanes below the mixed block's boundary keep the long result.
                mp3vec4_t shortOut[18];
                mp3vec4_t shortNext[18];
                WindowShort(t, shortOut, shortNext);
                const mp3int4_t isLong = mp3int4_t{0, 1, 2, 3} < longLanes;
                for (int i = 0; i < 18; ++i) {
                    out[i] = isLong ? out[i] : shortOut[i];
                    next[i] = isLong ? next[i] : shortNext[i];
                }
            }
        }
    }
    float* overlapRows[4];
    for (int l = 0; l < 4; ++l) {
        overlapRows[l] = overlap + 18 * (sb0 + l);
    }
    if constexpr (Sum) {
        for (int i = 0; i < 18; ++i) {
            MP3Dec_Store4(&y[i][sb0], MP3Dec_Load4(&y[i][sb0]) + out[i]);
        }
    } else {
        const int previousLanes = std::clamp(previousSubbands - sb0, 0, 4);
        if (previousLanes > 0) {
            const float* rows[4];
            for (int l = 0; l < 4; ++l) {
                rows[l] = l < previousLanes ? previous + 18 * (sb0 + l) : kSilentSubband;
            }
            mp3vec4_t carried[18];
            LoadSubbands(rows, carried);
            for (int i = 0; i < 18; ++i) {
                out[i] += carried[i];
            }
        }
        for (int i = 0; i < 18; ++i) {
            MP3Dec_Store4(&y[i][sb0], out[i]);
        }
    }
    StoreSubbands<Sum>(next, overlapRows, lanes);
}

mp3layer3_t& L3(mp3decstate_t& state) {
    return state.l3;
}

// The line ranges of channel c as the hybrid takes them, capped at the line limit. The mixed flag splits off the
// lowest subbands, up to the mixed block's long-band boundary, for the normal window whatever the block type; of
// the others, those of a short block are short and those of a start or stop block keep its window.
void Ranges(const mp3decstate_t& state, int slot, int c, int& normalLines, int& longLines, int& totalLines) {
    const mp3layer3_t& l3 = state.l3;
    const l3granule_t& gr = l3Work.side[slot][c];
    const int count = l3.lineCounts[slot][c];
    const int boundary = l3.bandEnds[0][l3.mixedLongBands - 1];
    normalLines = gr.mixed_block ? std::min(boundary, l3.lineLimit) : 0;
    if (gr.block_type != 2) {
        longLines = count;
    } else if (gr.mixed_block) {
        longLines = boundary;
    } else {
        longLines = 0;
    }
    longLines = std::min(longLines, l3.lineLimit);
    totalLines = std::min(count, l3.lineLimit);
}

// One channel through the hybrid, frequency inversion and synthesis into output channel outChannel.
void TransformChannel(mp3decstate_t& state, std::uint8_t* out, int slot, int c, int outChannel) {
    mp3layer3_t& l3 = L3(state);
    int normalLines = 0;
    int longLines = 0;
    int totalLines = 0;
    Ranges(state, slot, c, normalLines, longLines, totalLines);
    l3.lineCounts[slot][c] =
        MP3Dec_L3Hybrid(l3.spectra[c][slot], l3.spectra[c][slot ^ 1], l3.subbandBlock, l3Work.side[slot][c].block_type,
                        normalLines, longLines, totalLines, l3.lineCounts[slot ^ 1][c], l3.hybridSubbands);
    MP3Dec_L3FreqInvert(l3.subbandBlock, l3.lineCounts[slot][c]);
    state.synthGranule(state, l3.subbandBlock, out, outChannel);
}

} // namespace

void MP3Dec_L3BuildWindows() {
    BuildWindowTables(l3Hybrid);
}
void MP3Dec_L3BuildImdct() {
    BuildImdctTables(l3Hybrid, l3Vectors);
}
const float* MP3Dec_L3WindowTable() {
    return &l3Hybrid.window[0][0];
}
const float* MP3Dec_L3ImdctLongTable() {
    return l3Hybrid.longKernel;
}
const float* MP3Dec_L3ImdctShortTable() {
    return l3Hybrid.shortKernel;
}

int MP3Dec_L3Hybrid(float* spectrum, const float* previous, float (*y)[32], int blockType, int normalLines,
                    int longLines, int totalLines, int previousCount, int hybridSubbands) {
    const int normalSubbands = (normalLines + 17) / 18;
    const int longSubbands = (longLines + 17) / 18;
    const int subbands = std::max(longSubbands, (totalLines + 17) / 18);
    const int previousSubbands = std::min((previousCount + 17) / 18, 32);
    const int written = std::max(subbands, previousSubbands);
    // Groups past the written subbands only clear y. Lanes at or above the hybrid subband count are zero from
    // the initialisation, so writing zeros there changes nothing.
    const int cleared = std::max(written, hybridSubbands);
    for (int sb0 = 0; sb0 < cleared; sb0 += 4) {
        if (sb0 < written) {
            TransformGroup<false>(spectrum, spectrum, previous, y, sb0, blockType & 3, normalSubbands, longSubbands,
                                  subbands, previousSubbands);
        } else {
            for (int i = 0; i < 18; ++i) {
                MP3Dec_Store4(&y[i][sb0], mp3vec4_t{});
            }
        }
    }
    return 18 * written;
}

int MP3Dec_L3HybridSum(float* spectrum, float* overlap, float (*y)[32], int blockType, int normalLines, int longLines,
                       int totalLines) {
    const int normalSubbands = (normalLines + 17) / 18;
    const int longSubbands = (longLines + 17) / 18;
    const int subbands = std::max(longSubbands, (totalLines + 17) / 18);
    for (int sb0 = 0; sb0 < subbands; sb0 += 4) {
        TransformGroup<true>(spectrum, overlap, nullptr, y, sb0, blockType & 3, normalSubbands, longSubbands, subbands,
                             0);
    }
    return 18 * subbands;
}

void MP3Dec_L3SumChannels(float* spectrum0, const float* spectrum1, int count) {
    for (int i = 0; i < count; ++i) {
        spectrum0[i] += spectrum1[i];
    }
}

void MP3Dec_L3FreqInvert(float (*y)[32], int count) {
    const int subbands = std::min((count + 17) / 18 + 1, 32) & ~1; // up to the odd subband 2 ceil(b / 2) - 1
    for (int sb0 = 0; sb0 < subbands; sb0 += 4) {
        // The sign bit of the odd subbands of this group that lie below the limit.
        const mp3int4_t lane = mp3int4_t{0, 1, 2, 3} + sb0;
        const mp3int4_t flip = (((lane & 1) != 0) & (lane < subbands)) & static_cast<int>(0x80000000u);
        for (int t = 1; t < 18; t += 2) {
            float* at = &y[t][sb0];
            MP3Dec_Store4(at, reinterpret_cast<mp3vec4_t>(reinterpret_cast<mp3int4_t>(MP3Dec_Load4(at)) ^ flip));
        }
    }
}

void MP3Dec_L3XformStereo(mp3decstate_t& state, std::uint8_t* out, int slot) {
    TransformChannel(state, out, slot, 0, 0);
    TransformChannel(state, out, slot, 1, 1);
}

void MP3Dec_L3XformMono(mp3decstate_t& state, std::uint8_t* out, int slot) {
    TransformChannel(state, out, slot, 0, 0);
}

void MP3Dec_L3XformRight(mp3decstate_t& state, std::uint8_t* out, int slot) {
    TransformChannel(state, out, slot, 1, 0);
}

void MP3Dec_L3XformMix(mp3decstate_t& state, std::uint8_t* out, int slot) {
    mp3layer3_t& l3 = L3(state);
    const l3granule_t& g0 = l3Work.side[slot][0];
    const l3granule_t& g1 = l3Work.side[slot][1];
    float* spectrum0 = l3.spectra[0][slot];
    if (g0.block_type == g1.block_type && !g0.mixed_block && !g1.mixed_block) {
        // Equal block types: the transform is linear, so one transform of the summed spectra does.
        const int n = std::min(l3.lineLimit, std::max(l3.lineCounts[slot][0], l3.lineCounts[slot][1]));
        MP3Dec_L3SumChannels(spectrum0, l3.spectra[1][slot], n);
        l3.lineCounts[slot][0] =
            MP3Dec_L3Hybrid(spectrum0, l3.spectra[0][slot ^ 1], l3.subbandBlock, g0.block_type, 0,
                            g0.block_type == 2 ? 0 : n, n, l3.lineCounts[slot ^ 1][0], l3.hybridSubbands);
    } else {
        int normalLines = 0;
        int longLines = 0;
        int totalLines = 0;
        Ranges(state, slot, 0, normalLines, longLines, totalLines);
        const int first =
            MP3Dec_L3Hybrid(spectrum0, l3.spectra[0][slot ^ 1], l3.subbandBlock, g0.block_type, normalLines, longLines,
                            totalLines, l3.lineCounts[slot ^ 1][0], l3.hybridSubbands);
        Ranges(state, slot, 1, normalLines, longLines, totalLines);
        const int second = MP3Dec_L3HybridSum(l3.spectra[1][slot], spectrum0, l3.subbandBlock, g1.block_type,
                                              normalLines, longLines, totalLines);
        l3.lineCounts[slot][1] = second;
        l3.lineCounts[slot][0] = std::max(first, second);
    }
    MP3Dec_L3FreqInvert(l3.subbandBlock, l3.lineCounts[slot][0]);
    state.synthGranule(state, l3.subbandBlock, out, 0);
}
