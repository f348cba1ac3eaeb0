// The 32 playing channels, the frame's looping sounds, and the listener's view of both.
#pragma once

#include "core/common/mathlib.h"
#include "sound/mp3/mp3dec.h"
#include "sound/sfx_registry.h"

#include <cstdint>

// Sample time of a channel that waits for the next mix to give it its start.
inline constexpr std::int32_t START_SAMPLE_PENDING = 0x7FFFFFFF;
inline constexpr int MP3_WINDOW_BYTES = 50000; // decoded PCM a channel keeps of its MP3 sound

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

// channels
sndchannel_t* S_PickChannel(int entity, int entchannel);
void S_WipeChannel(sndchannel_t* channel);
void S_ComputeStereoGains(const float3_t& origin, float master, int* left, int* right, int entchannel);
void S_AddLoopSounds();
int S_StartPendingChannels();

// The software mixer's side of a start, a listener placement and an entity's move (the OpenAL path has its own).
sndchannel_t* S_PickMixerChannel(int entity, int entchannel);
void S_PlaceListenerMixer(int entity, const float3_t& origin, const axis3_t& axis, int inWater);
