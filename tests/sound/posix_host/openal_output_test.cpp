// The OpenAL path through the real library: OpenAL Soft's wave-file output records what the sources played,
// and the recording is measured tone by tone.
#include "../sound_fixture.h"
#include "../tone_analysis.h"
#include "support/source_tree.h"

#include "core/console/cmd.h"
#include "sound/al_api.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

using namespace soundtest;
using namespace tonetest;

namespace {

constexpr int WAVE_RATE = 44100;
constexpr double PLAYED = 0.004; // an RMS level that is clearly a tone, not silence or leakage

std::string MonoWav(double hz, double seconds, double amplitude = 0.5) {
    return MakeWav({.data = Pcm16(Sine(hz, 22050, static_cast<int>(22050 * seconds), amplitude))});
}

std::string StereoWav(double hz, double seconds) {
    std::vector<std::int16_t> mono = Sine(hz, 22050, static_cast<int>(22050 * seconds), 0.5);
    std::vector<std::int16_t> both;
    for (std::int16_t s : mono) {
        both.push_back(s);
        both.push_back(s);
    }
    return MakeWav({.channels = 2, .data = Pcm16(both)});
}

std::string MusicData(const std::string& name) {
    return testsupport::SourcePath("tests/sound/data/music/" + name);
}

std::string ReadBinary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The spans (in output samples) of 20 ms blocks where the tone plays on either side.
struct ToneSpan {
    std::size_t first = 0;
    std::size_t last = 0; // one past
    double left = 0;      // mean level on each side over the span
    double right = 0;
    bool found = false;
};

ToneSpan FindTone(const StereoPcm& pcm, double hz) {
    constexpr std::size_t block = WAVE_RATE / 50;
    ToneSpan span;
    int blocks = 0;
    for (std::size_t at = 0; at + block <= pcm.left.size(); at += block) {
        const double left = ToneLevel(pcm.left, at, block, hz, pcm.rate);
        const double right = ToneLevel(pcm.right, at, block, hz, pcm.rate);
        if (std::max(left, right) < PLAYED) {
            continue;
        }
        if (!span.found) {
            span.first = at;
            span.found = true;
        }
        span.last = at + block;
        span.left += left;
        span.right += right;
        ++blocks;
    }
    if (blocks > 0) {
        span.left /= blocks;
        span.right /= blocks;
    }
    return span;
}

double Seconds(std::size_t samples) {
    return static_cast<double>(samples) / WAVE_RATE;
}

class OpenALOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        output = (env.gameFolder().parent_path() / "played.wav").string();
        const std::string config = (env.gameFolder().parent_path() / "alsoft.conf").string();
        std::ofstream(config) << "[general]\nfrequency = " << WAVE_RATE
                              << "\nchannels = stereo\nsample-type = int16\nhrtf = false\nstereo-mode = speakers\n"
                                 "[wave]\nfile = "
                              << output << "\n";
        setenv("ALSOFT_DRIVERS", "wave", 1);
        setenv("ALSOFT_CONF", config.c_str(), 1);
        std::memset(static_cast<void*>(&snd), 0, sizeof(snd));
        s_cvars = soundCvars_t{};
        Cvar_Assign("s_UseOpenAL", "1");
        Cvar_Assign("s_volume", "1");
        S_InitSoundSystem();
        ASSERT_TRUE(S_IsStarted()) << "OpenAL did not start";
        S_ResetSoundRegistry();
        ASSERT_EQ(snd.alSourceCount, MAX_SOUND_CHANNELS);
        axis.v[0] = {{1, 0, 0}};
        axis.v[1] = {{0, 1, 0}};
        axis.v[2] = {{0, 0, 1}};
    }
    void TearDown() override {
        S_ShutdownSoundSystem();
        Cvar_Assign("s_UseOpenAL", "0");
        std::memset(static_cast<void*>(&snd), 0, sizeof(snd));
    }

    // Runs client frames in real time (the wave output plays at its own pace); each calls `perFrame` first.
    template <typename PerFrame>
    void RunFrames(double seconds, PerFrame perFrame) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            perFrame();
            S_PlaceListener(0, float3_t{}, axis, 0);
            S_FrameUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    }
    void RunFrames(double seconds) {
        RunFrames(seconds, [] {});
    }

    StereoPcm Recording() {
        S_ShutdownSoundSystem(); // closing the device completes the file
        return ReadWav16(output);
    }

    sndhandle_t Register(const std::string& gamePath, const std::string& bytes) {
        env.writeGameFile(gamePath, bytes);
        return S_RegisterSfxName(gamePath.substr(0, gamePath.rfind('.')).c_str());
    }

    testsupport::CoreEnvironment env;
    std::string output;
    axis3_t axis;
};

} // namespace

TEST_F(OpenALOutputTest, APositionedSoundPlaysOnceAtItsPitchOnItsSide) {
    const sndhandle_t tone = Register("sound/tone.wav", MonoWav(1000, 0.5));
    ASSERT_NE(tone, 0);
    EXPECT_NE(snd.sfxTable[tone].alBufferId, 0u);
    EXPECT_EQ(snd.sfxTable[tone].pSoundData, nullptr); // the PCM moved into the OpenAL buffer
    RunFrames(0.1);
    const float3_t left = {{0, 200, 0}}; // the listener looks down +x, so +y is its left
    S_StartSound(&left, 5, 1, tone, 255);
    RunFrames(1.0);
    const StereoPcm pcm = Recording();
    ASSERT_EQ(pcm.rate, WAVE_RATE);
    const ToneSpan span = FindTone(pcm, 1000);
    ASSERT_TRUE(span.found);
    EXPECT_NEAR(Seconds(span.last - span.first), 0.5, 0.05);
    EXPECT_GT(span.left, 3 * span.right);
    // The pitch: next to nothing a fifth away from the tone.
    EXPECT_LT(ToneLevel(pcm.left, span.first, span.last - span.first, 1500, pcm.rate), span.left / 20);
}

TEST_F(OpenALOutputTest, AVoiceShowsItsLipSyncLevelsWhileItPlays) {
    // Loud for half a second, then quiet: the levels were worked out when the sound was loaded.
    std::vector<std::int16_t> samples = Sine(500, 22050, 11025, 0.5);
    const std::vector<std::int16_t> quiet(11025, 0);
    samples.insert(samples.end(), quiet.begin(), quiet.end());
    const sndhandle_t voice = Register("sound/chars/line.wav", MakeWav({.data = Pcm16(samples)}));
    ASSERT_NE(voice, 0);
    ASSERT_NE(snd.sfxTable[voice].pLipLevels, nullptr);
    EXPECT_EQ(snd.sfxTable[voice].pLipLevels[0], 4);
    EXPECT_EQ(snd.sfxTable[voice].pLipLevels[15], -1);
    S_StartSound(nullptr, 9, CHAN_VOICE, voice, 255);
    std::vector<int> levels;
    RunFrames(1.2, [&] { levels.push_back(snd.entityLipLevels[9]); });
    ASSERT_GT(levels.size(), 20u);
    EXPECT_EQ(levels[3], 4);
    EXPECT_EQ(levels.back(), 0);                                          // over: the entity has no voice
    EXPECT_NE(std::find(levels.begin(), levels.end(), -1), levels.end()); // the quiet half
}

TEST_F(OpenALOutputTest, ALoopPlaysWhileItIsQueuedAndStopsWhenItIsNot) {
    const sndhandle_t hum = Register("sound/hum.wav", MonoWav(600, 0.1));
    ASSERT_NE(hum, 0);
    const float3_t right = {{0, -200, 0}};
    int loopChannelsSeen = 0;
    RunFrames(0.6, [&] {
        S_DropLoopSounds(0);
        S_AddLoopingSound(7, right, float3_t{}, 0, hum);
        int loops = 0;
        for (const sndchannel_t& channel : snd.channels) {
            loops += channel.bLoopRecord && channel.pSfx != nullptr;
        }
        loopChannelsSeen = std::max(loopChannelsSeen, loops);
    });
    RunFrames(0.4, [] { S_DropLoopSounds(0); });
    const StereoPcm pcm = Recording();
    EXPECT_EQ(loopChannelsSeen, 1); // one source kept across frames, not one per frame
    const ToneSpan span = FindTone(pcm, 600);
    ASSERT_TRUE(span.found);
    // Six times the sound's own length, and over once the records stopped coming.
    // (The frames run in real time: a busy machine may start or stop a frame late.)
    EXPECT_NEAR(Seconds(span.last - span.first), 0.6, 0.15);
    EXPECT_GT(span.right, 3 * span.left);
}

TEST_F(OpenALOutputTest, MusicAndACompressedVoiceStreamToTheEnd) {
    env.writeGameFile("music/theme.wav", StereoWav(300, 1.5));
    const std::string voiceBytes = ReadBinary(MusicData("voice.mp3"));
    ASSERT_FALSE(voiceBytes.empty());
    const sndhandle_t voice = Register("sound/chars/voice.mp3", voiceBytes);
    ASSERT_NE(voice, 0);
    ASSERT_NE(snd.sfxTable[voice].pMP3Record, nullptr) << "the voice should stay compressed";
    Cmd_RunLine("music music/theme.wav music/none.wav");
    S_StartSound(nullptr, 0, CHAN_VOICE, voice, 255);
    int loudest = -1;
    RunFrames(2.5, [&] { loudest = std::max(loudest, snd.entityLipLevels[0]); });
    // A steady half-scale tone: the loudest grade, from the levels the stream left as it decoded.
    EXPECT_EQ(loudest, 4);
    const StereoPcm pcm = Recording();
    const ToneSpan music = FindTone(pcm, 300);
    const ToneSpan spoken = FindTone(pcm, 800);
    ASSERT_TRUE(music.found);
    ASSERT_TRUE(spoken.found);
    // Four buffers hold 0.42 s: the whole two seconds means the queue was refilled as it played.
    // A late refill on a busy machine leaves a gap, never a shorter voice.
    EXPECT_GT(Seconds(spoken.last - spoken.first), 1.9);
    EXPECT_LT(Seconds(spoken.last - spoken.first), 2.4);
    // The voice is the listener's own: relative at its head, both sides alike.
    EXPECT_NEAR(spoken.left / spoken.right, 1.0, 0.1);
    EXPECT_GT(Seconds(music.last - music.first), 1.4);
}

TEST_F(OpenALOutputTest, LoopSourcesFollowTheirRecordsWithoutRestarting) {
    const sndhandle_t hum = Register("sound/hum.wav", MonoWav(600, 0.3));
    ASSERT_NE(hum, 0);
    float3_t where = {{100, 0, 0}};
    auto loopChannels = [] {
        std::vector<int> found;
        for (int c = 0; c < MAX_SOUND_CHANNELS; ++c) {
            if (snd.channels[c].bLoopRecord && snd.channels[c].pSfx != nullptr) {
                found.push_back(c);
            }
        }
        return found;
    };
    RunFrames(0.2, [&] {
        S_DropLoopSounds(0);
        S_AddLoopingSound(7, where, float3_t{}, 0, hum);
    });
    const std::vector<int> first = loopChannels();
    ASSERT_EQ(first.size(), 1u);
    const ALuint source = snd.channels[first[0]].alSourceId;
    ALint offsetBefore = 0;
    alApi.alGetSourcei(source, AL_SAMPLE_OFFSET, &offsetBefore);
    // Moved by a little: the exact-place test fails, and the move step takes the record without a restart.
    where[0] += 0.5f;
    RunFrames(0.05, [&] {
        S_DropLoopSounds(0);
        S_AddLoopingSound(7, where, float3_t{}, 0, hum);
    });
    ASSERT_EQ(loopChannels(), first);
    EXPECT_EQ(snd.channels[first[0]].vOrigin, where);
    ALint relative = 1;
    alApi.alGetSourcei(source, AL_SOURCE_RELATIVE, &relative);
    EXPECT_EQ(relative, 0);
    ALint offsetAfter = 0;
    alApi.alGetSourcei(source, AL_SAMPLE_OFFSET, &offsetAfter);
    EXPECT_NE(offsetAfter, 0); // still playing from where it was, not started over
    // A second record of the same sound gets a source of its own; the first keeps its own.
    const float3_t elsewhere = {{-100, 0, 0}};
    RunFrames(0.1, [&] {
        S_DropLoopSounds(0);
        S_AddLoopingSound(7, where, float3_t{}, 0, hum);
        S_AddLoopingSound(8, elsewhere, float3_t{}, 0, hum);
    });
    const std::vector<int> both = loopChannels();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], first[0]);
}

TEST_F(OpenALOutputTest, TheRawSourceDrainsWhenSamplesStopAndPlaysAgainWhenTheyCome) {
    const std::vector<std::int16_t> tone = Sine(400, 22050, 4410, 0.5);
    std::vector<std::uint8_t> stereo;
    for (std::int16_t s : tone) {
        for (int side = 0; side < 2; ++side) {
            stereo.push_back(static_cast<std::uint8_t>(s & 0xFF));
            stereo.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
        }
    }
    S_RawSamples(4410, 22050, 2, 2, stereo.data(), 1.0f, 1);
    RunFrames(0.6);
    ALint state = 0;
    alApi.alGetSourcei(snd.channels[0].alSourceId, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
    EXPECT_EQ(snd.soundtime, 4410); // every played pair counted, every buffer taken back
    S_RawSamples(4410, 22050, 2, 2, stereo.data(), 1.0f, 1);
    RunFrames(0.6);
    const StereoPcm pcm = Recording();
    const ToneSpan span = FindTone(pcm, 400);
    ASSERT_TRUE(span.found);
    // Two tenths of a second each, with silence between them.
    EXPECT_GT(Seconds(span.last - span.first), 0.5);
}
