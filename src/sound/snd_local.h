// The sound system's private records and its one state record, shared by its own files only.
#pragma once

#include "core/common/mathlib.h"
#include "sound/mp3/mp3dec.h"
#include "sound/snd_dma.h"
#include "sound/sound.h"

#include <cstdint>
#include <cstring>
#include <string_view>

struct configVar_t;

inline constexpr int SFX_HASH_SIZE = 128;
inline constexpr int MAX_SFX_NAME = 64; // with the terminator
// Sample time of a channel that waits for the next mix to give it its start.
inline constexpr std::int32_t START_SAMPLE_PENDING = 0x7FFFFFFF;
inline constexpr int PAINT_BUFFER_SIZE = 1024;
inline constexpr int RAW_RING_SAMPLES = 16384;
inline constexpr int MP3_WINDOW_BYTES = 50000; // decoded PCM a channel keeps of its MP3 sound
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

inline constexpr int AL_STREAM_BUFFERS = 4;
// Four decoded frames of 576 mono 16-bit samples.
inline constexpr std::int32_t AL_STREAM_BUFFER_BYTES = 4608;

enum alStreamStatus_t : std::int32_t {
    AL_STREAM_QUEUED = 1,
    AL_STREAM_FREE = 2,
};

// One of a streaming channel's OpenAL buffers.
struct alStreamBuffer_t {
    std::uint32_t alBufferId;
    alStreamStatus_t iStatus;
    std::uint8_t* pData; // AL_STREAM_BUFFER_BYTES, TAG_SND_RAWDATA
};

struct sndchannel_t {
    std::int32_t iStartSample; // sample time of the start; START_SAMPLE_PENDING until the next mix
    std::int32_t iEntity;
    std::int32_t iEntChannel;
    std::int32_t iLeftVol; // 0..255, recomputed every listener update
    std::int32_t iRightVol;
    std::int32_t iMasterVol; // of the start; -1 is silent
    float3_t vOrigin;
    std::int32_t bFixedOrigin;                // vOrigin instead of the entity's origin
    sfx_t* pSfx;                              // null: the channel is free
    std::int32_t bLooping;                    // made from the loop list, wiped at the next listener update
    mp3decstate_t mp3Stream;                  // this channel's copy of its sound's prepared record (zero for PCM)
    std::uint8_t mp3Window[MP3_WINDOW_BYTES]; // decoded PCM of the channel's MP3 sound
    std::int32_t iWindowFill;                 // bytes of mp3Window holding decoded data
    std::int32_t iWindowStart;                // byte position in the decoded stream of mp3Window[0]

    // OpenAL path only.
    std::uint32_t alSourceId;
    std::uint8_t bPlaying;                             // the source has been started
    std::uint8_t bStreaming;                           // the MP3 sound is fed through the queued stream buffers
    std::uint8_t bLoopRecord;                          // the channel plays a loop record
    std::uint8_t bLoopMatched;                         // matched to a loop record this frame
    alStreamBuffer_t streamBuffers[AL_STREAM_BUFFERS]; // channels 1..31
    std::int32_t iPlayStartMs;                         // clock when a voice started
    std::int32_t iEAXSlot;                             // effect slot the source is sent to, -1 none
};

struct loopentry_t {
    std::uint8_t volume; // 255 for entity loops
    float3_t vOrigin;
    float3_t vVelocity; // kept, not used
    sfx_t* pSfx;
    std::int32_t iMergeStamp; // merge pass that consumed the record
    std::int32_t iEntity;
    std::uint8_t bMatched;    // OpenAL path: a channel plays this record this frame
    std::uint8_t bAtListener; // OpenAL path: at the listener, so its source is listener-relative
};

struct samplePair_t {
    std::int32_t left;
    std::int32_t right; // 16-bit sample units x 256
};

struct wavinfo_t {
    std::int32_t format; // 1 = PCM
    std::int32_t rate;   // Hz
    std::int32_t width;  // bytes per sample
    std::int32_t channels;
    std::int32_t samples;    // sample frames in the data chunk, clamped to the image
    std::int32_t dataOffset; // of the first sample byte from the image start
};
static_assert(sizeof(wavinfo_t) == 24);

struct soundState_t {
    int soundStarted;
    int soundMuted;
    int openALActive;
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

// loading
int S_LoadSound(sfx_t* sfx);
wavinfo_t WAV_ParseHeader(const char* name, const std::uint8_t* image, std::int32_t length);
// 1 when the name begins with "sound/chars/" (any case): voices that may stay compressed.
int S_IsCompressedSoundPath(const char* name);
// Checks a WAV image (mono 8- or 16-bit PCM with samples) and stores it resampled in sfx; 1 when it loaded.
int S_LoadWavImage(sfx_t* sfx, const char* path, const std::uint8_t* image, std::int32_t size);
void SND_StoreWav(const wavinfo_t& info, sfx_t* sfx, const std::uint8_t* image);
void SND_ResampleToOutput(sfx_t* sfx, std::int32_t rate, std::int32_t width, const std::uint8_t* source);

// channels
sndchannel_t* S_PickChannel(int entity, int entchannel);
void S_WipeChannel(sndchannel_t* channel);
void S_ComputeStereoGains(const float3_t& origin, float master, int* left, int* right, int entchannel);
void S_AddLoopSounds();
int S_StartPendingChannels();

// "mp3_calcvols"
void S_CalcVolsCmd();
// The path without its extension, in a static buffer of 128 characters.
const char* S_StripExtension(const char* path);

// 1 when the file opens for reading through the file system (closed at once).
int S_FileExists(const char* name);

// music
// Once a sound frame: explicit music streams track 12; dynamic music runs its player.
void S_MusicFrame();
void S_FreeMusicTracks();
void S_MusicCmd();
// The loop file of the music that plays, or "".
const char* S_BackgroundLoopName();

// ambient sets
void AS_Startup();
void AS_ReleaseAll();
// Builds the marked sets from a file's text (length bytes, not terminated).
void AS_ParseSetText(const char* text, std::int32_t length);
// The fade volume of a built set, 0..255, or -1.
int AS_FadeVolumeOf(const char* name);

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

// OpenAL path
// Loads the library and opens the device with a current context; false (all undone) when any step fails.
bool S_OpenALDevice();
// Destroys the current context, closes its device and frees the library.
void S_CloseALDevice();
// Listener at the origin looking down -z with +y up.
void S_ResetALListener();
// Clears the 32 channels and makes their sources (at most 32) and the stream buffers of channels 1 and up.
void S_CreateALSources();
void S_DeleteALSources();
void S_SilenceChannelsAL();
void S_PlaceListenerAL(const float3_t& origin, const axis3_t& axis, int inWater);
// Moves the playing one-shot channels of the entity (loops and entchannel 7 stay).
void S_UpdateEntityPositionAL(int entity, const float3_t& origin);
// Before a start: stops the entity's "altcharge" sound (entchannel 2) or its "falling" sound (others).
void S_StopEntityChannelAL(int entity, int entchannel);
sndchannel_t* S_PickOpenALChannel(int entity, int entchannel);
// Moves a loaded PCM sound into an OpenAL buffer (the PCM is freed); on an OpenAL error the PCM stays.
void S_UploadSfxAL(sfx_t* sfx);
// A compressed voice gets the 16-byte ring of levels its stream fills.
void S_KeepVoiceLevelsAL(sfx_t* sfx);
// Stops the sound's sources and deletes its buffer.
void S_ReleaseSfxAL(sfx_t* sfx);
void S_SetListenerGainAL(float gain);
void S_MixFrameAL();
void S_RefillALStreams();
void S_UpdateALLoops();
// Runs the music frame and queues the raw ring's new pairs on channel 0's source.
void UpdateRawSamples();

// EAX environments (OpenAL path; each does nothing without EAX and its environment manager)
void S_ProbeEAX();
void S_ShutdownEAX();
void S_LoadMapEnvironment(const char* mapName);
void S_ForgetEAXSlotZones();
// The EAX part of a listener placement: the under-water switch, else the zone update.
void S_PlaceListenerEAX(int inWater);
void S_UpdateEAXListener();
// Sends the channel's source to its zone's slot and sets its exclusion, obstruction and occlusion.
void UpdateEAXBuffer(sndchannel_t& channel);
// Source flags 0 at start-up when EAX is present.
void S_ClearSourceEAXFlags(const sndchannel_t& channel);
bool S_EAXPresent();
bool S_EALLoaded();
int S_EAXEnvironmentID();
bool S_EAXInWater();
// Reads an environment file through the manager into zones (or legacy mode); true when the file loaded.
bool S_BuildEALZones(const char* path);
struct eaxPan_t;
// The reverb pan towards an opening (points a, b and their middle, manager coordinates) for a listener at
// `listener` heading along the game forward axis (x, y): pointing away inside the listener's own zone.
eaxPan_t S_ApertureReverbPan(const float* listener, const float* a, const float* b, const float* middle, float forwardX,
                             float forwardY, bool listenersZone);

// mixer
void S_MixFrame();
void S_SyncSoundTime();
void S_MixChannels(std::int32_t endTime);

// Writes the characters of text over dest without a terminator: a fixed-width field, or a piece of a name.
inline void S_PutChars(void* dest, std::string_view text) {
    std::memcpy(dest, text.data(), text.size());
}

// A stored lip level (a signed byte, -1..4) as an int, read through its unsigned value.
inline int S_LipLevelAt(const std::int8_t* levels, std::int64_t index) {
    return (static_cast<std::uint8_t>(levels[index]) ^ 0x80) - 0x80;
}
