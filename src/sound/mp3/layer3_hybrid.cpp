// The Layer III hybrid filterbank: an inverse MDCT per subband with the window of the block type, overlap-add
// with the previous granule, frequency inversion of the odd subbands, and the channel routines that decide which
// channels are transformed, whether two are mixed, and hand each result to synthesis.
#include "sound/mp3/layer3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The inverse transforms as matrices. The 36 outputs of the long transform have only 18 distinct magnitudes
// (x[17 - i] = -x[i], x[53 - i] = x[i]), so the kernel computes outputs 0..8 and 18..26:
// long[k][u] = cos(pi / 72 (2i + 19)(2k + 1)) for i = u (u < 9) or u + 9. The short kernel is windowed:
// short[k][i] = window(2, i) x cos(pi / 24 (2i + 7)(2k + 1)).
struct l3hybridtables_t {
    float window[4][36];
    float longKernel[18][20]; // padded with zeros to a whole number of vectors
    float shortKernel[6][12];
};
l3hybridtables_t l3Hybrid;

void BuildWindowTables(l3hybridtables_t& t) {
    const double pi = 4.0 * std::atan(1.0);
    for (int i = 0; i < 36; ++i) {
        const double normal = std::sin(pi / 36.0 * (i + 0.5));
        t.window[0][i] = static_cast<float>(normal);
        t.window[1][i] = static_cast<float>(i < 18   ? normal
                                            : i < 24 ? 1.0
                                            : i < 30 ? std::sin(pi / 12.0 * (i - 18 + 0.5))
                                                     : 0.0);
        t.window[3][i] = static_cast<float>(i < 6    ? 0.0
                                            : i < 12 ? std::sin(pi / 12.0 * (i - 6 + 0.5))
                                            : i < 18 ? 1.0
                                                     : normal);
        t.window[2][i] = static_cast<float>(i < 12 ? std::sin(pi / 12.0 * (i + 0.5)) : 0.0);
    }
}

void BuildImdctTables(l3hybridtables_t& t) {
    const double pi = 4.0 * std::atan(1.0);
    for (int k = 0; k < 18; ++k) {
        for (int u = 0; u < 18; ++u) {
            const int i = u < 9 ? u : u + 9;
            t.longKernel[k][u] = static_cast<float>(std::cos(pi / 72.0 * (2 * i + 1 + 18) * (2 * k + 1)));
        }
    }
    for (int k = 0; k < 6; ++k) {
        for (int i = 0; i < 12; ++i) {
            const double c = std::cos(pi / 24.0 * (2 * i + 1 + 6) * (2 * k + 1));
            t.shortKernel[k][i] = static_cast<float>(c * t.window[2][i]);
        }
    }
}

// 36 windowed outputs of one long subband.
inline void MP3Dec_Imdct18(const float* lines, const float* window, float* out) {
    float z[20];
    // Four outputs at a time, their sums kept in registers across the 18 lines.
    for (int ub = 0; ub < 20; ub += 4) {
        float acc[4] = {};
        for (int k = 0; k < 18; ++k) {
            const float x = lines[k];
            for (int i = 0; i < 4; ++i) {
                acc[i] += x * l3Hybrid.longKernel[k][ub + i];
            }
        }
        for (int i = 0; i < 4; ++i) {
            z[ub + i] = acc[i];
        }
    }
    for (int i = 0; i < 9; ++i) {
        out[i] = z[i] * window[i];
        out[17 - i] = -z[i] * window[17 - i];
        out[18 + i] = z[9 + i] * window[18 + i];
        out[35 - i] = z[9 + i] * window[35 - i];
    }
}

// 36 outputs of one short subband: three windowed 12-point transforms at offsets 6, 12 and 18.
inline void MP3Dec_Imdct6x3(const float* lines, float* out) {
    float o[36] = {};
    for (int w = 0; w < 3; ++w) {
        float* at = o + 6 + 6 * w;
        for (int k = 0; k < 6; ++k) {
            const float x = lines[3 * k + w];
            for (int i = 0; i < 12; ++i) {
                at[i] += x * l3Hybrid.shortKernel[k][i];
            }
        }
    }
    std::memcpy(out, o, sizeof o);
}

// Transforms the long then the short subbands of spectrum; Sum adds into y and overlap instead of replacing.
// Returns the subbands transformed.
template <bool Sum>
int Transform(float* spectrum, float* overlap, const float* previous, float (*y)[32], int blockType, int longLines,
              int totalLines) {
    const int longSubbands = (longLines + 17) / 18;
    const int subbands = std::max(longSubbands, (totalLines + 17) / 18);
    const int type = blockType & 3;
    float o[36];
    for (int sb = 0; sb < subbands; ++sb) {
        float* lines = spectrum + 18 * sb;
        if (sb < longSubbands) {
            MP3Dec_Imdct18(lines, l3Hybrid.window[type == 2 ? 0 : type], o); // a mixed block's long part: normal
        } else {
            MP3Dec_Imdct6x3(lines, o);
        }
        float* next = overlap + 18 * sb;
        for (int i = 0; i < 18; ++i) {
            if constexpr (Sum) {
                y[i][sb] += o[i];
                next[i] += o[18 + i];
            } else {
                y[i][sb] = o[i] + previous[18 * sb + i];
                next[i] = o[18 + i];
            }
        }
    }
    return subbands;
}

mp3layer3_t& L3(mp3decstate_t& state) {
    return state.l3;
}

// The long and total lines of channel c as the hybrid takes them, capped at the line limit.
void Ranges(const mp3decstate_t& state, int slot, int c, int& longLines, int& totalLines) {
    const mp3layer3_t& l3 = state.l3;
    const l3granule_t& gr = l3Work.side[slot][c];
    const int count = l3.lineCounts[slot][c];
    if (gr.block_type != 2) {
        longLines = count;
    } else if (gr.mixed_block) {
        longLines = l3.bandEnds[0][l3.mixedLongBands - 1];
    } else {
        longLines = 0;
    }
    longLines = std::min(longLines, l3.lineLimit);
    totalLines = std::min(count, l3.lineLimit);
}

// One channel through the hybrid, frequency inversion and synthesis into output channel outChannel.
void TransformChannel(mp3decstate_t& state, std::uint8_t* out, int slot, int c, int outChannel) {
    mp3layer3_t& l3 = L3(state);
    int longLines = 0;
    int totalLines = 0;
    Ranges(state, slot, c, longLines, totalLines);
    l3.lineCounts[slot][c] =
        MP3Dec_L3Hybrid(l3.spectra[c][slot], l3.spectra[c][slot ^ 1], l3.subbandBlock, l3Work.side[slot][c].block_type,
                        longLines, totalLines, l3.lineCounts[slot ^ 1][c], l3.hybridSubbands);
    MP3Dec_L3FreqInvert(l3.subbandBlock, l3.lineCounts[slot][c]);
    state.synthGranule(state, l3.subbandBlock, out, outChannel);
}

} // namespace

void MP3Dec_L3BuildWindows() {
    BuildWindowTables(l3Hybrid);
}
void MP3Dec_L3BuildImdct() {
    BuildImdctTables(l3Hybrid);
}
const float* MP3Dec_L3WindowTable() {
    return &l3Hybrid.window[0][0];
}
const float* MP3Dec_L3ImdctLongTable() {
    return &l3Hybrid.longKernel[0][0];
}
const float* MP3Dec_L3ImdctShortTable() {
    return &l3Hybrid.shortKernel[0][0];
}

int MP3Dec_L3Hybrid(float* spectrum, const float* previous, float (*y)[32], int blockType, int longLines,
                    int totalLines, int previousCount, int hybridSubbands) {
    int subbands = Transform<false>(spectrum, spectrum, previous, y, blockType, longLines, totalLines);
    const int overlapSubbands = std::min((previousCount + 17) / 18, 32);
    for (; subbands < overlapSubbands; ++subbands) {
        for (int i = 0; i < 18; ++i) {
            y[i][subbands] = previous[18 * subbands + i];
        }
    }
    for (int sb = subbands; sb < hybridSubbands; ++sb) {
        for (int i = 0; i < 18; ++i) {
            y[i][sb] = 0.0f;
        }
    }
    return 18 * subbands;
}

int MP3Dec_L3HybridSum(float* spectrum, float* overlap, float (*y)[32], int blockType, int longLines, int totalLines) {
    return 18 * Transform<true>(spectrum, overlap, nullptr, y, blockType, longLines, totalLines);
}

void MP3Dec_L3SumChannels(float* spectrum0, const float* spectrum1, int count) {
    for (int i = 0; i < count; ++i) {
        spectrum0[i] += spectrum1[i];
    }
}

void MP3Dec_L3FreqInvert(float (*y)[32], int count) {
    const int subbands = std::min((count + 17) / 18 + 1, 32) & ~1; // up to the odd subband 2 ceil(b / 2) - 1
    for (int t = 1; t < 18; t += 2) {
        for (int sb = 1; sb < subbands; sb += 2) {
            y[t][sb] = -y[t][sb];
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
            MP3Dec_L3Hybrid(spectrum0, l3.spectra[0][slot ^ 1], l3.subbandBlock, g0.block_type,
                            g0.block_type == 2 ? 0 : n, n, l3.lineCounts[slot ^ 1][0], l3.hybridSubbands);
    } else {
        int longLines = 0;
        int totalLines = 0;
        Ranges(state, slot, 0, longLines, totalLines);
        const int first = MP3Dec_L3Hybrid(spectrum0, l3.spectra[0][slot ^ 1], l3.subbandBlock, g0.block_type, longLines,
                                          totalLines, l3.lineCounts[slot ^ 1][0], l3.hybridSubbands);
        Ranges(state, slot, 1, longLines, totalLines);
        const int second =
            MP3Dec_L3HybridSum(l3.spectra[1][slot], spectrum0, l3.subbandBlock, g1.block_type, longLines, totalLines);
        l3.lineCounts[slot][1] = second;
        l3.lineCounts[slot][0] = std::max(first, second);
    }
    MP3Dec_L3FreqInvert(l3.subbandBlock, l3.lineCounts[slot][0]);
    state.synthGranule(state, l3.subbandBlock, out, 0);
}
