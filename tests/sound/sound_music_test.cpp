// Background music: intro then loop through the raw ring, and files that would stream nothing.
#include "sound_fixture.h"

#include "core/console/cmd.h"
#include "sound/music_tracks.h"

using namespace soundtest;

namespace {

std::string StereoMusic(std::int16_t value, int frames, int rate = 22050) {
    return MakeWav({.channels = 2, .rate = rate, .data = Pcm16(std::vector<std::int16_t>(frames * 2, value))});
}

// The sign of what the ring holds at sample time t: +1, -1 or 0.
int RingSign(std::int32_t t) {
    const std::int32_t left = snd.rawRing[t & (RAW_RING_SAMPLES - 1)].left;
    return (left > 0) - (left < 0);
}

} // namespace

TEST_F(SoundTest, MusicPlaysItsIntroOnceThenItsLoop) {
    env.writeGameFile("music/intro.wav", StereoMusic(1000, 5000));
    env.writeGameFile("music/loop.wav", StereoMusic(-1000, 3000));
    Cmd_RunLine("music music/intro.wav music/loop.wav");
    S_FrameUpdate();
    // The ring is filled 16384 samples ahead of the cursor: 5000 of the intro, then the loop twice and more.
    EXPECT_EQ(RingSign(0), 1);
    EXPECT_EQ(RingSign(4999), 1);
    EXPECT_EQ(RingSign(5000), -1);
    EXPECT_EQ(RingSign(8000), -1);
    EXPECT_EQ(RingSign(16383), -1);
    EXPECT_EQ(snd.rawend, RAW_RING_SAMPLES);
    // Music lies under the channels on the device (at the smoothed music volume).
    const std::vector<std::int16_t> out = DeviceLeft(static_cast<std::int32_t>(22050 * 0.05), 1);
    EXPECT_GT(out[0], 0);
}

TEST_F(SoundTest, MusicWithoutItsLoopFileRepeatsTheIntro) {
    env.writeGameFile("music/alone.wav", StereoMusic(700, 4000));
    Cmd_RunLine("music music/alone.wav music/missing.wav");
    S_FrameUpdate();
    EXPECT_EQ(RingSign(3999), 1);
    EXPECT_EQ(RingSign(4000), 1);
    EXPECT_EQ(RingSign(12000), 1);
}

TEST_F(SoundTest, MusicFilesThatWouldStreamNothingAreRefusedAndNothingHangs) {
    env.writeGameFile("music/empty.wav", StereoMusic(1, 0));
    env.writeGameFile("music/wide.wav", MakeWav({.channels = 2, .bits = 24, .data = std::string(60, '\1')}));
    env.writeGameFile("music/many.wav", MakeWav({.channels = 6, .data = std::string(120, '\1')}));
    env.writeGameFile("music/short.wav", MakeWav({.channels = 2, .data = std::string(3, '\1')}));
    for (const char* name : {"music/empty.wav", "music/wide.wav", "music/many.wav", "music/short.wav"}) {
        SCOPED_TRACE(name);
        S_StartBackgroundTrack(name, name, 0);
        S_FrameUpdate();
        EXPECT_STREQ(S_BackgroundLoopName(), "");
    }
}

TEST_F(SoundTest, HalfRateMusicWithOneRingSlotFreeWaitsForTheNextFrame) {
    S_ShutdownSoundSystem();
    Cvar_Assign("s_khz", "44");
    S_InitSoundSystem();
    S_ResetSoundRegistry();
    ASSERT_EQ(dma.speed, 44100);
    env.writeGameFile("music/half.wav", StereoMusic(500, 40000));
    S_StartBackgroundTrack("music/half.wav", "music/half.wav", 0);
    snd.rawend = snd.soundtime + RAW_RING_SAMPLES - 1;
    EXPECT_EQ(S_StreamMusicSamples(MUSIC_EXPLICIT, 1, 1.0f), 0); // returns: one slot holds no whole source sample
    EXPECT_EQ(snd.rawend, snd.soundtime + RAW_RING_SAMPLES - 1);
    snd.rawend = snd.soundtime;
    S_StreamMusicSamples(MUSIC_EXPLICIT, 1, 1.0f);
    // 22050 Hz into 44100 Hz: every source sample twice.
    EXPECT_EQ(snd.rawend, snd.soundtime + RAW_RING_SAMPLES);
}

TEST_F(SoundTest, MusicNamesWithoutSlashOrFileStopTheMusic) {
    env.writeGameFile("music/intro.wav", StereoMusic(1000, 5000));
    S_StartBackgroundTrack("music/intro.wav", "", 0);
    EXPECT_STREQ(S_BackgroundLoopName(), "music/intro.wav");
    S_StartBackgroundTrack("nosuchlevel", "", 0);
    EXPECT_STREQ(S_BackgroundLoopName(), "");
    S_StartBackgroundTrack("music/intro.wav", "", 1); // preload only: nothing plays
    EXPECT_STREQ(S_BackgroundLoopName(), "");
}
