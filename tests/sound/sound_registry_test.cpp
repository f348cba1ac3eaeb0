// The registry: names, handles, the pool limit and what release does to the sounds in use.
#include "sound_fixture.h"

#include "core/memory/zone.h"

#include <algorithm>
#include <cstring>
#include <iterator>

using namespace soundtest;

TEST_F(SoundTest, NamesFindOneEntryWhateverTheirCaseOrExtension) {
    const sndhandle_t a = Register("sound/door.wav", MakeWav({.data = Pcm16({1, 2})}));
    ASSERT_GT(a, 0);
    EXPECT_EQ(S_RegisterSfxName("SOUND/Door"), a);
    EXPECT_EQ(S_RegisterSfxName("sound/door.mp3"), a);
    // The hash folds '\' to '/', the comparison does not: a separate entry (of the same file).
    const sndhandle_t other = S_RegisterSfxName("sound\\door");
    EXPECT_NE(other, a);
    EXPECT_EQ(S_HashSfxName("sound\\door"), S_HashSfxName("sound/door"));
    EXPECT_STREQ(snd.sfxTable[0].sName, "sound/null");
}

TEST_F(SoundTest, NamesOfSixtyFourCharactersAreRefused) {
    // With its extension, so that the file's own name fits the loader's 64 characters too.
    const std::string name63 = "sound/" + std::string(53, 'a') + ".wav";
    const std::string name64 = "sound/" + std::string(54, 'a') + ".wav";
    env.writeGameFile(name63, MakeWav({.data = Pcm16({1})}));
    EXPECT_GT(S_RegisterSfxName(name63.c_str()), 0);
    const int before = snd.sfxCount;
    EXPECT_EQ(S_RegisterSfxName(name64.c_str()), 0);
    EXPECT_EQ(snd.sfxCount, before);
}

TEST_F(SoundTest, MissingFilesStayMissingAndPlayNothing) {
    EXPECT_EQ(S_RegisterSfxName("sound/absent"), 0);
    sfx_t* sfx = S_FindName("sound/absent");
    EXPECT_TRUE(sfx->bMissing);
    S_StartSound(nullptr, 1, 1, static_cast<sndhandle_t>(sfx - snd.sfxTable), 255);
    S_FrameUpdate();
}

TEST_F(SoundTest, NegativePoolEvictsTheOldestIdleSoundsOnly) {
    Cvar_Assign("s_soundpoolmegs", "-1");
    // Three sounds of 400 KiB at the output rate (22050 Hz mono: 204800 samples each).
    const std::string big = MakeWav({.data = std::string(204800 * 2, '\0')});
    testClock = 100;
    const sndhandle_t first = Register("sound/one.wav", big);
    testClock = 200;
    const sndhandle_t second = Register("sound/two.wav", big);
    // The second plays on a channel: it must survive whatever comes next.
    S_StartSound(nullptr, 4, 1, second, 255);
    testClock = 300;
    const sndhandle_t third = Register("sound/three.wav", big);
    ASSERT_GT(first, 0);
    ASSERT_GT(third, 0);
    EXPECT_FALSE(snd.sfxTable[first].bInMemory) << "over 1 MiB: the oldest idle sound goes";
    EXPECT_TRUE(snd.sfxTable[second].bInMemory);
    EXPECT_TRUE(snd.sfxTable[third].bInMemory);
    EXPECT_EQ(snd.sfxTable[first].iSamples, 0) << "a released sound keeps no length over null data";
    testClock = 400;
    Register("sound/four.wav", big);
    EXPECT_TRUE(snd.sfxTable[second].bInMemory);
    EXPECT_FALSE(snd.sfxTable[third].bInMemory);
    // Released sounds load again on their next start.
    S_StartSound(nullptr, 5, 1, first, 255);
    EXPECT_NE(snd.sfxTable[first].pSoundData, nullptr);
}

TEST_F(SoundTest, LevelSweepStopsTheChannelsOfTheSoundsItFrees) {
    const sndhandle_t old = Register("sound/old.wav", MakeWav({.data = Pcm16(std::vector<std::int16_t>(500, 9))}));
    S_StartSound(nullptr, 3, 1, old, 255);
    const float3_t here{};
    S_AddLoopingSound(3, here, here, 0, old);
    testMediaLevel = 2;
    EXPECT_EQ(SND_RegisterAudio_LevelLoadEnd(1), 1);
    EXPECT_FALSE(snd.sfxTable[old].bInMemory);
    for (const sndchannel_t& channel : snd.channels) {
        EXPECT_NE(channel.pSfx, &snd.sfxTable[old]);
    }
    EXPECT_EQ(snd.loopCount, 0);
    S_FrameUpdate(); // nothing left to read freed samples
    EXPECT_EQ(Z_TagBytes(TAG_SND_RAWDATA), 0);
}

// Slot 0 is "sound/null.wav", loaded by the first registration reset; shutdown frees every other sound and keeps
// it, and the next start plays it without loading it again.
TEST_F(SoundTest, SlotZeroIsLoadedFirstAndKeptOverShutdown) {
    S_ShutdownSoundSystem();
    std::memset(static_cast<void*>(&snd), 0, sizeof(snd));
    env.writeGameFile("sound/null.wav", MakeWav({.data = Pcm16({0, 0})}));
    S_InitSoundSystem();
    S_ResetSoundRegistry();
    sfx_t& null = snd.sfxTable[0];
    EXPECT_STREQ(null.sName, "sound/null");
    ASSERT_NE(null.pSoundData, nullptr) << "loaded, not only named";
    EXPECT_TRUE(null.bInMemory);
    const std::int64_t nullBytes = Z_TagBytes(TAG_SND_RAWDATA);
    Register("sound/x.wav", MakeWav({.data = Pcm16({1, 2, 3})}));
    EXPECT_GT(Z_TagBytes(TAG_SND_RAWDATA), nullBytes);

    const std::int16_t* kept = null.pSoundData;
    S_ShutdownSoundSystem();
    EXPECT_EQ(Z_TagBytes(TAG_SND_RAWDATA), nullBytes);
    EXPECT_EQ(null.pSoundData, kept);
    EXPECT_EQ(snd.sfxCount, 2) << "the names stay registered";
    S_InitSoundSystem();
    S_ResetSoundRegistry();
    S_StartLocalSound(0, CHAN_LOCAL);
    S_FrameUpdate();
    EXPECT_TRUE(std::any_of(std::begin(snd.channels), std::end(snd.channels),
                            [&](const sndchannel_t& channel) { return channel.pSfx == &null; }));
    EXPECT_EQ(null.pSoundData, kept) << "slot 0 plays from the samples it kept";
    SND_ReleaseSfx(&null); // the fixture clears the registry by hand after this test
}
