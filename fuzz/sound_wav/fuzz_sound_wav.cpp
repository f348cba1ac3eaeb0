// Feeds arbitrary bytes to the WAV loader as a sound file. The first byte picks the output rate; the rest is
// copied into a buffer of exactly its size, so any read past the image is caught.
#include "core/memory/zone.h"
#include "sound/sfx_registry.h"
#include "sound/snd_dma.h"
#include "sound/sound_loading.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 20) {
        return 0;
    }
    static constexpr std::int32_t RATES[] = {11025, 22050, 44100, 48000};
    dma.speed = RATES[data[0] & 3];
    const std::vector<std::uint8_t> image(data + 1, data + size);
    static sfx_t sfx;
    sfx = sfx_t{};
    if (S_LoadWavImage(&sfx, "fuzz.wav", image.data(), static_cast<std::int32_t>(image.size()))) {
        if (sfx.iSamples <= 0 || sfx.pSoundData == nullptr) {
            __builtin_trap(); // a loaded sound always has samples
        }
    }
    SND_ReleaseSfx(&sfx);
    return 0;
}
