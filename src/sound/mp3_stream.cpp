// MP3 images for the sound system: the game's format rules, whole-image counting and unpacking, and records
// prepared to decode straight to the output rate and width, a frame at a time, through a sliding window.
#include "sound/mp3_stream.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "sound/sfx_registry.h"
#include "sound/snd_dma.h"
#include "sound/sound_channels.h"
#include "sound/sound_state.h"
#include "sound/wav_header.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A tag is the last 128 bytes of an image and starts with the letters TAG.
constexpr int TAG_BYTES = 128;
constexpr int FREQUENCY_LIMIT = 24000;
// In image bytes: when mono is wanted, a file that is not single-channel is refused only above
// this size.
constexpr std::int32_t MONO_STEREO_LIMIT = 98000;
// Both in decoded bytes. With 2304-byte frames, the 17th brings the window to 39168, above 37500,
// so the oldest 12500 bytes go and 26668 stay.
constexpr std::int32_t WINDOW_SLIDE_AT = 37500;
constexpr std::int32_t WINDOW_SLIDE = 12500;

// Makes a record current for one operation and puts the default back however it is left.
class CurrentRecord {
public:
    // Only the address is kept, so the record must outlive this object. Scopes do not nest:
    // leaving an inner one makes the default record current, not the outer one's.
    explicit CurrentRecord(mp3decstate_t& record) { mp3CurrentState = &record; }
    ~CurrentRecord() { mp3CurrentState = &mp3DefaultState; }
    // A copy's destructor would put the default back while the first object is still in use.
    CurrentRecord(const CurrentRecord&) = delete;
    CurrentRecord& operator=(const CurrentRecord&) = delete;
};

bool EndsInTag(const std::uint8_t* image, std::int32_t length) {
    // The length is tested before the subtraction, so the pointer cannot land ahead of the image.
    return image != nullptr && length >= TAG_BYTES && std::memcmp(image + length - TAG_BYTES, "TAG", 3) == 0;
}

// What FrontEnd found. With frameBytes at 0 or below there is no frame, initialised is false, and
// header and offset must not be relied on.
struct frontEnd_t {
    mp3header_t header;
    int frameBytes;
    int offset;
    bool initialised;
};

// Clears the current record, finds the first frame in the first half and initialises the decoder for it.
frontEnd_t FrontEnd(const std::uint8_t* image, std::int32_t length, bool stereo) {
    frontEnd_t front{};
    // This wipes whichever record is current, so a prepared record must not be current when this
    // is called.
    std::memset(static_cast<void*>(mp3CurrentState), 0, sizeof(mp3decstate_t));
    int bitrate = 0;
    front.frameBytes =
        image != nullptr && length > 0 ? MP3Dec_FindHeader(image, length / 2, front.header, bitrate, front.offset) : 0;
    if (front.frameBytes > 0) {
        // Reduction 0 keeps the source rate, so MP3Dec_GetInfo afterwards describes the file's own
        // rate rather than the game's.
        front.initialised =
            MP3Dec_Init(front.header, front.frameBytes, 0, front.offset, stereo ? 0 : 1, FREQUENCY_LIMIT) != 0;
    }
    return front;
}

// Decoded bytes of one file at most (about 100 minutes of 44.1 kHz stereo).
constexpr std::int64_t MAX_UNPACKED_BYTES = std::int64_t{1} << 30;

// Decodes (or only counts, with destination null) every frame; capacity bounds what may be written.
const char* UnpackFrames(const std::uint8_t* image, std::int32_t length, std::int32_t* total, std::uint8_t* destination,
                         std::int32_t capacity, bool stereo) {
    // The tag comes off before the search, so its 128 bytes are neither searched nor handed to the
    // decoder as frame data.
    if (EndsInTag(image, length)) {
        length -= TAG_BYTES;
    }
    const frontEnd_t front = FrontEnd(image, length, stereo);
    if (front.frameBytes <= 0) {
        return "MP3ERR: Bad or Unsupported MP3 file!";
    }
    if (!front.initialised) {
        return "MP3ERR: Decoder failed to initialise";
    }
    mp3decinfo_t info{};
    MP3Dec_GetInfo(info);
    // The most one frame is expected to write: 1152 values of 16 bits give 2304 bytes. The
    // capacity test below uses it before the frame's real size is known.
    const std::int32_t frameOutput =
        std::clamp(info.valuesPerFrame * (info.bitsPerSample / 8), 0, MP3_MAX_OUTPUT_BYTES);
    // Counting still hands the decoder a valid output address; nothing reads what lands here.
    static std::uint8_t scratch[MP3_MAX_OUTPUT_BYTES];
    std::int32_t position = front.offset;
    std::int32_t remaining = length - front.offset;
    std::int64_t written = 0;
    const std::uint8_t* end = image + length;
    // The first frame's size is the measure throughout: a tail shorter than it is left undecoded.
    // Each pass consumes at least one byte or leaves the loop.
    while (remaining >= front.frameBytes) {
        std::uint8_t* out = scratch;
        if (destination != nullptr) {
            // A frame that would not fit ends the unpacking: the caller sized the block from the count.
            if (capacity - written < frameOutput) {
                break;
            }
            out = destination + written;
        }
        // This flag is global, so it is cleared straight after the call; left set, it would make
        // later decodes count instead of producing sound.
        mp3CountOnly = destination == nullptr ? 1 : 0;
        const mp3decresult_t result = MP3Dec_DecodeFrame(image + position, out, end);
        mp3CountOnly = 0;
        if (result.consumed <= 0) {
            break;
        }
        position += result.consumed;
        // The sum is 64-bit and is checked against the limit before it is narrowed to 32 bits for
        // the caller.
        written += result.written;
        // Callers add a frame or two to the count; a file whose decode would pass that is refused whole.
        if (written > MAX_UNPACKED_BYTES) {
            return "MP3ERR: Source file decodes to more than 1 GB!";
        }
        if (result.consumed >= remaining) {
            break;
        }
        remaining -= result.consumed;
    }
    *total = static_cast<std::int32_t>(written);
    // Reaching here counts as success even if the loop stopped early at a bad frame or a full
    // destination, so the total may cover only part of the file. On the error returns above, the
    // caller's total is left untouched.
    return nullptr;
}

void Report(const char* error, const char* name) {
    Com_Print("^1%s\n(File: %s)\n", error, name);
}

} // namespace

// The null destination selects counting, and capacity is then not consulted. Like the other
// whole-image calls, this clears and reuses the current record.
const char* MP3Stream_CountUnpacked(const std::uint8_t* image, std::int32_t length, std::int32_t* total, bool stereo) {
    return UnpackFrames(image, length, total, nullptr, 0, stereo);
}

// A destination that is too small is not an error: the result is null and the total holds only the
// frames that fitted.
const char* MP3Stream_UnpackAll(const std::uint8_t* image, std::int32_t length, std::int32_t* total,
                                std::uint8_t* destination, std::int32_t capacity, bool stereo) {
    return UnpackFrames(image, length, total, destination, capacity, stereo);
}

// Must run before sounds are loaded if any are to stay compressed: MP3Stream_KeepCompressed
// declines while this cvar is null. The number is formatted because the default is passed as text.
void MP3Stream_SetupOverheadCvar() {
    char overhead[16];
    Com_sprintf(overhead, sizeof(overhead), "%d", 31756);
    s_cvars.mp3overhead = Cvar_Get("s_mp3overhead", overhead, CVAR_ARCHIVE);
}

// Returns null when the file is acceptable, otherwise the message for the first rule it breaks.
// The current record is wiped and left set up for this image.
const char* MP3Stream_CheckFormat(const std::uint8_t* image, std::int32_t length, bool stereo) {
    const frontEnd_t front = FrontEnd(image, length, stereo);
    if (front.frameBytes <= 0) {
        return "MP3ERR: Bad or unsupported file!";
    }
    // Mode 3 is single channel. With mono wanted, a two-channel file of 98000 bytes passes this
    // test and one of 98001 does not.
    if (!stereo && front.header.mode != 3 && length > MONO_STEREO_LIMIT) {
        return "MP3ERR: Sound file is stereo!";
    }
    if (!front.initialised) {
        return "MP3ERR: Decoder failed to initialise";
    }
    mp3decinfo_t info{};
    MP3Dec_GetInfo(info);
    // 4608 is 1152 samples times 2 channels times 2 bytes; the mono limit below is half of that.
    if (stereo && info.valuesPerFrame * (info.bitsPerSample / 8) > 4608) {
        return "MP3ERR: Source file has output packet size > 2304 (*2 for stereo) bytes!";
    }
    if (!stereo && info.valuesPerFrame * (info.bitsPerSample / 8) > 2304) {
        return "MP3ERR: Source file has output packet size > 2304 bytes!";
    }
    if (info.bitsPerSample != 16) {
        return "MP3ERR: Source file is not 16bit!";
    }
    // MP3Stream_KeepCompressed relies on this rate: it works out the sample count from a fixed
    // 44100.
    if (info.sampleRate != 44100) {
        return "MP3ERR: Source file is not sampled @ 44100!";
    }
    if (stereo && info.channels != 2) {
        return "MP3ERR: Source file is not stereo!";
    }
    return nullptr;
}

int MP3Stream_Validate(const char* name, const std::uint8_t* image, std::int32_t length, bool stereo) {
    const char* error = MP3Stream_CheckFormat(image, length, stereo);
    if (error != nullptr) {
        Com_Print("^1%s(%s)\n", error, name);
        return 0;
    }
    return 1;
}

// The three outputs are written only on success. They describe the decoder's output at the source
// rate, since FrontEnd asks for no reduction.
const char* MP3Stream_ProbeHeader(const std::uint8_t* image, std::int32_t length, std::int32_t* rate,
                                  std::int32_t* width, std::int32_t* channels, bool stereo) {
    const frontEnd_t front = FrontEnd(image, length, stereo);
    if (front.frameBytes <= 0) {
        return "MP3ERR: Bad or unsupported file!";
    }
    if (!front.initialised) {
        return "MP3ERR: Decoder failed to initialise";
    }
    mp3decinfo_t info{};
    MP3Dec_GetInfo(info);
    *rate = info.sampleRate;
    *width = info.bitsPerSample / 8;
    *channels = info.channels;
    return nullptr;
}

int MP3Stream_DescribeAsWav(const char* name, const std::uint8_t* image, std::int32_t length, std::int32_t decoded,
                            wavinfo_t* info, bool stereo) {
    *info = wavinfo_t{};
    const char* error = MP3Stream_ProbeHeader(image, length, &info->rate, &info->width, &info->channels, stereo);
    // The width test also protects the division below from a zero divisor.
    if (error != nullptr || info->width <= 0) {
        Report(error != nullptr ? error : "MP3ERR: Decoder failed to initialise", name);
        return 0;
    }
    info->format = 1;
    // Counts single values, not stereo pairs: 4608 decoded bytes at width 2 give 2304 for mono and
    // stereo alike.
    info->samples = decoded / info->width;
    return 1;
}

// Failure and a file without a decodable frame both give 0; only failure prints a message.
std::int32_t MP3Stream_UnpackedBytes(const char* name, const std::uint8_t* image, std::int32_t length, bool stereo) {
    std::int32_t total = 0;
    const char* error = MP3Stream_CountUnpacked(image, length, &total, stereo);
    if (error != nullptr) {
        Report(error, name);
        return 0;
    }
    return total;
}

std::int32_t MP3Stream_DecodeAll(const char* name, const std::uint8_t* image, std::int32_t length,
                                 std::uint8_t* destination, std::int32_t capacity, bool stereo) {
    std::int32_t total = 0;
    const char* error = MP3Stream_UnpackAll(image, length, &total, destination, capacity, stereo);
    if (error != nullptr) {
        Report(error, name);
        return 0;
    }
    return total;
}

// Prepares a record for frame-by-frame decoding. The record keeps a pointer into the image instead
// of a copy, so the image must stay in place as long as the record or any copy of it is used.
const char* MP3Stream_OpenMemory(mp3decstate_t& record, const std::uint8_t* image, std::int32_t length,
                                 std::int32_t gameRate, std::int32_t gameBits, bool stereo) {
    CurrentRecord current(record);
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.source = image;
    record.bytesLeft = length;
    mp3header_t header{};
    int bitrate = 0;
    int offset = 0;
    record.firstFrameBytes = MP3Dec_FindHeader(image, length / 2, header, bitrate, offset);
    record.readPosition = offset;
    record.bytesLeft -= record.readPosition;
    if (!stereo && EndsInTag(image, length)) {
        record.bytesLeft -= TAG_BYTES;
    }
    // In a very short image the offset and the tag together can exceed the length; 0 makes
    // MP3Stream_DecodeFrame stop at once.
    record.bytesLeft = std::max(record.bytesLeft, 0);
    // These two stay fixed while reading advances, and their sum marks the end of the data. A
    // tagged mono image of 100000 bytes with its first frame at 1000 has 98872 bytes left and ends
    // at 99872.
    record.savedStart = record.readPosition;
    record.savedBytesLeft = record.bytesLeft;
    if (record.firstFrameBytes <= 0) {
        return "MP3ERR: Errr.... something's broken with this MP3 file";
    }
    const int conversion = stereo ? 0 : 1;
    // The first pass runs at the source's own rate and width, because the reduction and the 8-bit
    // flag are chosen by comparing the game's settings with them.
    if (!MP3Dec_Init(header, record.firstFrameBytes, 0, offset, conversion, FREQUENCY_LIMIT)) {
        return "MP3ERR: Decoder failed to initialise";
    }
    mp3decinfo_t info{};
    MP3Dec_GetInfo(info);
    // For a 44100 source, a game rate of 22050 gives 1, 11025 gives 2 and anything else 0. An
    // 8-bit game on a 16-bit source adds 8 to the conversion, so mono becomes 9.
    record.reduction = gameRate == info.sampleRate / 2 ? 1 : gameRate == info.sampleRate / 4 ? 2 : 0;
    record.conversion = conversion | (gameBits == info.bitsPerSample / 2 ? 8 : 0);
    if (!MP3Dec_Init(header, record.firstFrameBytes, record.reduction, offset, record.conversion, FREQUENCY_LIMIT)) {
        return "MP3ERR: Decoder failed to initialise for pass 2 sample adjust";
    }
    MP3Dec_GetInfo(info);
    // Catches the pairs the choice above cannot serve: a 48000 source in a 44100 game gets
    // reduction 0 and still reports 48000.
    if (info.sampleRate != gameRate || info.bitsPerSample != gameBits) {
        return "MP3ERR: Decoder unable to convert to current game audio settings";
    }
    return nullptr;
}

// Each value is stored if its own marker is present, but the result is 1 only when both are.
// Either output may be null, and one whose marker is absent keeps the caller's value.
int MP3Stream_ReadVolumeTag(const std::uint8_t* image, std::int32_t length, std::int32_t* unpacked, float* peak) {
    if (!EndsInTag(image, length)) {
        return 0;
    }
    const std::uint8_t* tag = image + length - TAG_BYTES;
    // Fields are fixed-width and need not be terminated: read each number from a bounded copy.
    auto field = [tag](int at, int width, char* out) {
        std::memcpy(out, tag + at, static_cast<std::size_t>(width));
        out[width] = '\0';
    };
    // The longest field is 24 characters, which with the terminator fits. That field starts at 104
    // and so ends exactly at the tag's last byte.
    char text[32];
    bool both = true;
    if (std::memcmp(tag + 63, "#UNCOMP", 7) == 0) {
        field(70, 23, text);
        if (unpacked != nullptr) {
            *unpacked = Str_ToInt(text);
        }
    } else {
        both = false;
    }
    if (std::memcmp(tag + 97, "#MAXVOL", 7) == 0) {
        field(104, 24, text);
        if (peak != nullptr) {
            *peak = Str_ToFloat(text);
        }
    } else {
        both = false;
    }
    return both ? 1 : 0;
}

// Returns 1 when the sound now holds its own compressed copy and a prepared record, 0 when it was
// not kept compressed.
int MP3Stream_KeepCompressed(sfx_t* sfx, const std::uint8_t* image, std::int32_t length, const char* name,
                             std::int32_t decodedPlus, bool stereo) {
    // Compression must save more than the overhead: at 31756, a 100000-byte image is kept only if
    // decodedPlus exceeds 131756. The sum is 64-bit so a large length cannot overflow it.
    if (s_cvars.mp3overhead == nullptr ||
        static_cast<std::int64_t>(length) + s_cvars.mp3overhead->integer >= decodedPlus) {
        return 0;
    }
    // Stays 128 when the image has no volume marker, which is why the call's result is not needed.
    float peak = 128;
    MP3Stream_ReadVolumeTag(image, length, nullptr, &peak);
    sfx->eStorage = SFX_MP3;
    sfx->fPeakLevel = peak;
    // Bytes become 16-bit values, then output-rate values, then samples per channel: 1000000 bytes
    // at 22050 give 500000, 250000 and, for stereo, 125000. The whole-number ratio is a divisor,
    // so dma.speed must lie between 1 and 44100.
    sfx->iSamples = ((decodedPlus / 2) / (44100 / dma.speed)) / (stereo ? 2 : 1);
    auto* copy = reinterpret_cast<std::uint8_t*>(SND_AllocSampleData(length, sfx));
    std::memcpy(copy, image, static_cast<std::size_t>(length));
    sfx->pSoundData = reinterpret_cast<std::int16_t*>(copy);
    auto* record = static_cast<mp3decstate_t*>(Z_Malloc(sizeof(mp3decstate_t), TAG_SND_MP3STREAMHDR, true));
    // Opened on the copy, not the caller's image, because the record goes on reading from that
    // memory after this returns.
    const char* error = MP3Stream_OpenMemory(*record, copy, length, dma.speed, 16, stereo);
    if (error != nullptr) {
        Com_Print("^3File \"%s\": %s\n", name, error);
        // The fields are reset so the sound does not point at freed memory or claim samples it
        // lacks. The record needs no such reset, being attached only after success.
        Z_Free(record);
        Z_Free(copy);
        sfx->pSoundData = nullptr;
        sfx->eStorage = SFX_PCM16;
        sfx->iSamples = 0;
        return 0;
    }
    sfx->pMP3Record = record;
    return 1;
}

// Decodes the next frame into record.output and returns its size in bytes; 0 means the end of the
// data or a frame that could not be decoded.
std::int32_t MP3Stream_DecodeFrame(mp3decstate_t& record) {
    CurrentRecord current(record);
    if (record.bytesLeft <= 0 || record.source == nullptr) {
        return 0;
    }
    // Positions here are offsets in the whole file. A positive availableEnd can only bring the end
    // nearer.
    std::int32_t endOffset = record.savedStart + record.savedBytesLeft;
    if (record.availableEnd > 0) {
        endOffset = std::min(endOffset, record.availableEnd);
    }
    if (record.readPosition >= endOffset) {
        return 0;
    }
    // sourceStart is the file offset of the first byte at source: with 4096 there, read position
    // 5000 is source + 904. MP3Stream_OpenMemory leaves it 0, as its source is the whole image.
    const std::uint8_t* end = record.source + (endOffset - record.sourceStart);
    const mp3decresult_t result =
        MP3Dec_DecodeFrame(record.source + (record.readPosition - record.sourceStart), record.output, end);
    if (result.consumed <= 0) {
        return 0;
    }
    record.readPosition += result.consumed;
    record.bytesLeft = std::max(record.bytesLeft - result.consumed, 0);
    // Output bytes, at the game's rate; MP3Stream_SecondsLeft derives the time from this sum.
    record.totalOutputBytes += result.written;
    record.lastOutputBytes = result.written;
    return result.written;
}

// Copies count 16-bit values starting at firstSample, decoding as far as needed. Returns 1 when
// decoding reached the end of the request, 0 when it was refused or the decoder could not supply
// it all.
int MP3Stream_FillChannelWindow(sndchannel_t& channel, std::int32_t firstSample, std::int32_t count,
                                std::uint8_t* destination, bool stereo) {
    // firstSample counts per channel, while count covers all channels: in stereo, sample 1000
    // starts at byte 4000, but a count of 1000 is 2000 bytes.
    const std::int64_t position = static_cast<std::int64_t>(firstSample) * 2 * (stereo ? 2 : 1);
    const std::int32_t bytes = count * 2;
    // Decoding only moves forward, so data before the window's start cannot be brought back
    // without MP3Stream_Restart; such a request gets silence.
    if (position < channel.iWindowStart || bytes <= 0 || bytes > MP3_WINDOW_BYTES) {
        std::memset(destination, 0, static_cast<std::size_t>(std::max(bytes, 0)));
        return 0;
    }
    auto copyOut = [&] {
        // Bounded by the window: a request past its end reads silence.
        const std::int64_t at = position - channel.iWindowStart;
        const std::int64_t held = std::clamp<std::int64_t>(MP3_WINDOW_BYTES - at, 0, bytes);
        if (held > 0) {
            std::memcpy(destination, channel.mp3Window + at, static_cast<std::size_t>(held));
        }
        std::memset(destination + held, 0, static_cast<std::size_t>(bytes - held));
    };
    while (position + bytes > static_cast<std::int64_t>(channel.iWindowStart) + channel.iWindowFill) {
        const std::int32_t written = MP3Stream_DecodeFrame(channel.mp3Stream);
        // The unfilled part is zeroed so the copy reads silence there instead of leftovers from
        // earlier frames. The fill level stays as it was.
        if (written <= 0 || channel.iWindowFill + written > MP3_WINDOW_BYTES) {
            std::memset(channel.mp3Window + channel.iWindowFill, 0,
                        static_cast<std::size_t>(MP3_WINDOW_BYTES - channel.iWindowFill));
            copyOut();
            return 0;
        }
        std::memcpy(channel.mp3Window + channel.iWindowFill, channel.mp3Stream.output,
                    static_cast<std::size_t>(written));
        channel.iWindowFill += written;
        // The start rises by what the fill loses, so their sum, the end of the decoded data, does
        // not change. The two ranges overlap, hence memmove.
        if (channel.iWindowFill > WINDOW_SLIDE_AT) {
            std::memmove(channel.mp3Window, channel.mp3Window + WINDOW_SLIDE,
                         static_cast<std::size_t>(channel.iWindowFill - WINDOW_SLIDE));
            channel.iWindowFill -= WINDOW_SLIDE;
            channel.iWindowStart += WINDOW_SLIDE;
        }
    }
    copyOut();
    return 1;
}

// The channel gets its own copy of the sound's prepared record, so it decodes from the first frame
// without advancing the original. Without such a record, only the window is emptied.
int MP3Stream_Restart(sndchannel_t& channel) {
    channel.iWindowFill = channel.iWindowStart = 0;
    if (channel.pSfx != nullptr && channel.pSfx->pMP3Record != nullptr) {
        channel.mp3Stream = *channel.pSfx->pMP3Record;
    }
    return 1;
}

// Stores the source's rate, channels, width and full decoded size for the time functions below.
// Nothing is stored unless both the probe and the count succeed.
int MP3Stream_InitPlayingTimeFields(mp3decstate_t& record, const char* name, const std::uint8_t* image,
                                    std::int32_t length, bool stereo) {
    std::int32_t rate = 0;
    std::int32_t width = 0;
    std::int32_t channels = 0;
    std::int32_t unpacked = 0;
    {
        // The probe wipes the current record, so the default one is made current to take that, not
        // the record being filled in.
        CurrentRecord current(mp3DefaultState);
        if (const char* error = MP3Stream_ProbeHeader(image, length, &rate, &width, &channels, stereo)) {
            Com_Print("^1MP3Stream_InitPlayingTimeFields(): %s\n(File: %s)\n", error, name);
            return 0;
        }
    }
    unpacked = MP3Stream_UnpackedBytes(name, image, length, stereo);
    if (unpacked <= 0) {
        return 0;
    }
    record.unpackedBytes = unpacked;
    record.sampleRate = rate;
    record.channels = channels;
    record.bytesPerSample = width;
    return 1;
}

// The length of the whole sound, not the time elapsed: 1764000 bytes at 44100, 2 channels and 2
// bytes give 10 seconds. Unfilled fields give 0.
float MP3Stream_PlayedSeconds(const mp3decstate_t& record) {
    if (record.unpackedBytes == 0 || record.sampleRate <= 0 || record.channels <= 0 || record.bytesPerSample <= 0) {
        return 0;
    }
    return static_cast<float>(static_cast<double>(record.unpackedBytes) / record.sampleRate / record.channels /
                              record.bytesPerSample);
}

float MP3Stream_SecondsLeft(const mp3decstate_t& record) {
    if (record.unpackedBytes == 0 || record.sampleRate <= 0 || record.channels <= 0 || record.bytesPerSample <= 0 ||
        dma.speed <= 0) {
        return 0;
    }
    // Scales output bytes back to source bytes. At 22050 the ratio is 2, so 441000 bytes played
    // out of 1764000 count as 882000 and leave 5 seconds of 44100 stereo.
    const std::int64_t ratio = record.sampleRate / dma.speed;
    const double left =
        static_cast<double>(record.unpackedBytes) - static_cast<double>(ratio) * record.totalOutputBytes;
    return static_cast<float>(left / record.sampleRate / record.channels / record.bytesPerSample);
}

namespace {

// Frames decoded in full ahead of a seek target: the bit reservoir reaches back at most 511 bytes (three
// frames at low bitrates) and the filter banks' memory one frame more.
constexpr float SEEK_PRIME_SECONDS = 0.15f;

// One Layer III frame sized and passed over without decoding (other layers decode: they carry no reservoir).
std::int32_t SkipFrame(mp3decstate_t& record) {
    // MP3Stream_DecodeFrame still advances the read position and the output total while counting,
    // so the elapsed time moves on as if the frame had been decoded.
    mp3CountOnly = 1;
    const std::int32_t written = MP3Stream_DecodeFrame(record);
    mp3CountOnly = 0;
    return written;
}

} // namespace

// Starts again from the first frame, so seeking backwards works too, at a cost that grows with the
// target time. The window is left empty with its start at 0, so later sample positions count from
// the landing point.
int MP3Stream_JumpToTime(sndchannel_t& channel, float seconds) {
    MP3Stream_Restart(channel);
    mp3decstate_t& record = channel.mp3Stream;
    const float whole = MP3Stream_PlayedSeconds(record);
    const float target = std::min(seconds, whole);
    for (;;) {
        const float elapsed = whole - MP3Stream_SecondsLeft(record);
        // A 1152-sample frame at 44100 lasts about 0.026 seconds, so steps of that size cannot
        // jump over this 0.1-second-wide band.
        if (std::fabs(target - elapsed) <= 0.05f) {
            return 1;
        }
        // For a target of 10 seconds, frames are skipped at 9.80 but decoded in full from about
        // 9.85, which gives the decoder its history before playback resumes.
        const bool far = target - elapsed > SEEK_PRIME_SECONDS;
        const std::int32_t written = far ? SkipFrame(record) : MP3Stream_DecodeFrame(record);
        if (written == 0) {
            return 0;
        }
    }
}
