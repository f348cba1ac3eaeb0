// Background music: an intro file played once, then its loop file over and over, streamed from the file a
// little ahead of the output into the raw-sample ring.
#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "sound/dynamic_music.h"
#include "sound/mp3_stream.h"
#include "sound/snd_local.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr int MUSIC_NAME_CHARS = 64;
constexpr std::int32_t WAV_READ_BYTES = 30000;
constexpr std::uint32_t MAX_RIFF_CHUNK = 0x0FFFFFFF;
constexpr fshandle_t MP3_IN_MEMORY = -1;
constexpr std::int32_t MP3_READ_BYTES = 4096;
constexpr std::int32_t MAX_MUSIC_FILE = 64 * 1024 * 1024;

// The track that plays the intro and then the loop.
struct musicTrack_t {
    fshandle_t file; // 0: nothing open; MP3_IN_MEMORY: the MP3 image is held whole
    bool isMp3;
    char name[MUSIC_NAME_CHARS];
    std::uint8_t* image; // the whole MP3 file (TAG_SND_DYNAMICMUSIC), or null
    std::int32_t imageLength;
    mp3decstate_t mp3;     // the stream as opened
    sfx_t sound;           // describes the track to its channel: the record above, endless
    sndchannel_t channel;  // its MP3 copy is the working decoder state
    std::int32_t rate;     // Hz, from the file
    std::int32_t width;    // bytes per sample, 1 or 2
    std::int32_t channels; // 1 or 2
    std::int32_t totalSamples;
    std::int32_t samplesLeft;
    float smoothedVolume; // running average of the volume handed to the ring
};

struct musicState_t {
    musicTrack_t track;
    char loopName[MUSIC_NAME_CHARS];    // what plays after the current file
    char resumeIntro[MUSIC_NAME_CHARS]; // the last start request
    char resumeLoop[MUSIC_NAME_CHARS];
    std::uint8_t buffer[WAV_READ_BYTES];
};

musicState_t music;

void CloseTrack(musicTrack_t& track) {
    if (track.file != 0 && track.file != MP3_IN_MEMORY) {
        FS_CloseHandle(track.file);
    }
    track.file = 0;
    track.isMp3 = false;
}

void FreeImage(musicTrack_t& track) {
    Z_Free(track.image);
    track.image = nullptr;
    track.imageLength = 0;
}

// MP3 music is read whole and decoded from memory at the output rate, in stereo.
int OpenMp3Music(musicTrack_t& track, const char* name) {
    if (track.image == nullptr) {
        fshandle_t file = 0;
        const std::int32_t length = FS_FOpenFileRead(name, &file, true);
        if (file == 0) {
            Com_Print("^1Couldn't open music file %s\n", name);
            return 0;
        }
        if (length <= 0 || length > MAX_MUSIC_FILE) {
            Com_Print("^1Couldn't open music file %s\n", name);
            FS_CloseHandle(file);
            return 0;
        }
        track.image = static_cast<std::uint8_t*>(Z_Malloc(length, TAG_SND_DYNAMICMUSIC));
        track.imageLength = length;
        S_SilenceOutputBuffer(); // the read may take a while
        const bool read = FS_Read(track.image, length, file) == length;
        FS_CloseHandle(file);
        if (!read) {
            Com_Print("^1Couldn't open music file %s\n", name);
            FreeImage(track);
            return 0;
        }
    }
    if (!MP3Stream_Validate(name, track.image, track.imageLength, true)) {
        FreeImage(track);
        return 0;
    }
    std::memset(static_cast<void*>(&track.mp3), 0, sizeof(track.mp3));
    const char* error = MP3Stream_OpenMemory(track.mp3, track.image, track.imageLength, dma.speed, 16, true);
    if (error != nullptr) {
        Com_Print("^1Error streaming file %s: %s\n", name, error);
        FreeImage(track);
        return 0;
    }
    track.sound = sfx_t{};
    track.sound.pMP3Record = &track.mp3;
    track.sound.iSamples = std::numeric_limits<std::int32_t>::max();
    Jx_strncpyz(track.sound.sName, name, sizeof(track.sound.sName));
    track.rate = dma.speed;
    track.channels = 2;
    track.width = 2;
    track.totalSamples = track.samplesLeft = std::numeric_limits<std::int32_t>::max();
    S_WipeChannel(&track.channel);
    track.channel.pSfx = &track.sound;
    track.channel.mp3Stream = track.mp3;
    track.file = MP3_IN_MEMORY;
    track.isMp3 = true;
    return 1;
}

bool ReadExactly(fshandle_t file, void* into, std::int32_t bytes) {
    return FS_Read(into, bytes, file) == bytes;
}

std::int32_t Little16(const std::uint8_t* at) {
    return at[0] | at[1] << 8;
}
std::uint32_t Little32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The chunk directly at the read position: its even length, or 0 when it is another or broken.
std::uint32_t S_FindRiffChunk(fshandle_t file, const char* identifier) {
    std::uint8_t head[8];
    if (!ReadExactly(file, head, 8)) {
        return 0;
    }
    const std::uint32_t length = Little32(head + 4);
    if (length > MAX_RIFF_CHUNK || std::memcmp(head, identifier, 4) != 0) {
        return 0;
    }
    return (length + 1) & ~1u;
}

bool EndsWithMp3(const char* name) {
    const std::size_t length = std::strlen(name);
    return length >= 4 && Str_ICompare(name + length - 4, ".mp3") == 0;
}

int OpenWavMusic(musicTrack_t& track, const char* name) {
    FS_FOpenFileRead(name, &track.file, true);
    if (track.file == 0) {
        Com_Print("^3WARNING: couldn't open music file %s\n", name);
        return 0;
    }
    auto fail = [&track](const char* message, const char* file) {
        Com_Print(message, file);
        CloseTrack(track);
        return 0;
    };
    std::uint8_t riff[12];
    if (!ReadExactly(track.file, riff, sizeof(riff)) || S_FindRiffChunk(track.file, "fmt ") == 0) {
        return fail("^3WARNING: No fmt chunk in %s\n", name);
    }
    std::uint8_t format[16];
    if (!ReadExactly(track.file, format, sizeof(format))) {
        return fail("^3WARNING: No fmt chunk in %s\n", name);
    }
    if (Little16(format) != 1) {
        return fail("^3WARNING: Not a microsoft PCM format wav: %s\n", name);
    }
    track.channels = Little16(format + 2);
    track.rate = static_cast<std::int32_t>(Little32(format + 4) & 0x7FFFFFFF);
    track.width = Little16(format + 14) / 8;
    if (track.channels != 2 || track.rate != 22050) {
        Com_Print("^3WARNING: music file %s is not 22k stereo\n", name);
    }
    const std::uint32_t dataBytes = S_FindRiffChunk(track.file, "data");
    if (dataBytes == 0) {
        return fail("^3WARNING: No data chunk in %s\n", name);
    }
    // The ring takes only these; anything else would stream nothing for ever.
    if ((track.channels != 1 && track.channels != 2) || (track.width != 1 && track.width != 2) || track.rate <= 0) {
        return fail("^3WARNING: music file %s is not 8- or 16-bit mono or stereo PCM\n", name);
    }
    track.totalSamples =
        static_cast<std::int32_t>(dataBytes / static_cast<std::uint32_t>(track.channels * track.width));
    if (track.totalSamples <= 0) {
        return fail("^3WARNING: music file %s holds no samples\n", name);
    }
    track.samplesLeft = track.totalSamples;
    return 1;
}

} // namespace

int S_FileExists(const char* name) {
    if (!FS_IsReady()) {
        return 0; // nothing can be found before the file system starts
    }
    fshandle_t handle = 0;
    FS_FOpenFileRead(name, &handle, true);
    if (handle == 0) {
        return 0;
    }
    FS_CloseHandle(handle);
    return 1;
}

int S_OpenMusicStream(const char* name, const char* loop) {
    musicTrack_t& track = music.track;
    // The loop name may be the stored one itself: copy through a local buffer.
    char loopCopy[MUSIC_NAME_CHARS];
    Jx_strncpyz(loopCopy, loop, sizeof(loopCopy));
    Jx_strncpyz(music.loopName, loopCopy, sizeof(music.loopName));
    char file[MUSIC_NAME_CHARS];
    Jx_strncpyz(file, name, 60);
    Path_AddDefaultExtension(file, sizeof(file), ".mp3");
    CloseTrack(track);
    if (file[0] == '\0') {
        return 0;
    }
    // A different file needs its own image.
    if (track.image != nullptr && Str_ICompare(track.name, file) != 0) {
        FreeImage(track);
    }
    Jx_strncpyz(track.name, file, sizeof(track.name));
    if (EndsWithMp3(file)) {
        return OpenMp3Music(track, file);
    }
    FreeImage(track);
    return OpenWavMusic(track, file);
}

int S_StreamMusicSamples(float volume) {
    musicTrack_t& track = music.track;
    if (track.file == 0) {
        return 0;
    }
    track.smoothedVolume = (volume + track.smoothedVolume) * 0.5f;
    if (track.smoothedVolume <= 0) {
        return 0;
    }
    snd.rawend = std::max(snd.rawend, snd.soundtime);
    const std::int32_t frameBytes = track.width * track.channels;
    while (snd.rawend < snd.soundtime + RAW_RING_SAMPLES) {
        const std::int64_t room = static_cast<std::int64_t>(snd.soundtime) - snd.rawend + RAW_RING_SAMPLES;
        std::int64_t samples = std::min<std::int64_t>(room * track.rate / dma.speed, track.samplesLeft);
        samples = std::min<std::int64_t>(samples, (track.isMp3 ? MP3_READ_BYTES : WAV_READ_BYTES) / frameBytes);
        // A ring slot too few for one source sample: the rest waits for the next frame.
        if (samples <= 0) {
            break;
        }
        const auto bytes = static_cast<std::int32_t>(samples * frameBytes);
        bool ended = false;
        if (track.isMp3) {
            const std::int32_t offset = track.sound.iSamples - track.samplesLeft;
            ended = MP3Stream_FillChannelWindow(track.channel, offset, bytes / 2, music.buffer, true) == 0;
        } else if (!ReadExactly(track.file, music.buffer, bytes)) {
            Com_Print("^1StreamedRead failure on music track\n");
            S_EndBackgroundTrack();
            return 0;
        }
        S_RawSamples(static_cast<int>(samples), track.rate, track.width, track.channels, music.buffer,
                     track.smoothedVolume, 1);
        track.samplesLeft -= static_cast<std::int32_t>(samples);
        if (track.samplesLeft == 0 || ended) {
            char loop[MUSIC_NAME_CHARS];
            Jx_strncpyz(loop, music.loopName, sizeof(loop));
            Path_AddDefaultExtension(loop, sizeof(loop), ".mp3");
            if (!S_FileExists(loop)) {
                return 1;
            }
            S_OpenMusicStream(loop, loop);
            if (track.file == 0) {
                break;
            }
        }
    }
    return 0;
}

void S_StartBackgroundTrack(const char* intro, const char* loop, int preloadOnly) {
    if (!snd.soundStarted) {
        return;
    }
    char introName[MUSIC_NAME_CHARS];
    char loopName[MUSIC_NAME_CHARS];
    Jx_strncpyz(introName, intro != nullptr ? intro : "", sizeof(introName));
    Jx_strncpyz(loopName, loop != nullptr && loop[0] != '\0' ? loop : introName, sizeof(loopName));
    // The arguments may be the resume names themselves.
    Jx_strncpyz(music.resumeIntro, introName, sizeof(music.resumeIntro));
    Jx_strncpyz(music.resumeLoop, loopName, sizeof(music.resumeLoop));
    Path_AddDefaultExtension(introName, sizeof(introName), ".mp3");
    Path_AddDefaultExtension(loopName, sizeof(loopName), ".mp3");

    // A dynamic level plays its explore piece as plain music: switching among its pieces is not built here.
    if (Dms_IsLevelDynamic(music.resumeIntro)) {
        const std::string explore = Dms_TrackPath(MUSIC_EXPLORE);
        if (!explore.empty() && S_FileExists(explore.c_str())) {
            Jx_strncpyz(introName, explore.c_str(), sizeof(introName));
            Jx_strncpyz(loopName, explore.c_str(), sizeof(loopName));
        }
    }
    if (std::strchr(introName, '/') != nullptr && S_FileExists(introName)) {
        const char* playLoop = S_FileExists(loopName) ? loopName : introName;
        Com_DevPrint("S_StartBackgroundTrack: Found/using non-dynamic music track '%s' (loop: '%s')\n", introName,
                     playLoop);
        music.track.smoothedVolume = 0.25f;
        S_OpenMusicStream(introName, playLoop);
    } else if (introName[0] != '.') {
        Com_Print("^1Unable to find music \"%s\" as explicit track or dynamic music entry!\n", introName);
        S_EndBackgroundTrack();
    }
    if (preloadOnly) {
        S_EndBackgroundTrack();
    }
}

void S_EndBackgroundTrack() {
    CloseTrack(music.track);
    snd.rawend = 0;
}

void S_FreeMusicTracks() {
    S_EndBackgroundTrack();
    FreeImage(music.track);
}

void S_ResumeBackgroundTrack() {
    if (!snd.soundStarted || snd.soundMuted) {
        return;
    }
    char intro[MUSIC_NAME_CHARS];
    char loop[MUSIC_NAME_CHARS];
    Jx_strncpyz(intro, music.resumeIntro, sizeof(intro));
    Jx_strncpyz(loop, music.resumeLoop, sizeof(loop));
    S_StartBackgroundTrack(intro, loop, 0);
}

void S_MusicFrame() {
    const float volume = s_cvars.musicVolume != nullptr ? s_cvars.musicVolume->number : 0.25f;
    if (S_StreamMusicSamples(volume) == 1) {
        char loop[MUSIC_NAME_CHARS];
        Jx_strncpyz(loop, music.loopName, sizeof(loop));
        S_StartBackgroundTrack(loop, loop, 0);
    }
}

const char* S_BackgroundLoopName() {
    return music.track.file != 0 ? music.loopName : "";
}

void S_MusicCmd() {
    if (Cmd_ArgCount() == 2) {
        S_StartBackgroundTrack(Cmd_ArgAt(1), Cmd_ArgAt(1), 0);
    } else if (Cmd_ArgCount() == 3) {
        S_StartBackgroundTrack(Cmd_ArgAt(1), Cmd_ArgAt(2), 0);
    } else {
        Com_Print("music <musicfile> [loopfile]\n");
    }
}
