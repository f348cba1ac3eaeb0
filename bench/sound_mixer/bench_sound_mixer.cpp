// Mixing 32 looping channels into the device buffer, against the plainest loop that does the same arithmetic:
// one multiply-add per channel, sample and side into a 1024-pair buffer.
#include "core/console/cvar.h"
#include "sound/sfx_registry.h"
#include "sound/snd_dma.h"
#include "sound/sound.h"
#include "sound/sound_channels.h"
#include "sound/sound_mixer.h"
#include "sound/sound_state.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int SOUND_SAMPLES = 44100;
constexpr int MIX_SAMPLES = 4096;

std::vector<std::int16_t>& Samples() {
    static std::vector<std::int16_t> samples = [] {
        std::vector<std::int16_t> s(SOUND_SAMPLES);
        for (int i = 0; i < SOUND_SAMPLES; ++i) {
            s[i] = static_cast<std::int16_t>((i * 7919) % 20000 - 10000);
        }
        return s;
    }();
    return samples;
}

void PrepareMixer() {
    static bool prepared = false;
    static std::vector<std::uint8_t> device(65536 * 2);
    static sfx_t sfx;
    if (!prepared) {
        Cvar_Setup();
        s_cvars.volume = Cvar_Get("s_volume", "0.8", 0);
        s_cvars.volumeVoice = Cvar_Get("s_volumeVoice", "1.0", 0);
        prepared = true;
    }
    sfx.pSoundData = Samples().data();
    sfx.iSamples = SOUND_SAMPLES;
    sfx.eStorage = SFX_PCM16;
    dma = snddma_t{2, 65536, 1, 16, 22050, device.data()};
    snd.soundStarted = 1;
    for (int i = 0; i < MAX_SOUND_CHANNELS; ++i) {
        sndchannel_t& channel = snd.channels[i];
        channel = sndchannel_t{};
        channel.pSfx = &sfx;
        channel.bLooping = 1;
        channel.iLeftVol = 100 + i;
        channel.iRightVol = 200 - i;
    }
}

void BM_Mix32(benchmark::State& state) {
    PrepareMixer();
    for (auto _ : state) {
        snd.paintedtime = 0;
        S_MixChannels(MIX_SAMPLES);
        benchmark::DoNotOptimize(dma.buffer[100]);
    }
    state.SetLabel("yardstick=BM_MultiplyAdd goal=1.5");
}

void BM_MultiplyAdd(benchmark::State& state) {
    const std::vector<std::int16_t>& samples = Samples();
    static samplePair_t paint[PAINT_BUFFER_SIZE];
    for (auto _ : state) {
        for (int pass = 0; pass < MIX_SAMPLES; pass += PAINT_BUFFER_SIZE) {
            for (samplePair_t& pair : paint) {
                pair = {};
            }
            for (int c = 0; c < MAX_SOUND_CHANNELS; ++c) {
                const std::int32_t left = (100 + c) * 204;
                const std::int32_t right = (200 - c) * 204;
                const std::int16_t* source = samples.data() + pass;
                for (int i = 0; i < PAINT_BUFFER_SIZE; ++i) {
                    paint[i].left += (source[i] * left) >> 8;
                    paint[i].right += (source[i] * right) >> 8;
                }
            }
        }
        benchmark::DoNotOptimize(paint[100]);
    }
}

} // namespace

BENCHMARK(BM_Mix32);
BENCHMARK(BM_MultiplyAdd);
BENCHMARK_MAIN();
