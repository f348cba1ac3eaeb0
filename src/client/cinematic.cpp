// The cinematic player: records of open videos, their clocks and the chunk walk that feeds the RoQ decoder.
// Only one video decodes at a time; the decoder's buffers belong to the current handle, and advancing
// another handle rewinds it.
#include "client/cinematic.h"

#include "client/client.h"
#include "client/console.h"
#include "client/renderer.h"
#include "client/roq_decoder.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/strings/strings.h"
#include "platform/sys.h"
#include "sound/sound.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int DEFAULT_EDGE = 512;      // the decoded size assumed before the stream info arrives
constexpr int UPLOAD_LIMIT = 256;      // texture edge of renderers that cannot take larger ones
constexpr int HEADER_BYTES = 16;       // the file header and the first chunk's header
constexpr int FIRST_CHUNK_PLAYED = 24; // bytes counted as played when the first chunk is read
constexpr std::int32_t SURFACE_PAUSE_MSEC = 100;

// One video's slot. A record is free exactly when fileName is empty, so assigning {} both clears
// and frees it; whoever does that has to close the file first, as FreeRecord does.
struct cinematic_t {
    char fileName[256];
    std::int32_t width, height;             // decoded size, pixels
    std::int32_t uploadWidth, uploadHeight; // texture size, pixels
    std::int32_t x, y, drawWidth, drawHeight;
    bool looping, holdAtEnd, dirty, fullScreen, silent, onSurface;
    fshandle_t file;
    std::int32_t fileLength;
    std::int32_t status;
    std::uint32_t startTime, lastTime; // scaled ms
    std::int32_t framesDue;
    std::int32_t framesPerSecond;
    std::int32_t bytesPlayed;
    // Type, size and argument describe the chunk to decode next: each read takes a chunk's body
    // together with the header that follows it.
    std::int32_t chunkType;
    std::int32_t chunkSize;
    std::uint16_t chunkArgument;
    std::int32_t framesDecoded; // -1 before the first stream info
    std::int32_t extraChunks;   // chunks of a packet still to decode at once
    // Governs videos on surfaces when r_inGameVideo is off. It starts at the cvar's value,
    // CIN_PushFrameToRenderer counts it down to -2 as it uploads changed frames, and from there
    // CIN_AdvanceVideo no longer decodes. Full-screen videos start at 1.
    std::int32_t surfacePlayCounter;
    const std::uint32_t* frame; // newest decoded frame, or null
};

// current is the handle whose stream the decoder holds, fullScreen the one that fills the screen;
// -1 means none for both. The buffers exist once and are shared by all records, so a second handle
// cannot decode without taking over from the first.
struct CinematicState {
    cinematic_t records[MAX_CINEMATICS]{};
    std::int32_t current = -1;
    std::int32_t fullScreen = -1;
    std::unique_ptr<roqDecoder_t> decoder = std::make_unique<roqDecoder_t>(); // zeroed
    // A block of its own, so that the sanitizers see a read past its end.
    std::unique_ptr<std::uint8_t[]> chunk = std::make_unique<std::uint8_t[]>(ROQ_MAX_CHUNK + ROQ_CHUNK_HEADER);
    std::int16_t sound[ROQ_MAX_SOUND_PAIRS * 2]{};
    std::uint32_t resampled[UPLOAD_LIMIT * UPLOAD_LIMIT]{};
};

CinematicState& State() {
    static CinematicState state;
    return state;
}

bool ValidHandle(std::int32_t handle) {
    return handle >= 0 && handle < MAX_CINEMATICS;
}

bool IsFree(const cinematic_t& record) {
    return record.fileName[0] == '\0';
}

// Game time: at timescale 0.5 a real 10000 ms gives 5000. Because the whole clock is multiplied, a
// changed timescale makes it jump forward or back, and CIN_AdvanceVideo therefore compares times
// through signed differences.
std::uint32_t ScaledNow() {
    return static_cast<std::uint32_t>(static_cast<double>(Sys_TimeMsec(0)) * Cvar_NumberOf("timescale"));
}

// Low byte first, whatever the machine: 0x84 0x10 reads as 0x1084.
std::uint16_t ReadWord(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The size takes three bytes, so it cannot come out negative: 0x00 0x10 0x01 gives 0x11000, or
// 69632. Byte 5 is not read. ChunkFits has to pass before the size is used for a read.
void ReadChunkHeader(cinematic_t& record, const std::uint8_t* header) {
    record.chunkType = ReadWord(header);
    record.chunkSize = static_cast<std::int32_t>(ReadWord(header + 2) | (header[4] << 16));
    record.chunkArgument = ReadWord(header + 6);
}

// A chunk the shared buffer cannot hold, or a second file header, ends the stream.
bool ChunkFits(const cinematic_t& record) {
    return record.chunkSize <= ROQ_MAX_CHUNK && record.chunkType != ROQ_FILE_SIGNATURE;
}

// The file header and first chunk header, as at the start and at every rewind. False when it is no RoQ.
bool ReadFileHeader(cinematic_t& record) {
    std::uint8_t header[HEADER_BYTES] = {};
    if (FS_Read(header, HEADER_BYTES, record.file) != HEADER_BYTES || ReadWord(header) != ROQ_FILE_SIGNATURE) {
        return false;
    }
    record.startTime = record.lastTime = ScaledNow();
    record.bytesPlayed = FIRST_CHUNK_PLAYED;
    // A rate of 0 would keep framesDue at 0 for good, so 30 is used instead.
    const std::int32_t rate = ReadWord(header + 6);
    record.framesPerSecond = rate != 0 ? rate : 30;
    // -1 makes StreamInfo take the picture size again and makes DecodeChunk refuse codebooks and
    // frames until it has.
    record.framesDecoded = -1;
    ReadChunkHeader(record, header + ROQ_FILE_HEADER);
    if (!ChunkFits(record)) {
        Com_Print("roq_size>65536||roq_id==0x1084\n");
        return false;
    }
    return true;
}

// Starts the file over on the same handle. The status tells the outcome: FMV_LOOPED after a good
// header, FMV_EOF otherwise. Clearing frame is what lets LoopOrEnd see whether the new pass has
// shown anything.
void Rewind(cinematic_t& record) {
    FS_Seek(record.file, 0, FS_SEEK_START);
    record.extraChunks = 0;
    if (!ReadFileHeader(record)) {
        record.status = FMV_EOF;
        return;
    }
    record.frame = nullptr;
    record.status = FMV_LOOPED;
}

// The end of a looping video starts it again, unless the pass just played showed no frame: such a file
// would rewind and read itself again without end, showing nothing.
void LoopOrEnd(cinematic_t& record) {
    if (record.frame == nullptr) {
        record.status = FMV_EOF;
        record.looping = false;
        return;
    }
    Rewind(record);
}

void FreeRecord(std::int32_t handle) {
    cinematic_t& record = State().records[handle];
    if (record.file != 0) {
        FS_CloseHandle(record.file);
    }
    record = {};
    if (State().current == handle) {
        State().current = -1;
    }
    if (State().fullScreen == handle) {
        State().fullScreen = -1;
    }
}

// Closes a video and frees its record; a full-screen one hands the screen back and starts "nextmap".
void Shutdown(std::int32_t handle) {
    cinematic_t& record = State().records[handle];
    // The screen is handed back only if the video still owns it. A held video is FMV_IDLE, so stop
    // and stopAll set FMV_EOF before they come here; without that this block would be skipped.
    if (record.fullScreen && record.status != FMV_IDLE && cls.state == CP_CINEMATIC) {
        cls.state = CP_DISCONNECTED;
        const char* next = Cvar_TextOf("nextmap");
        if (next[0] != '\0') {
            char line[MAX_CVAR_VALUE_STRING + 2];
            Com_sprintf(line, sizeof(line), "%s\n", next);
            Cbuf_ExecuteText(EXEC_QUEUE, line);
            Cvar_Assign("nextmap", "");
        }
    }
    if (record.frame != nullptr && record.status != FMV_IDLE) {
        Com_DevPrint("finished cinematic\n");
    }
    FreeRecord(handle);
}

void StreamInfo(cinematic_t& record, const std::uint8_t* body) {
    // The first stream info of a pass fixes the picture size and restarts the clock, so that time
    // spent before it does not count as playing time. A short chunk, or a size the decoder
    // refuses, ends the stream.
    if (record.framesDecoded == -1) {
        const std::int32_t width = ReadWord(body);
        const std::int32_t height = ReadWord(body + 2);
        if (record.chunkSize < 8 || !RoQ_SetPictureSize(State().decoder.get(), width, height)) {
            record.status = FMV_EOF;
            return;
        }
        record.width = width;
        record.height = height;
        record.uploadWidth = width;
        record.uploadHeight = height;
        if (cls.videoConfig.maxTextureSize <= UPLOAD_LIMIT) {
            record.uploadWidth = std::min(width, UPLOAD_LIMIT);
            record.uploadHeight = std::min(height, UPLOAD_LIMIT);
            if (width != UPLOAD_LIMIT || height != UPLOAD_LIMIT) {
                Com_Print("HACK: approxmimating cinematic for Rage Pro or Voodoo\n");
            }
        }
        record.startTime = record.lastTime = ScaledNow();
    }
    if (record.framesDecoded != 1) {
        record.framesDecoded = 0;
    }
}

void PlaySound(const cinematic_t& record, std::span<const std::uint8_t> body) {
    if (record.silent) {
        return;
    }
    if (record.chunkType == ROQ_SOUND_STEREO && record.framesDecoded <= 0) {
        S_FrameUpdate();
        S_AlignRawSamples();
    }
    const std::int32_t pairs =
        RoQ_DecodeSound(static_cast<std::uint16_t>(record.chunkType), record.chunkArgument, body, State().sound);
    if (pairs > 0) {
        // Overwritten, not added: the raw ring is not cleared behind the mixer, so added samples would pile
        // onto what the ring held one lap earlier.
        S_RawSamples(pairs, ROQ_SOUND_RATE, 2, 2, reinterpret_cast<const std::uint8_t*>(State().sound),
                     Cvar_NumberOf("s_volume"), 1);
    }
}

// One chunk by its type; false when the stream is corrupt.
bool DecodeChunk(cinematic_t& record, std::span<const std::uint8_t> body) {
    roqDecoder_t* decoder = State().decoder.get();
    switch (record.chunkType) {
    case ROQ_STREAM_INFO: StreamInfo(record, body.data()); return record.status != FMV_EOF;
    case ROQ_CODEBOOK: return record.framesDecoded >= 0 && RoQ_DecodeCodebook(decoder, record.chunkArgument, body);
    case ROQ_QUAD_FRAME: {
        if (record.framesDecoded < 0) {
            return false;
        }
        const bool intact = RoQ_DecodeFrame(decoder, record.chunkArgument, body);
        record.frame = RoQ_LatestFrame(*decoder);
        ++record.framesDecoded;
        record.dirty = true;
        return intact;
    }
    case ROQ_JPEG_FRAME: return true;
    case ROQ_SOUND_MONO:
    case ROQ_SOUND_STEREO: PlaySound(record, body); return true;
    // A packet only wraps other chunks. Setting chunkSize to 0 tells ProcessChunks that the body
    // was not consumed, so it goes on with the chunks inside; the argument is how many of them are
    // decoded in the same call.
    case ROQ_PACKET: record.extraChunks = record.chunkArgument; [[fallthrough]];
    case ROQ_SKIP: record.chunkSize = 0; return true;
    default: return false;
    }
}

// Holding wins over looping when both are set. FMV_IDLE keeps the record, its open file and its
// last frame, so the picture can still be drawn.
void EndOfFile(cinematic_t& record) {
    if (record.holdAtEnd) {
        record.status = FMV_IDLE;
    } else if (record.looping) {
        LoopOrEnd(record);
    } else {
        record.status = FMV_EOF;
    }
}

// Reads and decodes the current chunk (and, inside a packet, the chunks that belong to it).
void ProcessChunks(cinematic_t& record) {
    CinematicState& state = State();
    for (;;) {
        // One read fetches the body and the next chunk's header. ChunkFits limits chunkSize to
        // ROQ_MAX_CHUNK, so the sum is at most the size of the chunk buffer.
        const std::int32_t wanted = record.chunkSize + ROQ_CHUNK_HEADER;
        const std::int32_t got =
            record.bytesPlayed >= record.fileLength ? 0 : FS_Read(state.chunk.get(), wanted, record.file);
        if (record.bytesPlayed >= record.fileLength || got < record.chunkSize) {
            EndOfFile(record);
            return;
        }
        const std::span<const std::uint8_t> body(state.chunk.get(), static_cast<std::size_t>(record.chunkSize));
        const std::int32_t sizeRead = record.chunkSize;
        if (!DecodeChunk(record, body)) {
            record.status = FMV_EOF;
            return;
        }
        if (record.chunkSize != sizeRead) {
            // A packet or skip chunk holds the chunks that follow: the next header is its body's start.
            if (got < ROQ_CHUNK_HEADER) {
                EndOfFile(record);
                return;
            }
            // Steps the file back to just after the first 8 bytes of the body. For a packet of
            // 1000 bytes, 1008 were read, the seek is 8 - 1008 = -1000, and the first inner header
            // lies at the start of the buffer.
            FS_Seek(record.file, ROQ_CHUNK_HEADER - got, FS_SEEK_HERE);
        }
        const std::int32_t consumed = record.chunkSize + ROQ_CHUNK_HEADER;
        if (record.chunkSize == sizeRead && got < wanted) {
            // No header follows: the stream ends after this chunk.
            record.bytesPlayed = record.fileLength;
            record.extraChunks = 0;
            return;
        }
        ReadChunkHeader(record, state.chunk.get() + record.chunkSize);
        if (!ChunkFits(record)) {
            Com_Print("roq_size>65536||roq_id==0x1084\n");
            record.status = FMV_EOF;
            if (record.looping) {
                LoopOrEnd(record);
            }
            return;
        }
        // With an argument of 2, the packet leaves extraChunks at 2; it falls to 1 and the first
        // inner chunk is decoded, then to 0 and the second is decoded, and the call returns.
        if (record.extraChunks > 0 && record.status != FMV_EOF) {
            --record.extraChunks;
            record.bytesPlayed += consumed;
            continue;
        }
        record.bytesPlayed += consumed;
        return;
    }
}

// Hands the decoder to another video. What the previous one decoded is of no use to this stream,
// whose frames build on earlier ones, so it restarts from its file header rather than resuming.
void MakeCurrent(std::int32_t handle) {
    CinematicState& state = State();
    if (state.current == handle) {
        return;
    }
    state.current = handle;
    cinematic_t& record = state.records[handle];
    record.status = FMV_EOF;
    Rewind(record);
}

// A name with a slash of either kind is used as it stands, and a bare one is looked for under
// video: "intro" becomes "video/intro.roq".
void BuildPath(const char* name, char* path, int size) {
    if (std::strpbrk(name, "/\\") != nullptr) {
        Jx_strncpyz(path, name, size);
    } else {
        Com_sprintf(path, size, "video/%s", name);
    }
    Path_AddDefaultExtension(path, size, ".roq");
}

// The 256x256 picture of a video larger than the renderer's textures.
const std::uint32_t* Resample(const cinematic_t& record) {
    std::uint32_t* out = State().resampled;
    const std::uint32_t* in = record.frame;
    // A 512 by 512 video gives steps of 2 and 2, a 512 by 256 one 2 and 1; these two cases are
    // averaged, and other ratios take single pixels. The floor of 1 covers an edge below 256.
    const int xm = std::max(1, record.width / UPLOAD_LIMIT);
    const int ym = std::max(1, record.height / UPLOAD_LIMIT);
    // Clamps to the last column and row, so an edge shorter than 256 repeats its border pixels
    // instead of reading past the frame.
    const auto at = [&](int column, int row) {
        column = std::min(column, record.width - 1);
        row = std::min(row, record.height - 1);
        return in[static_cast<std::size_t>(row) * record.width + column];
    };
    const auto average = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, int shift) {
        std::uint32_t result = 0;
        // Each 8-bit channel is summed apart, so no carry spills into its neighbour: 10, 20, 30
        // and 40 with a shift of 2 give 100 >> 2 = 25. The two-pixel case passes two zeros and a
        // shift of 1.
        for (int channel = 0; channel < 32; channel += 8) {
            const std::uint32_t sum =
                ((a >> channel) & 255) + ((b >> channel) & 255) + ((c >> channel) & 255) + ((d >> channel) & 255);
            result |= ((sum >> shift) & 255) << channel;
        }
        return result;
    };
    for (int row = 0; row < UPLOAD_LIMIT; ++row) {
        for (int column = 0; column < UPLOAD_LIMIT; ++column) {
            std::uint32_t& pixel = out[row * UPLOAD_LIMIT + column];
            if (xm == 2 && ym == 2) {
                pixel = average(at(column * 2, row * 2), at(column * 2 + 1, row * 2), at(column * 2, row * 2 + 1),
                                at(column * 2 + 1, row * 2 + 1), 2);
            } else if (xm == 2 && ym == 1) {
                pixel = average(at(column * 2, row), at(column * 2 + 1, row), 0, 0, 1);
            } else {
                pixel = at(column * xm, row * ym);
            }
        }
    }
    return out;
}

cinematic_t* OpenRecord(std::int32_t handle) {
    if (!ValidHandle(handle) || IsFree(State().records[handle]) || State().records[handle].status == FMV_EOF) {
        return nullptr;
    }
    return &State().records[handle];
}

} // namespace

std::int32_t trFMV::play(const char* name, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                         std::int32_t flags) {
    CinematicState& state = State();
    char path[256];
    BuildPath(name, path, sizeof(path));
    // A file that is already open is shared: the caller gets the existing handle, and its own
    // extents and flags are not applied. Full-screen play skips this and opens a record of its
    // own.
    if ((flags & CIN_FULLSCREEN) == 0) {
        for (std::int32_t handle = 0; handle < MAX_CINEMATICS; ++handle) {
            if (!IsFree(state.records[handle]) && Str_ICompare(state.records[handle].fileName, path) == 0) {
                return handle;
            }
        }
    }
    Com_DevPrint("SCR_PlayCinematic( %s )\n", name);
    // The decoder is wiped for the new video, so whichever handle was current loses its state.
    // Setting current to the new handle, or to -1 when the opening fails, causes that other video
    // to rewind at its next advance.
    std::memset(state.decoder.get(), 0, sizeof(roqDecoder_t));

    std::int32_t handle = 0;
    while (handle < MAX_CINEMATICS && !IsFree(state.records[handle])) {
        ++handle;
    }
    if (handle == MAX_CINEMATICS) {
        Com_RaiseError(ERRLVL_DROP, "CIN_HandleForVideo: none free");
    }
    state.current = handle;
    cinematic_t& record = state.records[handle];
    record = {};
    Jx_strncpyz(record.fileName, path, sizeof(record.fileName));
    record.fileLength = FS_FOpenFileRead(path, &record.file, true);
    if (record.fileLength <= 0) {
        Com_DevPrint("cinematic failed to open %s\n", name);
        FreeRecord(handle);
        return -1;
    }
    record.x = x;
    record.y = y;
    record.drawWidth = width;
    record.drawHeight = height;
    record.dirty = true;
    record.looping = (flags & CIN_LOOP) != 0;
    record.width = record.height = DEFAULT_EDGE;
    record.uploadWidth = record.uploadHeight = DEFAULT_EDGE;
    record.holdAtEnd = (flags & CIN_HOLD) != 0;
    record.fullScreen = (flags & CIN_FULLSCREEN) != 0;
    record.silent = (flags & CIN_SILENT) != 0;
    record.onSurface = (flags & CIN_SURFACE) != 0;
    record.surfacePlayCounter = 1;
    if (record.fullScreen) {
        CL_SendModuleCommand(cls.uiVm, UIC_SHOW_MENU, 0);
    } else {
        record.surfacePlayCounter = Cvar_IntegerOf("r_inGameVideo");
    }
    if (!ReadFileHeader(record)) {
        Com_DevPrint("trFMV::play(), invalid RoQ ID\n");
        FreeRecord(handle);
        return -1;
    }
    record.status = FMV_PLAY;
    Com_DevPrint("trFMV::play(), playing %s\n", name);
    // The client state changes only after the header has proved good, so a file that is no RoQ
    // leaves the state as it was.
    if (record.fullScreen) {
        cls.state = CP_CINEMATIC;
    }
    Con_Close();
    S_AlignRawSamples();
    return handle;
}

std::int32_t CIN_AdvanceVideo(std::int32_t handle) {
    cinematic_t* record = OpenRecord(handle);
    if (record == nullptr) {
        return FMV_EOF;
    }
    MakeCurrent(handle);
    if (record->surfacePlayCounter < -1) {
        return record->status;
    }
    if (record->fullScreen && cls.state != CP_CINEMATIC) {
        return record->status;
    }
    if (record->status == FMV_IDLE) {
        return FMV_IDLE;
    }
    const std::uint32_t now = ScaledNow();
    if (record->onSurface) {
        const std::int32_t gap = static_cast<std::int32_t>(now - record->lastTime);
        // Time in which a surface was not advanced is taken out of the playing time. With lastTime
        // 5000 and now 5400, startTime moves on by 400 and the video resumes where it was instead
        // of decoding the frames in between.
        if (std::abs(gap) > SURFACE_PAUSE_MSEC) {
            record->startTime += static_cast<std::uint32_t>(gap);
        }
    }
    const auto due = [&]() {
        // 500 ms at 30 frames a second gives 500 * 30 / 1000 = 15. The inner cast lets an elapsed
        // time below zero count as negative, and the 64-bit product does not overflow after hours
        // of play. now is fixed for the call, while startTime is read afresh each time.
        return static_cast<std::int32_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(now - record->startTime)) *
                                         record->framesPerSecond / 1000);
    };
    record->framesDue = due();
    // "Less than", not "differs": a clock that falls back (timescale lowered) must not decode without end.
    while (record->framesDecoded < record->framesDue && (record->status == FMV_PLAY || record->status == FMV_LOOPED)) {
        const std::uint32_t startBefore = record->startTime;
        ProcessChunks(*record);
        // Stream info and rewind both move startTime, so the target is worked out again; with the
        // old one, a restarted video would race to catch up.
        if (record->startTime != startBefore) {
            record->framesDue = due();
        }
        if (record->status == FMV_LOOPED) {
            record->status = FMV_PLAY;
        }
    }
    record->lastTime = now;
    if (record->status == FMV_EOF && record->looping) {
        LoopOrEnd(*record);
    }
    if (record->status == FMV_LOOPED) {
        record->status = FMV_PLAY;
    }
    if (record->status == FMV_EOF) {
        // Freed even without a frame, so that a broken full-screen video hands the screen back.
        Shutdown(handle);
        // The constant is returned because Shutdown has cleared the record that the pointer refers
        // to.
        return FMV_EOF;
    }
    return record->status;
}

std::int32_t trFMV::stop(std::int32_t handle) {
    cinematic_t* record = OpenRecord(handle);
    if (record == nullptr) {
        return FMV_EOF;
    }
    Com_DevPrint("trFMV::stop(), closing %s\n", record->fileName);
    State().current = handle;
    if (record->fullScreen && cls.state != CP_CINEMATIC) {
        return record->status;
    }
    // A video stopped before its first frame still holds its file: free it all the same.
    record->status = FMV_EOF;
    Shutdown(handle);
    return FMV_EOF;
}

void trFMV::stopAll() {
    for (std::int32_t handle = 0; handle < MAX_CINEMATICS; ++handle) {
        if (!IsFree(State().records[handle])) {
            State().records[handle].status = FMV_EOF;
            Shutdown(handle);
        }
    }
}

void CIN_DrawCinematic(std::int32_t handle) {
    if (!ValidHandle(handle) || IsFree(State().records[handle]) || State().records[handle].status == FMV_EOF ||
        State().records[handle].frame == nullptr) {
        return;
    }
    cinematic_t& record = State().records[handle];
    if (record.dirty && (record.width != record.uploadWidth || record.height != record.uploadHeight)) {
        re.drawRawImage(record.x, record.y, record.drawWidth, record.drawHeight, UPLOAD_LIMIT, UPLOAD_LIMIT,
                        reinterpret_cast<const std::uint8_t*>(Resample(record)), handle, 1);
    } else {
        re.drawRawImage(record.x, record.y, record.drawWidth, record.drawHeight, record.uploadWidth,
                        record.uploadHeight, reinterpret_cast<const std::uint8_t*>(record.frame), handle,
                        record.dirty ? 1 : 0);
    }
    record.dirty = false;
}

void CIN_SetExtents(std::int32_t handle, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    cinematic_t* record = OpenRecord(handle);
    if (record == nullptr) {
        return;
    }
    record->x = x;
    record->y = y;
    record->drawWidth = width;
    record->drawHeight = height;
    record->dirty = true;
}

void CIN_PushFrameToRenderer(std::int32_t handle) {
    if (!ValidHandle(handle) || State().records[handle].frame == nullptr) {
        return;
    }
    cinematic_t& record = State().records[handle];
    // With r_inGameVideo at 0 the counter starts at 0, so the first changed frame takes it to -1
    // and the second to -2. There dirty is cleared, and the picture stays still because
    // CIN_AdvanceVideo stops decoding.
    if (record.surfacePlayCounter <= 0 && record.dirty) {
        if (record.surfacePlayCounter > -2) {
            --record.surfacePlayCounter;
        }
        if (record.surfacePlayCounter <= -2) {
            record.dirty = false;
        }
    }
    re.uploadCinematic(record.uploadWidth, record.uploadHeight, reinterpret_cast<const std::uint8_t*>(record.frame),
                       handle, record.dirty ? 1 : 0);
    if (Cvar_IntegerOf("r_inGameVideo") == 0 && record.surfacePlayCounter == 1) {
        record.surfacePlayCounter = 0;
    }
}

std::int32_t CIN_FullScreenHandle() {
    return State().fullScreen;
}

void SCR_DrawCinematic() {
    if (State().fullScreen >= 0) {
        CIN_DrawCinematic(State().fullScreen);
    }
}

void SCR_RunCinematic() {
    if (State().fullScreen >= 0) {
        CIN_AdvanceVideo(State().fullScreen);
    }
}

void SCR_StopCinematic() {
    if (State().fullScreen >= 0) {
        trFMV::stop(State().fullScreen);
        State().fullScreen = -1;
        S_HaltAllSounds();
    }
}

void CL_PlayCinematic_f() {
    Com_DevPrint("CL_PlayCinematic_f\n");
    if (cls.state == CP_CINEMATIC) {
        SCR_StopCinematic();
    }
    const char* name = Cmd_ArgAt(1);
    const char* mode = Cmd_ArgAt(2);
    std::int32_t flags = CIN_FULLSCREEN;
    // Mode 1 or one of two fixed file names asks for a hold. Mode 2 adds the loop on top, so
    // "end.roq" with mode 2 carries both flags and EndOfFile lets the hold win.
    if (mode[0] == '1' || Str_ICompare(name, "demoend.roq") == 0 || Str_ICompare(name, "end.roq") == 0) {
        flags = CIN_FULLSCREEN | CIN_HOLD;
    }
    if (mode[0] == '2') {
        flags |= CIN_LOOP;
    }
    S_HaltAllSounds();
    const std::int32_t handle = trFMV::play(name, 0, 0, 640, 480, flags);
    State().fullScreen = handle;
    if (handle < 0) {
        Com_Print("^1PlayCinematic(): Failed to open \"%s\"\n", name);
        return;
    }
    // Decodes until the first frame is there, so that a picture can be drawn as soon as the
    // command returns.
    while (State().records[handle].frame == nullptr && State().records[handle].status == FMV_PLAY) {
        // A clock that has not moved yet decodes nothing: let at least the first frame become due.
        const std::int32_t status = CIN_AdvanceVideo(handle);
        // CIN_AdvanceVideo may have freed the record, which sets fullScreen to -1; the loop has to
        // stop before it touches the record again.
        if (status != FMV_PLAY || State().fullScreen < 0) {
            break;
        }
        if (State().records[handle].frame == nullptr) {
            // At 30 frames a second each pass moves the start back 33 ms. With the clock standing
            // still, 33 * 30 / 1000 is 0 and 66 * 30 / 1000 is 1, so the second step back makes a
            // frame due. The floor of 1 keeps the division defined.
            State().records[handle].startTime -= 1000 / std::max(1, State().records[handle].framesPerSecond);
        }
    }
}
