// Seeking in a music track: frames far from the target are only sized, the last few decoded so that the
// target frame comes out exactly as a decode from the start gives it.
#include "mp3_fixtures.h"

#include "sound/mp3_stream.h"
#include "sound/sfx_registry.h"
#include "sound/snd_dma.h"
#include "sound/sound_channels.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Joins the piece end to end to get a track long enough for far seeks. An empty piece gives an
// empty track, which the test asserts against.
std::vector<std::uint8_t> Track(int copies) {
    const std::vector<std::uint8_t> piece =
        mp3test::ReadFile(testsupport::SourcePath("tests/sound/data/music/explore.mp3"));
    std::vector<std::uint8_t> track;
    for (int i = 0; i < copies; ++i) {
        track.insert(track.end(), piece.begin(), piece.end());
    }
    return track;
}

} // namespace

TEST(Mp3Seek, AFarSeekDecodesTheTargetFramesExactlyAsAPlainDecode) {
    const std::vector<std::uint8_t> track = Track(4);
    ASSERT_FALSE(track.empty());
    dma.speed = 22050;
    const auto length = static_cast<std::int32_t>(track.size());
    auto prepared = mp3test::NewRecord();
    ASSERT_EQ(MP3Stream_OpenMemory(*prepared, track.data(), length, 22050, 16, true), nullptr);
    ASSERT_EQ(MP3Stream_InitPlayingTimeFields(*prepared, "track", track.data(), length, true), 1);
    EXPECT_NEAR(MP3Stream_PlayedSeconds(*prepared), 4 * 5.0, 0.5);
    sfx_t sound{};
    // Both channels point at one sound and its prepared record, but each decodes in its own
    // mp3Stream, so moving one leaves the other's position alone. The sound holds a raw pointer;
    // prepared keeps the ownership.
    sound.pMP3Record = prepared.get();
    auto seeking = std::make_unique<sndchannel_t>();
    auto plain = std::make_unique<sndchannel_t>();
    seeking->pSfx = plain->pSfx = &sound;

    for (const float target : {0.0f, 0.1f, 7.3f, 12.34f}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(MP3Stream_JumpToTime(*seeking, target), 1);
        // Whole time less time left is the position reached: at 7.3 s into a 20 s track about 12.7
        // s remain.
        const float whole = MP3Stream_PlayedSeconds(seeking->mp3Stream);
        EXPECT_NEAR(whole - MP3Stream_SecondsLeft(seeking->mp3Stream), target, 0.05);
        MP3Stream_Restart(*plain);
        // The plain channel decodes each frame from the start up to the seek's read position. Had
        // the seek stopped between two frames, this loop would step past it and the equality below
        // would fail.
        while (plain->mp3Stream.readPosition < seeking->mp3Stream.readPosition) {
            ASSERT_GT(MP3Stream_DecodeFrame(plain->mp3Stream), 0);
        }
        ASSERT_EQ(plain->mp3Stream.readPosition, seeking->mp3Stream.readPosition);
        // Layer III frames can draw on data and overlap from earlier ones, so a seek that rebuilt
        // too little history would show up in these frames.
        for (int frame = 0; frame < 5; ++frame) {
            const std::int32_t a = MP3Stream_DecodeFrame(seeking->mp3Stream);
            const std::int32_t b = MP3Stream_DecodeFrame(plain->mp3Stream);
            ASSERT_EQ(a, b);
            EXPECT_EQ(std::memcmp(seeking->mp3Stream.output, plain->mp3Stream.output, static_cast<std::size_t>(a)), 0)
                << "frame " << frame << " after the seek";
        }
    }
    // Past the end: the target is cut to the whole play time.
    EXPECT_EQ(MP3Stream_JumpToTime(*seeking, 1000.0f), 1);
    EXPECT_LT(MP3Stream_SecondsLeft(seeking->mp3Stream), 0.06f);
    dma = snddma_t{};
}
