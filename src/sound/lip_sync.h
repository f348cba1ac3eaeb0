// Lip-sync: the loudness of each entity's voice, graded 1..4, for the client game's mouths.
#pragma once

#include "sound/sfx_registry.h"
#include "sound/sound_channels.h"

#include <cstdint>

// lip-sync
int S_GradeLipLevel(std::int32_t energy, float peak);
int S_ChannelLipLevel(const sndchannel_t& channel, std::int32_t t);
// After each software mix, with the paint position the frame started from.
void S_UpdateLipSyncDMA(std::int32_t t);
void S_ClearLipLevels();
// The levels of a PCM voice, one byte per 1000 samples (pLipLevels holds iSamples / 1000 + 1 bytes).
void SND_PrecomputeLipLevels(sfx_t* sfx);
// The level of a decoded 16-bit frame of the sound.
int S_LipLevelFromAmplitude(const sfx_t& sfx, const std::uint8_t* pcm, std::int32_t bytes);
// Once an OpenAL frame: each playing voice's level from the levels computed ahead.
void S_UpdateLipSyncAL();

// A stored lip level (a signed byte, -1..4) as an int, read through its unsigned value.
inline int S_LipLevelAt(const std::int8_t* levels, std::int64_t index) {
    return (static_cast<std::uint8_t>(levels[index]) ^ 0x80) - 0x80;
}
