// Damaged, truncated and hostile streams: refusals are clean, nothing is read past the input, and the odd but
// legal cases (a frame whose main data lies before the reservoir, counting passes) give the stated results.
#include "mp3_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace mp3test;

namespace {

// The byte offsets of the first frames of image, by decoding.
std::vector<std::size_t> FrameOffsets(const std::vector<std::uint8_t>& image, int count) {
    auto record = NewRecord();
    std::vector<std::size_t> offsets;
    const int first = Open(*record, image, 0, 0);
    std::size_t position = static_cast<std::size_t>(first);
    std::vector<std::uint8_t> pcm;
    for (int i = 0; i < count && first >= 0; ++i) {
        offsets.push_back(position);
        if (!DecodeOne(*record, image, position, pcm)) {
            break;
        }
    }
    return offsets;
}

// Decodes image[0..end) with a buffer of exactly that size (so a read past it is caught by the sanitizers).
std::vector<std::uint8_t> DecodePrefix(const std::vector<std::uint8_t>& image, std::size_t end, int conversion) {
    const std::vector<std::uint8_t> prefix(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(end));
    return DecodeAll(prefix, 0, conversion);
}

} // namespace

// A stream cut anywhere decodes to a prefix of the whole decode: the cut frame is refused, not half-read.
TEST(Mp3Hostile, TruncatedStreamsDecodeToAPrefix) {
    for (const char* name : {"l3_44k_joint", "l3_8k_mono", "l2_44k_crc", "l2_16k_mono"}) {
        SCOPED_TRACE(name);
        const auto image = ReadFile(DataPath(std::string(name) + ".mp3"));
        const auto whole = DecodeAll(image, 0, 0);
        for (std::size_t end = 4; end < image.size(); end += 37) {
            const auto part = DecodePrefix(image, end, 0);
            ASSERT_LE(part.size(), whole.size());
            ASSERT_TRUE(std::equal(part.begin(), part.end(), whole.begin())) << end;
        }
    }
}

// Corrupted bytes everywhere after the first header: every frame is decoded or refused, never read past.
TEST(Mp3Hostile, CorruptedStreamsStayInBounds) {
    std::uint32_t seed = 99;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (const char* name : {"l3_44k_joint", "l3_22k_joint", "l3_11k_mono", "l2_44k_stereo", "l2_24k_joint"}) {
        SCOPED_TRACE(name);
        const auto clean = ReadFile(DataPath(std::string(name) + ".mp3"));
        ASSERT_GT(clean.size(), 4u);
        for (int round = 0; round < 20; ++round) {
            auto image = clean;
            const int flips = 1 + round * 8;
            for (int i = 0; i < flips; ++i) {
                image[4 + next() % (image.size() - 4)] = static_cast<std::uint8_t>(next());
            }
            for (int conversion : {0, 1, 3, 8}) {
                const auto pcm = DecodeAll(image, round % 3, conversion);
                EXPECT_LE(pcm.size(), 2 * clean.size() * 40);
            }
        }
    }
}

// Headers with every layer, version, rate, mode and protection, over frames of random and all-ones bytes
// (all-ones reaches the largest group codes, region counts and intensity positions).
TEST(Mp3Hostile, EveryHeaderOverNoiseStaysInBounds) {
    std::uint32_t seed = 7;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(seed >> 24);
    };
    for (int b1 = 0xE0; b1 <= 0xFF; ++b1) {
        for (int b2 = 0x10; b2 <= 0xEF; b2 += 0x11) {
            for (int b3 : {0x00, 0x50, 0x64, 0x70, 0xC0}) {
                for (bool ones : {false, true}) {
                    std::vector<std::uint8_t> image(3000);
                    for (auto& byte : image) {
                        byte = ones ? 0xFF : next();
                    }
                    image[0] = 0xFF;
                    image[1] = static_cast<std::uint8_t>(b1);
                    image[2] = static_cast<std::uint8_t>(b2);
                    image[3] = static_cast<std::uint8_t>(b3);
                    auto record = NewRecord();
                    mp3CurrentState = record.get();
                    mp3header_t header{};
                    const int frameBytes = MP3Dec_ParseHeader(image.data(), 1500, header);
                    std::uint8_t out[MP3_MAX_OUTPUT_BYTES];
                    if (frameBytes > 0 && MP3Dec_Init(header, frameBytes, b3 & 3, 0, b3 >> 4, 24000)) {
                        for (std::size_t at = 0; at + 4 < image.size();) {
                            const mp3decresult_t r =
                                MP3Dec_DecodeFrame(image.data() + at, out, image.data() + image.size());
                            if (r.consumed <= 0) {
                                break;
                            }
                            ASSERT_LE(r.written, MP3_MAX_OUTPUT_BYTES);
                            at += static_cast<std::size_t>(r.consumed);
                        }
                    }
                    mp3CurrentState = &mp3DefaultState;
                }
            }
        }
    }
}

// The reserved sample-rate index is refused by every layer: there are no band tables or rates for it.
TEST(Mp3Hostile, ReservedRateIsRefused) {
    for (std::uint8_t b1 : {0xFB, 0xF3, 0xFD, 0xFF, 0xE3}) {
        std::vector<std::uint8_t> image(2000, 0);
        image[0] = 0xFF;
        image[1] = b1;
        image[2] = 0x9C; // bitrate 9, rate index 3
        mp3header_t header{};
        MP3Dec_ParseHeader(image.data(), 2000, header);
        auto record = NewRecord();
        mp3CurrentState = record.get();
        EXPECT_EQ(MP3Dec_Init(header, 400, 0, 0, 0, 24000), 0) << int(b1);
        mp3CurrentState = &mp3DefaultState;
    }
}

// A frame whose main data begins before anything the reservoir holds (decoding from the middle of a stream)
// is a full frame of silence with the normal counts; 8-bit silence is 128.
TEST(Mp3Hostile, FrameBeforeTheReservoirIsSilence) {
    const auto image = ReadFile(DataPath("l3_44k_joint.mp3"));
    const auto offsets = FrameOffsets(image, 8);
    ASSERT_EQ(offsets.size(), 8u);
    // Find a frame that borrows from the reservoir: main_data_begin (9 bits after header and CRC) nonzero.
    std::size_t cut = 0;
    for (std::size_t i = 1; i < offsets.size() && cut == 0; ++i) {
        const std::uint8_t* f = image.data() + offsets[i];
        const int side = (f[1] & 1) ? 4 : 6;
        if (((f[side] << 1) | (f[side + 1] >> 7)) != 0) {
            cut = offsets[i];
        }
    }
    ASSERT_NE(cut, 0u) << "no frame uses the reservoir";
    const std::vector<std::uint8_t> tail(image.begin() + static_cast<std::ptrdiff_t>(cut), image.end());
    for (int conversion : {0, 8}) {
        auto record = NewRecord();
        ASSERT_EQ(Open(*record, tail, 0, conversion), 0);
        std::size_t position = 0;
        std::vector<std::uint8_t> pcm;
        ASSERT_TRUE(DecodeOne(*record, tail, position, pcm));
        EXPECT_EQ(pcm.size(), conversion ? 2304u : 4608u);
        EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [&](std::uint8_t b) { return b == (conversion ? 128 : 0); }));
    }
}

// Counting reports each frame's sizes and leaves the output and the record's reservoir untouched, so a decode
// after a count is the same as one without it.
TEST(Mp3Hostile, CountingTouchesNothing) {
    for (const char* name : {"l3_44k_joint", "l3_22k_joint"}) {
        SCOPED_TRACE(name);
        const auto image = ReadFile(DataPath(std::string(name) + ".mp3"));
        const auto whole = DecodeAll(image, 0, 0);
        auto record = NewRecord();
        const int offset = Open(*record, image, 0, 0);
        ASSERT_GE(offset, 0);
        std::size_t position = static_cast<std::size_t>(offset);
        std::vector<std::uint8_t> pcm;
        ASSERT_TRUE(DecodeOne(*record, image, position, pcm));
        ASSERT_TRUE(DecodeOne(*record, image, position, pcm));

        auto before = std::make_unique<mp3decstate_t>(*record);
        std::uint8_t out[MP3_MAX_OUTPUT_BYTES];
        std::memset(out, 0x5A, sizeof out);
        mp3CurrentState = record.get();
        mp3CountOnly = 1;
        const mp3decresult_t counted = MP3Dec_DecodeFrame(image.data() + position, out, image.data() + image.size());
        mp3CountOnly = 0;
        mp3CurrentState = &mp3DefaultState;
        EXPECT_GT(counted.consumed, 0);
        EXPECT_EQ(counted.written, record->outputBytes);
        EXPECT_TRUE(std::all_of(out, out + sizeof out, [](std::uint8_t b) { return b == 0x5A; }));
        EXPECT_EQ(std::memcmp(record->l3.reservoir, before->l3.reservoir, sizeof before->l3.reservoir), 0);
        EXPECT_EQ(record->l3.reservoirFill, before->l3.reservoirFill);

        while (DecodeOne(*record, image, position, pcm)) {
        }
        EXPECT_EQ(pcm, whole);
    }
}

// Intensity positions 7 and above (a 4-bit field can carry up to 15) all mean "no intensity": such frames decode
// exactly as the same frames with intensity switched off in the header.
TEST(Mp3Hostile, IntensityPositionsAboveSevenActAsSeven) {
    const auto image = ReadFile(DataPath("w3_intensity_none.mp3"));
    ASSERT_FALSE(image.empty());
    auto plain = image;
    for (std::size_t at = 0; at + 4 <= plain.size(); at += 1044) { // 320 kbit/s at 44100 Hz, no padding
        ASSERT_EQ(plain[at], 0xFF);
        plain[at + 3] = static_cast<std::uint8_t>(plain[at + 3] & ~0x10); // mode extension: intensity off
    }
    const auto withIntensity = DecodeAll(image, 0, 0);
    ASSERT_FALSE(withIntensity.empty());
    EXPECT_EQ(withIntensity, DecodeAll(plain, 0, 0));
}
