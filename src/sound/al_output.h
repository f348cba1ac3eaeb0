// The OpenAL output path: each channel bound to a source, loops matched to playing sources, and the raw
// ring queued on channel 0's source.
#pragma once

#include "core/common/mathlib.h"
#include "sound/sfx_registry.h"
#include "sound/sound_channels.h"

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
