// MPEG audio decoder: MPEG-1 and MPEG-2 Layers I, II and III, and MPEG-2.5 Layer III, one frame at a time into
// interleaved 16-bit signed or 8-bit unsigned PCM, optionally at half or quarter rate and mixed to one channel.
//
// Everything that must survive from frame to frame lives in one record per stream (mp3decstate_t). The caller
// points mp3CurrentState at the record before a call and back at mp3DefaultState afterwards. Records are plain
// values: zero-filled before the first MP3Dec_Init, copied whole, and a copy decodes exactly as its original.
//
// Known, deliberate differences from a reference decoder: the output polarity is inverted, samples are truncated
// toward zero, the top subband (31) is never synthesised, lines past the line limit (the last scale-factor band
// of LSF streams) are dropped, CRC words are skipped unchecked, and there is no resynchronisation or gapless trim.
#pragma once

#include <cstddef>
#include <cstdint>

// One parsed frame header: thirteen 32-bit fields, in this order.
struct mp3header_t {
    std::int32_t sync;        // 1: 12-bit sync 0xFFF; 2: 11-bit sync 0xFFE (MPEG-2.5); 0: no sync
    std::int32_t ver_bit;     // 1 MPEG-1, 0 MPEG-2 or MPEG-2.5
    std::int32_t option;      // layer code: 3 Layer I, 2 Layer II, 1 Layer III, 0 reserved
    std::int32_t prot;        // 1: no CRC word follows the header
    std::int32_t br_index;    // bitrate index 0..15 (0 free format, 15 forbidden)
    std::int32_t sr_index;    // sample-rate index 0..3 (3 reserved)
    std::int32_t pad;         // padding bit
    std::int32_t private_bit; // private bit
    std::int32_t mode;        // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    std::int32_t mode_ext;    // mode extension 0..3
    std::int32_t cr;          // copyright bit
    std::int32_t orig_bit;    // copy-status bit
    std::int32_t emphasis;    // emphasis 0..3
};
static_assert(sizeof(mp3header_t) == 52);
static_assert(offsetof(mp3header_t, mode) == 32);

// What MP3Dec_GetInfo reports about the most recent initialisation: six 32-bit words.
struct mp3decinfo_t {
    std::int32_t channels;       // output channels, 1 or 2
    std::int32_t valuesPerFrame; // output values per frame (samples per channel x channels)
    std::int32_t sampleRate;     // output rate in Hz (source rate >> reduction)
    std::int32_t bitsPerSample;  // 16 or 8
    std::int32_t frameBytes;     // the frame bytes given to MP3Dec_Init
    std::int32_t type;           // always 0
};
static_assert(sizeof(mp3decinfo_t) == 24);

struct mp3decstate_t;

// A Layer I/II synthesis routine: blocks of 64 slot values -> PCM. Count is 12 or 36.
using mp3SynthBlocks_t = void (*)(mp3decstate_t& state, const float* blocks, std::uint8_t* out, int count);
// A Layer III synthesis routine: one channel's 18 x 32 subband block -> PCM of channel 0 or 1.
using mp3SynthGranule_t = void (*)(mp3decstate_t& state, const float (*y)[32], std::uint8_t* out, int channel);
// A Layer III channel routine (hybrid filterbank, mixing, synthesis) for granule slot 0 or 1.
using mp3ChannelRoutine_t = void (*)(mp3decstate_t& state, std::uint8_t* out, int slot);

// Consumed input bytes and written output bytes of one decode; (0, 0) when the frame was refused.
struct mp3decresult_t {
    std::int32_t consumed;
    std::int32_t written;
};

// A frame's decoder: input at the first header byte, output of at least the output bytes per frame.
using mp3FrameRoutine_t = mp3decresult_t (*)(const std::uint8_t* in, std::uint8_t* out);

constexpr int MP3_RESERVOIR_BYTES = 8192;  // main-data bit reservoir
constexpr int MP3_MAX_OUTPUT_BYTES = 4608; // 1152 samples x 2 channels x 2 bytes
constexpr int MP3_SAMPLE_BUFFER = 4608;    // Layer I/II subband values of one frame (36 blocks of 64 and more)

// Layer I and II view of the layer-specific part of a record.
struct mp3layer12_t {
    float scaleProducts[3][64]; // requantisation step x scale factor, [part][slot]
    std::int32_t groupSizes[4]; // slots per allocation-field width group
    std::int32_t classTable[4][16];
    std::int32_t codedSlots;
    std::int32_t stereoBound; // slots below which each channel has its own allocation
    std::int32_t skipBits;    // sample bits per group carried by slots at or above the subband limit
    std::int32_t layerISlots; // 32, or 64 for two channels
    std::int32_t channels;    // of the stream, 1 or 2
    // Subband values handed to synthesis. Slots at or above the subband limit stay as initialisation cleared them.
    float samples[MP3_SAMPLE_BUFFER];
};

// Layer III view of the layer-specific part of a record.
struct mp3layer3_t {
    mp3ChannelRoutine_t channelRoutine;
    mp3FrameRoutine_t frameRoutine;
    // [channel][granule slot][576]: the spectrum being decoded, afterwards the overlap carried to the next granule.
    float spectra[2][2][576];
    std::uint8_t reservoir[MP3_RESERVOIR_BYTES];
    std::int32_t reservoirStart; // byte index of this frame's main data; negative when too little is held
    std::int32_t reservoirFill;  // bytes held
    std::int32_t mainDataBit;    // bit position of the next granule's main data
    std::int32_t hybridSubbands; // subbands the hybrid filterbank fills: line limit / 18, rounded up
    std::int32_t bandWidths[2][22];
    std::int32_t bandEnds[2][22];
    std::int32_t secondGranuleOffset; // output bytes per frame / 2
    std::int32_t sideInfoOffset;      // 0, or 2 when a CRC word follows the header
    std::int32_t channels;            // 1 or 2
    std::int32_t midSide;
    std::int32_t intensity;
    std::int32_t silenceByte; // 0 for 16-bit output, 128 for 8-bit
    std::int32_t mpeg25;
    std::int32_t lineLimit;
    std::int32_t longLineLimit;
    std::int32_t shortLineLimit;
    std::int32_t gainAdjust;     // 0, or -4 when two channels are mixed to one
    std::int32_t mixedLongBands; // 8 for MPEG-1, 6 for LSF
    // The granule slot that the next LSF frame decodes into. Kept here, as are the line counts, so that
    // streams decoded in turn do not take each other's slots.
    std::int32_t l3LsfGranule;
    std::int32_t lineCounts[2][2]; // [granule slot][channel]: lines whose output or overlap may be nonzero
    float subbandBlock[18][32];    // [time slot][subband], the input of synthesis
};

// One stream. A plain value: zero it before the first MP3Dec_Init; copy it whole.
struct mp3decstate_t {
    // Decoder fields, written by MP3Dec_Init.
    // Layer I, Layer II or the Layer III dispatcher; per record, so that streams of different layers coexist.
    mp3FrameRoutine_t mp3LayerDecode;
    mp3SynthBlocks_t synthBlocks;   // Layers I and II
    mp3SynthGranule_t synthGranule; // Layer III
    union {
        mp3layer12_t l12;
        mp3layer3_t l3;
    };
    std::int32_t ringPosition[2]; // per channel; a multiple of the block size, below the ring size
    float rings[2][512];
    std::int32_t l3SrIndex;
    std::int32_t l3VerBit;
    std::int32_t outputValues; // per frame
    std::int32_t outputBytes;  // per frame
    std::int32_t frameBytes;   // without padding
    std::int32_t paddingBytes; // of the last frame
    std::int32_t subbandLimit; // doubled for two-channel Layer I/II streams

    // Stream bookkeeping of the sound system's stream layer; never touched by the decoder.
    const std::uint8_t* source;
    std::int32_t bytesLeft;
    std::int32_t readPosition;
    std::int32_t firstFrameBytes;
    std::int32_t totalOutputBytes;
    std::int32_t lastOutputBytes;
    std::int32_t reduction;
    std::int32_t conversion;
    std::int32_t savedBytesLeft;
    std::int32_t savedStart;
    // Offset past the last source byte that may be read; 0 means the saved end. A stream fed through a
    // read-ahead window sets it to the window's end before each decode.
    std::int32_t availableEnd;
    // The offset in the stream of source[0]: 0 for a whole image; a read-ahead window's start.
    std::int32_t sourceStart;
    std::uint8_t output[MP3_MAX_OUTPUT_BYTES];
    std::int32_t unpackedBytes;
    std::int32_t sampleRate;
    std::int32_t channels;
    std::int32_t bytesPerSample;
};

// The record every decoder operation works on; mp3DefaultState whenever no stream is current.
extern mp3decstate_t* mp3CurrentState;
extern mp3decstate_t mp3DefaultState;
// When nonzero, Layer III frames only report their sizes: no output, no reservoir change.
extern int mp3CountOnly;

// Initialises the current record for the stream whose first header is given. frameBytes: the header parser's
// frame length without padding. reduction: 0 full, 1 half, 2 quarter rate (clamped). transform: ignored.
// conversion: bits 0-1 channel code (0 keep, 1 mix to one, 2 left, 3 right), bit 3 8-bit unsigned output.
// frequencyLimit: highest frequency in Hz worth synthesising (at least 1000). Returns 1 when ready, else 0.
int MP3Dec_Init(const mp3header_t& header, int frameBytes, int reduction, int transform, int conversion,
                int frequencyLimit);
// Copies what the most recent MP3Dec_Init reported, whichever record it worked on.
void MP3Dec_GetInfo(mp3decinfo_t& info);
// Decodes the frame at in (which must not reach past inEnd) into out (at least the output bytes per frame).
mp3decresult_t MP3Dec_DecodeFrame(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* inEnd);

// Finds the first frame header within length bytes (the look-ahead limit; data + syncOffset + length must lie
// inside the caller's data). Returns the frame bytes without padding, or 0; fills header, bitrate (bits/s) and
// the sync offset.
int MP3Dec_FindHeader(const std::uint8_t* data, int length, mp3header_t& header, int& bitrate, int& syncOffset);
// Parses the header at data (length: look-ahead, at most 10000 used) and reports the bitrate in bits/s.
int MP3Dec_ParseHeaderBitrate(const std::uint8_t* data, int length, mp3header_t& header, int& bitrate);
// Parses the header at data; frame bytes without padding (negative for the reserved rate index), or 0.
int MP3Dec_ParseHeader(const std::uint8_t* data, int length, mp3header_t& header);
// The frame length of a free-format stream whose first header is at data, found by looking ahead; or 0.
int MP3Dec_FreeFormatLength(const std::uint8_t* data, int length);

// The decoder's three entry points as the sound system calls them, then an empty entry.
struct mp3decoderapi_t {
    int (*init)(const mp3header_t&, int, int, int, int, int);
    void (*getInfo)(mp3decinfo_t&);
    mp3decresult_t (*decodeFrame)(const std::uint8_t*, std::uint8_t*, const std::uint8_t*);
};
extern const mp3decoderapi_t mp3DecoderApi[2];
