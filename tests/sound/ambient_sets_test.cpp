// Ambient sets: what the file builds, the cross-fade between places and the random waves they start.
#include "sound_fixture.h"

#include "core/common/common.h"

#include <algorithm>
#include <vector>

using namespace soundtest;

namespace {

// Lines end in CR LF, as the file's writers make them.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

class AmbientTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        for (const char* wave : {"a", "b", "c", "d", "e", "f", "g", "h", "i"}) {
            env.writeGameFile(std::string("sound/amb/") + wave + ".wav", MakeWav({.data = Pcm16({100, 200})}));
        }
        env.writeGameFile("sound/hum.wav", MakeWav({.data = Pcm16({300, 400})}));
    }
    void Build(const std::string& text, std::initializer_list<const char*> names) {
        env.writeGameFile("sound/sound.txt", text);
        AS_MarkSetForLoad("#clear");
        for (const char* name : names) {
            AS_MarkSetForLoad(name);
        }
        AS_ParseSets();
    }
};

const std::string FILE_TEXT = Lines({
    "type ambientSet",
    "",
    "generalSet outside",
    "timeBetweenWaves 30 5",
    "subWaves amb a b c d e f g h i",
    "volRange 255 200",
    "loopedWave hum",
    "radius 900",
    "localSet room",
    "volRange 10 20",
    "radius 400",
    " localSet indented",
    "generalSet ",
    "bmodelSet door",
    "subWaves amb c d",
    "loopedWave hum",
});

} // namespace

TEST_F(AmbientTest, FileBuildsTheMarkedSetsWithTheirTypesKeywords) {
    Build(FILE_TEXT, {"outside", "room", "door"});
    // Nine waves: the first eight are kept.
    for (int n = 0; n < 8; ++n) {
        EXPECT_GT(AS_BModelSetWave("outside", n), 0) << n;
    }
    EXPECT_EQ(AS_BModelSetWave("outside", 8), -1);
    EXPECT_EQ(AS_BModelSetWave("door", 0), S_RegisterSfxName("sound/amb/c"));
    EXPECT_EQ(AS_BModelSetWave("door", 2), -1);
    EXPECT_EQ(AS_BModelSetWave("nowhere", 0), -1);
    EXPECT_EQ(AS_BModelSetWave(nullptr, 0), -1);
}

TEST_F(AmbientTest, MissingSetsHeadersAndFilesAreReported) {
    EXPECT_THROW(Build(FILE_TEXT, {"indented"}), ErrorUnwind) << "an indented header is no header";
    EXPECT_THROW(Build(Lines({"type soundSet", "generalSet x"}), {"x"}), ErrorUnwind);
    // "#CLEAR" empties the list whatever its case: nothing is missing then.
    env.writeGameFile("sound/sound.txt", FILE_TEXT);
    AS_MarkSetForLoad("ghost");
    AS_MarkSetForLoad("#CLEAR");
    AS_ParseSets();
}

// A set built again is a new record under the same name: the place's set changes, so the old record fades out
// from where it stood while the new one fades in (the current set's loop is queued first, then the previous one's).
TEST_F(AmbientTest, SetsBuiltAgainCrossFadeFromTheirOldRecord) {
    Build(FILE_TEXT, {"outside"});
    const sndhandle_t first = AS_BModelSetWave("outside", 0);
    const float3_t here{};
    testClock = 10000;
    AS_RunSet("outside", here);
    testClock = 11200;
    AS_RunSet("outside", here);
    ASSERT_EQ(AS_FadeVolumeOf("outside"), 255);

    Build(FILE_TEXT, {"outside"});
    EXPECT_EQ(AS_BModelSetWave("outside", 0), first);
    struct Row {
        std::int32_t clock;
        std::vector<int> loopVolumes; // current set, then previous
    } const rows[] = {{11200, {0, 255}}, {11700, {127, 128}}, {12300, {255}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.clock);
        testClock = row.clock;
        S_DropLoopSounds(0);
        AS_RunSet("outside", here);
        ASSERT_EQ(snd.loopCount, static_cast<int>(row.loopVolumes.size()));
        for (int i = 0; i < snd.loopCount; ++i) {
            EXPECT_EQ(snd.loopSounds[i].volume, row.loopVolumes[i]) << "loop " << i;
        }
    }
    EXPECT_EQ(AS_FadeVolumeOf("outside"), 255);
}

TEST_F(AmbientTest, PlacesCrossFadeOverOneSecondAndBackAgain) {
    Build(FILE_TEXT, {"outside", "room"});
    const float3_t here{};
    testClock = 10000;
    AS_RunSet("outside", here);
    EXPECT_EQ(AS_FadeVolumeOf("outside"), 0);
    testClock = 10500;
    AS_RunSet("outside", here);
    EXPECT_EQ(AS_FadeVolumeOf("outside"), 127);
    testClock = 11200;
    AS_RunSet("outside", here);
    EXPECT_EQ(AS_FadeVolumeOf("outside"), 255);
    AS_RunSet("room", here);
    EXPECT_EQ(AS_FadeVolumeOf("room"), 0);
    testClock = 11600;
    AS_RunSet("room", here);
    EXPECT_EQ(AS_FadeVolumeOf("room"), 102);
    EXPECT_EQ(AS_FadeVolumeOf("outside"), 153);
    // Back within the second: outside fades in from 0 again, room fades out from now.
    AS_RunSet("outside", here);
    EXPECT_EQ(AS_FadeVolumeOf("outside"), 0);
    EXPECT_EQ(AS_FadeVolumeOf("room"), 255);
    testClock = 12700;
    AS_RunSet("outside", here);
    EXPECT_EQ(AS_FadeVolumeOf("room"), 0);
    EXPECT_EQ(AS_FadeVolumeOf("outside"), 255);
}

TEST_F(AmbientTest, RandomWavesPlayWithinTheFadedVolumeRangeAndLoopsAreQueued) {
    Build(Lines({"type ambientSet", "generalSet quick", "timeBetweenWaves 0 0", "volRange 200 255", "subWaves amb a",
                 "loopedWave hum"}),
          {"quick"});
    const float3_t here{{10, 0, 0}};
    testClock = 100000;
    AS_RunSet("quick", here);
    testClock = 100502; // fade volume 128: the range 200..255 scales to 100..128
    int low = 255;
    int high = 0;
    for (int frame = 0; frame < 200; ++frame) {
        S_DropLoopSounds(0);
        AS_RunSet("quick", here);
        ASSERT_EQ(AS_FadeVolumeOf("quick"), 128);
        const sndchannel_t* wave = nullptr;
        for (const sndchannel_t& channel : snd.channels) {
            if (channel.pSfx != nullptr && channel.iEntChannel == CHAN_AMBIENT) {
                wave = &channel;
            }
        }
        ASSERT_NE(wave, nullptr);
        low = std::min(low, wave->iMasterVol);
        high = std::max(high, wave->iMasterVol);
    }
    EXPECT_GE(low, 100);
    EXPECT_LE(high, 128);
    EXPECT_LT(low, 110) << "the draws cover the range";
    EXPECT_EQ(high, 128);
    ASSERT_EQ(snd.loopCount, 1);
    EXPECT_EQ(snd.loopSounds[0].volume, 128);
    EXPECT_EQ(snd.loopSounds[0].iEntity, MAX_SOUND_ENTITIES - 1) << "ambient loops carry entity 1023";
}

// Waits and volumes beyond any sensible value: a wait of three million seconds is a long wait, and the
// loudest volume plays at the fade volume.
TEST_F(AmbientTest, HugeWaitsAndVolumesFromTheFileStayInRange) {
    struct Row {
        const char* waits;
        const char* volumes;
        int volume; // of the sub-wave after a full fade-in, -1 for none
    } const rows[] = {
        {"timeBetweenWaves 3000000 3000000", "volRange 255 255", -1},
        {"timeBetweenWaves 0 0", "volRange 2147483647 2147483647", 255},
        {"timeBetweenWaves 0 0", "volRange -2147483648 -2147483648", 0},
    };
    const float3_t here{{10, 0, 0}};
    for (const Row& row : rows) {
        S_SilenceChannels();
        Build(Lines({"type ambientSet", "generalSet odd", row.waits, row.volumes, "subWaves amb a"}), {"odd"});
        testClock = 200000;
        AS_RunSet("odd", here);
        testClock = 201500;
        AS_RunSet("odd", here);
        int volume = -1;
        for (const sndchannel_t& channel : snd.channels) {
            volume = channel.pSfx != nullptr && channel.iEntChannel == CHAN_AMBIENT ? channel.iMasterVol : volume;
        }
        EXPECT_EQ(volume, row.volume) << row.waits << ", " << row.volumes;
    }
}

TEST(AmbientWithoutSound, MarkingAndRunningBeforeStartDoNothing) {
    AS_ReleaseAll();
    AS_MarkSetForLoad("outside");
    AS_RunSet("outside", float3_t{});
    EXPECT_EQ(AS_BModelSetWave("outside", 0), -1);
}
