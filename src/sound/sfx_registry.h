// The registered sounds: one record a name, found through a hash of the name, loaded on first use and
// released oldest first when sound memory runs short.
#pragma once

#include "sound/mp3/mp3dec.h"

#include <cstdint>

inline constexpr int SFX_HASH_SIZE = 128;
inline constexpr int MAX_SFX_NAME = 64; // with the terminator
// What the memory reports count for a sound's prepared MP3 record.
inline constexpr std::int32_t MP3_RECORD_OVERHEAD = 26636;

enum sfxStorage_t : std::int32_t {
    SFX_PCM16 = 0, // 16-bit signed mono at the output rate
    SFX_MP3 = 1,   // the whole MP3 image, decoded while it plays
};

// A registered sound.
struct sfx_t {
    std::int16_t* pSoundData; // the samples, or null when not loaded
    std::int32_t bMissing;    // the file could not be loaded: it plays nothing, registration gives 0
    std::int32_t bInMemory;   // a load was attempted since the last release
    sfxStorage_t eStorage;
    mp3decstate_t* pMP3Record;     // the prepared stream of a sound kept compressed, else null
    std::int32_t iSamples;         // length in samples at the output rate
    char sName[MAX_SFX_NAME];      // lower case, without extension
    std::int32_t iLastUsedTime;    // millisecond clock + 1 at the last use
    float fPeakLevel;              // loudest sample magnitude / 256, 0..128
    std::int32_t iLevelLastUsedOn; // media level at the last use
    sfx_t* pHashNext;
    std::uint32_t alBufferId; // OpenAL path: the buffer holding the PCM data, 0 when none
    // OpenAL path, voices: lip-sync levels computed ahead, one byte per 1000 samples (PCM) or a ring of 16, one
    // per decoded frame (compressed); TAG_SND_RAWDATA, or null.
    std::int8_t* pLipLevels;
};

// registry
sfx_t* S_FindName(const char* name);
int S_HashSfxName(const char* name);
void SND_TouchSfx(sfx_t* sfx);
int S_EnsureLoaded(sfx_t* sfx);
int S_LoadSoundGuarded(sfx_t* sfx);
std::int16_t* SND_AllocSampleData(std::int32_t bytes, sfx_t* loading);
std::int32_t SND_FreeOldestSound(const sfx_t* spared);
std::int32_t SND_ReleaseSfx(sfx_t* sfx);
void SND_FreeAllSfx();
void SND_ClearRegistry();
void SND_MemoryReport();
void S_SoundListCmd();
