// The AVI writer. The header is built twice, once with zero counts when the file opens and once with the
// final ones when it closes, and overwrites itself in place: both builds have the same length.
#include "client/avi_capture.h"

#include "client/client.h"
#include "client/renderer.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "sound/snd_dma.h"
#include "sound/sound.h"

#include <algorithm>
#include <cstring>

namespace {

// Records video frames and sound into an AVI file while the client runs. CL_AviOpen writes a
// provisional header and starts a second file for the index; CL_AviTakeFrame lends the renderer
// two buffers, and the CL_AviAdd calls append records, each with an index entry. Finish copies the
// index behind the records and rewrites the header with the final counts. When a file would pass
// the split limit, it is finished and a new one opened in the middle of an add call. The state
// lives in one global, capture, which CL_AviOpen resets.
constexpr int CHUNK_STACK_DEPTH = 16;
constexpr int PCM_BUFFER_BYTES = 44100;
constexpr int HEADER_BUFFER_BYTES = 1024;
constexpr int INDEX_ENTRY_BYTES = 16;
constexpr int COPY_BLOCK_BYTES = 2048;
constexpr std::int64_t DEFAULT_SPLIT_LIMIT = 2147483647; // what a RIFF file's 32-bit sizes can describe
constexpr std::uint32_t INDEX_KEYFRAME = 0x10;
constexpr std::uint32_t AVI_HAS_INDEX_INTERLEAVED = 0x110;

// The state of one capture. It outlives the closing of the file, since the blocks and the frame
// size may be taken over by the next open.
struct AviCapture {
    bool open = false;
    fshandle_t file = 0;
    char fileName[256] = {}; // kept whole: a split appends '_' to it
    // Counted by hand as data is written; index offsets, the split test and the final RIFF size
    // are all worked out from it.
    std::int64_t fileSize = 0;
    std::int64_t moviOffset = 0; // of the "movi" list's LIST tag
    std::int64_t moviSize = 0;
    // Holds the index entries in a file of their own until the end, because the index goes behind
    // the last record.
    fshandle_t indexFile = 0;
    std::int32_t indexEntries = 0;
    std::int32_t frameRate = 0;
    std::int32_t framePeriod = 0; // microseconds
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t videoFrames = 0;
    // The largest video record in bytes; audio records don't count.
    std::int32_t largestRecord = 0;
    bool motionJpeg = false;
    bool audio = false;
    std::int32_t channels = 0;
    std::int32_t sampleRate = 0;
    std::int32_t bitsPerSample = 0;
    std::int32_t bytesPerFrame = 0; // per sample frame
    // Counts audio records written, not sample frames; the header derives those from audioBytes.
    std::int32_t audioFrames = 0;
    std::int64_t audioBytes = 0;
    std::uint8_t pcm[PCM_BUFFER_BYTES] = {};
    std::int32_t pcmFill = 0;
    std::uint8_t* captureBlock = nullptr; // lent to the renderer; freed only outside its calls
    std::uint8_t* encodeBlock = nullptr;
};

// The header under construction, with its stack of open chunks.
struct HeaderBuilder {
    std::uint8_t bytes[HEADER_BUFFER_BYTES] = {};
    std::int32_t length = 0;
    std::int32_t stack[CHUNK_STACK_DEPTH] = {};
    std::int32_t depth = 0;

    void put(const void* data, std::int32_t size) {
        std::memcpy(bytes + length, data, static_cast<std::size_t>(size));
        length += size;
    }
    void u32(std::uint32_t value) {
        const std::uint8_t little[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        put(little, 4);
    }
    void u16(std::uint16_t value) {
        const std::uint8_t little[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
        put(little, 2);
    }
    void code(const char* fourCharacters) { put(fourCharacters, 4); }
    void start(const char* fourCharacters) {
        if (depth >= CHUNK_STACK_DEPTH) {
            Com_RaiseError(ERRLVL_DROP, "ERROR: Top of chunkstack breached");
        }
        stack[depth++] = length;
        code(fourCharacters);
        u32(0);
    }
    void end() {
        if (depth <= 0) {
            Com_RaiseError(ERRLVL_DROP, "ERROR: Bottom of chunkstack breached");
        }
        const std::int32_t offset = stack[--depth];
        // The size leaves out the tag and the size field itself, 8 bytes. The avih chunk starts at
        // 24 and ends at 88, so it gets 56.
        const std::uint32_t size = static_cast<std::uint32_t>(length - offset - 8);
        std::memcpy(bytes + offset + 4, &size, 4);
        // RIFF chunks begin on even offsets; the pad byte is not counted in the chunk's own size.
        if ((length & 1) != 0) {
            bytes[length++] = 0;
        }
    }
};

AviCapture capture;
// Kept outside capture, so that the reset in CL_AviOpen doesn't lose it.
std::int64_t splitLimit = DEFAULT_SPLIT_LIMIT;

void ReleaseBlocks() {
    Z_Free(capture.captureBlock);
    Z_Free(capture.encodeBlock);
    capture.captureBlock = nullptr;
    capture.encodeBlock = nullptr;
}

void CloseFiles() {
    if (capture.file != 0) {
        FS_CloseHandle(capture.file);
    }
    if (capture.indexFile != 0) {
        FS_CloseHandle(capture.indexFile);
    }
    capture.file = 0;
    capture.indexFile = 0;
}

// Every write is checked: a full disk ends the capture (closed first, so nothing retries it) with a drop.
void Write(fshandle_t handle, const void* data, std::int32_t size) {
    if (size > 0 && FS_Write(data, size, handle) != size) {
        // The blocks are not freed here, since the renderer may be using them. The next open or
        // CL_AviClose deals with them.
        capture.open = false;
        CloseFiles();
        Com_RaiseError(ERRLVL_DROP, "Failed to write avi file");
    }
}

// Leaves two chunks open, RIFF and the movi list, whose sizes Finish sets by hand. It also sets
// moviOffset: 212 without sound and 314 with it. Apart from the sound stream no field changes the
// length, so capture.audio must stay the same between the two builds.
void BuildHeader(HeaderBuilder& h) {
    const char* videoHandler = capture.motionJpeg ? "MJPG" : "\0\0\0\0";
    h.start("RIFF");
    h.code("AVI ");
    h.start("LIST");
    h.code("hdrl");
    h.start("avih");
    h.u32(static_cast<std::uint32_t>(capture.framePeriod));
    // An upper bound on the video bytes per second: the largest record at the full frame rate.
    h.u32(static_cast<std::uint32_t>(capture.largestRecord * capture.frameRate));
    h.u32(0);
    h.u32(AVI_HAS_INDEX_INTERLEAVED);
    h.u32(static_cast<std::uint32_t>(capture.videoFrames));
    h.u32(0);
    h.u32(capture.audio ? 2 : 1);
    h.u32(static_cast<std::uint32_t>(capture.largestRecord));
    h.u32(static_cast<std::uint32_t>(capture.width));
    h.u32(static_cast<std::uint32_t>(capture.height));
    for (int i = 0; i < 4; ++i) {
        h.u32(0);
    }
    h.end();

    h.start("LIST");
    h.code("strl");
    h.start("strh");
    h.code("vids");
    h.put(videoHandler, 4);
    h.u32(0); // flags
    h.u16(0); // priority
    h.u16(0); // language
    h.u32(0); // initial frames
    h.u32(1); // scale
    h.u32(static_cast<std::uint32_t>(capture.frameRate));
    h.u32(0); // start
    h.u32(static_cast<std::uint32_t>(capture.videoFrames));
    h.u32(static_cast<std::uint32_t>(capture.largestRecord));
    h.u32(0xffffffffu); // quality
    h.u32(0);           // sample size
    h.u16(0);
    h.u16(0);
    h.u16(static_cast<std::uint16_t>(capture.width));
    h.u16(static_cast<std::uint16_t>(capture.height));
    h.end();
    h.start("strf");
    h.u32(40);
    h.u32(static_cast<std::uint32_t>(capture.width));
    h.u32(static_cast<std::uint32_t>(capture.height));
    h.u16(1);
    h.u16(24);
    h.put(videoHandler, 4);
    // Raw frames take 3 bytes a pixel, so 640x480 gives 921600; for Motion JPEG one byte a pixel
    // is stated. Worked out in 64 bits so that the product can't overflow an int.
    const std::int64_t imageSize =
        static_cast<std::int64_t>(capture.width) * capture.height * (capture.motionJpeg ? 1 : 3);
    h.u32(static_cast<std::uint32_t>(imageSize));
    for (int i = 0; i < 4; ++i) {
        h.u32(0);
    }
    h.end();
    h.end();

    if (capture.audio) {
        h.start("LIST");
        h.code("strl");
        h.start("strh");
        h.code("auds");
        h.u32(0);
        h.u32(0);
        h.u16(0);
        h.u16(0);
        h.u32(0);
        // Rate divided by scale gives the sample frames per second: 16-bit stereo at 22050 Hz has
        // scale 4 and rate 88200. The stream length below is counted in the same unit.
        h.u32(static_cast<std::uint32_t>(capture.bytesPerFrame));
        h.u32(static_cast<std::uint32_t>(capture.bytesPerFrame * capture.sampleRate));
        h.u32(0);
        h.u32(static_cast<std::uint32_t>(capture.audioBytes / capture.bytesPerFrame));
        h.u32(0);
        h.u32(0xffffffffu);
        h.u32(static_cast<std::uint32_t>(capture.bytesPerFrame));
        for (int i = 0; i < 4; ++i) {
            h.u16(0);
        }
        h.end();
        h.start("strf");
        h.u16(1); // PCM
        h.u16(static_cast<std::uint16_t>(capture.channels));
        h.u32(static_cast<std::uint32_t>(capture.sampleRate));
        h.u32(static_cast<std::uint32_t>(capture.bytesPerFrame * capture.sampleRate));
        h.u16(static_cast<std::uint16_t>(capture.bytesPerFrame));
        h.u16(static_cast<std::uint16_t>(capture.bitsPerSample));
        h.u16(0);
        h.end();
        h.end();
    }
    h.end(); // hdrl

    capture.moviOffset = h.length;
    h.start("LIST");
    h.code("movi");
}

// Appends one record ("00dc" or "01wb") and its index entry.
void WriteRecord(const char* code, std::uint32_t indexFlags, const std::uint8_t* data, std::int32_t size) {
    const std::uint8_t zero = 0;
    // Records are padded to an even length, but the size field and the index keep the true size: 5
    // bytes of data take 8 + 6 in the file.
    const std::int32_t padded = size + (size & 1);
    std::uint8_t head[8];
    std::memcpy(head, code, 4);
    std::memcpy(head + 4, &size, 4);
    // Index offsets count from the "movi" code, 8 bytes into the list, so the first record gets 4.
    // It must be taken before fileSize moves on.
    const std::uint32_t offset = static_cast<std::uint32_t>(capture.fileSize - capture.moviOffset - 8);
    Write(capture.file, head, 8);
    Write(capture.file, data, size);
    if (padded != size) {
        Write(capture.file, &zero, 1);
    }
    capture.fileSize += 8 + padded;
    capture.moviSize += 8 + padded;

    std::uint8_t entry[INDEX_ENTRY_BYTES];
    std::memcpy(entry, code, 4);
    std::memcpy(entry + 4, &indexFlags, 4);
    std::memcpy(entry + 8, &offset, 4);
    std::memcpy(entry + 12, &size, 4);
    Write(capture.indexFile, entry, INDEX_ENTRY_BYTES);
    ++capture.indexEntries;
}

void FlushAudio() {
    if (capture.pcmFill == 0) {
        return;
    }
    // The whole buffer becomes one record. pcmFill is cleared last, as the record and audioBytes
    // both need it.
    WriteRecord("01wb", 0, capture.pcm, capture.pcmFill);
    ++capture.audioFrames;
    capture.audioBytes += capture.pcmFill;
    capture.pcmFill = 0;
}

bool WouldPassLimit(std::int32_t size) {
    // The index still has to go into this file at the end, so 16 bytes for each entry written so
    // far are counted along with the new data. The sum is 64-bit, as it may pass the default
    // limit.
    return capture.fileSize + size + 14 + static_cast<std::int64_t>(INDEX_ENTRY_BYTES) * capture.indexEntries >
           splitLimit;
}

std::int32_t Finish(bool keepBlocks);

// Goes on in "<name>_": the blocks stay, since the renderer may be inside the call that split the file.
bool Split() {
    char next[sizeof(capture.fileName) + 1];
    // Built in a local buffer because CL_AviOpen clears capture before it copies the name. Finish
    // has to come first, since CL_AviOpen refuses while a capture is open. A capture of demo.avi
    // goes on in demo.avi_, then demo.avi__.
    Com_sprintf(next, sizeof(next), "%s_", capture.fileName);
    Finish(true);
    return CL_AviOpen(next) != 0;
}

// Copies the mixer's format and decides whether sound is recorded. It needs frameRate to be set
// and must run before the first header build, which depends on the audio flag.
void ChooseAudio() {
    capture.channels = dma.channels;
    capture.sampleRate = dma.speed;
    capture.bitsPerSample = dma.samplebits;
    capture.bytesPerFrame = dma.samplebits / 8 * dma.channels;
    // This only warns; the capture goes on at the rate asked for. At 22050 Hz and 24 frames the
    // search tries 23 and 22 and suggests 21, which gives 1050 samples a frame. It stops at 1 at
    // the latest.
    if (capture.sampleRate > 0 && capture.sampleRate % capture.frameRate != 0) {
        std::int32_t suggestion = capture.frameRate - 1;
        while (suggestion > 1 && capture.sampleRate % suggestion != 0) {
            --suggestion;
        }
        Com_Print("^3WARNING: cl_aviFrameRate is not a divisor of the audio rate, suggest %d\n", suggestion);
    }
    if (Cvar_IntegerOf("s_initsound") == 0 || capture.sampleRate <= 0) {
        return;
    }
    if (S_OpenALActive()) {
        Com_Print("^3WARNING: Audio capture is not supported with OpenAL. Set s_useOpenAL to 0 for audio capture\n");
        return;
    }
    // Other formats still give a video, but without a sound stream.
    if (capture.bitsPerSample == 16 && capture.channels == 2) {
        capture.audio = true;
    } else {
        Com_Print("^3WARNING: Audio format of %d bit/%d channels not supported", capture.bitsPerSample,
                  capture.channels);
    }
}

// Completes the file and returns 1, or 0 when none is open. keepBlocks is true for a split, where
// the buffers must outlive the file.
std::int32_t Finish(bool keepBlocks) {
    if (!capture.open) {
        if (!keepBlocks) {
            ReleaseBlocks(); // left by a capture that a failed write ended
        }
        return 0;
    }
    if (capture.audio) {
        // The rest of the sound has to go out before the index is measured, as it adds a record
        // and an entry.
        FlushAudio();
    }
    capture.open = false;

    const std::uint32_t indexBytes = static_cast<std::uint32_t>(capture.indexEntries) * INDEX_ENTRY_BYTES;
    // Offset 4 is the size field behind "idx1", written as 0 on opening. The handle is then closed
    // before the file is opened again for reading.
    FS_Seek(capture.indexFile, 4, FS_SEEK_START);
    Write(capture.indexFile, &indexBytes, 4);
    FS_CloseHandle(capture.indexFile);
    capture.indexFile = 0;

    char indexName[sizeof(capture.fileName) + 16];
    Com_sprintf(indexName, sizeof(indexName), "%s.index.dat", capture.fileName);
    fshandle_t index = 0;
    const std::int32_t indexLength = FS_FOpenFileRead(indexName, &index, true);
    std::uint8_t block[COPY_BLOCK_BYTES];
    for (std::int32_t copied = 0; copied < indexLength;) {
        const std::int32_t part = std::min(COPY_BLOCK_BYTES, indexLength - copied);
        if (FS_Read(block, part, index) != part) {
            break;
        }
        Write(capture.file, block, part);
        copied += part;
    }
    if (index != 0) {
        FS_CloseHandle(index);
    }
    FS_DeleteHomeFile(indexName);
    capture.fileSize += indexLength;

    HeaderBuilder header;
    BuildHeader(header);
    const std::uint32_t riffSize = static_cast<std::uint32_t>(capture.fileSize - 8);
    const std::uint32_t moviSize = static_cast<std::uint32_t>(capture.moviSize);
    std::memcpy(header.bytes + 4, &riffSize, 4);
    std::memcpy(header.bytes + capture.moviOffset + 4, &moviSize, 4);
    FS_Seek(capture.file, 0, FS_SEEK_START);
    // Stops just before the "movi" code, so the rewrite covers the header and the list's size and
    // leaves the records alone.
    Write(capture.file, header.bytes, static_cast<std::int32_t>(capture.moviOffset + 8));

    if (!keepBlocks) {
        ReleaseBlocks();
    }
    FS_CloseHandle(capture.file);
    capture.file = 0;
    Com_Print("Wrote %d:%d frames to %s\n", capture.videoFrames, capture.audioFrames, capture.fileName);
    return 1;
}

} // namespace

// Starts a capture, also as the second half of a split. name must not point into capture, which is
// cleared before the name is copied.
std::int32_t CL_AviOpen(const char* name) {
    if (capture.open) {
        return 0;
    }
    // Saved before the reset below would lose them. The early failures put the pointers back so
    // that ReleaseBlocks can free them.
    std::uint8_t* keptCapture = capture.captureBlock;
    std::uint8_t* keptEncode = capture.encodeBlock;
    const std::int32_t keptWidth = capture.width;
    const std::int32_t keptHeight = capture.height;
    capture = {};
    const std::int32_t frameRate = Cvar_IntegerOf("cl_aviFrameRate");
    if (frameRate <= 0) {
        capture.captureBlock = keptCapture;
        capture.encodeBlock = keptEncode;
        ReleaseBlocks();
        Com_Print("^1cl_aviFrameRate must be >= 1\n");
        return 0;
    }
    Jx_strncpyz(capture.fileName, name, sizeof(capture.fileName));
    char indexName[sizeof(capture.fileName) + 16];
    Com_sprintf(indexName, sizeof(indexName), "%s.index.dat", capture.fileName);
    capture.file = FS_FOpenFileWrite(capture.fileName);
    capture.indexFile = capture.file != 0 ? FS_FOpenFileWrite(indexName) : 0;
    if (capture.file == 0 || capture.indexFile == 0) {
        CloseFiles();
        capture.captureBlock = keptCapture;
        capture.encodeBlock = keptEncode;
        ReleaseBlocks();
        return 0;
    }
    capture.frameRate = frameRate;
    capture.framePeriod = 1000000 / frameRate;
    capture.width = cls.videoConfig.vidWidth;
    capture.height = cls.videoConfig.vidHeight;
    capture.motionJpeg = Cvar_IntegerOf("cl_aviMotionJpeg") != 0;
    if (keptCapture != nullptr && keptWidth == capture.width && keptHeight == capture.height) {
        capture.captureBlock = keptCapture; // a split goes on with the blocks the renderer holds
        capture.encodeBlock = keptEncode;
    } else {
        if (keptCapture != nullptr) {
            Z_Free(keptCapture);
            Z_Free(keptEncode);
        }
        // Worked out in 64 bits. 640x480 needs 3 * (645 * 480 + 5) = 928815 bytes here. For the
        // encode block each row is rounded up to a multiple of 4: a width of 638 gives 1916 bytes
        // a row, not 1914.
        const std::int64_t captureBytes = 3 * (static_cast<std::int64_t>(capture.width + 5) * capture.height + 5);
        const std::int64_t encodeBytes = ((3 * capture.width + 3) & ~3) * static_cast<std::int64_t>(capture.height);
        capture.captureBlock =
            static_cast<std::uint8_t*>(Z_Malloc(static_cast<std::int32_t>(captureBytes), TAG_AVI, true));
        capture.encodeBlock =
            static_cast<std::uint8_t*>(Z_Malloc(static_cast<std::int32_t>(encodeBytes), TAG_AVI, true));
    }
    ChooseAudio();

    HeaderBuilder header;
    BuildHeader(header);
    capture.fileSize = header.length;
    Write(capture.file, header.bytes, header.length);
    const std::uint8_t indexHead[8] = {'i', 'd', 'x', '1', 0, 0, 0, 0};
    Write(capture.indexFile, indexHead, sizeof(indexHead));
    // The list's size includes its "movi" code, so it starts at 4 rather than 0.
    capture.moviSize = 4;
    // Set last, so that the add calls find a header in the file and an index to append to.
    capture.open = true;
    return 1;
}

bool CL_AviIsRecording() {
    return capture.open;
}

std::int32_t CL_AviFrameRate() {
    return capture.open ? capture.frameRate : 0;
}

void CL_AviTakeFrame() {
    if (!capture.open) {
        return;
    }
    re.takeVideoFrame(capture.width, capture.height, capture.captureBlock, capture.encodeBlock,
                      capture.motionJpeg ? 1 : 0);
}

// Appends one finished frame. A size of 0 is accepted and written as an empty record, which still
// counts as a frame.
void CL_AviAddVideoFrame(const std::uint8_t* data, std::int32_t size) {
    if (!capture.open || data == nullptr || size < 0) {
        return;
    }
    // Tested before writing, so the frame that would pass the limit goes whole into the next file.
    if (WouldPassLimit(size) && !Split()) {
        return;
    }
    WriteRecord("00dc", INDEX_KEYFRAME, data, size);
    ++capture.videoFrames;
    capture.largestRecord = std::max(capture.largestRecord, size);
}

void CL_AviAddAudio(const std::uint8_t* samples, std::int32_t size) {
    if (!capture.open || !capture.audio || samples == nullptr || size <= 0) {
        return;
    }
    // Sound waiting in the buffer counts too. A split writes it to the old file, and the new
    // samples then start the next one.
    if (WouldPassLimit(capture.pcmFill + size) && !Split()) {
        return;
    }
    // A frame's worth of sound may not fit the buffer (slow frame rates): whatever is full goes out first.
    if (capture.pcmFill + size > PCM_BUFFER_BYTES) {
        FlushAudio();
    }
    // A size this large has also met the test above, so the buffer is empty by now and the
    // shortened copy just fits.
    if (size > PCM_BUFFER_BYTES) {
        Com_Print("^3WARNING: Audio capture buffer overflow -- truncating\n");
        size = PCM_BUFFER_BYTES;
    }
    std::memcpy(capture.pcm + capture.pcmFill, samples, static_cast<std::size_t>(size));
    capture.pcmFill += size;
    // Rounded up to whole sample frames: 22050 Hz at 24 frames gives 919, or 3676 bytes of 16-bit
    // stereo. Sound is thus written once about one video frame's worth has gathered, which
    // interleaves it with the pictures.
    const std::int32_t perFrame = (capture.sampleRate + capture.frameRate - 1) / capture.frameRate;
    if (capture.pcmFill >= perFrame * capture.bytesPerFrame) {
        FlushAudio();
    }
}

std::int32_t CL_AviClose() {
    return Finish(false);
}

// Applies from the next record on, even during a capture; zero or less brings the default back.
void CL_AviSetSplitLimit(std::int64_t bytes) {
    splitLimit = bytes > 0 ? bytes : DEFAULT_SPLIT_LIMIT;
}
