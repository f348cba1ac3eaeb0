// Frame headers: sync, frame lengths by layer and version, bitrates, and the free-format length search.
#include "sound/mp3/mp3dec.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::uint8_t> Header(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3 = 0x00) {
    std::vector<std::uint8_t> data(64, 0);
    data[0] = 0xFF;
    data[1] = b1;
    data[2] = b2;
    data[3] = b3;
    return data;
}

// A free-format stream: frames of length frame (plus the padding slot where pads says so), each starting with
// the same two header bytes; the bytes between are filler that never looks like a header.
std::vector<std::uint8_t> FreeFormat(int frame, const std::vector<int>& pads, int slot, std::uint8_t b1) {
    std::vector<std::uint8_t> data;
    for (int pad : pads) {
        const std::size_t at = data.size();
        data.resize(at + frame + pad * slot, 0x11);
        data[at] = 0xFF;
        data[at + 1] = b1;
        data[at + 2] = static_cast<std::uint8_t>(0x00 | (pad << 1)); // bitrate index 0, rate index 0
        data[at + 3] = 0xC0;
    }
    return data;
}

} // namespace

TEST(Mp3Header, FrameLengthsByLayerAndVersion) {
    struct row_t {
        std::uint8_t b1, b2;
        int bytes, bitrate;
    } const rows[] = {
        {0xFB, 0x90, 417, 128000}, // MPEG-1 Layer III 128 kbit/s 44100 Hz
        {0xFB, 0x92, 417, 128000}, // padded: the length excludes padding
        {0xFB, 0x94, 384, 128000}, // 48000 Hz
        {0xF3, 0x80, 208, 64000},  // MPEG-2 Layer III 64 kbit/s 22050 Hz
        {0xE3, 0x18, 72, 8000},    // MPEG-2.5 Layer III 8 kbit/s 8000 Hz
        {0xFD, 0xA0, 626, 192000}, // MPEG-1 Layer II 192 kbit/s 44100 Hz
        {0xFF, 0x90, 312, 288000}, // MPEG-1 Layer I 288 kbit/s 44100 Hz: (288 x 240 / 882) x 4, rounded down first
        {0xF7, 0x10, 68, 32000},   // MPEG-2 Layer I 32 kbit/s 22050 Hz: 17 slots
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.bytes);
        auto data = Header(row.b1, row.b2);
        mp3header_t h{};
        int bitrate = 0;
        EXPECT_EQ(MP3Dec_ParseHeaderBitrate(data.data(), static_cast<int>(data.size()), h, bitrate), row.bytes);
        EXPECT_EQ(bitrate, row.bitrate);
    }
}

TEST(Mp3Header, SyncAndFields) {
    mp3header_t h{};
    auto mpeg25 = Header(0xE3, 0x18, 0x6C);
    EXPECT_GT(MP3Dec_ParseHeader(mpeg25.data(), 64, h), 0);
    EXPECT_EQ(h.sync, 2);
    EXPECT_EQ(h.ver_bit, 0);
    EXPECT_EQ(h.option, 1);
    EXPECT_EQ(h.mode, 1);
    EXPECT_EQ(h.mode_ext, 2);
    EXPECT_EQ(h.cr, 1);
    EXPECT_EQ(h.orig_bit, 1);

    auto noSync = Header(0xD0, 0x90);
    EXPECT_EQ(MP3Dec_ParseHeader(noSync.data(), 64, h), 0);
    EXPECT_EQ(h.sync, 0);
    auto reservedLayer = Header(0xF9, 0x90);
    EXPECT_EQ(MP3Dec_ParseHeader(reservedLayer.data(), 64, h), 0);
    auto forbiddenRate = Header(0xFB, 0xF0);
    EXPECT_EQ(MP3Dec_ParseHeader(forbiddenRate.data(), 64, h), 0);
    auto reservedRate = Header(0xFB, 0x9C);
    EXPECT_LT(MP3Dec_ParseHeader(reservedRate.data(), 64, h), 0);

    // The search skips to the first sync and reports its offset.
    std::vector<std::uint8_t> data(10, 0x00);
    auto frame = Header(0xFB, 0x90);
    data.insert(data.end(), frame.begin(), frame.end());
    int bitrate = 0;
    int offset = -1;
    EXPECT_EQ(MP3Dec_FindHeader(data.data(), static_cast<int>(data.size()), h, bitrate, offset), 417);
    EXPECT_EQ(offset, 10);
    std::vector<std::uint8_t> none(100, 0xFF);
    none.back() = 0x00;
    for (std::size_t i = 1; i < none.size(); i += 2) {
        none[i] = 0x0F;
    }
    offset = -1;
    EXPECT_EQ(MP3Dec_FindHeader(none.data(), static_cast<int>(none.size()), h, bitrate, offset), 0);
    EXPECT_EQ(offset, -1);
}

TEST(Mp3Header, FreeFormatLengthSearch) {
    mp3header_t h{};
    int bitrate = 0;
    // MPEG-1 Layer III, 417-byte frames at 44100 Hz: 127706 bits/s, later padding honoured.
    auto stream = FreeFormat(417, {0, 1, 0, 1, 1, 0, 0}, 1, 0xFB);
    EXPECT_EQ(MP3Dec_ParseHeaderBitrate(stream.data(), static_cast<int>(stream.size()), h, bitrate), 417);
    EXPECT_EQ(bitrate, 127706);
    // A first frame with padding: the candidate is the distance less the slot.
    auto padded = FreeFormat(300, {1, 0, 1, 0}, 1, 0xFB);
    EXPECT_EQ(MP3Dec_FreeFormatLength(padded.data(), static_cast<int>(padded.size())), 300);
    // Layer I counts padding in 4-byte slots.
    auto layer1 = FreeFormat(400, {0, 1, 1, 0}, 4, 0xFF);
    EXPECT_EQ(MP3Dec_FreeFormatLength(layer1.data(), static_cast<int>(layer1.size())), 400);
    // A second frame before offset 24 is not found (the search starts there).
    auto tiny = FreeFormat(20, {0, 0, 0, 0, 0, 0}, 1, 0xFB);
    EXPECT_NE(MP3Dec_FreeFormatLength(tiny.data(), static_cast<int>(tiny.size())), 20);
    // A corrupt frame start inside the look-ahead moves the search on past the first candidate.
    auto corrupt = FreeFormat(200, {0, 0, 0, 0, 0}, 1, 0xFB);
    corrupt[600] = 0x00;
    EXPECT_NE(MP3Dec_FreeFormatLength(corrupt.data(), static_cast<int>(corrupt.size())), 200);
}
