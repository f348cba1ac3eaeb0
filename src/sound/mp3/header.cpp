// Frame headers: the sync search, the four header bytes, frame lengths and the free-format length search.
#include "sound/mp3/mp3_internal.h"

// Sample rates divided by 50, by ver_bit and sr_index: 882 stands for 44100 Hz. The reserved index
// is nonzero, so dividing by an entry cannot divide by zero.
const int mp3RateDiv50[2][4] = {{441, 480, 320, -999}, {882, 960, 640, -999}};

// Bit rates in kbit/s by layer row, ver_bit and br_index. Index 15 is zero, which makes the
// computed frame length 0 and so refuses the header; index 0 marks free format and is handled
// before the table is used for a length.
const int mp3Bitrates[3][2][16] = {
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}},
    {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0}},
    {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
};

namespace {

constexpr int kMaxLookAhead = 10000;
constexpr int kFreeFormatSearchEnd = 2000; // candidates of the free-format search start below this offset
constexpr int kFreeFormatFirstCandidate = 24;

// Accepts twelve set bits, or eleven followed by a clear one. Two bytes must be readable at data.
bool IsSync(const std::uint8_t* data) {
    return data[0] == 0xFF && ((data[1] & 0xF0) == 0xF0 || (data[1] & 0xF0) == 0xE0);
}

// Index into mp3Bitrates for a layer code 1..3.
int LayerRow(int option) {
    return 3 - option;
}

} // namespace

int MP3Dec_FindHeader(const std::uint8_t* data, int length, mp3header_t& header, int& bitrate, int& syncOffset) {
    for (int i = 0; i + 1 < length; ++i) {
        if (IsSync(data + i)) {
            syncOffset = i;
            return MP3Dec_ParseHeaderBitrate(data + i, length, header, bitrate);
        }
    }
    return 0;
}

// Returns the frame length in bytes without padding, or 0 for a refused header. header.sync stays
// 0 if the sync itself was missing; with the reserved layer code the fields are filled in although
// the result is 0.
int MP3Dec_ParseHeader(const std::uint8_t* data, int length, mp3header_t& header) {
    if (static_cast<std::uint32_t>(length) > static_cast<std::uint32_t>(kMaxLookAhead)) {
        length = kMaxLookAhead;
    }
    header.sync = 0;
    if (length < 4 || !IsSync(data)) {
        return 0;
    }
    header.sync = (data[1] & 0xF0) == 0xF0 ? 1 : 2;
    header.ver_bit = (data[1] >> 3) & 1;
    header.option = (data[1] >> 1) & 3;
    header.prot = data[1] & 1;
    header.br_index = data[2] >> 4;
    header.sr_index = (data[2] >> 2) & 3;
    header.pad = (data[2] >> 1) & 1;
    header.private_bit = data[2] & 1;
    header.mode = data[3] >> 6;
    header.mode_ext = (data[3] >> 4) & 3;
    header.cr = (data[3] >> 3) & 1;
    header.orig_bit = (data[3] >> 2) & 1;
    header.emphasis = data[3] & 3;
    if (header.option == 0) {
        return 0;
    }
    if (header.br_index == 0) {
        return MP3Dec_FreeFormatLength(data, length);
    }
    const int r = mp3RateDiv50[header.ver_bit][header.sr_index];
    const int b = mp3Bitrates[LayerRow(header.option)][header.ver_bit][header.br_index];
    switch (header.option) {
    case 3: return (b * 240 / r) * 4;
    case 2: return b * 2880 / r;
    // A Layer III frame with ver_bit 0 holds half the samples, hence 1440. After an eleven-bit
    // sync the true rate is also half the table's, which brings the factor back to 2880.
    default: return header.ver_bit == 1 || header.sync == 2 ? b * 2880 / r : b * 1440 / r;
    }
}

// Looks for the next place where the first two header bytes recur, takes the distance less the
// first frame's padding as the length, and follows that length through the buffer. With one-byte
// padding and a repeat at 418, the length is 417 and an unpadded second frame puts the next check
// at 835.
int MP3Dec_FreeFormatLength(const std::uint8_t* data, int length) {
    const int slot = (data[1] & 0x06) == 0x06 ? 4 : 1;
    const int p0 = (data[2] >> 1) & 1;
    const int limit = length - 3;
    int k = kFreeFormatFirstCandidate;
    for (;;) {
        int c = 0;
        for (int i = k; i < limit; ++i) {
            if (data[i] == data[0] && data[i + 1] == data[1]) {
                c = i;
                break;
            }
        }
        // When no repeat was found c is still 0, so f is not positive and the search ends.
        const int f = c - p0 * slot;
        if (f <= 0) {
            return 0;
        }
        int q = f + p0 * slot;
        int frames = 0;
        bool mismatch = false;
        while (q <= limit) {
            if (data[q] != data[0] || data[q + 1] != data[1]) {
                mismatch = true;
                break;
            }
            ++frames;
            // Padding varies from frame to frame, so the step uses the padding bit of the frame at
            // q. The limit of length - 3 keeps that third byte readable.
            q += f + ((data[q + 2] >> 1) & 1) * slot;
        }
        if (!mismatch && frames > 0) {
            return f;
        }
        if (c + 1 >= kFreeFormatSearchEnd) {
            return 0;
        }
        k = c + 1;
    }
}

int MP3Dec_ParseHeaderBitrate(const std::uint8_t* data, int length, mp3header_t& header, int& bitrate) {
    bitrate = 0;
    const int frameBytes = MP3Dec_ParseHeader(data, length, header);
    if (frameBytes == 0) {
        return 0;
    }
    const int r = mp3RateDiv50[header.ver_bit][header.sr_index];
    if (header.br_index != 0) {
        bitrate = mp3Bitrates[LayerRow(header.option)][header.ver_bit][header.br_index] * 1000;
        return frameBytes;
    }
    const std::int64_t f = frameBytes;
    std::int64_t bits = 0;
    if (header.option == 3) {
        bits = f * r * 1000 / 960;
    } else if (header.option == 2 || header.ver_bit == 1) {
        bits = f * r * 1000 / 2880;
    } else {
        bits = f * r * (header.sync == 2 ? 500 : 1000) / 1440;
    }
    bitrate = static_cast<int>(bits);
    return frameBytes;
}
