// The software mixer's output path: every channel mixed here and painted into the DMA device's buffer.
#include "core/common/common.h"
#include "sound/background_music.h"
#include "sound/output_path.h"
#include "sound/sfx_registry.h"
#include "sound/snd_dma.h"
#include "sound/sound.h"
#include "sound/sound_channels.h"
#include "sound/sound_mixer.h"
#include "sound/sound_state.h"

#include <cstring>

namespace {

// A device that does not open leaves sound off; the start-up still goes on to the ambient sets.
bool Start() {
    // The format fields are tested only once the device start-up has succeeded.
    if (SNDDMA_Startup() && dma.samples > 0 && dma.channels > 0 && dma.speed > 0) {
        snd.soundStarted = 1;
        snd.soundMuted = 1;
        // Clocks, play position and wrap count restart together, so nothing counted on an earlier
        // device carries over.
        snd.soundtime = snd.paintedtime = 0;
        snd.lastPlayPosition = snd.bufferWraps = 0;
        S_EndBackgroundTrack();
        S_SilenceChannels();
        S_SoundInfoCmd();
    }
    return true;
}

void Describe() {
    // Prints 1 for two channels and 0 for mono.
    Com_Print("%5d stereo\n", dma.channels - 1);
    Com_Print("%5d samples\n", dma.samples);
    Com_Print("%5d samplebits\n", dma.samplebits);
    Com_Print("%5d submission_chunk\n", dma.submission_chunk);
    Com_Print("%5d speed\n", dma.speed);
    Com_Print("0x%x dma buffer\n", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(dma.buffer)));
}

void SilenceChannels() {
    // Dropped along with the channels, so no loop entry outlasts them.
    snd.loopCount = 0;
    for (sndchannel_t& channel : snd.channels) {
        // Zeroing leaves pSfx null, which the lip-sync scan takes as a channel with nothing to
        // play.
        std::memset(static_cast<void*>(&channel), 0, sizeof(channel));
    }
}

void SilenceOutput() {
    // Has to come before the buffer test; when there is no buffer afterwards, nothing is written
    // and the unlock is skipped.
    SNDDMA_BeginPainting();
    if (dma.buffer != nullptr) {
        // Unsigned 8-bit samples rest at 0x80, signed 16-bit ones at 0. The size is in bytes:
        // 32768 samples of 16 bits make 65536.
        std::memset(dma.buffer, dma.samplebits == 8 ? 0x80 : 0,
                    static_cast<std::size_t>(dma.samples) * dma.samplebits / 8);
        SNDDMA_UnlockBuffer();
    }
}

void Frame() {
    // Music goes first so that what it supplies can still enter this frame's mix.
    S_MusicFrame();
    S_MixFrame();
}

void MoveEntity(int entity, const float3_t& origin) {
    // The index is used unchecked, so the caller must pass a valid entity number.
    snd.entityOrigins[entity] = origin;
}

// These fill the table's slots for steps that need no work on this path, one per signature.
void Nothing() {}
void NothingFor(int) {}
void NothingForSound(sfx_t*) {}
void NothingBeforeStart(int, int) {}

} // namespace

// Designated initialisers must follow the order in which soundOutputPath_t declares its members.
const soundOutputPath_t S_MIXER_OUTPUT = {
    .start = Start,
    .stop = SNDDMA_Release,
    .describe = Describe,
    .resetRegistry = Nothing,
    .silenceChannels = SilenceChannels,
    .silenceOutput = SilenceOutput,
    .setListenerMute = NothingFor,
    .frame = Frame,
    .pcmLoaded = NothingForSound,
    .voiceKeptCompressed = NothingForSound,
    .releasing = NothingForSound,
    .firstFreedSlot = 1,
    .pickChannel = S_PickMixerChannel,
    .beforeStart = NothingBeforeStart,
    .dropsSilentAmbients = false,
    .placeListener = S_PlaceListenerMixer,
    .moveEntity = MoveEntity,
    .droppingLoops = Nothing,
};
