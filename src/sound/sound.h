// The sound system: a registry of named sounds, 32 channels with spatialised starts and looping sounds, and
// the software mixer over an output device. The client calls it every frame and on behalf of its modules.
#pragma once

#include "core/common/mathlib.h"

#include <cstdint>

// The index of a registered sound; 0 is "sound/null.wav" and what registration gives for a sound that
// cannot be played. Valid for the program's life.
using sndhandle_t = std::int32_t;

// Entity numbers run 0..1023.
inline constexpr int MAX_SOUND_ENTITIES = 1024;
// Channels that play at once.
inline constexpr int MAX_SOUND_CHANNELS = 32;
// Loop records that one frame may queue; more are ignored.
inline constexpr int MAX_LOOP_SOUNDS = 32;
// Registered sounds at most (the table never shrinks).
inline constexpr int MAX_SFX = 10000;

// Entity channels with a meaning of their own.
enum soundEntChannel_t : std::int32_t {
    CHAN_AUTO = 0, // never replaces a sound of the same entity
    CHAN_ALTCHARGE = 2,
    CHAN_VOICE = 3,    // longer reach, s_volumeVoice
    CHAN_LOCAL = 6,    // what "play" uses
    CHAN_LISTENER = 7, // relative to the listener on the OpenAL path
    CHAN_AMBIENT = 8,  // from here up, the listener's own sounds keep their start volume
};

// Where the sound system calls up into the client and the capture. Each default is harmless: media level 0,
// no capture, the core's event clock for both clocks.
struct soundHooks_t {
    std::int32_t (*mediaLevel)();                            // the renderer's media-level counter
    bool (*aviRecording)();                                  // a video is being captured
    void (*aviAddAudio)(const std::uint8_t* pcm, int bytes); // 16-bit stereo bytes for the capture
    std::int32_t (*aviFrameRate)();                          // frames a second of the capture
    std::int32_t (*clock)();                                 // the program's millisecond clock
    std::int32_t (*realTime)();                              // the client's real time in ms
};
// The hooks in force; they start as the defaults.
extern soundHooks_t soundHooks;

// Lifecycle (the client's start, stop, level registration and frame).
void S_InitSoundSystem();
void S_ShutdownSoundSystem();
void S_ResetSoundRegistry();
void S_FrameUpdate();
void S_MuteSoundSystem();
// Clears the mute flag alone: "snd_restart" plays on inside the level, where no registration reset follows.
void S_ClearMuteFlag();
void S_HaltAllSounds();
void S_SilenceChannels();
void S_SilenceOutputBuffer();
// Mutes the listener (window deactivation); OpenAL path only.
void S_SetListenerMute(int mute);
bool S_IsStarted();
// True when the sound system plays through OpenAL rather than the software mixer (whose output a capture
// can take).
bool S_OpenALActive();
bool S_IsMuted();

// Registration: a handle for a name of at most 63 characters, loading it at once; 0 when sound is not
// started or the sound cannot be loaded.
sndhandle_t S_RegisterSfxName(const char* name);
// Level end (renderer slot 52 and the zone's recovery): frees the sounds older than the current media level
// while the pool is exceeded, or every sound of another level with sweep set. 1 when anything was freed.
int SND_RegisterAudio_LevelLoadEnd(int sweep);
// The zone's last resort: frees the least recently used sound; the bytes freed, 0 when none is left.
std::int32_t SND_ReclaimForZone();
// True while a sound file is being loaded (the zone must not free sounds under the loader).
bool SND_IsLoading();

// Starts. Volumes are 0..255 (-1 from entchannel 8 up is silent); origin null follows the entity.
void S_StartSound(const float3_t* origin, int entity, int entchannel, sndhandle_t handle, int volume);
void S_StartLocalSound(sndhandle_t handle, int entchannel);
void S_StartAmbientSound(const float3_t* origin, int entity, std::uint8_t volume, sndhandle_t handle);
// The listener (once a frame, after the frame's loops were queued).
void S_PlaceListener(int entity, const float3_t& origin, const axis3_t& axis, int inWater);
void S_UpdateEntityPosition(int entity, const float3_t& origin);
// Looping sounds live for one frame: drop, add, then place the listener.
void S_AddLoopingSound(int entity, const float3_t& origin, const float3_t& velocity, int unused, sndhandle_t handle);
void S_QueueAmbientLoop(const float3_t& origin, std::uint8_t volume, sndhandle_t handle);
void S_RemoveEntityLoops(int entity);
void S_DropLoopSounds(int killAll);

// Streamed PCM laid under the channels (cinematics, music): count source frames at rate Hz, width 1 or 2
// bytes, 1 or 2 channels; 8-bit data is unsigned. Volume 1.0 is full scale.
void S_RawSamples(int count, int rate, int width, int channels, const std::uint8_t* data, float volume, int overwrite);
// Lines the raw stream's end up with the sound played so far, so that a new stream (a cinematic) starts now
// rather than after what an earlier one left queued.
void S_AlignRawSamples();

// Background music: the intro plays once, then the loop for ever (null or empty loop: the intro). Names
// without an extension get ".mp3". With preloadOnly nothing plays.
void S_StartBackgroundTrack(const char* intro, const char* loop, int preloadOnly);
void S_EndBackgroundTrack();
// Starts the last requested music again (the renderer's sound hook).
void S_ResumeBackgroundTrack();

// Ambient sound sets of "sound/sound.txt" (the client game's calls). "#clear" empties the load list.
void AS_MarkSetForLoad(const char* name);
// Builds every marked set; a missing file is fatal, a marked set the file lacks drops the connection.
void AS_ParseSets();
// Once a frame: the set at the listener's place (cross-fading from the last one over 1000 ms).
void AS_RunSet(const char* name, const float3_t& origin);
// Wave n of a "bmodelSet", or -1.
sndhandle_t AS_BModelSetWave(const char* name, int wave);
