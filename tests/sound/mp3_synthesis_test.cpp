// The polyphase filterbank against its analytic response, and the PCM conversion.
#include "sound/mp3/mp3_internal.h"
#include "sound/mp3/mp3_tables_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Runs the Layer III synthesis routine for (width, reduction) on granules of constant value in one subband and
// returns the last granule's 16-bit samples.
std::vector<int> Synthesize(int reduction, int subband, float value, int granules = 3) {
    auto state = std::make_unique<mp3decstate_t>();
    MP3Dec_SynthInit(*state);
    const mp3SynthGranule_t synth = MP3Dec_SelectL3Synth(0, reduction, 1);
    float y[18][32] = {};
    for (auto& slot : y) {
        slot[subband] = value;
    }
    std::int16_t out[18 * 32];
    for (int g = 0; g < granules; ++g) {
        synth(*state, y, reinterpret_cast<std::uint8_t*>(out), 0);
    }
    const int n = 18 * (32 >> reduction);
    return std::vector<int>(out, out + n);
}

} // namespace

// Constant input in subband 0 gives the inverted constant; subband 1 a cosine at the subband's centre, delayed
// by the filter (4 samples at full rate, 2 at half, 1 at quarter).
TEST(Mp3Synthesis, FilterbankResponseAtEveryRate) {
    const double pi = 4.0 * std::atan(1.0);
    for (int reduction = 0; reduction < 3; ++reduction) {
        SCOPED_TRACE(reduction);
        const int n = 32 >> reduction;
        const double delay = 4.0 / (1 << reduction);
        for (int v : Synthesize(reduction, 0, 1000.0f)) {
            EXPECT_EQ(v, -1000);
        }
        const auto cosine = Synthesize(reduction, 1, 1000.0f);
        for (std::size_t i = 0; i < cosine.size(); ++i) {
            const double expected = 1000.0 * std::sqrt(2.0) * std::cos(2.0 * pi * ((i % n) - delay) / n);
            EXPECT_NEAR(cosine[i], expected, 1.0) << i;
        }
    }
}

// Against the standard's own formulation (64 x 32 matrixing into a 1024-value vector, the 512-tap window):
// the fast filterbank must give the same samples, inverted, for arbitrary subband input.
TEST(Mp3Synthesis, MatchesTheDirectFilterbank) {
    const double pi = 4.0 * std::atan(1.0);
    std::vector<double> v(1024, 0.0);
    auto state = std::make_unique<mp3decstate_t>();
    MP3Dec_SynthInit(*state);
    const mp3SynthGranule_t synth = MP3Dec_SelectL3Synth(0, 0, 1);
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int>(seed >> 16) % 4001 - 2000);
    };
    int worst = 0;
    for (int granule = 0; granule < 4; ++granule) {
        float y[18][32];
        for (auto& slot : y) {
            for (float& value : slot) {
                value = next();
            }
        }
        std::int16_t out[18 * 32];
        synth(*state, y, reinterpret_cast<std::uint8_t*>(out), 0);
        for (int t = 0; t < 18; ++t) {
            std::copy_backward(v.begin(), v.end() - 64, v.end());
            for (int i = 0; i < 64; ++i) {
                double sum = 0.0;
                for (int k = 0; k < 32; ++k) {
                    sum += std::cos((16 + i) * (2 * k + 1) * pi / 64.0) * y[t][k];
                }
                v[i] = sum;
            }
            for (int j = 0; j < 32; ++j) {
                double sample = 0.0;
                for (int i = 0; i < 8; ++i) {
                    sample += v[128 * i + j] * mp3tables::kSynthesisWindow[64 * i + j] / 65536.0;
                    sample += v[128 * i + 96 + j] * mp3tables::kSynthesisWindow[64 * i + 32 + j] / 65536.0;
                }
                const double expected = std::clamp(-sample, -32768.0, 32767.0);
                worst = std::max(worst, static_cast<int>(std::abs(out[32 * t + j] - expected) + 0.999));
            }
        }
    }
    EXPECT_LE(worst, 1);
}

// Values beyond the 16-bit range clip (255 and 0 in 8-bit); others truncate toward zero.
TEST(Mp3Synthesis, ClipsAndTruncates) {
    for (int v : Synthesize(0, 0, 100000.0f)) {
        EXPECT_EQ(v, -32768);
    }
    for (int v : Synthesize(0, 0, -100000.0f)) {
        EXPECT_EQ(v, 32767);
    }
    for (int v : Synthesize(0, 0, 1.9f)) {
        EXPECT_EQ(v, -1);
    }
    for (int v : Synthesize(0, 0, -1.9f)) {
        EXPECT_EQ(v, 1);
    }
    auto state = std::make_unique<mp3decstate_t>();
    MP3Dec_SynthInit(*state);
    const mp3SynthGranule_t synth8 = MP3Dec_SelectL3Synth(1, 0, 1);
    float y[18][32] = {};
    std::uint8_t out[18 * 32];
    for (auto& slot : y) {
        slot[0] = -100000.0f;
    }
    for (int g = 0; g < 3; ++g) {
        synth8(*state, y, out, 0);
    }
    for (std::uint8_t v : out) {
        EXPECT_EQ(v, 255);
    }
}

// Stereo synthesis interleaves; each channel equals its own single-channel synthesis.
TEST(Mp3Synthesis, StereoInterleavesTwoIndependentChannels) {
    auto stereo = std::make_unique<mp3decstate_t>();
    auto mono = std::make_unique<mp3decstate_t>();
    MP3Dec_SynthInit(*stereo);
    MP3Dec_SynthInit(*mono);
    float left[18][32] = {};
    float right[18][32] = {};
    for (int t = 0; t < 18; ++t) {
        for (int sb = 0; sb < 32; ++sb) {
            left[t][sb] = static_cast<float>((t * 37 + sb * 11) % 23 - 11) * 300.0f;
            right[t][sb] = static_cast<float>((t * 13 + sb * 7) % 19 - 9) * 300.0f;
        }
    }
    for (int reduction = 0; reduction < 3; ++reduction) {
        const int n = 18 * (32 >> reduction);
        std::int16_t both[2 * 18 * 32];
        std::int16_t only[18 * 32];
        MP3Dec_SynthInit(*stereo);
        MP3Dec_SelectL3Synth(0, reduction, 2)(*stereo, left, reinterpret_cast<std::uint8_t*>(both), 0);
        MP3Dec_SelectL3Synth(0, reduction, 2)(*stereo, right, reinterpret_cast<std::uint8_t*>(both), 1);
        MP3Dec_SynthInit(*mono);
        MP3Dec_SelectL3Synth(0, reduction, 1)(*mono, right, reinterpret_cast<std::uint8_t*>(only), 0);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(both[2 * i + 1], only[i]) << reduction << " " << i;
        }
    }
}
