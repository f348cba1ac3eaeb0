// The sound system's two output paths: the software mixer painting into its DMA device, and OpenAL. One is
// chosen when sound starts and kept until the next start; everything the two do differently is an entry of
// its table, and the rest of the sound system calls through the table without asking which path runs.
#pragma once

#include "core/common/mathlib.h"
#include "sound/sfx_registry.h"
#include "sound/sound_channels.h"

struct soundOutputPath_t {
    // Opens the output and starts sound on it (started and muted). False ends the start-up at once, with no
    // closing lines and no ambient sets; a failed start that goes on to them returns true with sound off.
    bool (*start)();
    // Closes the output, after the sounds' memory has been freed.
    void (*stop)();
    // The output's lines of "soundinfo".
    void (*describe)();
    // The path's part of the start of a level's sound registration (only while started).
    void (*resetRegistry)();
    // Stops every channel and empties the loop list.
    void (*silenceChannels)();
    // Clears what the output holds, after the raw ring has been emptied (only while started and not muted).
    void (*silenceOutput)();
    // Silences (non-zero) or restores the listener while the window is inactive.
    void (*setListenerMute)(int mute);
    // Once a sound frame, while started and not muted: the music frame and the mix.
    void (*frame)();
    // A sound's PCM has been loaded, and a voice has been kept compressed.
    void (*pcmLoaded)(sfx_t* sfx);
    void (*voiceKeptCompressed)(sfx_t* sfx);
    // A sound's memory is about to be released.
    void (*releasing)(sfx_t* sfx);
    // The first slot whose memory a shutdown frees: the mixer keeps slot 0's silence for the next start.
    int firstFreedSlot;
    // The channel for a start; before it, the path may stop the entity's channel that the start replaces.
    sndchannel_t* (*pickChannel)(int entity, int entchannel);
    void (*beforeStart)(int entity, int entchannel);
    // Ambient starts and loops at volume 0 are dropped rather than played silent.
    bool dropsSilentAmbients;
    // The listener's new place (only while started and not muted).
    void (*placeListener)(int entity, const float3_t& origin, const axis3_t& axis, int inWater);
    // An entity's new origin (entity already checked; also before sound starts).
    void (*moveEntity)(int entity, const float3_t& origin);
    // The loop list is about to be emptied.
    void (*droppingLoops)();
};

extern const soundOutputPath_t S_MIXER_OUTPUT;
extern const soundOutputPath_t S_OPENAL_OUTPUT;

// The path in force: the mixer's until a start chooses.
const soundOutputPath_t& S_Output();
// Chooses the path for the start that follows, from s_UseOpenAL.
void S_ChooseOutputPath(bool openAL);
