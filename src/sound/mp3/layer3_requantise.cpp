// Layer III requantisation (global gain, scale factors, pre-emphasis, subblock gain; short blocks reordered
// window-interleaved), mid/side and intensity stereo, and the antialias butterflies between long subbands.
// The 16-bit output scale and the mid/side normalisation are folded into the gain table.
#include "sound/mp3/layer3.h"
#include "sound/mp3/mp3_vector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace {

// The largest Huffman value: 15 plus 13 linbits.
constexpr int kLargestValue = 15 + 8191;

struct l3tables_t {
    float gain[262];                    // G(g) for g = -6..255
    float scaleGain[2][4][32];          // [scalefac_scale][pre-emphasis][scale factor]
    float power[64];                    // P(x) for x = -32..31
    float magnitude[kLargestValue + 1]; // |x|^(4/3) for every value a line can hold
    float subblock[8];
    float antialias[2][8];           // cs, ca
    float intensityMpeg1[2][8][2];   // [mid/side][is_pos] (left, right)
    float intensityLsf[2][2][63][2]; // [intensity scale][mid/side][entry] (left, right)
};

l3tables_t l3Tables;
bool l3TablesBuilt = false;

// Pre-emphasis per long band, [preflag].
constexpr int kPretab[2][22] = {
    {0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0},
};

// The cube root of a by Newton's iteration from above, in plain double arithmetic, so that every build computes
// the same tables whatever its maths library. (For a = 0..8206 the products a x CubeRoot(a), rounded to float,
// equal those made with the library's cube root.)
double CubeRoot(double a) {
    if (a <= 0.0) {
        return 0.0;
    }
    double y = 1.0;
    while (y * y * y < a) {
        y *= 2.0;
    }
    for (;;) {
        const double next = (2.0 * y + a / (y * y)) / 3.0;
        if (next >= y) {
            return y; // the iteration has stopped falling: rounding noise from here on
        }
        y = next;
    }
}

void BuildRequantTables(l3tables_t& t) {
    for (int g = -6; g <= 255; ++g) {
        t.gain[g + 6] = static_cast<float>(std::pow(2.0, (g - 150) / 4.0));
    }
    for (int s = 0; s < 2; ++s) {
        for (int k = 0; k < 4; ++k) {
            for (int l = 0; l < 32; ++l) {
                t.scaleGain[s][k][l] = static_cast<float>(std::pow(2.0, -0.5 * (s + 1) * (k + l)));
            }
        }
    }
    for (int a = 0; a <= kLargestValue; ++a) {
        t.magnitude[a] = static_cast<float>(a * CubeRoot(a));
    }
    for (int x = -32; x < 32; ++x) {
        t.power[x + 32] = x < 0 ? -t.magnitude[-x] : t.magnitude[x];
    }
    for (int i = 0; i < 8; ++i) {
        t.subblock[i] = static_cast<float>(std::pow(2.0, -2.0 * i));
    }
    constexpr double kC[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (int i = 0; i < 8; ++i) {
        const double root = std::sqrt(1.0 + kC[i] * kC[i]);
        t.antialias[0][i] = static_cast<float>(1.0 / root);
        t.antialias[1][i] = static_cast<float>(kC[i] / root);
    }
    const double pi = 4.0 * std::atan(1.0);
    const double sqrt2 = std::sqrt(2.0);
    for (int p = 0; p < 7; ++p) {
        const double tangent = std::tan(p * pi / 12.0);
        for (int ms = 0; ms < 2; ++ms) {
            const double m = ms ? sqrt2 : 1.0;
            t.intensityMpeg1[ms][p][0] = static_cast<float>(m * tangent / (1.0 + tangent));
            t.intensityMpeg1[ms][p][1] = static_cast<float>(m / (1.0 + tangent));
        }
    }
    t.intensityMpeg1[0][7][0] = 1.0f;
    t.intensityMpeg1[0][7][1] = 0.0f;
    t.intensityMpeg1[1][7][0] = 1.0f;
    t.intensityMpeg1[1][7][1] = 1.0f;
    for (int scale = 0; scale < 2; ++scale) {
        const double k = std::pow(2.0, -(scale + 1) / 4.0);
        for (int ms = 0; ms < 2; ++ms) {
            const double m = ms ? sqrt2 : 1.0;
            for (int s = 0; s < 6; ++s) {
                const int first = (1 << s) - 1;
                for (int p = 0; p < (1 << s); ++p) {
                    float* pair = t.intensityLsf[scale][ms][first + p];
                    double left = m;
                    double right = m;
                    if (p == (1 << s) - 1) {
                        left = 1.0; // the illegal position: no intensity
                        right = ms ? 1.0 : 0.0;
                    } else if (p % 2 == 1) {
                        left = m * std::pow(k, (p + 1) / 2);
                    } else if (p > 0) {
                        right = m * std::pow(k, p / 2);
                    }
                    pair[0] = static_cast<float>(left);
                    pair[1] = static_cast<float>(right);
                }
            }
        }
    }
}

// x |x|^(1/3) x gain for a Huffman value x (|x| <= kLargestValue), without branches: the sign is applied last,
// which rounds exactly as multiplying the negative power would.
inline float Requant(std::int32_t x, float gain) {
    const std::uint32_t sign = static_cast<std::uint32_t>(x) & 0x80000000u;
    const float scaled = l3Tables.magnitude[x < 0 ? -x : x] * gain;
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(scaled) ^ sign);
}

// Requant of four lines at once, in[0..3] to out[0..3]; returns their values ORed, lane by lane.
inline mp3int4_t Requant4(const std::int32_t* in, float* out, mp3vec4_t gain) {
    mp3int4_t x;
    std::memcpy(&x, in, sizeof x);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(reinterpret_cast<__m128i>(x), _mm_setzero_si128())) == 0xFFFF) {
        MP3Dec_Store4(out, mp3vec4_t{}); // four silent lines, as 0 x gain gives them
        return x;
    }
    const mp3int4_t negative = x >> 31;
    const mp3int4_t magnitude = (x ^ negative) - negative;
    const float* table = l3Tables.magnitude;
    const mp3vec4_t scaled =
        mp3vec4_t{table[magnitude[0]], table[magnitude[1]], table[magnitude[2]], table[magnitude[3]]} * gain;
    MP3Dec_Store4(out, reinterpret_cast<mp3vec4_t>(reinterpret_cast<mp3int4_t>(scaled) ^ (negative << 31)));
    return x;
}

// Requantises lines [from, to) of one gain (a band, whose width is even); true when one of them is nonzero.
inline bool RequantBand(const std::int32_t* in, float* spectrum, int from, int to, float gain) {
    const mp3vec4_t gain4 = MP3Dec_Splat4(gain);
    mp3int4_t any{};
    int line = from;
    for (; line + 4 <= to; line += 4) {
        any |= Requant4(in + line, spectrum + line, gain4);
    }
    std::int32_t rest = 0;
    for (; line < to; ++line) {
        rest |= in[line];
        spectrum[line] = Requant(in[line], gain);
    }
    return (any[0] | any[1] | any[2] | any[3] | rest) != 0;
}

// Applies an intensity pair to channel 0's line i (the right channel receives the scaled copy).
inline void Intensity(float* left, float* right, int i, const float* pair) {
    const float x = left[i];
    left[i] = x * pair[0];
    right[i] = x * pair[1];
}

// True when channel 1 has no nonzero value in any window of its short bands. A mixed block's intensity region then
// begins in its long bands, above their last nonzero one.
inline bool ShortPartSilent(const l3bandinfo_t& info) {
    return info.lastShort[0] < info.firstShort && info.lastShort[1] < info.firstShort &&
           info.lastShort[2] < info.firstShort;
}

// Intensity over long bands [first, end), stopping once the lines reach count0; pairOf(b) gives a band's factors.
template <typename PairOf>
void IntensityLong(float* left, float* right, int first, int end, int count0, const mp3layer3_t& l3, PairOf pairOf) {
    int line = first == 0 ? 0 : l3.bandEnds[0][first - 1];
    for (int b = first; b < end && line < count0; ++b) {
        const float* pair = pairOf(b);
        for (const int bandEnd = l3.bandEnds[0][b]; line < bandEnd; ++line) {
            Intensity(left, right, line, pair);
        }
    }
}

// Intensity over short bands first..last of window w (every third line of a band from the window's position),
// stopping at a band that starts at or past count0.
template <typename PairOf>
void IntensityWindow(float* left, float* right, int w, int first, int last, int count0, const mp3layer3_t& l3,
                     PairOf pairOf) {
    for (int b = first; b <= last; ++b) {
        const int start = b == 0 ? 0 : l3.bandEnds[1][b - 1];
        if (start >= count0) {
            return;
        }
        const float* pair = pairOf(b);
        for (int j = 0; j < l3.bandWidths[1][b]; ++j) {
            Intensity(left, right, start + 3 * j + w, pair);
        }
    }
}

} // namespace

void MP3Dec_L3BuildTables() {
    if (l3TablesBuilt) {
        return;
    }
    BuildRequantTables(l3Tables);
    MP3Dec_L3BuildWindows();
    MP3Dec_L3BuildImdct();
    l3TablesBuilt = true;
}

const float* MP3Dec_L3GainTable() {
    return l3Tables.gain;
}
const float* MP3Dec_L3PowerTable() {
    return l3Tables.power;
}
const float* MP3Dec_L3ScaleGainTable() {
    return &l3Tables.scaleGain[0][0][0];
}
const float* MP3Dec_L3SubblockTable() {
    return l3Tables.subblock;
}
const float* MP3Dec_L3AntialiasTable() {
    return &l3Tables.antialias[0][0];
}
const float* MP3Dec_L3IntensityMpeg1Table() {
    return &l3Tables.intensityMpeg1[0][0][0];
}
const float* MP3Dec_L3IntensityLsfTable() {
    return &l3Tables.intensityLsf[0][0][0][0];
}

void MP3Dec_L3Requantise(const std::int32_t* in, float* spectrum, int& lineCount, const l3scalefac_t& sf,
                         const l3granule_t& gr, l3bandinfo_t& info, int mixedLongBands, const mp3layer3_t& l3) {
    const int count = lineCount;
    const float globalGain = l3Tables.gain[std::clamp(gr.global_gain, -6, 255) + 6];
    const int scale = gr.scalefac_scale & 1;
    const int* pretab = kPretab[gr.preflag & 1];
    const bool shortBlock = gr.block_type == 2;
    const int longBands = !shortBlock ? 22 : (gr.mixed_block ? mixedLongBands : 0);
    info.type = shortBlock ? 1 : 0;
    info.lastNonzero = -1;
    info.firstShort = !shortBlock ? 12 : (gr.mixed_block ? 3 : 0);
    info.longBands = longBands;
    info.lastLong = -1;
    for (int w = 0; w < 3; ++w) {
        info.lastShort[w] = info.firstShort - 1;
    }

    int line = 0;
    for (int b = 0; b < longBands && line < count; ++b) {
        const float gain = globalGain * l3Tables.scaleGain[scale][pretab[b]][sf.l[b] & 31];
        const int end = l3.bandEnds[0][b];
        if (RequantBand(in, spectrum, line, end, gain)) {
            info.lastNonzero = b;
            info.lastLong = b;
        }
        line = end;
    }
    if (shortBlock) {
        float windowGain[3];
        for (int w = 0; w < 3; ++w) {
            windowGain[w] = globalGain * l3Tables.subblock[gr.subblock_gain[w] & 7];
        }
        for (int b = info.firstShort; b < 13 && line < count; ++b) {
            const int width = l3.bandWidths[1][b];
            float* block = spectrum + line;
            float reordered[3 * 192];
            for (int w = 0; w < 3; ++w) {
                const float gain = windowGain[w] * l3Tables.scaleGain[scale][0][sf.s[w][b] & 31];
                bool nonzero = false;
                for (int j = 0; j < width; ++j) {
                    const std::int32_t x = in[line + w * width + j];
                    nonzero |= x != 0;
                    reordered[3 * j + w] = Requant(x, gain);
                }
                if (nonzero) {
                    info.lastShort[w] = b;
                }
            }
            std::copy(reordered, reordered + 3 * width, block);
            line += 3 * width;
        }
        info.lastNonzero = std::max({info.lastShort[0], info.lastShort[1], info.lastShort[2]});
        lineCount = line;
    }
    std::fill(spectrum + std::min(line, 576), spectrum + 576, 0.0f);
}

void MP3Dec_L3MidSide(float* left, float* right, int count) {
    for (int i = 0; i < count; ++i) {
        const float m = left[i];
        const float s = right[i];
        left[i] = m + s;
        right[i] = m - s;
    }
}

void MP3Dec_L3IntensityMpeg1(float* left, float* right, const l3scalefac_t& sf1, const l3bandinfo_t& info0,
                             const l3bandinfo_t& info1, int count0, int midSide, const mp3layer3_t& l3) {
    (void)info0;
    const int ms = midSide ? 1 : 0;
    auto pairFor = [&](int position) { return l3Tables.intensityMpeg1[ms][std::min(position, 7)]; }; // 8..15 act as 7
    if (info1.type == 0) {
        IntensityLong(left, right, info1.lastNonzero + 1, 21, count0, l3, [&](int b) { return pairFor(sf1.l[b]); });
        return;
    }
    // Each window's intensity region begins above that window's own last nonzero band of channel 1.
    if (ShortPartSilent(info1)) {
        IntensityLong(left, right, info1.lastLong + 1, info1.longBands, count0, l3,
                      [&](int b) { return pairFor(sf1.l[b]); });
    }
    for (int w = 0; w < 3; ++w) {
        IntensityWindow(left, right, w, info1.lastShort[w] + 1, 11, count0, l3,
                        [&](int b) { return pairFor(sf1.s[w][b]); });
    }
}

void MP3Dec_L3IntensityLsf(float* left, float* right, const l3scalefac_t& sf1, const l3bandinfo_t& info0,
                           const l3bandinfo_t& info1, const l3isinfo_t& is, int count0, int midSide,
                           const mp3layer3_t& l3) {
    const int ms = midSide ? 1 : 0;
    const float(*factors)[2] = l3Tables.intensityLsf[is.scale & 1][ms];
    // The illegal position of every band, by the groups of channel 1's scale factors.
    int illegalLong[22] = {};
    int illegalShort[13] = {};
    {
        int* target = info1.type == 0 ? illegalLong : illegalShort;
        const int limit = info1.type == 0 ? 22 : 13;
        int band = info1.firstShort == 3 ? 3 : 0;
        int g = 0;
        if (info1.firstShort == 3) {
            for (int b = 0; b < 6; ++b) {
                illegalLong[b] = (1 << is.slen[0]) - 1;
            }
            g = 1;
        }
        for (; g < 3; ++g) {
            for (int n = 0; n < is.bands[g] && band < limit; ++n) {
                target[band++] = (1 << is.slen[g]) - 1;
            }
        }
    }
    auto pairFor = [&](int illegal, int position) { return factors[std::min(illegal + position, 62)]; };
    auto longPair = [&](int b) { return pairFor(illegalLong[b], sf1.l[b]); };
    if (info1.type == 0) {
        IntensityLong(left, right, info1.lastNonzero + 1, 21, count0, l3, longPair);
        return;
    }
    if (ShortPartSilent(info1)) {
        IntensityLong(left, right, info1.lastLong + 1, info1.longBands, count0, l3, longPair);
    }
    for (int w = 0; w < 3; ++w) {
        IntensityWindow(left, right, w, info1.lastShort[w] + 1, std::min(info0.lastShort[w], 12), 576, l3,
                        [&](int b) { return pairFor(illegalShort[b], sf1.s[w][b]); });
    }
}

void MP3Dec_L3Antialias(float* spectrum, int boundaries) {
    const float* cs = l3Tables.antialias[0];
    const float* ca = l3Tables.antialias[1];
    const mp3vec4_t cs0 = MP3Dec_Load4(cs);
    const mp3vec4_t cs1 = MP3Dec_Load4(cs + 4);
    const mp3vec4_t ca0 = MP3Dec_Load4(ca);
    const mp3vec4_t ca1 = MP3Dec_Load4(ca + 4);
    for (int i = 1; i <= boundaries; ++i) {
        // Lane j of a0, a1 is line 18i - 1 - j, 18i - 5 - j; of b0, b1 line 18i + j, 18i + 4 + j.
        float* boundary = spectrum + 18 * i;
        const mp3vec4_t a0 = MP3Dec_Reverse4(MP3Dec_Load4(boundary - 4));
        const mp3vec4_t a1 = MP3Dec_Reverse4(MP3Dec_Load4(boundary - 8));
        const mp3vec4_t b0 = MP3Dec_Load4(boundary);
        const mp3vec4_t b1 = MP3Dec_Load4(boundary + 4);
        MP3Dec_Store4(boundary - 4, MP3Dec_Reverse4(a0 * cs0 - b0 * ca0));
        MP3Dec_Store4(boundary - 8, MP3Dec_Reverse4(a1 * cs1 - b1 * ca1));
        MP3Dec_Store4(boundary, b0 * cs0 + a0 * ca0);
        MP3Dec_Store4(boundary + 4, b1 * cs1 + a1 * ca1);
    }
}
