// The sound system's one state record and its variables, shared by its own files only.
#pragma once

#include "core/common/mathlib.h"
#include "sound/sfx_registry.h"
#include "sound/sound.h"
#include "sound/sound_channels.h"
#include "sound/sound_mixer.h"

#include <cstdint>

struct configVar_t;

struct soundState_t {
    int soundStarted;
    int soundMuted;
    std::int32_t soundtime;   // sample frames the device has played
    std::int32_t paintedtime; // sample frames painted
    std::int32_t rawend;      // write position of the raw ring

    // registry
    sfx_t sfxTable[MAX_SFX];
    int sfxCount;
    sfx_t* sfxHash[SFX_HASH_SIZE];
    int sfxLoading;

    // channels, loops, listener
    sndchannel_t channels[MAX_SOUND_CHANNELS];
    loopentry_t loopSounds[MAX_LOOP_SOUNDS];
    int loopCount;
    std::int32_t mergeCounter;
    int listenerEntity;
    float3_t listenerOrigin;
    axis3_t listenerAxis;
    float3_t entityOrigins[MAX_SOUND_ENTITIES];

    // lip-sync: -1 quiet .. 4 loudest, 0 for an entity without a voice this frame
    std::int32_t entityLipLevels[MAX_SOUND_ENTITIES];
    std::int32_t entityLipCache[MAX_SOUND_ENTITIES];
    std::int32_t nextLipTime; // sound time after which levels are measured again

    // mixer
    samplePair_t paintBuffer[PAINT_BUFFER_SIZE];
    samplePair_t rawRing[RAW_RING_SAMPLES];
    std::int32_t lastPlayPosition;
    std::int32_t bufferWraps;
    std::int32_t mixVolume;

    // OpenAL path
    int alSourceCount;              // sources made at start-up, one per channel from channel 0
    float alListenerPosition[3];    // (x, z, -y) of the listener's origin
    float alListenerOrientation[6]; // "at", then "up"
};

extern soundState_t snd;

// The variables, registered at start-up (s_soundpoolmegs at the first registration reset; null before).
struct soundCvars_t {
    configVar_t* volume;
    configVar_t* volumeVoice;
    configVar_t* musicVolume;
    configVar_t* separation;
    configVar_t* khz;
    configVar_t* allowDynamicMusic;
    configVar_t* mixahead;
    configVar_t* mixPreStep;
    configVar_t* show;
    configVar_t* testsound;
    configVar_t* debugDynamic;
    configVar_t* threshold[4];
    configVar_t* language;
    configVar_t* mp3overhead;
    configVar_t* initsound;
    configVar_t* useOpenAL;
    configVar_t* soundpoolmegs;
};
extern soundCvars_t s_cvars;

// "soundinfo": the state, the output, the music and the memory report.
void S_SoundInfoCmd();
