// Decoding of RoQ video streams: the stream-info, codebook and frame chunks into 32-bit pixels, and the
// DPCM sound chunks into 16-bit samples. It knows nothing of files or time; the cinematic player feeds it.
#pragma once

#include <cstdint>
#include <span>

// Chunk types of a RoQ stream.
enum roqChunk_t : std::uint16_t {
    ROQ_FILE_SIGNATURE = 0x1084, // the file header's type word; never a chunk
    ROQ_STREAM_INFO = 0x1001,
    ROQ_CODEBOOK = 0x1002,
    ROQ_QUAD_FRAME = 0x1011,
    ROQ_JPEG_FRAME = 0x1012,
    ROQ_SKIP = 0x1013,
    ROQ_SOUND_MONO = 0x1020,
    ROQ_SOUND_STEREO = 0x1021,
    ROQ_PACKET = 0x1030,
};

inline constexpr int ROQ_MAX_EDGE = 512;                  // widest and tallest picture, pixels
inline constexpr int ROQ_MAX_CHUNK = 65536;               // largest chunk body, bytes
inline constexpr int ROQ_CHUNK_HEADER = 8;                // type (2), size (4), argument (2)
inline constexpr int ROQ_FILE_HEADER = 8;                 // signature (2), 0xffffffff (4), frames per second (2)
inline constexpr int ROQ_SOUND_RATE = 22050;              // Hz
inline constexpr int ROQ_MAX_SOUND_PAIRS = ROQ_MAX_CHUNK; // a mono chunk of n bytes gives n pairs

// One 2x2 codebook cell as four pixels (top-left, top-right, bottom-left, bottom-right), each R, G, B, 255.
struct roqCell2_t {
    std::uint32_t pixels[4];
};
// One 4x4 codebook cell as 16 pixels, row by row, and its 8x8 double-size copy.
struct roqCell4_t {
    std::uint32_t pixels[16];
    std::uint32_t scaled[64];
};

// The whole decoding state of one stream. Two frame buffers alternate: even frames are decoded into buffer 0,
// odd ones into buffer 1. Motion reads the other one (the previous frame); a kept block shows what the buffer
// being written already holds, the frame two back, which is what encoders of the format count on.
struct roqDecoder_t {
    std::int32_t width;  // pixels; 0 before the stream info
    std::int32_t height; // pixels
    std::int32_t framesDecoded;
    roqCell2_t cells2[256];
    roqCell4_t cells4[256];
    std::uint32_t frames[2][ROQ_MAX_EDGE * ROQ_MAX_EDGE]; // row stride = width
};

// Sets the picture size (from a stream-info chunk) and clears both frames. False for a size of 0 or above
// 512 in either direction; the decoder then keeps its old size.
bool RoQ_SetPictureSize(roqDecoder_t* decoder, std::int32_t width, std::int32_t height);
// A codebook chunk. The argument's high byte counts the 2x2 cells (0 = 256), the low byte the 4x4 cells
// (0 = 256 when the chunk has room for them, else none). False when the body is too short for the counts.
bool RoQ_DecodeCodebook(roqDecoder_t* decoder, std::uint16_t argument, std::span<const std::uint8_t> body);
// A frame chunk into the buffer of the current frame's parity; the argument carries the mean motion (high
// byte x, low byte y, signed). False when the codes run past the body or a motion vector leaves the picture.
// Either way the frame count steps on, so the buffer that was written is FrameAt(framesDecoded - 1).
bool RoQ_DecodeFrame(roqDecoder_t* decoder, std::uint16_t argument, std::span<const std::uint8_t> body);
// The pixels of the newest decoded frame, width x height, R G B A bytes; null before the first frame.
const std::uint32_t* RoQ_LatestFrame(const roqDecoder_t& decoder);

// DPCM sound: writes interleaved left/right 16-bit samples to out and returns the number of pairs. A mono
// chunk's samples go to both sides. out must hold ROQ_MAX_SOUND_PAIRS pairs.
std::int32_t RoQ_DecodeSound(std::uint16_t type, std::uint16_t argument, std::span<const std::uint8_t> body,
                             std::int16_t* out);

// The colour conversion of one pixel: Y, U, V bytes to R, G, B, 255 as one little-endian word.
std::uint32_t RoQ_PixelFromYuv(std::uint8_t y, std::uint8_t u, std::uint8_t v);
