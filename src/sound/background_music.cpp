// Background music: fifteen tracks fed a little ahead of the output into the raw-sample ring. Explicit music
// (track 12) streams its file through a small read-ahead window, an intro once and then its loop for ever; a
// dynamic level's pieces are held whole in memory so that the player can switch among them at once.
#include "sound/background_music.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "platform/sys.h"
#include "sound/mp3_stream.h"
#include "sound/music_tracks.h"
#include "sound/sfx_registry.h"
#include "sound/snd_dma.h"
#include "sound/sound.h"
#include "sound/sound_channels.h"
#include "sound/sound_mixer.h"
#include "sound/sound_state.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

// Opens music files, feeds their samples into the raw ring and starts, ends and resumes background
// music. S_StartBackgroundTrack chooses explicit or dynamic play from the name, S_OpenMusicStream
// prepares a track as MP3 or WAV, and S_StreamMusicSamples tops up the ring from it; S_MusicFrame
// calls the latter for explicit music, the dynamic player for its pieces. The tracks, loop name
// and resume names live in the shared music object, and snd.rawend marks how far the ring is
// filled. A track's file field tells its state: 0 when closed, MUSIC_IN_MEMORY when it plays from
// a held block, otherwise an open handle.
musicState_t music;

namespace {

constexpr std::int32_t WAV_READ_BYTES = 30000;
constexpr std::int32_t MP3_READ_BYTES = 4096;
constexpr std::int32_t READ_AHEAD_STEP = 10000;
constexpr std::int32_t FIRST_READ_BYTES = 8192;
// Bytes held ahead of each decode of a streamed file: more than any frame this system accepts.
constexpr std::int32_t WHOLE_FRAME_BYTES = 4096;
constexpr std::uint32_t MAX_RIFF_CHUNK = 0x0FFFFFFF;
constexpr std::int32_t MAX_MUSIC_FILE = 64 * 1024 * 1024;
constexpr std::int32_t FADE_MS = 1000;

// Scratch space shared by the tracks: it holds one pass of samples between the decode or file read
// and S_RawSamples. Its size must not fall below either read cap used in S_StreamMusicSamples.
std::uint8_t streamBuffer[WAV_READ_BYTES];

musicTrack_t& Track(int index) {
    return music.tracks[index];
}

void CloseFile(musicTrack_t& track) {
    // MUSIC_IN_MEMORY is a marker and not a handle, so it must not reach FS_CloseHandle.
    if (track.file != 0 && track.file != MUSIC_IN_MEMORY) {
        FS_CloseHandle(track.file);
    }
    track.file = 0;
}

// The name goes with the block: S_OpenMusicStream and S_StartBackgroundTrack compare wholeName to
// decide whether a held file can be used again.
void FreeWholeFile(musicTrack_t& track) {
    Z_Free(track.wholeFile);
    track.wholeFile = nullptr;
    track.wholeName[0] = '\0';
    track.fileLength = 0;
}

bool EndsWithMp3(const char* name) {
    const std::size_t length = std::strlen(name);
    return length >= 4 && Str_ICompare(name + length - 4, ".mp3") == 0;
}

bool ReadExactly(fshandle_t file, void* into, std::int32_t bytes) {
    return FS_Read(into, bytes, file) == bytes;
}

// Put together byte by byte, so neither alignment nor the host's byte order matters: 0x22 0x56
// gives 0x5622, or 22050.
std::int32_t Little16(const std::uint8_t* at) {
    return at[0] | at[1] << 8;
}
std::uint32_t Little32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The file byte at position through the read-ahead window, reading on in 10000-byte steps until count bytes
// from there are held (or the file ends); the window keeps at most 20000 bytes.
const std::uint8_t* S_MusicReadAhead(musicTrack_t& track, std::int32_t position, std::int32_t count) {
    // A position outside the window is pulled to its nearest edge, which keeps the size given to
    // memmove from going negative.
    position = std::clamp(position, track.windowStart, track.windowEnd);
    // One step of room stays free, so that a full read step still fits behind the bytes asked for.
    count = std::min(count, MUSIC_READ_AHEAD_BYTES - READ_AHEAD_STEP);
    // Keep the window's front at the position when the next step would not fit behind it.
    if (track.windowEnd - position + READ_AHEAD_STEP > MUSIC_READ_AHEAD_BYTES ||
        track.windowEnd - track.windowStart > READ_AHEAD_STEP) {
        const std::int32_t keep = track.windowEnd - position;
        std::memmove(track.readAhead, track.readAhead + (position - track.windowStart), static_cast<std::size_t>(keep));
        track.windowStart = position;
    }
    while (track.windowEnd < position + count) {
        const std::int32_t held = track.windowEnd - track.windowStart;
        const std::int32_t step = std::min(READ_AHEAD_STEP, MUSIC_READ_AHEAD_BYTES - held);
        if (step <= 0) {
            break;
        }
        const std::int32_t read = FS_Read(track.readAhead + held, step, track.file);
        // A failed read may return a negative count, which must not pull the window's end back.
        track.windowEnd += std::max(read, 0);
        // A short read means the end of the file, so the caller may get fewer bytes than it asked
        // for and has to look at windowEnd.
        if (read < step) {
            break;
        }
    }
    return track.readAhead + (position - track.windowStart);
}

// Prepares an MP3 track either from a block in memory or through the read-ahead window. Returns 1
// with the track ready at its start, or 0 with file set to 0.
int OpenMp3(musicTrack_t& track, int loadWhole, const char* file) {
    // S_OpenMusicStream has already dropped a block of another name, so one still held here is
    // this very file; its fileLength is kept from the first load and no disk access is needed.
    if (track.wholeFile != nullptr) {
        track.file = MUSIC_IN_MEMORY;
    } else {
        track.fileLength = FS_FOpenFileRead(file, &track.file, true);
        if (track.file == 0) {
            Com_Print("^1Couldn't open music file %s\n", file);
            track.fileLength = 0;
            return 0;
        }
    }
    auto fail = [&track]() {
        CloseFile(track);
        return 0;
    };
    if (track.fileLength <= 0 || track.fileLength > MAX_MUSIC_FILE) {
        Com_Print("^1Couldn't open music file %s\n", file);
        return fail();
    }
    // An empty window at 0 matches the read position of a file just opened, and S_MusicReadAhead
    // relies on the two agreeing.
    track.windowStart = track.windowEnd = 0;
    const std::uint8_t* data = nullptr;
    std::int32_t held = track.fileLength;
    if (loadWhole) {
        if (track.wholeFile == nullptr) {
            track.wholeFile = static_cast<std::uint8_t*>(Z_Malloc(track.fileLength, TAG_SND_DYNAMICMUSIC));
            S_SilenceOutputBuffer(); // the read may take a while
            if (!ReadExactly(track.file, track.wholeFile, track.fileLength)) {
                Com_Print("^1Couldn't open music file %s\n", file);
                // A partly filled block must not stay behind, or the next open would take it for
                // the whole file.
                FreeWholeFile(track);
                return fail();
            }
            Jx_strncpyz(track.wholeName, file, sizeof(track.wholeName));
        }
        data = track.wholeFile;
    } else {
        data = S_MusicReadAhead(track, 0, FIRST_READ_BYTES);
        held = track.windowEnd - track.windowStart;
    }
    // Only the bytes at hand are examined; a streamed file's first 8192.
    if (!MP3Stream_Validate(file, data, held, true)) {
        return fail();
    }
    std::memset(static_cast<void*>(&track.mp3), 0, sizeof(track.mp3));
    if (const char* error = MP3Stream_OpenMemory(track.mp3, data, held, dma.speed, 16, true)) {
        Com_Print("^1Error streaming file %s: %s\n", file, error);
        return fail();
    }
    // The stream runs to the file's end, not the window's.
    track.mp3.bytesLeft = track.mp3.savedBytesLeft = track.fileLength - track.mp3.savedStart;
    track.sound = sfx_t{};
    track.sound.pMP3Record = &track.mp3;
    // The sample count is not known up front, so the largest value stands in and the end is
    // noticed when the decoder runs dry. The samples played so far are iSamples - samplesLeft.
    track.sound.iSamples = std::numeric_limits<std::int32_t>::max();
    Jx_strncpyz(track.sound.sName, file, sizeof(track.sound.sName));
    // This step is given the file's full length, so the data must be the whole file and not just
    // the window.
    if (loadWhole && !MP3Stream_InitPlayingTimeFields(track.mp3, file, data, track.fileLength, true)) {
        return fail();
    }
    track.format = MUSIC_FORMAT_MP3;
    track.channels = 2;
    // The decoder was opened for the output's own rate at 16 bits in stereo, so a sample takes 4
    // bytes and needs no rate conversion.
    track.rate = dma.speed;
    track.width = 2;
    track.totalSamples = track.samplesLeft = std::numeric_limits<std::int32_t>::max();
    S_WipeChannel(&track.channel);
    track.channel.pSfx = &track.sound;
    // Playback advances the channel's copy of the stream, not track.mp3, so anything that asks for
    // the play position must look at the channel.
    track.channel.mp3Stream = track.mp3;
    if (loadWhole) {
        // The block now holds everything, so the handle is given back before the marker takes its
        // place; the other order would lose the handle.
        CloseFile(track);
        track.file = MUSIC_IN_MEMORY;
    }
    track.isMp3 = 1;
    return 1;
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

// Reads the headers in strict order: 12 bytes of RIFF header, a fmt chunk of which 16 bytes are
// taken, then the data chunk directly behind. On success the file stands at the first sample,
// where S_StreamMusicSamples goes on reading.
int OpenWav(musicTrack_t& track, const char* file) {
    FS_FOpenFileRead(file, &track.file, true);
    if (track.file == 0) {
        Com_Print("^3WARNING: couldn't open music file %s\n", file);
        return 0;
    }
    auto fail = [&track](const char* message, const char* name) {
        Com_Print(message, name);
        CloseFile(track);
        return 0;
    };
    std::uint8_t riff[12];
    if (!ReadExactly(track.file, riff, sizeof(riff)) || S_FindRiffChunk(track.file, "fmt ") == 0) {
        return fail("^3WARNING: No fmt chunk in %s\n", file);
    }
    std::uint8_t format[16];
    if (!ReadExactly(track.file, format, sizeof(format))) {
        return fail("^3WARNING: No fmt chunk in %s\n", file);
    }
    if (Little16(format) != 1) {
        return fail("^3WARNING: Not a microsoft PCM format wav: %s\n", file);
    }
    track.channels = Little16(format + 2);
    // The top bit is masked off so that the value cannot turn negative as a signed number.
    track.rate = static_cast<std::int32_t>(Little32(format + 4) & 0x7FFFFFFF);
    track.width = Little16(format + 14) / 8;
    // Only a warning: other rates and mono still play, because S_RawSamples is told the rate,
    // width and channel count.
    if (track.channels != 2 || track.rate != 22050) {
        Com_Print("^3WARNING: music file %s is not 22k stereo\n", file);
    }
    const std::uint32_t dataBytes = S_FindRiffChunk(track.file, "data");
    if (dataBytes == 0) {
        return fail("^3WARNING: No data chunk in %s\n", file);
    }
    // The ring takes only these; anything else would stream nothing for ever.
    if ((track.channels != 1 && track.channels != 2) || (track.width != 1 && track.width != 2) || track.rate <= 0) {
        return fail("^3WARNING: music file %s is not 8- or 16-bit mono or stereo PCM\n", file);
    }
    // A sample here covers all channels: 176400 bytes of 16-bit stereo make 44100 samples, two
    // seconds at 22050.
    track.totalSamples =
        static_cast<std::int32_t>(dataBytes / static_cast<std::uint32_t>(track.channels * track.width));
    if (track.totalSamples <= 0) {
        return fail("^3WARNING: music file %s holds no samples\n", file);
    }
    track.samplesLeft = track.totalSamples;
    track.format = MUSIC_FORMAT_WAV;
    return 1;
}

// Fade levels move linearly over a second towards their target.
float FadedVolume(musicTrack_t& track, float volume) {
    if (!music.dynamicOn) {
        return volume;
    }
    if (track.fadeVolume != track.fadeTarget) {
        // The start time may lie slightly ahead, hence the clamp to 0 below.
        const std::int32_t elapsed = Sys_TimeMsec(0) - track.fadeStart;
        if (elapsed > FADE_MS) {
            track.fadeVolume = track.fadeTarget;
        } else {
            const auto v = static_cast<std::int32_t>(static_cast<float>(std::max(elapsed, 0)) / FADE_MS * 255);
            track.fadeVolume = track.fadeTarget != 0 ? v : 255 - v;
        }
    }
    return static_cast<float>(track.fadeVolume) / 255.0f * volume;
}

// The next piece of a streamed MP3 file in the window, so that a whole frame lies behind each decode.
void FeedStreamedMp3(musicTrack_t& track) {
    mp3decstate_t& stream = track.channel.mp3Stream;
    const std::uint8_t* at = S_MusicReadAhead(track, stream.readPosition, WHOLE_FRAME_BYTES);
    stream.source = at;
    stream.sourceStart = stream.readPosition;
    stream.availableEnd = track.windowEnd;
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

// Closes what the track had open, then opens the named file; the extension decides between MP3 and
// WAV, and a name without one counts as MP3. The loop name is stored even when the open fails.
// Returns 1 on success, else 0.
int S_OpenMusicStream(int index, int loadWhole, const char* name, const char* loop) {
    musicTrack_t& track = Track(index);
    // The names may be the stored loop name itself: copy through local buffers.
    char loopCopy[MUSIC_NAME_CHARS];
    Jx_strncpyz(loopCopy, loop, sizeof(loopCopy));
    char file[MUSIC_NAME_CHARS];
    Jx_strncpyz(file, name, 60);
    Jx_strncpyz(music.loopName, loopCopy, sizeof(music.loopName));
    Path_AddDefaultExtension(file, sizeof(file), ".mp3");
    CloseFile(track);
    track.isMp3 = 0;
    if (file[0] == '\0') {
        return 0;
    }
    // A block of the same name is kept, so starting a level's music again needs no second read.
    if (track.wholeFile != nullptr && Str_ICompare(track.wholeName, file) != 0) {
        FreeWholeFile(track);
    }
    if (EndsWithMp3(file)) {
        return OpenMp3(track, loadWhole, file);
    }
    return OpenWav(track, file);
}

// Fills the ring from its present end up to RAW_RING_SAMPLES beyond the current sound time.
// Returns 1 only when an explicit track has ended and its loop file is not found, which
// S_MusicFrame answers with a new start; other outcomes, failures included, return 0.
int S_StreamMusicSamples(int index, int overwrite, float volume) {
    musicTrack_t& track = Track(index);
    // The fade is stepped before the early returns, because the dynamic player reads fadeVolume
    // afterwards to learn whether a fade-out is over.
    volume = FadedVolume(track, volume);
    if (track.file == 0) {
        return 0;
    }
    // Goes half the way to the wanted volume on each call, which avoids clicks: from 0.25 towards
    // 1 it gives 0.625, then 0.8125.
    track.smoothedVolume = (volume + track.smoothedVolume) * 0.5f;
    // At zero volume nothing is read, so the track waits at its place instead of playing on
    // unheard.
    if (track.smoothedVolume <= 0) {
        return 0;
    }
    // When the ring has run dry its end lies in the past; filling must begin at the current time.
    snd.rawend = std::max(snd.rawend, snd.soundtime);
    const std::int32_t frameBytes = track.width * track.channels;
    if (frameBytes <= 0 || dma.speed <= 0) {
        return 0;
    }
    while (snd.rawend < snd.soundtime + RAW_RING_SAMPLES) {
        // Free ring slots at the output rate, turned into source samples below: 1000 free slots at
        // 44100 take 500 samples of a 22050 file. The product is formed in 64 bits so that it
        // cannot overflow.
        const std::int64_t room = static_cast<std::int64_t>(snd.soundtime) - snd.rawend + RAW_RING_SAMPLES;
        std::int64_t samples = std::min<std::int64_t>(room * track.rate / dma.speed, track.samplesLeft);
        const std::int32_t cap = track.isMp3 ? MP3_READ_BYTES : WAV_READ_BYTES;
        // Keeps one pass within the buffer: 1024 samples for an MP3, 7500 for 16-bit stereo WAV.
        samples = std::min<std::int64_t>(samples, cap / frameBytes);
        // A ring slot too few for one source sample: the rest waits for the next frame.
        if (samples <= 0) {
            break;
        }
        const auto bytes = static_cast<std::int32_t>(samples * frameBytes);
        bool ended = false;
        if (track.isMp3) {
            if (track.file != MUSIC_IN_MEMORY) {
                FeedStreamedMp3(track);
            }
            const std::int32_t offset = track.sound.iSamples - track.samplesLeft;
            // The count is in 16-bit values, not bytes or stereo samples: 1024 samples are 4096
            // bytes and 2048 values. A result of 0 marks the end of the stream.
            ended = MP3Stream_FillChannelWindow(track.channel, offset, bytes / 2, streamBuffer, true) == 0;
        } else if (FS_ReadBlocks(streamBuffer, 1, bytes, track.file) != bytes) {
            Com_Print("^1StreamedRead failure on music track\n");
            S_EndBackgroundTrack();
            return 0;
        }
        S_RawSamples(static_cast<int>(samples), track.rate, track.width, track.channels, streamBuffer,
                     track.smoothedVolume, overwrite);
        track.samplesLeft -= static_cast<std::int32_t>(samples);
        if (track.samplesLeft == 0 || ended) {
            // A dynamic piece starts over in memory; an explicit track is replaced by its loop
            // file, opened in the same track, and the outer loop goes on filling the ring from it
            // without a gap.
            if (music.dynamicOn) {
                MP3Stream_Restart(track.channel);
                track.samplesLeft = track.sound.iSamples;
            } else {
                char loop[MUSIC_NAME_CHARS * 2];
                Jx_strncpyz(loop, music.loopName, sizeof(loop));
                Path_AddDefaultExtension(loop, sizeof(loop), ".mp3");
                if (!S_FileExists(loop)) {
                    return 1;
                }
                S_OpenMusicStream(index, 0, loop, loop);
            }
            // The loop file was found but did not open, so there is nothing left to stream.
            if (track.file == 0) {
                break;
            }
        }
    }
    return 0;
}

void S_RewindMusicTrack(int index) {
    musicTrack_t& track = Track(index);
    MP3Stream_Restart(track.channel);
    // Has to be reset together with the stream, since the decode offset is computed from it and
    // must start at 0 again.
    track.samplesLeft = track.sound.iSamples;
}

void S_SeekMusicTrack(int index, float seconds) {
    musicTrack_t& track = Track(index);
    // Samples already decoded belong to the old position, so the channel's window is emptied
    // before the jump. The sample offset afterwards counts from the new position, not from the
    // start of the piece.
    track.channel.iWindowFill = track.channel.iWindowStart = 0;
    MP3Stream_JumpToTime(track.channel, seconds);
    track.samplesLeft = track.sound.iSamples;
}

// Tries the intro as a file first and as a dynamic level second. The loop falls back to the intro
// when it is null, empty or not found. Null names are accepted, and dynamic play is off from the
// first line on, even if sound has not started.
void S_StartBackgroundTrack(const char* intro, const char* loop, int preloadOnly) {
    music.dynamicOn = 0;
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

    // A level is named without the extension the file names were given.
    const bool allowDynamic = s_cvars.allowDynamicMusic == nullptr || s_cvars.allowDynamicMusic->integer != 0;
    // With dynamic music turned off, such a level still gets music: its explore piece is played as
    // a plain looping file.
    if (!allowDynamic && Dms_IsLevelDynamic(music.resumeIntro)) {
        const std::string explore = Dms_TrackPath(MUSIC_EXPLORE);
        if (!explore.empty() && S_FileExists(explore.c_str())) {
            Jx_strncpyz(introName, explore.c_str(), sizeof(introName));
            Jx_strncpyz(loopName, explore.c_str(), sizeof(loopName));
        }
    }
    // Only a name with a folder in it can be an explicit file; a bare name goes on to the level
    // lookup.
    if (std::strchr(introName, '/') != nullptr && S_FileExists(introName)) {
        const char* playLoop = S_FileExists(loopName) ? loopName : introName;
        Com_DevPrint("S_StartBackgroundTrack: Found/using non-dynamic music track '%s' (loop: '%s')\n", introName,
                     playLoop);
        Track(MUSIC_EXPLICIT).smoothedVolume = 0.25f;
        S_OpenMusicStream(MUSIC_EXPLICIT, 0, introName, playLoop);
    } else if (Dms_IsLevelDynamic(music.resumeIntro)) {
        const std::string name = Dms_DescribeLevel();
        Jx_strncpyz(music.dynamicSetName, name.c_str(), sizeof(music.dynamicSetName));
        for (int i = 0; i < MUSIC_EXPLICIT; ++i) {
            musicTrack_t& track = Track(i);
            const std::string path = Dms_TrackPath(i);
            track.available = 0;
            // A piece already in memory under this name needs no check on disk.
            if (!path.empty() && ((track.wholeFile != nullptr && Str_ICompare(track.wholeName, path.c_str()) == 0) ||
                                  S_FileExists(path.c_str()))) {
                track.available = S_OpenMusicStream(i, 1, path.c_str(), loopName);
            }
            // A piece that failed to open must not keep its block, which would only take up
            // memory.
            if (!track.available) {
                FreeWholeFile(track);
            }
        }
        // Covers the fade copy and the explicit track too, so no fade or pending return from an
        // earlier start carries over.
        for (musicTrack_t& track : music.tracks) {
            track.active = track.returnPending = 0;
            track.smoothedVolume = 0.25f;
        }
        // The player moves between these two, so a set lacking either is turned off entirely; the
        // other pieces are optional.
        if (Track(MUSIC_EXPLORE).available && Track(MUSIC_ACTION).available) {
            Com_DevPrint("S_StartBackgroundTrack: Found dynamic music tracks\n");
            music.dynamicOn = 1;
            music.requestedState = music.currentState = MUSIC_EXPLORE;
            musicTrack_t& explore = Track(MUSIC_EXPLORE);
            explore.active = 1;
            explore.fadeStart = Sys_TimeMsec(0);
            explore.fadeTarget = 255;
            explore.fadeVolume = 0;
        } else {
            Com_Print("^1Dynamic music did not have both 'action' and 'explore' versions, inhibiting...\n");
            S_EndBackgroundTrack();
        }
    } else if (introName[0] != '.') {
        Com_Print("^1Unable to find music \"%s\" as explicit track or dynamic music entry!\n", introName);
        S_EndBackgroundTrack();
    }
    // Ending the music keeps the loaded blocks, so a preloaded dynamic level later starts without
    // reading its files.
    if (preloadOnly) {
        S_EndBackgroundTrack();
    }
}

// Stops play but frees no memory: tracks in memory lose only their marker, and wholeFile stays for
// the next start. S_FreeMusicTracks releases the blocks.
void S_EndBackgroundTrack() {
    for (musicTrack_t& track : music.tracks) {
        if (track.file != MUSIC_IN_MEMORY) {
            CloseFile(track);
        }
        track.file = 0;
        track.isMp3 = 0;
    }
    music.dynamicOn = 0;
    // The next S_StreamMusicSamples raises this to the current sound time, so new music does not
    // queue behind the old.
    snd.rawend = 0;
}

void S_FreeMusicTracks() {
    S_EndBackgroundTrack();
    // Only the tracks below MUSIC_EXPLICIT own their blocks. The fade track may hold a copied
    // pointer to one of them, and freeing it as well would free that block twice.
    for (int i = 0; i < MUSIC_EXPLICIT; ++i) {
        FreeWholeFile(Track(i));
    }
}

void S_ResumeBackgroundTrack() {
    if (!snd.soundStarted || snd.soundMuted) {
        return;
    }
    // A dynamic start resets the request to explore, so the game's request is saved here and put
    // back afterwards; the player then moves to it by its usual transitions.
    const std::int32_t requested = music.requestedState;
    char intro[MUSIC_NAME_CHARS];
    char loop[MUSIC_NAME_CHARS];
    Jx_strncpyz(intro, music.resumeIntro, sizeof(intro));
    Jx_strncpyz(loop, music.resumeLoop, sizeof(loop));
    S_StartBackgroundTrack(intro, loop, 0);
    if (music.requestedState != requested) {
        music.requestedState = requested;
        if (s_cvars.debugDynamic != nullptr && s_cvars.debugDynamic->integer != 0) {
            const char* name = S_MusicStateName(requested, true);
            Com_Print("^6S_SetDynamicMusicState( Request: \"%s\" )\n", name != nullptr ? name : "<unknown>");
        }
    }
}

void S_MusicFrame() {
    if (music.dynamicOn) {
        S_DynamicMusicFrame();
        return;
    }
    const float volume = s_cvars.musicVolume != nullptr ? s_cvars.musicVolume->number : 0.25f;
    // The loop name is not a file, so it goes through a full start, which can also take it as a
    // level name.
    if (S_StreamMusicSamples(MUSIC_EXPLICIT, 1, volume) == 1) {
        char loop[MUSIC_NAME_CHARS];
        Jx_strncpyz(loop, music.loopName, sizeof(loop));
        S_StartBackgroundTrack(loop, loop, 0);
    }
}

const char* S_BackgroundLoopName() {
    return Track(MUSIC_EXPLICIT).file != 0 || music.dynamicOn ? music.loopName : "";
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
