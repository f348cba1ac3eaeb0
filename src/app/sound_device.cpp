// The sound system's output device on a host that has one of its own (DirectSound on Windows), and the
// window's activation handed on to it.
#include "app/sound_device.h"

#include "core/console/cvar.h"
#include "platform/game_window_hooks.h"
#include "platform/sound_output.h"
#include "sound/snd_dma.h"
#include "sound/sound.h"

namespace {

bool OutputStartup() {
    sysSoundFormat_t format{};
    dma = snddma_t{};
    if (!Sys_SoundStartup(Cvar_IntegerOf("s_khz"), &format)) {
        return false;
    }
    dma.channels = format.channels;
    dma.samples = format.samples;
    dma.submission_chunk = format.submissionChunk;
    dma.samplebits = format.sampleBits;
    dma.speed = format.speed;
    return true;
}

std::int32_t OutputPlayPosition() {
    return Sys_SoundPlayPosition();
}

void OutputBeginPainting() {
    std::uint8_t* buffer = nullptr;
    const sysSoundLock_t result = Sys_SoundBeginPainting(&buffer);
    dma.buffer = buffer;
    if (result == SYS_SOUND_FAILED) {
        // The mixer checks the device again after its lock, so it stops painting at once.
        S_ShutdownSoundSystem();
    }
}

void OutputUnlock() {
    Sys_SoundUnlock();
    dma.buffer = nullptr;
}

void OutputRelease() {
    Sys_SoundRelease();
    dma = snddma_t{};
}

// The game window's activation: the OpenAL listener is muted while inactive, and the DirectSound output takes
// its cooperative level again.
void SNDDMA_FocusChange(bool focused) {
    S_SetListenerMute(focused ? 0 : 1);
    if (!Sys_SoundFocusChange(focused)) {
        // The output is gone; sound cannot keep running over an empty device record.
        S_ShutdownSoundSystem();
    }
}

} // namespace

void App_InstallSoundDevice() {
    sysGameWindowHooks.soundFocusChange = SNDDMA_FocusChange;
    if (Sys_SoundOutputAvailable()) {
        snddmaDevice = {OutputStartup, OutputPlayPosition, OutputBeginPainting, OutputUnlock, OutputRelease};
    } // else the mixer keeps its buffer in memory
}
