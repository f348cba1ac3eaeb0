// Polyphase synthesis: blocks of subband samples -> PCM, by a fast 32/16/8-point DCT into a ring per channel and
// a 16-tap window per output sample. Half and quarter rate synthesise only the lowest 16 or 8 subbands with a
// correspondingly decimated filterbank. One routine exists per output width, rate and channel handling, chosen
// once at initialisation so that the per-sample loops test nothing.
#include "sound/mp3/mp3_internal.h"
#include "sound/mp3/mp3_tables_data.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// DCT coefficients c_n[k] = 0.5 / cos((2k + 1) pi / 4n) for n = 16, 8, 4, 2, 1, one after the other.
struct dcttables_t {
    float coefs[31];
};

dcttables_t BuildDctCoefs() {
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

const dcttables_t kDct = BuildDctCoefs();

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

// X[k] = sum over n of x[n] cos(pi (2n + 1) k / 2N), written to out[0..N-1] (Lee's recursive split).
template <int N, dctinput_t Input>
void Dct(const float* in, float* out) {
    const float* coefs = kDct.coefs;
    float a[N];
    float b[N];
    const float* c = coefs + CoefOffset(N / 2);
    for (int i = 0; i < N / 2; ++i) {
        const float x = DctInput<Input>(in, i);
        const float y = DctInput<Input>(in, N - 1 - i);
        a[i] = x + y;
        a[N / 2 + i] = (x - y) * c[i];
    }
    // Forward stages on groups of N/2 down to 2; the result lands in a or b by the number of stages.
    float* src = a;
    float* dst = b;
    for (int s = N / 2; s >= 2; s /= 2) {
        const float* cs = coefs + CoefOffset(s / 2);
        for (int g = 0; g < N; g += s) {
            for (int j = 0; j < s / 2; ++j) {
                const float p = src[g + j];
                const float q = src[g + s - 1 - j];
                dst[g + j] = p + q;
                dst[g + s / 2 + j] = (p - q) * cs[j];
            }
        }
        float* t = src;
        src = dst;
        dst = t;
    }
    for (int s = 4; s <= N; s *= 2) {
        float* target = s == N ? out : dst;
        const int h = s / 2;
        for (int g = 0; g < N; g += s) {
            for (int i = 0; i < h; ++i) {
                target[g + 2 * i] = src[g + i];
            }
            for (int i = 0; i < h - 1; ++i) {
                target[g + 2 * i + 1] = src[g + h + i] + src[g + h + i + 1];
            }
            target[g + s - 1] = src[g + s - 1];
        }
        if (s != N) {
            float* t = src;
            src = dst;
            dst = t;
        }
    }
}

// Truncates toward zero after clipping to the 16-bit range, so no float outside int range is ever converted.
inline int ToPcm(float s) {
    const float clipped = s > 32767.0f ? 32767.0f : (s < -32768.0f ? -32768.0f : s);
    return static_cast<int>(clipped);
}

template <bool U8>
inline void StorePcm(std::uint8_t* out, int index, float s) {
    const int v = ToPcm(s);
    if constexpr (U8) {
        out[index] = static_cast<std::uint8_t>((v >> 8) + 128);
    } else {
        const std::int16_t v16 = static_cast<std::int16_t>(v);
        std::memcpy(out + 2 * index, &v16, sizeof v16);
    }
}

// Windows the ring of an N-subband filterbank at position p into N samples, every Stride-th from out.
template <int N, bool U8, int Stride>
void Window(const float* ring, int p, std::uint8_t* out) {
    constexpr int size = 16 * N; // ring entries
    constexpr int mask = size - 1;
    constexpr int tap = 2 * N; // ring step between taps
    constexpr int d = 32 / N;  // decimation of the full-rate window
    const float* w = kWindow.data();
    for (int j = 0; j < N / 2; ++j) {
        const float* set = w + 16 * (d * j);
        const int a = p + N / 2 + j;
        const int b = p + 3 * N / 2 - j;
        float s = 0.0f;
        for (int m = 0; m < 8; ++m) {
            s += ring[(a + tap * m) & mask] * set[2 * m];
            s -= ring[(b + tap * m) & mask] * set[2 * m + 1];
        }
        StorePcm<U8>(out, j * Stride, s);
    }
    {
        float s = 0.0f;
        for (int m = 0; m < 8; ++m) {
            s += ring[(p + N + tap * m) & mask] * w[256 + m];
        }
        StorePcm<U8>(out, (N / 2) * Stride, s);
    }
    for (int k = 0; k < N / 2 - 1; ++k) {
        const int full = d * (1 + k) - 1; // the full-rate output 17 + full has this output's taps
        const int a = p + N - 1 - k;
        const int b = p + N + 1 + k;
        float s = 0.0f;
        for (int m = 0; m < 8; ++m) {
            s += ring[(a + tap * m) & mask] * w[255 - 16 * full - 2 * m];
            s += ring[(b + tap * m) & mask] * w[254 - 16 * full - 2 * m];
        }
        StorePcm<U8>(out, (N / 2 + 1 + k) * Stride, s);
    }
}

enum class synthchannels_t { Mono, Stereo, Mix, Left, Right };

// Layers I and II: blocks of 64 slot values (slot 2 s + c for two channels, s for one).
template <int N, bool U8, synthchannels_t Ch>
void SynthBlocks(mp3decstate_t& state, const float* blocks, std::uint8_t* out, int count) {
    constexpr int size = 16 * N;
    constexpr int bytes = U8 ? 1 : 2;
    int p = state.ringPosition[0];
    for (int block = 0; block < count; ++block) {
        const float* in = blocks + 64 * block;
        if constexpr (Ch == synthchannels_t::Stereo) {
            Dct<N, dctinput_t::Dual>(in, state.rings[0] + p);
            Dct<N, dctinput_t::Dual>(in + 1, state.rings[1] + p);
            Window<N, U8, 2>(state.rings[0], p, out);
            Window<N, U8, 2>(state.rings[1], p, out + bytes);
            out += 2 * N * bytes;
        } else {
            if constexpr (Ch == synthchannels_t::Mono) {
                Dct<N, dctinput_t::Plain>(in, state.rings[0] + p);
            } else if constexpr (Ch == synthchannels_t::Mix) {
                Dct<N, dctinput_t::Mix>(in, state.rings[0] + p);
            } else if constexpr (Ch == synthchannels_t::Left) {
                Dct<N, dctinput_t::Dual>(in, state.rings[0] + p);
            } else {
                Dct<N, dctinput_t::Dual>(in + 1, state.rings[0] + p);
            }
            Window<N, U8, 1>(state.rings[0], p, out);
            out += N * bytes;
        }
        p = (p - N) & (size - 1);
    }
    state.ringPosition[0] = p;
}

// Layer III: one channel's 18 time slots of 32 subband samples into channel c of the output.
template <int N, bool U8, int OutChannels>
void SynthGranule(mp3decstate_t& state, const float (*y)[32], std::uint8_t* out, int channel) {
    constexpr int size = 16 * N;
    constexpr int bytes = U8 ? 1 : 2;
    float* ring = state.rings[channel];
    int p = state.ringPosition[channel];
    std::uint8_t* at = out + (OutChannels == 2 ? channel * bytes : 0);
    for (int t = 0; t < 18; ++t) {
        Dct<N, dctinput_t::Plain>(y[t], ring + p);
        Window<N, U8, OutChannels>(ring, p, at);
        at += N * OutChannels * bytes;
        p = (p - N) & (size - 1);
    }
    state.ringPosition[channel] = p;
}

template <int N, bool U8>
constexpr std::array<mp3SynthBlocks_t, 5> BlockRoutines() {
    return {&SynthBlocks<N, U8, synthchannels_t::Mono>, &SynthBlocks<N, U8, synthchannels_t::Stereo>,
            &SynthBlocks<N, U8, synthchannels_t::Mix>, &SynthBlocks<N, U8, synthchannels_t::Left>,
            &SynthBlocks<N, U8, synthchannels_t::Right>};
}

// Indexed [(reduction + 3 x eightBit) x 5 + k]: Mono, Stereo, Mix, Left, Right per width and rate.
constexpr std::array<std::array<mp3SynthBlocks_t, 5>, 6> kBlockRoutines = {
    BlockRoutines<32, false>(), BlockRoutines<16, false>(), BlockRoutines<8, false>(),
    BlockRoutines<32, true>(),  BlockRoutines<16, true>(),  BlockRoutines<8, true>(),
};

// Indexed [(reduction + 3 x eightBit)][output channels - 1].
constexpr mp3SynthGranule_t kGranuleRoutines[6][2] = {
    {&SynthGranule<32, false, 1>, &SynthGranule<32, false, 2>},
    {&SynthGranule<16, false, 1>, &SynthGranule<16, false, 2>},
    {&SynthGranule<8, false, 1>, &SynthGranule<8, false, 2>},
    {&SynthGranule<32, true, 1>, &SynthGranule<32, true, 2>},
    {&SynthGranule<16, true, 1>, &SynthGranule<16, true, 2>},
    {&SynthGranule<8, true, 1>, &SynthGranule<8, true, 2>},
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
    return kBlockRoutines[reduction + 3 * eightBit][k];
}

mp3SynthGranule_t MP3Dec_SelectL3Synth(int eightBit, int reduction, int outputChannels) {
    return kGranuleRoutines[reduction + 3 * eightBit][outputChannels - 1];
}
