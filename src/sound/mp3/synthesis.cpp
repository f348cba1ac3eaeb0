// Polyphase synthesis: blocks of subband samples -> PCM, by a fast 32/16/8-point DCT into a ring per channel and
// a 16-tap window per output sample. Half and quarter rate synthesise only the lowest 16 or 8 subbands with a
// correspondingly decimated filterbank. One routine exists per output width, rate and channel handling, chosen
// once at initialisation so that the per-sample loops test nothing.
#include "sound/mp3/mp3_internal.h"
#include "sound/mp3/mp3_tables_data.h"
#include "sound/mp3/mp3_vector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>

namespace {

// DCT coefficients c_n[k] = 0.5 / cos((2k + 1) pi / 4n) for n = 16, 8, 4, 2, 1, one after the other.
struct dcttables_t {
    float coefs[31];
};

dcttables_t MP3Dec_BuildDctCoefs() {
    dcttables_t t{};
    const double pi = 4.0 * std::atan(1.0);
    int at = 0;
    for (int n = 16; n >= 1; n /= 2) {
        for (int k = 0; k < n; ++k) {
            t.coefs[at++] = static_cast<float>(0.5 / std::cos((2 * k + 1) * pi / (4.0 * n)));
        }
    }
    return t;
}

const dcttables_t kDct = MP3Dec_BuildDctCoefs();

// Where each c_n starts in the coefficient table.
constexpr int CoefOffset(int n) {
    return n == 16 ? 0 : n == 8 ? 16 : n == 4 ? 24 : n == 2 ? 28 : 30;
}

// W[16 j + i] = -D[j + 32 i] (j, i = 0..15), then W[256 + m] = -D[464 - 64 m]: D's taps in the order the window
// loops read them, negated, in units of 1 (D itself is given in 1/65536).
constexpr std::array<float, 264> BuildWindow() {
    std::array<float, 264> w{};
    for (int j = 0; j < 16; ++j) {
        for (int i = 0; i < 16; ++i) {
            w[16 * j + i] = -static_cast<float>(mp3tables::kSynthesisWindow[j + 32 * i]) / 65536.0f;
        }
    }
    for (int m = 0; m < 8; ++m) {
        w[256 + m] = -static_cast<float>(mp3tables::kSynthesisWindow[464 - 64 * m]) / 65536.0f;
    }
    return w;
}
constexpr std::array<float, 264> kWindow = BuildWindow();

enum class dctinput_t { Plain, Dual, Mix };

template <dctinput_t Input>
inline float DctInput(const float* in, int n) {
    if constexpr (Input == dctinput_t::Plain) {
        return in[n];
    } else if constexpr (Input == dctinput_t::Dual) {
        return in[2 * n];
    } else {
        return 0.5f * (in[2 * n] + in[2 * n + 1]);
    }
}

// The coefficients once more with each value in all four lanes, for DCTs that carry one time slot per lane.
struct dctvectors_t {
    mp3vec4_t coefs[31];
};

dctvectors_t MP3Dec_BuildDctVectors() {
    dctvectors_t t{};
    for (int i = 0; i < 31; ++i) {
        t.coefs[i] = MP3Dec_Splat4(kDct.coefs[i]);
    }
    return t;
}

const dctvectors_t kDctVectors = MP3Dec_BuildDctVectors();

// c_n[j] as a float, or as a vector of four.
template <typename T>
inline T DctCoef(int n, int j) {
    if constexpr (std::is_same_v<T, float>) {
        return kDct.coefs[CoefOffset(n) + j];
    } else {
        return kDctVectors.coefs[CoefOffset(n) + j];
    }
}

// The forward stage of a group of size S: sums to the first half, differences scaled by c_(S/2) to the second.
// T is a float, or a vector that carries one DCT per lane.
template <int S, typename T>
inline void MP3Dec_DctForward(const T* in, T* out) {
#pragma GCC unroll 16
    for (int j = 0; j < S / 2; ++j) {
        const T a = in[j];
        const T b = in[S - 1 - j];
        out[j] = a + b;
        out[S / 2 + j] = (a - b) * DctCoef<T>(S / 2, j);
    }
}

// The backward stage of a group of size S: the even half interleaved with sums of neighbours of the odd half.
template <int S, typename T>
inline void MP3Dec_DctBackward(const T* in, T* out) {
    constexpr int h = S / 2;
#pragma GCC unroll 16
    for (int i = 0; i < h; ++i) {
        out[2 * i] = in[i];
    }
#pragma GCC unroll 16
    for (int i = 0; i < h - 1; ++i) {
        out[2 * i + 1] = in[h + i] + in[h + i + 1];
    }
    out[S - 1] = in[S - 1];
}

// X[k] = sum over n of x[n] cos(pi (2n + 1) k / 2S) from in[0..S-1] to out[0..S-1], by Lee's recursive split:
// a forward stage, the DCTs of both halves, a backward stage. (Done group by group rather than stage by stage,
// the small groups stay in registers; the operations are the same.)
template <int S, typename T>
[[gnu::always_inline]] inline void DctSplit(const T* in, T* out) {
    if constexpr (S == 2) {
        MP3Dec_DctForward<2>(in, out);
    } else {
        T split[S];
        T halves[S];
        MP3Dec_DctForward<S>(in, split);
        DctSplit<S / 2>(split, halves);
        DctSplit<S / 2>(split + S / 2, halves + S / 2);
        MP3Dec_DctBackward<S>(halves, out);
    }
}

template <int N, dctinput_t Input>
void Dct(const float* in, float* out) {
    float a[N];
    for (int i = 0; i < N; ++i) {
        a[i] = DctInput<Input>(in, i);
    }
    DctSplit<N>(a, out);
}

// The DCTs of four time slots of a Layer III subband block at once, one per lane: rows y[t0 .. t0 + slots - 1]
// into block[0], block[-1], .. (a history, newest first). Rows past the slots read as zeros and are not stored.
template <int N>
void DctTimeSlots(const float (*y)[32], int t0, int slots, float (*block)[N]) {
    static constexpr float kSilence[32] = {};
    const float* rows[4];
    for (int l = 0; l < 4; ++l) {
        rows[l] = l < slots ? y[t0 + l] : kSilence;
    }
    mp3vec4_t a[N];
    for (int n = 0; n < N; n += 4) {
        MP3Dec_LoadColumns4(rows, n, a + n);
    }
    mp3vec4_t out[N];
    DctSplit<N>(a, out);
    for (int k = 0; k < N; k += 4) {
        mp3vec4_t r0 = out[k];
        mp3vec4_t r1 = out[k + 1];
        mp3vec4_t r2 = out[k + 2];
        mp3vec4_t r3 = out[k + 3];
        MP3Dec_Transpose4(r0, r1, r2, r3);
        const mp3vec4_t columns[4] = {r0, r1, r2, r3};
        for (int l = 0; l < slots; ++l) {
            MP3Dec_Store4(block[-l] + k, columns[l]);
        }
    }
}

// Four samples truncated toward zero after clipping to the 16-bit range, so no float outside int range is ever
// converted. (A NaN, which no stream should produce, ends as -32768.)
inline __m128i ToPcm4(mp3vec4_t s) {
    const __m128 below = _mm_min_ps(_mm_set1_ps(32767.0f), s); // top < s ? top : s
    return _mm_cvttps_epi32(_mm_max_ps(below, _mm_set1_ps(-32768.0f)));
}

// Stores the eight 16-bit samples of v, every Stride-th from out.
template <int Stride>
inline void Store8(std::uint8_t* out, __m128i v) {
    if constexpr (Stride == 1) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    } else {
        const std::int16_t samples[8] = {
            static_cast<std::int16_t>(_mm_extract_epi16(v, 0)), static_cast<std::int16_t>(_mm_extract_epi16(v, 1)),
            static_cast<std::int16_t>(_mm_extract_epi16(v, 2)), static_cast<std::int16_t>(_mm_extract_epi16(v, 3)),
            static_cast<std::int16_t>(_mm_extract_epi16(v, 4)), static_cast<std::int16_t>(_mm_extract_epi16(v, 5)),
            static_cast<std::int16_t>(_mm_extract_epi16(v, 6)), static_cast<std::int16_t>(_mm_extract_epi16(v, 7)),
        };
        for (int i = 0; i < 8; ++i) {
            std::memcpy(out + 2 * Stride * i, &samples[i], sizeof samples[i]);
        }
    }
}

// Stores N samples, given four to a vector, every Stride-th from out.
template <int N, bool U8, int Stride>
inline void StorePcm(const mp3vec4_t* samples, std::uint8_t* out) {
#pragma GCC unroll 4
    for (int i = 0; i < N / 8; ++i) {
        // Both halves are in the 16-bit range already, so packing saturates nothing.
        const __m128i packed = _mm_packs_epi32(ToPcm4(samples[2 * i]), ToPcm4(samples[2 * i + 1]));
        if constexpr (U8) {
            std::int16_t bytes[8]; // (v >> 8) + 128, in 0..255
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes),
                             _mm_add_epi16(_mm_srai_epi16(packed, 8), _mm_set1_epi16(128)));
            for (int j = 0; j < 8; ++j) {
                out[(8 * i + j) * Stride] = static_cast<std::uint8_t>(bytes[j]);
            }
        } else {
            Store8<Stride>(out + 16 * Stride * i, packed);
        }
    }
}

// The window's coefficients regrouped for an N-subband filterbank so that, tap by tap, consecutive outputs read
// consecutive coefficients (and consecutive ring entries): [tap m][output] for the four families of W that the
// window reads.
template <int N>
struct windowrows_t {
    float early[8][N / 2];     // outputs j < N/2, entry A: W[16 dj + 2m]
    float earlyBack[8][N / 2]; // outputs j < N/2, entry B, by N/2 - 1 - j: W[16 dj + 2m + 1]
    float late[8][N / 2];      // outputs N/2 + 1 + k, entry A, by N/2 - 1 - k: W[255 - 16 f(k) - 2m]; 0 at 0
    float lateFwd[8][N / 2];   // outputs N/2 + 1 + k, entry B, by k: W[254 - 16 f(k) - 2m]; 0 at N/2 - 1
};

template <int N>
constexpr windowrows_t<N> BuildWindowRows() {
    constexpr int d = 32 / N;
    windowrows_t<N> rows{};
    for (int m = 0; m < 8; ++m) {
        for (int j = 0; j < N / 2; ++j) {
            rows.early[m][j] = kWindow[16 * (d * j) + 2 * m];
            rows.earlyBack[m][N / 2 - 1 - j] = kWindow[16 * (d * j) + 2 * m + 1];
        }
        for (int k = 0; k < N / 2 - 1; ++k) {
            const int full = d * (1 + k) - 1; // the full-rate output 17 + full has this output's taps
            rows.late[m][N / 2 - 1 - k] = kWindow[255 - 16 * full - 2 * m];
            rows.lateFwd[m][k] = kWindow[254 - 16 * full - 2 * m];
        }
    }
    return rows;
}

template <int N>
constexpr windowrows_t<N> kWindowRows = BuildWindowRows<N>();

// A channel's ring unrolled into time order for one call of a synthesis routine, so that each window reads
// fixed offsets from its own block: blocks[0 .. count - 1] receive the call's DCT results, the last time slot's
// first; the 15 blocks after them are the ring's, newest first. Block i + 1 is always one time slot older
// than block i.
template <int N>
struct history_t {
    static constexpr int kMostSlots = 36;
    float blocks[kMostSlots + 15][N];

    // The block of time slot t of the call.
    float* Slot(int count, int t) { return blocks[count - 1 - t]; }
};

template <int N>
void Unroll(const float* ring, int p, int count, history_t<N>& history) {
    constexpr int mask = 16 * N - 1;
    for (int k = 1; k < 16; ++k) {
        std::memcpy(history.blocks[count - 1 + k], ring + ((p + N * k) & mask), sizeof history.blocks[0]);
    }
}

// Puts the call's blocks back into the ring, where a time slot t lies at p - N t.
template <int N>
void Roll(float* ring, int p, int count, history_t<N>& history) {
    constexpr int mask = 16 * N - 1;
    for (int t = std::max(0, count - 16); t < count; ++t) {
        std::memcpy(ring + ((p - N * t) & mask), history.Slot(count, t), sizeof history.blocks[0]);
    }
}

// Windows the history from the current block into N samples, every Stride-th from out. Tap m of every output
// reads the block 2m or 2m + 1 time slots older (in ring terms: ring block p + 2Nm or the one after it).
template <int N, bool U8, int Stride>
void Window(const float* history, std::uint8_t* out) {
    constexpr int h = N / 2;
    constexpr int groups = h / 4;
    const windowrows_t<N>& rows = kWindowRows<N>;
    // Four outputs to a vector, their sums kept in registers across the eight taps.
    mp3vec4_t e[groups];
    mp3vec4_t eb[groups];
    mp3vec4_t l[groups];
    mp3vec4_t lf[groups];
#pragma GCC unroll 4
    for (int g = 0; g < groups; ++g) {
        mp3vec4_t se{};
        mp3vec4_t seb{};
        mp3vec4_t sl{};
        mp3vec4_t slf{};
#pragma GCC unroll 8
        for (int m = 0; m < 8; ++m) {
            const mp3vec4_t a = MP3Dec_Load4(history + 2 * N * m + h + 4 * g);
            const mp3vec4_t b = MP3Dec_Load4(history + 2 * N * m + N + 1 + 4 * g);
            se += a * MP3Dec_Load4(&rows.early[m][4 * g]);
            seb += b * MP3Dec_Load4(&rows.earlyBack[m][4 * g]);
            sl += a * MP3Dec_Load4(&rows.late[m][4 * g]);
            slf += b * MP3Dec_Load4(&rows.lateFwd[m][4 * g]);
        }
        e[g] = se;
        eb[g] = seb;
        l[g] = sl;
        lf[g] = slf;
    }
    float middle = 0.0f;
    for (int m = 0; m < 8; ++m) {
        middle += history[2 * N * m + N] * kWindow[256 + m];
    }
    // Outputs j < h: early[j] - earlyBack[h - 1 - j]. Outputs h + 1 + k: late[h - 1 - k] + lateFwd[k], moved up
    // one lane behind the middle output (the last lane of the last group is past the block, and zero).
    mp3vec4_t samples[N / 4];
    mp3vec4_t previous = MP3Dec_Splat4(middle);
#pragma GCC unroll 4
    for (int g = 0; g < groups; ++g) {
        samples[g] = e[g] - MP3Dec_Reverse4(eb[groups - 1 - g]);
        const mp3vec4_t late = MP3Dec_Reverse4(l[groups - 1 - g]) + lf[g];
        samples[groups + g] = __builtin_shufflevector(previous, late, 3, 4, 5, 6);
        previous = late;
    }
    StorePcm<N, U8, Stride>(samples, out);
}

// The nine DCTs by size and input: plain (consecutive values), dual (one channel of a slot-interleaved block),
// mix (the average of each slot pair).
void MP3Dec_Dct32(const float* in, float* out) {
    Dct<32, dctinput_t::Plain>(in, out);
}
void MP3Dec_Dct32Dual(const float* in, float* out) {
    Dct<32, dctinput_t::Dual>(in, out);
}
void MP3Dec_Dct32Mix(const float* in, float* out) {
    Dct<32, dctinput_t::Mix>(in, out);
}
void MP3Dec_Dct16(const float* in, float* out) {
    Dct<16, dctinput_t::Plain>(in, out);
}
void MP3Dec_Dct16Dual(const float* in, float* out) {
    Dct<16, dctinput_t::Dual>(in, out);
}
void MP3Dec_Dct16Mix(const float* in, float* out) {
    Dct<16, dctinput_t::Mix>(in, out);
}
void MP3Dec_Dct8(const float* in, float* out) {
    Dct<8, dctinput_t::Plain>(in, out);
}
void MP3Dec_Dct8Dual(const float* in, float* out) {
    Dct<8, dctinput_t::Dual>(in, out);
}
void MP3Dec_Dct8Mix(const float* in, float* out) {
    Dct<8, dctinput_t::Mix>(in, out);
}

template <int N, dctinput_t Input>
constexpr void (*kDctFor)(const float*, float*) = N == 32   ? (Input == dctinput_t::Plain  ? &MP3Dec_Dct32
                                                               : Input == dctinput_t::Dual ? &MP3Dec_Dct32Dual
                                                                                           : &MP3Dec_Dct32Mix)
                                                  : N == 16 ? (Input == dctinput_t::Plain  ? &MP3Dec_Dct16
                                                               : Input == dctinput_t::Dual ? &MP3Dec_Dct16Dual
                                                                                           : &MP3Dec_Dct16Mix)
                                                            : (Input == dctinput_t::Plain  ? &MP3Dec_Dct8
                                                               : Input == dctinput_t::Dual ? &MP3Dec_Dct8Dual
                                                                                           : &MP3Dec_Dct8Mix);

// The twelve windows by subbands, output width (U8: 8-bit unsigned) and stride (Dual: one channel of a pair).
void MP3Dec_Window32(const float* history, std::uint8_t* out) {
    Window<32, false, 1>(history, out);
}
void MP3Dec_Window32Dual(const float* history, std::uint8_t* out) {
    Window<32, false, 2>(history, out);
}
void MP3Dec_Window32U8(const float* history, std::uint8_t* out) {
    Window<32, true, 1>(history, out);
}
void MP3Dec_Window32U8Dual(const float* history, std::uint8_t* out) {
    Window<32, true, 2>(history, out);
}
void MP3Dec_Window16(const float* history, std::uint8_t* out) {
    Window<16, false, 1>(history, out);
}
void MP3Dec_Window16Dual(const float* history, std::uint8_t* out) {
    Window<16, false, 2>(history, out);
}
void MP3Dec_Window16U8(const float* history, std::uint8_t* out) {
    Window<16, true, 1>(history, out);
}
void MP3Dec_Window16U8Dual(const float* history, std::uint8_t* out) {
    Window<16, true, 2>(history, out);
}
void MP3Dec_Window8(const float* history, std::uint8_t* out) {
    Window<8, false, 1>(history, out);
}
void MP3Dec_Window8Dual(const float* history, std::uint8_t* out) {
    Window<8, false, 2>(history, out);
}
void MP3Dec_Window8U8(const float* history, std::uint8_t* out) {
    Window<8, true, 1>(history, out);
}
void MP3Dec_Window8U8Dual(const float* history, std::uint8_t* out) {
    Window<8, true, 2>(history, out);
}

template <int N, bool U8, int Stride>
constexpr void (*kWindowFor)(const float*,
                             std::uint8_t*) = N == 32
                                                  ? (U8 ? (Stride == 2 ? &MP3Dec_Window32U8Dual : &MP3Dec_Window32U8)
                                                        : (Stride == 2 ? &MP3Dec_Window32Dual : &MP3Dec_Window32))
                                              : N == 16
                                                  ? (U8 ? (Stride == 2 ? &MP3Dec_Window16U8Dual : &MP3Dec_Window16U8)
                                                        : (Stride == 2 ? &MP3Dec_Window16Dual : &MP3Dec_Window16))
                                                  : (U8 ? (Stride == 2 ? &MP3Dec_Window8U8Dual : &MP3Dec_Window8U8)
                                                        : (Stride == 2 ? &MP3Dec_Window8Dual : &MP3Dec_Window8));

enum class synthchannels_t { Mono, Stereo, Mix, Left, Right };

// Layers I and II: blocks of 64 slot values (slot 2 s + c for two channels, s for one).
template <int N, bool U8, synthchannels_t Ch>
void SynthBlocks(mp3decstate_t& state, const float* blocks, std::uint8_t* out, int count) {
    constexpr int bytes = U8 ? 1 : 2;
    constexpr int rings = Ch == synthchannels_t::Stereo ? 2 : 1;
    const int p = state.ringPosition[0];
    history_t<N> history[rings];
    for (int c = 0; c < rings; ++c) {
        Unroll(state.rings[c], p, count, history[c]);
    }
    for (int block = 0; block < count; ++block) {
        const float* in = blocks + 64 * block;
        float* now = history[0].Slot(count, block);
        if constexpr (Ch == synthchannels_t::Stereo) {
            float* right = history[rings - 1].Slot(count, block);
            kDctFor<N, dctinput_t::Dual>(in, now);
            kDctFor<N, dctinput_t::Dual>(in + 1, right);
            kWindowFor<N, U8, 2>(now, out);
            kWindowFor<N, U8, 2>(right, out + bytes);
            out += 2 * N * bytes;
        } else {
            if constexpr (Ch == synthchannels_t::Mono) {
                kDctFor<N, dctinput_t::Plain>(in, now);
            } else if constexpr (Ch == synthchannels_t::Mix) {
                kDctFor<N, dctinput_t::Mix>(in, now);
            } else if constexpr (Ch == synthchannels_t::Left) {
                kDctFor<N, dctinput_t::Dual>(in, now);
            } else {
                kDctFor<N, dctinput_t::Dual>(in + 1, now);
            }
            kWindowFor<N, U8, 1>(now, out);
            out += N * bytes;
        }
    }
    for (int c = 0; c < rings; ++c) {
        Roll(state.rings[c], p, count, history[c]);
    }
    state.ringPosition[0] = (p - N * count) & (16 * N - 1);
}

// Layer III: one channel's 18 time slots of 32 subband samples into channel c of the output.
template <int N, bool U8, int OutChannels>
void SynthGranule(mp3decstate_t& state, const float (*y)[32], std::uint8_t* out, int channel) {
    constexpr int bytes = U8 ? 1 : 2;
    constexpr int slots = 18;
    float* ring = state.rings[channel];
    const int p = state.ringPosition[channel];
    history_t<N> history;
    Unroll(ring, p, slots, history);
    std::uint8_t* at = out + (OutChannels == 2 ? channel * bytes : 0);
    // The DCTs run four time slots at a time, ahead of the windows, which read only older blocks.
    for (int t0 = 0; t0 < slots; t0 += 4) {
        DctTimeSlots<N>(y, t0, std::min(4, slots - t0), history.blocks + (slots - 1 - t0));
        for (int t = t0; t < std::min(t0 + 4, slots); ++t) {
            kWindowFor<N, U8, OutChannels>(history.Slot(slots, t), at);
            at += N * OutChannels * bytes;
        }
    }
    Roll(ring, p, slots, history);
    state.ringPosition[channel] = (p - N * slots) & (16 * N - 1);
}

// The Layer I/II synthesis routines, by channel handling, width and rate.
void MP3Dec_SynthMono16Full(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<32, false, synthchannels_t::Mono>(s, b, o, n);
}
void MP3Dec_SynthStereo16Full(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<32, false, synthchannels_t::Stereo>(s, b, o, n);
}
void MP3Dec_SynthMix16Full(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<32, false, synthchannels_t::Mix>(s, b, o, n);
}
void MP3Dec_SynthLeft16Full(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<32, false, synthchannels_t::Left>(s, b, o, n);
}
void MP3Dec_SynthRight16Full(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<32, false, synthchannels_t::Right>(s, b, o, n);
}
void MP3Dec_SynthMono16Half(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<16, false, synthchannels_t::Mono>(s, b, o, n);
}
void MP3Dec_SynthStereo16Half(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<16, false, synthchannels_t::Stereo>(s, b, o, n);
}
void MP3Dec_SynthMix16Half(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<16, false, synthchannels_t::Mix>(s, b, o, n);
}
void MP3Dec_SynthLeft16Half(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<16, false, synthchannels_t::Left>(s, b, o, n);
}
void MP3Dec_SynthRight16Half(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<16, false, synthchannels_t::Right>(s, b, o, n);
}
void MP3Dec_SynthMono16Quarter(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<8, false, synthchannels_t::Mono>(s, b, o, n);
}
void MP3Dec_SynthStereo16Quarter(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<8, false, synthchannels_t::Stereo>(s, b, o, n);
}
void MP3Dec_SynthMix16Quarter(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<8, false, synthchannels_t::Mix>(s, b, o, n);
}
void MP3Dec_SynthLeft16Quarter(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<8, false, synthchannels_t::Left>(s, b, o, n);
}
void MP3Dec_SynthRight16Quarter(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<8, false, synthchannels_t::Right>(s, b, o, n);
}
void MP3Dec_SynthMono8Full(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<32, true, synthchannels_t::Mono>(s, b, o, n);
}
void MP3Dec_SynthStereo8Full(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<32, true, synthchannels_t::Stereo>(s, b, o, n);
}
void MP3Dec_SynthMix8Full(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<32, true, synthchannels_t::Mix>(s, b, o, n);
}
void MP3Dec_SynthLeft8Full(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<32, true, synthchannels_t::Left>(s, b, o, n);
}
void MP3Dec_SynthRight8Full(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<32, true, synthchannels_t::Right>(s, b, o, n);
}
void MP3Dec_SynthMono8Half(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<16, true, synthchannels_t::Mono>(s, b, o, n);
}
void MP3Dec_SynthStereo8Half(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<16, true, synthchannels_t::Stereo>(s, b, o, n);
}
void MP3Dec_SynthMix8Half(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<16, true, synthchannels_t::Mix>(s, b, o, n);
}
void MP3Dec_SynthLeft8Half(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<16, true, synthchannels_t::Left>(s, b, o, n);
}
void MP3Dec_SynthRight8Half(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<16, true, synthchannels_t::Right>(s, b, o, n);
}
void MP3Dec_SynthMono8Quarter(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<8, true, synthchannels_t::Mono>(s, b, o, n);
}
void MP3Dec_SynthStereo8Quarter(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<8, true, synthchannels_t::Stereo>(s, b, o, n);
}
void MP3Dec_SynthMix8Quarter(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<8, true, synthchannels_t::Mix>(s, b, o, n);
}
void MP3Dec_SynthLeft8Quarter(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<8, true, synthchannels_t::Left>(s, b, o, n);
}
void MP3Dec_SynthRight8Quarter(mp3decstate_t& s, const float* b, std::uint8_t* o, int n) {
    SynthBlocks<8, true, synthchannels_t::Right>(s, b, o, n);
}

// The Layer III synthesis routines, by channels, width and rate.
void MP3Dec_L3SynthMono16Full(mp3decstate_t& s, const float (*y)[32], std::uint8_t* o, int c) {
    SynthGranule<32, false, 1>(s, y, o, c);
}
void MP3Dec_L3SynthStereo16Full(mp3decstate_t& s, const float (*y)[32], std::uint8_t* o, int c) {
    SynthGranule<32, false, 2>(s, y, o, c);
}
void MP3Dec_L3SynthMono16Half(mp3decstate_t& s, const float (*y)[32], std::uint8_t* o, int c) {
    SynthGranule<16, false, 1>(s, y, o, c);
}
void MP3Dec_L3SynthStereo16Half(mp3decstate_t& s, const float (*y)[32], std::uint8_t* o, int c) {
    SynthGranule<16, false, 2>(s, y, o, c);
}
void MP3Dec_L3SynthMono16Quarter(mp3decstate_t& s, const float (*y)[32], std::uint8_t* o, int c) {
    SynthGranule<8, false, 1>(s, y, o, c);
}
void MP3Dec_L3SynthStereo16Quarter(mp3decstate_t& s, const float (*y)[32], std::uint8_t* o, int c) {
    SynthGranule<8, false, 2>(s, y, o, c);
}
void MP3Dec_L3SynthMono8Full(mp3decstate_t& s, const float (*y)[32], std::uint8_t* o, int c) {
    SynthGranule<32, true, 1>(s, y, o, c);
}
void MP3Dec_L3SynthStereo8Full(mp3decstate_t& s, const float (*y)[32], std::uint8_t* o, int c) {
    SynthGranule<32, true, 2>(s, y, o, c);
}
void MP3Dec_L3SynthMono8Half(mp3decstate_t& s, const float (*y)[32], std::uint8_t* o, int c) {
    SynthGranule<16, true, 1>(s, y, o, c);
}
void MP3Dec_L3SynthStereo8Half(mp3decstate_t& s, const float (*y)[32], std::uint8_t* o, int c) {
    SynthGranule<16, true, 2>(s, y, o, c);
}
void MP3Dec_L3SynthMono8Quarter(mp3decstate_t& s, const float (*y)[32], std::uint8_t* o, int c) {
    SynthGranule<8, true, 1>(s, y, o, c);
}
void MP3Dec_L3SynthStereo8Quarter(mp3decstate_t& s, const float (*y)[32], std::uint8_t* o, int c) {
    SynthGranule<8, true, 2>(s, y, o, c);
}

// Indexed (reduction + 3 x eightBit) x 5 + k, k: Mono, Stereo, Mix, Left, Right.
constexpr mp3SynthBlocks_t kBlockRoutines[30] = {
    &MP3Dec_SynthMono16Full,   &MP3Dec_SynthStereo16Full,  &MP3Dec_SynthMix16Full,      &MP3Dec_SynthLeft16Full,
    &MP3Dec_SynthRight16Full,  &MP3Dec_SynthMono16Half,    &MP3Dec_SynthStereo16Half,   &MP3Dec_SynthMix16Half,
    &MP3Dec_SynthLeft16Half,   &MP3Dec_SynthRight16Half,   &MP3Dec_SynthMono16Quarter,  &MP3Dec_SynthStereo16Quarter,
    &MP3Dec_SynthMix16Quarter, &MP3Dec_SynthLeft16Quarter, &MP3Dec_SynthRight16Quarter, &MP3Dec_SynthMono8Full,
    &MP3Dec_SynthStereo8Full,  &MP3Dec_SynthMix8Full,      &MP3Dec_SynthLeft8Full,      &MP3Dec_SynthRight8Full,
    &MP3Dec_SynthMono8Half,    &MP3Dec_SynthStereo8Half,   &MP3Dec_SynthMix8Half,       &MP3Dec_SynthLeft8Half,
    &MP3Dec_SynthRight8Half,   &MP3Dec_SynthMono8Quarter,  &MP3Dec_SynthStereo8Quarter, &MP3Dec_SynthMix8Quarter,
    &MP3Dec_SynthLeft8Quarter, &MP3Dec_SynthRight8Quarter,
};

// Indexed (reduction + 3 x eightBit) x 2 + output channels - 1.
constexpr mp3SynthGranule_t kGranuleRoutines[12] = {
    &MP3Dec_L3SynthMono16Full,   &MP3Dec_L3SynthStereo16Full,  &MP3Dec_L3SynthMono16Half,
    &MP3Dec_L3SynthStereo16Half, &MP3Dec_L3SynthMono16Quarter, &MP3Dec_L3SynthStereo16Quarter,
    &MP3Dec_L3SynthMono8Full,    &MP3Dec_L3SynthStereo8Full,   &MP3Dec_L3SynthMono8Half,
    &MP3Dec_L3SynthStereo8Half,  &MP3Dec_L3SynthMono8Quarter,  &MP3Dec_L3SynthStereo8Quarter,
};

} // namespace

const float* MP3Dec_DctCoefTable() {
    return kDct.coefs;
}

const float* MP3Dec_SynthWindowTable() {
    return kWindow.data();
}

void MP3Dec_SynthInit(mp3decstate_t& state) {
    std::memset(state.rings, 0, sizeof state.rings);
    state.ringPosition[0] = 0;
    state.ringPosition[1] = 0;
}

mp3SynthBlocks_t MP3Dec_SelectSynth(int eightBit, int reduction, int k) {
    return kBlockRoutines[(reduction + 3 * eightBit) * 5 + k];
}

mp3SynthGranule_t MP3Dec_SelectL3Synth(int eightBit, int reduction, int outputChannels) {
    return kGranuleRoutines[(reduction + 3 * eightBit) * 2 + outputChannels - 1];
}
