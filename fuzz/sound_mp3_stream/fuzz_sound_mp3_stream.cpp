// Feeds arbitrary bytes to the sound system's MP3 layer the way the loader and the mixer use it. The first byte
// picks the output rate and stereo; the rest is copied into a buffer of exactly its size, so any read past the
// image is caught.
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "sound/mp3_stream.h"
#include "sound/sfx_registry.h"
#include "sound/snd_dma.h"
#include "sound/sound_channels.h"
#include "sound/sound_mixer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 1 << 18) {
        return 0;
    }
    static constexpr std::int32_t RATES[] = {11025, 22050, 44100, 32000};
    dma.speed = RATES[data[0] & 3];
    const bool stereo = (data[0] & 4) != 0;
    const std::vector<std::uint8_t> image(data + 1, data + size);
    const auto length = static_cast<std::int32_t>(image.size());

    std::int32_t unpacked = 0;
    float peak = 0;
    MP3Stream_ReadVolumeTag(image.data(), length, &unpacked, &peak);
    if (MP3Stream_CheckFormat(image.data(), length, stereo) != nullptr) {
        return 0;
    }
    unpacked = MP3Stream_UnpackedBytes("fuzz", image.data(), length, stereo);
    if (unpacked <= 0 || unpacked > 1 << 24) {
        return 0;
    }
    std::vector<std::uint8_t> pcm(static_cast<std::size_t>(unpacked) + 10);
    MP3Stream_DecodeAll("fuzz", image.data(), length, pcm.data(), static_cast<std::int32_t>(pcm.size()), stereo);

    // Kept compressed and played from a few positions through one channel, as the mixer does.
    static sfx_t sfx;
    static sndchannel_t channel;
    sfx = sfx_t{};
    std::memset(static_cast<void*>(&channel), 0, sizeof(channel));
    static const bool prepared = [] {
        MP3Stream_SetupOverheadCvar();
        Cvar_Assign("s_mp3overhead", "0"); // keep every valid image compressed
        return true;
    }();
    (void)prepared;
    MP3Stream_KeepCompressed(&sfx, image.data(), length, "fuzz", unpacked + 2304, stereo);
    if (sfx.pMP3Record != nullptr) {
        channel.pSfx = &sfx;
        MP3Stream_Restart(channel);
        static std::int16_t scratch[PAINT_BUFFER_SIZE * 2];
        for (std::int32_t first = 0; first < sfx.iSamples; first += 700 + data[0]) {
            MP3Stream_FillChannelWindow(channel, first, PAINT_BUFFER_SIZE, reinterpret_cast<std::uint8_t*>(scratch),
                                        stereo);
        }
    }
    SND_ReleaseSfx(&sfx);
    return 0;
}
