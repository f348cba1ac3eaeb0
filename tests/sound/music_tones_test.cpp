// Music as it comes out of the device: every piece is a tone of its own, the device's cursor is moved on by
// the test frame by frame, and what was played is measured tone by tone (intro then loop, dynamic switches
// with their fades and exits).
#include "sound_fixture.h"
#include "support/source_tree.h"
#include "tone_analysis.h"

#include "core/console/cmd.h"
#include "platform/sys.h"
#include "sound/music_tracks.h"

using namespace soundtest;
using namespace tonetest;

namespace {

constexpr int RATE = 22050;
constexpr int STEP = RATE / 20; // one frame: 50 ms
constexpr double HEARD = 0.02;  // an RMS level that is clearly the tone

// Piece tones, as the files under data/music were made.
constexpr double EXPLORE_HZ = 440;
constexpr double ACTION_HZ = 660;
constexpr double TRANSITION_HZ = 990;
constexpr double DEATH_HZ = 330;

std::uint32_t fakeMs = 0;
std::uint32_t FakeTimer() {
    return fakeMs;
}

std::string MusicData(const std::string& name) {
    return testsupport::ReadSourceFile("tests/sound/data/music/" + name);
}

constexpr const char* DMS = R"(musicfiles
{
	explore
	{
		entry
		{
			start	1.0
		}
		exit
		{
			nextfile	transition
			time	1.0
		}
	}
	action
	{
		entry
		{
			early	0.5
			late	1.5
		}
		exit
		{
			nextfile	transition
			nextmark	start
			time	2.5
			time	3.5
		}
	}
}
levelmusic
{
	testlevel
	{
		explore	explore
		action	action
	}
}
)";

class MusicTonesTest : public SoundTest {
protected:
    void SetUp() override {
        fakeMs = 100000;
        Sys_SetTimeSource(FakeTimer);
        SoundTest::SetUp();
        Cvar_Assign("s_musicvolume", "1");
        Cvar_Assign("s_mixPreStep", "0");
        ASSERT_EQ(dma.speed, RATE);
    }
    void TearDown() override {
        SoundTest::TearDown();
        Sys_SetTimeSource(nullptr);
    }

    // Runs frames for the time, keeping every sample the device played.
    void Play(double seconds) {
        for (int frame = 0; frame < static_cast<int>(seconds * 20 + 0.5); ++frame) {
            fakeMs += 50;
            S_FrameUpdate();
            const std::int32_t start = SNDDMA_Memory().cursor / 2;
            for (std::int16_t s : DeviceLeft(start, STEP)) {
                played.push_back(s / 32768.0f);
            }
            SNDDMA_AdvanceMemoryCursor(STEP);
        }
    }

    double Now() const { return static_cast<double>(played.size()) / RATE; }
    double Level(double hz, double from, double to = -1) const {
        if (to < 0) {
            to = from + 0.1;
        }
        const auto first = static_cast<std::size_t>(from * RATE);
        return ToneLevel(played, first, static_cast<std::size_t>((to - from) * RATE), hz, RATE);
    }
    // The first time from `from` on at which the tone is heard, or -1.
    double FirstHeard(double hz, double from) const {
        for (double t = from; t + 0.05 <= Now(); t += 0.05) {
            if (Level(hz, t, t + 0.05) > HEARD) {
                return t;
            }
        }
        return -1;
    }

    std::vector<float> played;
};

} // namespace

TEST_F(MusicTonesTest, ExplicitMusicStreamsItsIntroOnceThenItsLoopOverAndOver) {
    env.writeGameFile("music/intro.mp3", MusicData("transition.mp3"));
    env.writeGameFile("music/loop.mp3", MusicData("death.mp3"));
    Cmd_RunLine("music music/intro.mp3 music/loop.mp3");
    Play(9.5);
    // Three seconds of intro (the ring's read-ahead does not delay the very first start), then the loop.
    EXPECT_GT(Level(TRANSITION_HZ, 0.5, 2.5), HEARD);
    EXPECT_LT(Level(DEATH_HZ, 0.5, 2.5), HEARD / 10);
    EXPECT_NEAR(FirstHeard(DEATH_HZ, 0), 3.0, 0.1);
    EXPECT_GT(Level(DEATH_HZ, 3.5, 9.0), HEARD);
    EXPECT_LT(Level(TRANSITION_HZ, 3.5, 9.0), HEARD / 10);
    // The loop has played through once and carries on without a gap.
    for (double t = 3.2; t < 9.0; t += 0.2) {
        EXPECT_GT(Level(DEATH_HZ, t), HEARD) << "at " << t << " s";
    }
}

TEST_F(MusicTonesTest, DynamicMusicFadesSwitchesAndLeavesActionThroughAnExit) {
    env.writeGameFile("ext_data/dms.dat", DMS);
    env.writeGameFile("music/testlevel/explore.mp3", MusicData("explore.mp3"));
    env.writeGameFile("music/testlevel/action.mp3", MusicData("action.mp3"));
    env.writeGameFile("music/testlevel/transition.mp3", MusicData("transition.mp3"));
    env.writeGameFile("music/death_music.mp3", MusicData("death.mp3"));
    S_StartBackgroundTrack("testlevel", "", 0);
    ASSERT_TRUE(music.dynamicOn);
    ASSERT_EQ(music.currentState, MUSIC_EXPLORE);

    // Explore fades in over a second.
    Play(2.0);
    const double quiet = Level(EXPLORE_HZ, 0.1, 0.3);
    const double full = Level(EXPLORE_HZ, 1.4, 1.9);
    EXPECT_GT(full, HEARD);
    EXPECT_LT(quiet, full * 0.6);

    // Action comes in at full volume at once; explore fades out under it.
    Cmd_RunLine("s_dynamic action");
    const double asked = Now();
    Play(2.0);
    EXPECT_EQ(music.currentState, MUSIC_ACTION);
    const double actionAt = FirstHeard(ACTION_HZ, asked);
    ASSERT_GT(actionAt, 0);
    EXPECT_LT(actionAt - asked, 1.0); // the ring was filled ahead with explore
    EXPECT_GT(Level(ACTION_HZ, actionAt + 0.05), HEARD * 0.8 * 1.0);
    // The two overlap while explore fades, and explore is gone a second later.
    EXPECT_GT(Level(EXPLORE_HZ, actionAt, actionAt + 0.2), HEARD / 4);
    EXPECT_LT(Level(EXPLORE_HZ, actionAt + 1.1, actionAt + 1.3), HEARD / 10);

    // Explore waits for an exit of the action piece, plays the transition, then explore again.
    Cmd_RunLine("s_dynamic explore");
    const double leave = Now();
    Play(6.0);
    const double transitionAt = FirstHeard(TRANSITION_HZ, leave);
    ASSERT_GT(transitionAt, 0);
    const double exploreAgain = FirstHeard(EXPLORE_HZ, transitionAt + 0.2);
    ASSERT_GT(exploreAgain, transitionAt);
    EXPECT_EQ(music.currentState, MUSIC_EXPLORE);
    EXPECT_LT(Level(ACTION_HZ, exploreAgain + 1.2, exploreAgain + 1.5), HEARD / 10);
    EXPECT_LT(Level(TRANSITION_HZ, Now() - 0.5, Now()), HEARD / 10);
}

TEST_F(MusicTonesTest, DeathPlaysOnceAndStaysSilent) {
    env.writeGameFile("ext_data/dms.dat", DMS);
    env.writeGameFile("music/testlevel/explore.mp3", MusicData("explore.mp3"));
    env.writeGameFile("music/testlevel/action.mp3", MusicData("action.mp3"));
    env.writeGameFile("music/testlevel/transition.mp3", MusicData("transition.mp3"));
    env.writeGameFile("music/death_music.mp3", MusicData("death.mp3"));
    S_StartBackgroundTrack("testlevel", "", 0);
    Play(1.0);
    Cmd_RunLine("s_dynamic death");
    const double asked = Now();
    Play(7.0);
    const double deathAt = FirstHeard(DEATH_HZ, asked);
    ASSERT_GT(deathAt, 0);
    EXPECT_GT(Level(DEATH_HZ, deathAt + 0.1, deathAt + 0.5), HEARD);
    // A three-second piece that fades out near its end and does not come back.
    EXPECT_LT(Level(DEATH_HZ, deathAt + 3.5, Now()), HEARD / 10);
    EXPECT_LT(Level(EXPLORE_HZ, deathAt + 1.5, Now()), HEARD / 10);
}

TEST_F(MusicTonesTest, AmbientSetsCrossFadeOverASecondWhenTheListenerMoves) {
    // Half-second loops of whole periods, so that each loops without a seam.
    env.writeGameFile("sound/outside.wav", MakeWav({.data = Pcm16(Sine(EXPLORE_HZ, RATE, RATE / 2, 0.5))}));
    env.writeGameFile("sound/room.wav", MakeWav({.data = Pcm16(Sine(ACTION_HZ, RATE, RATE / 2, 0.5))}));
    env.writeGameFile("sound/sound.txt", "type ambientSet\r\ngeneralSet outside\r\nloopedWave outside\r\n"
                                         "localSet room\r\nloopedWave room\r\n");
    AS_MarkSetForLoad("outside");
    AS_MarkSetForLoad("room");
    AS_ParseSets();
    const char* place = "outside";
    auto frames = [&](double seconds) {
        for (int frame = 0; frame < static_cast<int>(seconds * 20 + 0.5); ++frame) {
            testClock += 50;
            S_DropLoopSounds(0);
            AS_RunSet(place, float3_t{});
            S_PlaceListener(0, float3_t{}, axis3_t{{{{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}}}, 0);
            Play(0.05);
        }
    };
    frames(1.5);
    place = "room";
    const double moved = Now();
    frames(2.0);
    // Before the move only the outside loop; a second after it only the room's.
    const double outsideFull = Level(EXPLORE_HZ, moved - 0.3, moved);
    EXPECT_GT(outsideFull, HEARD);
    EXPECT_LT(Level(ACTION_HZ, moved - 0.3, moved), HEARD / 10);
    const double roomFull = Level(ACTION_HZ, moved + 1.3, moved + 1.8);
    EXPECT_GT(roomFull, HEARD);
    EXPECT_LT(Level(EXPLORE_HZ, moved + 1.3, moved + 1.8), HEARD / 10);
    // Halfway through, each is near half its full level: one rises as the other falls.
    EXPECT_NEAR(Level(EXPLORE_HZ, moved + 0.45, moved + 0.55) / outsideFull, 0.5, 0.15);
    EXPECT_NEAR(Level(ACTION_HZ, moved + 0.45, moved + 0.55) / roomFull, 0.5, 0.15);
    EXPECT_LT(Level(ACTION_HZ, moved + 0.1, moved + 0.2), Level(ACTION_HZ, moved + 0.8, moved + 0.9));
    EXPECT_GT(Level(EXPLORE_HZ, moved + 0.1, moved + 0.2), Level(EXPLORE_HZ, moved + 0.8, moved + 0.9));
}

TEST_F(MusicTonesTest, ABrokenTransitionFileLeadsStraightBackToExplore) {
    env.writeGameFile("ext_data/dms.dat", DMS);
    env.writeGameFile("music/testlevel/explore.mp3", MusicData("explore.mp3"));
    env.writeGameFile("music/testlevel/action.mp3", MusicData("action.mp3"));
    env.writeGameFile("music/testlevel/transition.mp3", std::string(3000, 'x'));
    env.writeGameFile("music/death_music.mp3", MusicData("death.mp3"));
    S_StartBackgroundTrack("testlevel", "", 0);
    ASSERT_TRUE(music.dynamicOn);
    Cmd_RunLine("s_dynamic action");
    Play(1.5);
    Cmd_RunLine("s_dynamic explore");
    Play(4.0);
    EXPECT_EQ(music.currentState, MUSIC_EXPLORE);
    EXPECT_GT(Level(EXPLORE_HZ, Now() - 0.5, Now()), HEARD);
    EXPECT_LT(Level(ACTION_HZ, Now() - 0.5, Now()), HEARD / 10);
}
