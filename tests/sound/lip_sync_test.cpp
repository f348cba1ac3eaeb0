// Lip-sync levels of voice channels: the grade against the peak, the 800-sample hold, and hostile entities.
#include "sound_fixture.h"

#include "core/common/common.h"

using namespace soundtest;

TEST_F(SoundTest, LipLevelsGradeEnergyAgainstThePeak) {
    // Defaults 0.5, 4, 7, 8 times the peak.
    struct Row {
        std::int32_t energy;
        float peak;
        int level;
    } const rows[] = {
        {0, 10, -1}, {4, 10, -1}, {5, 10, 1},  {39, 10, 1}, {40, 10, 2},
        {69, 10, 2}, {70, 10, 3}, {79, 10, 3}, {80, 10, 4}, {0, 0, 4}, // a silent sound grades loudest
    };
    for (const Row& row : rows) {
        EXPECT_EQ(S_GradeLipLevel(row.energy, row.peak), row.level) << row.energy << " / " << row.peak;
    }
    Cvar_Assign("s_threshold1", "0");
    EXPECT_EQ(S_GradeLipLevel(0, 10), 1);
}

TEST_F(SoundTest, VoiceChannelsGetAMeasuredLevelHeldFor800Samples) {
    // Loud for 2000 samples, then silent: peak 100 (25600 >> 8).
    std::vector<std::int16_t> samples(6000, 0);
    std::fill(samples.begin(), samples.begin() + 2000, std::int16_t{25600});
    const sndhandle_t voice = Register("sound/chars/talk.wav", MakeWav({.data = Pcm16(samples)}));
    ASSERT_GT(voice, 0);
    S_StartSound(nullptr, 12, CHAN_VOICE, voice, 255);
    EXPECT_EQ(snd.entityLipLevels[12], -1) << "a voice start is quiet until measured";
    S_FrameUpdate();
    EXPECT_EQ(snd.entityLipLevels[12], 4) << "energy 10000 against 8 x 100";
    // Inside the hold the cached level stays, though the samples there are silent.
    SNDDMA_AdvanceMemoryCursor(500);
    S_FrameUpdate();
    EXPECT_EQ(snd.entityLipLevels[12], 4);
    SNDDMA_AdvanceMemoryCursor(2500);
    S_FrameUpdate();
    EXPECT_EQ(snd.entityLipLevels[12], -1);
    EXPECT_EQ(snd.entityLipLevels[13], 0);
}

TEST_F(SoundTest, VoiceStartsWithOriginAndAnyEntityStayInsideTheTables) {
    const sndhandle_t voice = Register("sound/v.wav", MakeWav({.data = Pcm16(std::vector<std::int16_t>(3000, 9000))}));
    const float3_t origin{{1, 2, 3}};
    S_StartSound(&origin, 5000, CHAN_VOICE, voice, 255);
    S_StartSound(&origin, -7, CHAN_VOICE, voice, 255);
    S_FrameUpdate(); // the sanitizers report an index outside the 1024 entries
    EXPECT_THROW(S_StartSound(nullptr, 1024, CHAN_VOICE, voice, 255), ErrorUnwind);
}
