// Everything that distinguishes one stream lives in its record: interleaved streams, copies and fresh
// initialisations decode exactly as one stream decoded alone.
#include "mp3_fixtures.h"

#include <gtest/gtest.h>

using namespace mp3test;

namespace {

struct stream_t {
    std::vector<std::uint8_t> image;
    int reduction;
    int conversion;
    std::vector<std::uint8_t> solo;
};

stream_t Stream(const char* name, int reduction, int conversion) {
    stream_t s{ReadFile(DataPath(std::string(name) + ".mp3")), reduction, conversion, {}};
    s.solo = DecodeAll(s.image, reduction, conversion);
    return s;
}

} // namespace

// Two LSF streams (whose granule slots alternate), a Layer II and an MPEG-1 stream, decoded frame by frame in
// turn; the last initialisation made is of another layer than the first streams.
TEST(Mp3StreamState, InterleavedStreamsEqualSoloDecodes) {
    std::vector<stream_t> streams;
    streams.push_back(Stream("l3_22k_joint", 0, 0));
    streams.push_back(Stream("l3_16k_stereo", 0, 1));
    streams.push_back(Stream("l3_44k_joint", 1, 0));
    streams.push_back(Stream("l2_44k_joint", 0, 0));
    std::vector<std::unique_ptr<mp3decstate_t>> records;
    std::vector<std::size_t> positions;
    std::vector<std::vector<std::uint8_t>> pcm(streams.size());
    for (const stream_t& s : streams) {
        ASSERT_FALSE(s.solo.empty());
        records.push_back(NewRecord());
        const int offset = Open(*records.back(), s.image, s.reduction, s.conversion);
        ASSERT_GE(offset, 0);
        positions.push_back(static_cast<std::size_t>(offset));
    }
    for (bool any = true; any;) {
        any = false;
        for (std::size_t i = 0; i < streams.size(); ++i) {
            any |= DecodeOne(*records[i], streams[i].image, positions[i], pcm[i]);
        }
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
        EXPECT_EQ(pcm[i], streams[i].solo) << i;
    }
}

// A copy taken mid-stream continues exactly as the original; so does a copy of a fresh record (a sound's
// prepared record copied into a channel), and a second initialisation of a used record starts afresh.
TEST(Mp3StreamState, CopiesAndRestartsEqualSoloDecodes) {
    for (const char* name : {"l3_22k_joint", "l3_44k_joint", "l2_44k_stereo", "l3_8k_mono"}) {
        SCOPED_TRACE(name);
        const stream_t s = Stream(name, 0, 0);
        auto prepared = NewRecord();
        const int offset = Open(*prepared, s.image, 0, 0);
        ASSERT_GE(offset, 0);

        auto original = std::make_unique<mp3decstate_t>(*prepared);
        std::size_t position = static_cast<std::size_t>(offset);
        std::vector<std::uint8_t> head;
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_TRUE(DecodeOne(*original, s.image, position, head));
        }
        auto copy = std::make_unique<mp3decstate_t>(*original);
        std::size_t copyPosition = position;
        std::vector<std::uint8_t> a = head;
        std::vector<std::uint8_t> b = head;
        for (bool more = true; more;) {
            const bool first = DecodeOne(*original, s.image, position, a);
            const bool second = DecodeOne(*copy, s.image, copyPosition, b);
            more = first || second;
        }
        EXPECT_EQ(a, s.solo);
        EXPECT_EQ(b, s.solo);

        // Restart the used record from its first frame.
        ASSERT_EQ(Open(*original, s.image, 0, 0), offset);
        position = static_cast<std::size_t>(offset);
        std::vector<std::uint8_t> again;
        while (DecodeOne(*original, s.image, position, again)) {
        }
        EXPECT_EQ(again, s.solo);

        auto fresh = std::make_unique<mp3decstate_t>(*prepared);
        position = static_cast<std::size_t>(offset);
        std::vector<std::uint8_t> fromCopy;
        while (DecodeOne(*fresh, s.image, position, fromCopy)) {
        }
        EXPECT_EQ(fromCopy, s.solo);
    }
}

// GetInfo reports the most recent initialisation, whichever record is current.
TEST(Mp3StreamState, InfoDescribesTheLastInitialisation) {
    auto first = NewRecord();
    auto second = NewRecord();
    ASSERT_GE(Open(*first, ReadFile(DataPath("l3_44k_joint.mp3")), 0, 0), 0);
    ASSERT_GE(Open(*second, ReadFile(DataPath("l3_22k_joint.mp3")), 2, 1), 0);
    mp3CurrentState = first.get();
    mp3decinfo_t info{};
    MP3Dec_GetInfo(info);
    mp3CurrentState = &mp3DefaultState;
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.sampleRate, 22050 / 4);
    EXPECT_EQ(info.valuesPerFrame, 144);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.type, 0);
}
