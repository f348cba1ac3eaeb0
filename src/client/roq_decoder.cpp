// RoQ decoding. Pictures are walked in 16x16 areas of four 8x8 blocks, each of which the code stream may keep,
// move from the previous frame, fill from a codebook cell or split into four 4x4 quarters that choose alike.
#include "client/roq_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Colour terms in units of 1/64, so that (Y + term) >> 6 is the channel; the +32 rounds.
struct YuvTables {
    // All five tables are indexed directly by a byte. The chroma entries may be negative, so sums
    // are kept signed until Channel clamps them.
    std::array<std::int32_t, 256> blueFromU{};
    std::array<std::int32_t, 256> redFromV{};
    std::array<std::int32_t, 256> greenFromU{};
    std::array<std::int32_t, 256> greenFromV{};
    std::array<std::int32_t, 256> luma{};
};

constexpr YuvTables MakeYuvTables() {
    YuvTables tables;
    for (int i = 0; i < 256; ++i) {
        // Chroma is centred between 127 and 128, so x is odd and runs from -255 to 255, never 0. A
        // byte of 128 gives x = 1 and a blue term of 57.204 + 32, cut to 89.
        const double x = 2.0 * i - 255.0;
        tables.blueFromU[i] = static_cast<std::int32_t>(57.204 * x + 32.0);
        tables.redFromV[i] = static_cast<std::int32_t>(45.364 * x + 32.0);
        // No +32 here: green adds two chroma terms, and the one in greenFromV already rounds the
        // sum.
        tables.greenFromU[i] = static_cast<std::int32_t>(-11.51248 * x);
        tables.greenFromV[i] = static_cast<std::int32_t>(-23.35248 * x + 32.0);
        // The top six bits of i fill the fraction, so 255 becomes 16383 rather than 16320. The two
        // parts never overlap, since i >> 2 is at most 63.
        tables.luma[i] = (i << 6) | (i >> 2);
    }
    return tables;
}

constexpr YuvTables YUV = MakeYuvTables();

// The DPCM steps: i squared for 0..127, its negation for 128..255.
constexpr std::array<std::int16_t, 256> MakeSquareTable() {
    std::array<std::int16_t, 256> table{};
    for (int i = 0; i < 128; ++i) {
        table[i] = static_cast<std::int16_t>(i * i);
        // Byte 131 is 128 + 3 and steps by -9, where byte 3 steps by +9. The largest step, 127 *
        // 127 = 16129, fits 16 bits.
        table[i + 128] = static_cast<std::int16_t>(-(i * i));
    }
    return table;
}

constexpr std::array<std::int16_t, 256> SQUARES = MakeSquareTable();

// Strong chroma pushes a sum outside the byte range, so the clamp must come before the cast to
// unsigned. With y = 0 and u = 0 the blue sum is -14555, which shifts to -228 and becomes 0.
constexpr std::uint32_t Channel(std::int32_t value) {
    return static_cast<std::uint32_t>(std::clamp(value >> 6, 0, 255));
}

// Reads the body of a frame chunk: two-bit codes from little-endian words, most significant pair first,
// interleaved with the bytes the codes use.
class CodeReader {
public:
    explicit CodeReader(std::span<const std::uint8_t> body) : body_(body) {}

    // The next word is fetched only when a ninth code is asked for, because the bytes used by the
    // previous eight codes lie before it in the body. Fetching early would take those bytes for
    // codes. Word 0xE41B yields 3, 2, 1, 0, 0, 1, 2, 3.
    bool nextCode(int* code) {
        if (codesLeft_ == 0) {
            if (position_ + 2 > body_.size()) {
                return false;
            }
            word_ = static_cast<std::uint16_t>(body_[position_] | (body_[position_ + 1] << 8));
            position_ += 2;
            codesLeft_ = 8;
        }
        --codesLeft_;
        *code = (word_ >> (codesLeft_ * 2)) & 3;
        return true;
    }
    bool nextByte(std::uint8_t* value) {
        if (position_ >= body_.size()) {
            return false;
        }
        *value = body_[position_++];
        return true;
    }

private:
    std::span<const std::uint8_t> body_;
    // One cursor serves both codes and bytes, so the reader is passed by reference through
    // DecodeBlock and DecodeQuarter; a copy would lose its place in the stream.
    std::size_t position_ = 0;
    std::uint16_t word_ = 0;
    int codesLeft_ = 0;
};

// Where one frame is being written, where the previous one lies, and the chunk's mean motion.
struct FrameContext {
    std::uint32_t* target;
    const std::uint32_t* previous;
    // Also the row stride of both buffers, in pixels.
    std::int32_t width;
    std::int32_t height;
    std::int32_t meanX;
    std::int32_t meanY;
    std::int32_t motionScale; // 2 for pictures four times as wide as tall
};

// Expects size * size tightly packed pixels. There is no bounds check here: RoQ_DecodeFrame only
// passes on 8x8 blocks that lie wholly inside the picture, and the smaller pieces are cut from
// those.
void PutBlock(const FrameContext& frame, int x, int y, int size, const std::uint32_t* pixels) {
    for (int row = 0; row < size; ++row) {
        std::memcpy(frame.target + static_cast<std::size_t>(y + row) * frame.width + x, pixels + row * size,
                    static_cast<std::size_t>(size) * 4);
    }
}

void Put2x2(const FrameContext& frame, int x, int y, const roqCell2_t& cell) {
    std::uint32_t* top = frame.target + static_cast<std::size_t>(y) * frame.width + x;
    top[0] = cell.pixels[0];
    top[1] = cell.pixels[1];
    top[frame.width] = cell.pixels[2];
    top[frame.width + 1] = cell.pixels[3];
}

// Copies a size x size block of the previous frame, displaced by the motion byte against the mean motion.
bool MoveBlock(const FrameContext& frame, int x, int y, int size, std::uint8_t motion) {
    // Each nibble is biased by 8, so 0x88 means no motion beyond the mean. With a zero mean and
    // scale 1, byte 0x9A gives dx = 1 and dy = 2, and the copy starts at (x - 1, y - 2).
    const int dx = ((motion >> 4) + frame.meanX - 8) * frame.motionScale;
    const int dy = ((motion & 15) + frame.meanY - 8) * frame.motionScale;
    const int sourceX = x - dx;
    const int sourceY = y - dy;
    // The whole source block is checked before any row is copied, so a refused vector leaves the
    // target untouched.
    if (sourceX < 0 || sourceY < 0 || sourceX + size > frame.width || sourceY + size > frame.height) {
        return false;
    }
    for (int row = 0; row < size; ++row) {
        std::memcpy(frame.target + static_cast<std::size_t>(y + row) * frame.width + x,
                    frame.previous + static_cast<std::size_t>(sourceY + row) * frame.width + sourceX,
                    static_cast<std::size_t>(size) * 4);
    }
    return true;
}

// Code 0 takes no byte, 1 and 2 take one, and 3 takes four, one for each 2x2 cell. An index is a
// byte and the codebooks have 256 entries, so it cannot run past them. On failure the parts
// already drawn stay.
bool DecodeQuarter(const roqDecoder_t& decoder, const FrameContext& frame, CodeReader& reader, int x, int y) {
    int code = 0;
    if (!reader.nextCode(&code)) {
        return false;
    }
    std::uint8_t index = 0;
    switch (code) {
    case 0: return true; // kept: the buffer still holds the frame before the previous one
    case 1: return reader.nextByte(&index) && MoveBlock(frame, x, y, 4, index);
    case 2:
        if (!reader.nextByte(&index)) {
            return false;
        }
        PutBlock(frame, x, y, 4, decoder.cells4[index].pixels);
        return true;
    default:
        for (int part = 0; part < 4; ++part) {
            if (!reader.nextByte(&index)) {
                return false;
            }
            Put2x2(frame, x + (part & 1) * 2, y + (part >> 1) * 2, decoder.cells2[index]);
        }
        return true;
    }
}

// Same four choices at twice the size: code 2 uses the enlarged copy of a 4x4 cell, and code 3
// reads a further code for each quarter. Quarters run left to right, then down: part 2 lies at (x,
// y + 4).
bool DecodeBlock(const roqDecoder_t& decoder, const FrameContext& frame, CodeReader& reader, int x, int y) {
    int code = 0;
    if (!reader.nextCode(&code)) {
        return false;
    }
    std::uint8_t index = 0;
    switch (code) {
    case 0: return true;
    case 1: return reader.nextByte(&index) && MoveBlock(frame, x, y, 8, index);
    case 2:
        if (!reader.nextByte(&index)) {
            return false;
        }
        PutBlock(frame, x, y, 8, decoder.cells4[index].scaled);
        return true;
    default:
        for (int part = 0; part < 4; ++part) {
            if (!DecodeQuarter(decoder, frame, reader, x + (part & 1) * 4, y + (part >> 1) * 4)) {
                return false;
            }
        }
        return true;
    }
}

} // namespace

// Y, U and V of 128 give red 8301, green 8221 and blue 8313 before the shift, hence 129, 128, 129.
std::uint32_t RoQ_PixelFromYuv(std::uint8_t y, std::uint8_t u, std::uint8_t v) {
    const std::int32_t luma = YUV.luma[y];
    const std::uint32_t red = Channel(luma + YUV.redFromV[v]);
    const std::uint32_t green = Channel(luma + YUV.greenFromU[u] + YUV.greenFromV[v]);
    const std::uint32_t blue = Channel(luma + YUV.blueFromU[u]);
    return red | (green << 8) | (blue << 16) | 0xff000000u;
}

bool RoQ_SetPictureSize(roqDecoder_t* decoder, std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0 || width > ROQ_MAX_EDGE || height > ROQ_MAX_EDGE) {
        return false;
    }
    decoder->width = width;
    decoder->height = height;
    // Restarting the count sends the next frame to buffer 0 and makes RoQ_LatestFrame return null
    // until then. The codebooks are left as they are.
    decoder->framesDecoded = 0;
    std::memset(decoder->frames, 0, sizeof(decoder->frames));
    return true;
}

bool RoQ_DecodeCodebook(roqDecoder_t* decoder, std::uint16_t argument, std::span<const std::uint8_t> body) {
    const std::size_t count2 = (argument >> 8) != 0 ? (argument >> 8) : 256;
    std::size_t count4 = argument & 0xff;
    // A low byte of 0 is ambiguous and the body length settles it. Argument 0x0000 with 2560 bytes
    // holds 256 cells of each kind (1536 + 1024); argument 0x0200 with 12 bytes holds two 2x2
    // cells and no 4x4 ones.
    if (count4 == 0 && body.size() >= count2 * 6 + 256 * 4) {
        count4 = 256;
    }
    // Checked before anything is written, so a short chunk leaves both codebooks unchanged.
    if (body.size() < count2 * 6 + count4 * 4) {
        return false;
    }
    const std::uint8_t* cursor = body.data();
    for (std::size_t i = 0; i < count2; ++i, cursor += 6) {
        for (int p = 0; p < 4; ++p) {
            // Four luma bytes share the one U and V pair that follows them.
            decoder->cells2[i].pixels[p] = RoQ_PixelFromYuv(cursor[p], cursor[4], cursor[5]);
        }
    }
    // The 2x2 cells must be finished first, as these are built from them. Pixels are copied, not
    // referenced, so a later chunk that replaces a 2x2 cell does not alter 4x4 cells built
    // earlier. An index beyond count2 picks up whatever an earlier chunk left there.
    for (std::size_t i = 0; i < count4; ++i, cursor += 4) {
        roqCell4_t& cell = decoder->cells4[i];
        for (int part = 0; part < 4; ++part) {
            const roqCell2_t& small = decoder->cells2[cursor[part]];
            const int x = (part & 1) * 2;
            const int y = (part >> 1) * 2;
            cell.pixels[y * 4 + x] = small.pixels[0];
            cell.pixels[y * 4 + x + 1] = small.pixels[1];
            cell.pixels[(y + 1) * 4 + x] = small.pixels[2];
            cell.pixels[(y + 1) * 4 + x + 1] = small.pixels[3];
        }
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Each pixel is doubled both ways: column 5, row 3 of the copy comes from column
                // 2, row 1 of the cell.
                cell.scaled[y * 8 + x] = cell.pixels[(y >> 1) * 4 + (x >> 1)];
            }
        }
    }
    return true;
}

bool RoQ_DecodeFrame(roqDecoder_t* decoder, std::uint16_t argument, std::span<const std::uint8_t> body) {
    // No picture size yet: this return leaves the frame count alone.
    if (decoder->width == 0) {
        return false;
    }
    const int parity = decoder->framesDecoded & 1;
    const FrameContext frame{decoder->frames[parity],
                             decoder->frames[parity ^ 1],
                             decoder->width,
                             decoder->height,
                             static_cast<std::int8_t>(argument >> 8),
                             static_cast<std::int8_t>(argument & 0xff),
                             decoder->width == decoder->height * 4 ? 2 : 1};
    CodeReader reader(body);
    bool intact = true;
    // Decoding stops at the first failure, since the place in the stream can no longer be relied
    // on. Blocks not reached keep the buffer's older pixels.
    for (int areaY = 0; areaY < decoder->height && intact; areaY += 16) {
        for (int areaX = 0; areaX < decoder->width && intact; areaX += 16) {
            for (int block = 0; block < 4 && intact; ++block) {
                const int x = areaX + (block & 1) * 8;
                const int y = areaY + (block >> 1) * 8;
                // A block that crosses the right or bottom edge is skipped without reading a code.
                if (x + 8 <= decoder->width && y + 8 <= decoder->height) {
                    intact = DecodeBlock(*decoder, frame, reader, x, y);
                }
            }
        }
    }
    if (decoder->framesDecoded == 0) {
        // The second frame is decoded into buffer 1, and its kept blocks show what lies there.
        // Without this copy they would show the cleared buffer instead of the first frame.
        std::memcpy(decoder->frames[1], decoder->frames[0], sizeof(decoder->frames[0]));
    }
    ++decoder->framesDecoded;
    return intact;
}

const std::uint32_t* RoQ_LatestFrame(const roqDecoder_t& decoder) {
    if (decoder.framesDecoded == 0) {
        return nullptr;
    }
    // The pointer leads into the decoder. The next frame goes to the other buffer, so these pixels
    // last until the second RoQ_DecodeFrame from now or a new picture size.
    return decoder.frames[(decoder.framesDecoded - 1) & 1];
}

std::int32_t RoQ_DecodeSound(std::uint16_t type, std::uint16_t argument, std::span<const std::uint8_t> body,
                             std::int16_t* out) {
    // Bounds the output: a full mono chunk writes two samples per byte, exactly
    // ROQ_MAX_SOUND_PAIRS pairs.
    const std::size_t bytes = std::min<std::size_t>(body.size(), ROQ_MAX_SOUND_PAIRS);
    if (type == ROQ_SOUND_MONO) {
        auto value = static_cast<std::int16_t>(argument);
        for (std::size_t i = 0; i < bytes; ++i) {
            // Each chunk starts afresh from its argument, so nothing carries over between calls.
            // From 100, bytes 3 and 131 give 109 and then 100. Sums beyond 16 bits wrap round.
            value = static_cast<std::int16_t>(value + SQUARES[body[i]]);
            out[i * 2] = value;
            out[i * 2 + 1] = value;
        }
        return static_cast<std::int32_t>(bytes);
    }
    // Each side starts from one byte of the argument, used as the high byte of its sample: 0x1280
    // starts left at 4608 and right at -32768. Every type other than mono is decoded this way.
    std::int16_t value[2] = {static_cast<std::int16_t>(argument & 0xff00),
                             static_cast<std::int16_t>((argument & 0xff) << 8)};
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::size_t side = i & 1;
        value[side] = static_cast<std::int16_t>(value[side] + SQUARES[body[i]]);
        out[i] = value[side];
    }
    // An odd last byte writes a left sample that is not counted.
    return static_cast<std::int32_t>(bytes / 2);
}
