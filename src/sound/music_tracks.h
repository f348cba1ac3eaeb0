// Music tracks (sound-system private): the fifteen track records that background and dynamic music share,
// indexed by musicstate_t, and the operations the dynamic-music player drives them with.
#pragma once

#include "core/files/files.h"
#include "sound/dynamic_music.h"
#include "sound/sfx_registry.h"
#include "sound/sound_channels.h"

#include <cstdint>

inline constexpr int MUSIC_TRACKS = 15;
inline constexpr int MUSIC_NAME_CHARS = 64;
inline constexpr std::int32_t MUSIC_READ_AHEAD_BYTES = 20000;
// The data of a track whose whole file is held in memory.
inline constexpr fshandle_t MUSIC_IN_MEMORY = -1;

enum musicFormat_t : std::int32_t {
    MUSIC_FORMAT_WAV = 1,
    MUSIC_FORMAT_MP3 = 3,
};

struct musicTrack_t {
    std::int32_t isMp3;
    sfx_t sound;          // describes the track to its channel: the MP3 state below, endless length
    mp3decstate_t mp3;    // the stream as opened
    sndchannel_t channel; // its MP3 copy is the working decoder state, its window the decoded PCM
    std::uint8_t readAhead[MUSIC_READ_AHEAD_BYTES]; // file bytes of a streamed MP3
    std::int32_t windowEnd;                         // file offset just past the last byte read
    std::int32_t windowStart;                       // file offset of readAhead[0]
    std::uint8_t* wholeFile;                        // TAG_SND_DYNAMICMUSIC, or null
    char wholeName[MUSIC_NAME_CHARS];
    std::int32_t fileLength;
    std::int32_t fadeStart;  // ms of Sys_TimeMsec when the fade began
    std::int32_t fadeTarget; // 255 fading in or full, 0 fading out or silent
    std::int32_t fadeVolume; // 0..255
    float smoothedVolume;    // running average of the volume handed to the ring
    std::int32_t active;     // dynamic music: the track plays
    std::int32_t available;  // dynamic music: opened at the last start
    std::int32_t returnPending;
    std::int32_t returnState; // musicstate_t to go back to after this transition
    float returnTime;         // seconds into the return state's piece
    fshandle_t file;          // 0 nothing open, MUSIC_IN_MEMORY the whole file
    musicFormat_t format;
    std::int32_t rate;     // Hz: 22050-ish for WAV, the output rate for MP3
    std::int32_t width;    // bytes per sample
    std::int32_t channels; // 2 for MP3
    std::int32_t totalSamples;
    std::int32_t samplesLeft;
};

struct musicState_t {
    musicTrack_t tracks[MUSIC_TRACKS];
    char loopName[MUSIC_NAME_CHARS]; // the background loop (soundinfo's "Background file")
    char resumeIntro[MUSIC_NAME_CHARS];
    char resumeLoop[MUSIC_NAME_CHARS];
    char dynamicSetName[MUSIC_NAME_CHARS];
    std::int32_t dynamicOn;
    std::int32_t requestedState;
    std::int32_t currentState;
};
extern musicState_t music;

// Opens a track on a file (".mp3" added when it has no extension): whole into memory with loadWhole, else
// streamed. loop becomes the background loop name. 1 when it can play.
int S_OpenMusicStream(int track, int loadWhole, const char* name, const char* loop);
// Fills the raw ring up to 16384 samples ahead at the volume (0..1, faded for dynamic tracks), laid over the
// ring (overwrite 0) or in place of it; 1 when an explicit track ended and its loop file is missing.
int S_StreamMusicSamples(int track, int overwrite, float volume);
void S_RewindMusicTrack(int track);
void S_SeekMusicTrack(int track, float seconds);

// The dynamic player.
const char* S_MusicStateName(int state, bool debugForm);
void S_SetDynamicMusicState(int state);
void S_DynamicCmd();
void S_DescribeMusicState();
void S_AdvanceMusicState();
void S_SwitchDynamicTracks(int from, int to, int immediate);
void S_DynamicMusicFrame();
