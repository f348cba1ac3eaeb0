// The mixer against a per-sample model, on the memory device with a cursor the test moves.
#include "sound_fixture.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

using namespace soundtest;

namespace {

// What one channel at left volume `gain` and effect volume `volume` puts on the device for one sample.
std::int16_t Model(std::int64_t sample, std::int64_t gain, double volume) {
    const auto mix = static_cast<std::int64_t>(volume * 256);
    const std::int64_t painted = (sample * (gain * mix)) >> 8;
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(painted >> 8, -32768, 32767));
}

std::vector<std::int16_t> Ramp(int count, int step) {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < count; ++i) {
        samples.push_back(static_cast<std::int16_t>((i * step) % 30000 - 15000));
    }
    return samples;
}

class MixerTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        Cvar_Assign("s_volume", "1");
        Cvar_Assign("s_mixahead", "0.2");
        Cvar_Assign("s_mixPreStep", "0.05");
        ASSERT_EQ(dma.speed, 22050);
    }
    // Where painting starts for the cursor at this sample frame: 0.05 s ahead.
    static std::int32_t PaintStart(std::int32_t soundtime) {
        return static_cast<std::int32_t>(soundtime + 22050 * 0.05);
    }
};

} // namespace

TEST_F(MixerTest, LocalSoundReachesTheDeviceAtListenerVolume) {
    const std::vector<std::int16_t> samples = Ramp(3000, 37);
    const sndhandle_t handle = Register("sound/ramp.wav", MakeWav({.data = Pcm16(samples)}));
    S_StartLocalSound(handle, CHAN_LOCAL);
    S_FrameUpdate();
    const std::int32_t start = PaintStart(0);
    const std::vector<std::int16_t> out = DeviceLeft(start, 3000);
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(out[i], Model(samples[i], 191, 1.0)) << "sample " << i;
    }
    // Past its end the sound is silent.
    EXPECT_EQ(DeviceLeft(start + 3000, 1)[0], 0);
}

TEST_F(MixerTest, LaterFramesRepaintFromTheMovedCursorAcrossTheBufferWrap) {
    const std::int32_t frames = dma.samples / 2;
    const std::vector<std::int16_t> samples = Ramp(frames + 12000, 11);
    const sndhandle_t handle = Register("sound/long.wav", MakeWav({.data = Pcm16(samples)}));
    S_StartLocalSound(handle, CHAN_LOCAL);
    S_FrameUpdate();
    const std::int32_t start = PaintStart(0);
    // Move the cursor in steps until it has wrapped; every frame's paint must line up with the first.
    std::int32_t soundtime = 0;
    for (int frame = 0; frame < 12; ++frame) {
        SNDDMA_AdvanceMemoryCursor(3000);
        soundtime += 3000;
        S_FrameUpdate();
        ASSERT_EQ(snd.soundtime, soundtime);
    }
    ASSERT_GT(soundtime, frames);
    // Painted this frame: from the paint position to 0.2 s past the cursor.
    const std::int32_t from = PaintStart(soundtime);
    const std::int32_t count = soundtime + 4410 - from;
    const std::vector<std::int16_t> out = DeviceLeft(from, count);
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(out[i], Model(samples[from - start + i], 191, 1.0)) << "frame " << from + i;
    }
}

TEST_F(MixerTest, DistanceAndSideSetTheChannelVolumes) {
    const sndhandle_t handle =
        Register("sound/tone.wav", MakeWav({.data = Pcm16(std::vector<std::int16_t>(4000, 8000))}));
    axis3_t axis{};
    axis[0] = {{1, 0, 0}};
    axis[1] = {{0, 1, 0}};
    axis[2] = {{0, 0, 1}};
    struct Row {
        float3_t origin;
        int entchannel;
        int left, right;
    } const rows[] = {
        {{{0, 200, 0}}, 1, 255, 0},          // inside full volume, fully left
        {{{0, 500, 0}}, 1, 205, 0},          // (1 - 244 x 0.0008) x 255
        {{{0, -500, 0}}, 1, 0, 205},         // the right side
        {{{500, 0, 0}}, 1, 102, 102},        // ahead: separation 0.5 on both sides
        {{{0, 1600, 0}}, 1, 0, 0},           // past 1506 units: silent, the channel is freed
        {{{0, 1600, 0}}, CHAN_VOICE, 85, 0}, // voices: (1 - 832 x 0.0008) x 255
        // A module's origin may be no number or out of all range: silence, with no undefined conversion.
        {{{std::numeric_limits<float>::quiet_NaN(), 0, 0}}, 1, 0, 0},
        {{{0, std::numeric_limits<float>::infinity(), 0}}, CHAN_VOICE, 0, 0},
        {{{-FLT_MAX, FLT_MAX, 0}}, 1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.origin[1] + row.origin[0] + row.entchannel);
        S_StartSound(&row.origin, 9, row.entchannel, handle, 255);
        sndchannel_t* channel = nullptr;
        for (sndchannel_t& c : snd.channels) {
            if (c.iEntity == 9 && c.iEntChannel == row.entchannel && c.pSfx != nullptr) {
                channel = &c;
            }
        }
        ASSERT_NE(channel, nullptr);
        S_PlaceListener(1, float3_t{}, axis, 0);
        EXPECT_EQ(channel->iLeftVol, row.left);
        EXPECT_EQ(channel->iRightVol, row.right);
        if (row.left == 0 && row.right == 0 && row.entchannel != CHAN_VOICE) {
            EXPECT_EQ(channel->pSfx, nullptr);
        }
        S_HaltAllSounds();
    }
}

TEST_F(MixerTest, LoopsOfOneSoundSumIntoOneChannelAndRepeat) {
    const std::vector<std::int16_t> samples = Ramp(1000, 53);
    const sndhandle_t handle = Register("sound/hum.wav", MakeWav({.data = Pcm16(samples)}));
    axis3_t axis{};
    axis[0] = {{1, 0, 0}};
    axis[1] = {{0, 1, 0}};
    axis[2] = {{0, 0, 1}};
    const float3_t left{{0, 100, 0}};
    const float3_t right{{0, -100, 0}};
    const float3_t still{};
    S_DropLoopSounds(0);
    S_AddLoopingSound(2, left, still, 0, handle);
    S_AddLoopingSound(3, right, still, 0, handle);
    S_PlaceListener(1, float3_t{}, axis, 0);
    int looping = 0;
    for (const sndchannel_t& c : snd.channels) {
        if (c.bLooping) {
            ++looping;
            EXPECT_EQ(c.iLeftVol, 255);
            EXPECT_EQ(c.iRightVol, 255);
        }
    }
    EXPECT_EQ(looping, 1);
    S_FrameUpdate();
    const std::int32_t start = PaintStart(0);
    const std::vector<std::int16_t> out = DeviceLeft(start, 2500);
    for (int i = 0; i < 2500; ++i) {
        const std::int32_t t = start + i;
        ASSERT_EQ(out[i], Model(samples[t % 1000], 255, 1.0)) << "frame " << t;
    }
}

TEST_F(MixerTest, EntityChannelReplacesAndAutoStealsTheOldest) {
    const sndhandle_t a = Register("sound/a.wav", MakeWav({.data = Pcm16(std::vector<std::int16_t>(40000, 1))}));
    S_StartSound(nullptr, 5, 2, a, 255);
    S_StartSound(nullptr, 5, 2, a, 255);
    int onTwo = 0;
    for (const sndchannel_t& c : snd.channels) {
        onTwo += c.pSfx != nullptr && c.iEntity == 5 && c.iEntChannel == 2;
    }
    EXPECT_EQ(onTwo, 1);
    S_HaltAllSounds();
    // Fill all 32 with starts at different times, then one more on entchannel 0 takes the oldest.
    for (int i = 0; i < MAX_SOUND_CHANNELS; ++i) {
        S_StartSound(nullptr, 10 + i, 0, a, 255);
        S_FrameUpdate();
        SNDDMA_AdvanceMemoryCursor(10);
    }
    const sndchannel_t* oldest =
        std::min_element(std::begin(snd.channels), std::end(snd.channels),
                         [](const sndchannel_t& x, const sndchannel_t& y) { return x.iStartSample < y.iStartSample; });
    const int oldestEntity = oldest->iEntity;
    S_StartSound(nullptr, 99, 0, a, 255);
    for (const sndchannel_t& c : snd.channels) {
        EXPECT_NE(c.iEntity, oldestEntity);
    }
}

TEST_F(MixerTest, LoudSoundsClampAndHugeVolumesDoNotOverflow) {
    const sndhandle_t loud =
        Register("sound/loud.wav", MakeWav({.data = Pcm16(std::vector<std::int16_t>(3000, 32767))}));
    for (int e = 1; e <= 4; ++e) {
        S_StartSound(nullptr, e, 1, loud, 255);
    }
    S_FrameUpdate();
    EXPECT_EQ(DeviceLeft(PaintStart(0), 1)[0], 32767);
    S_HaltAllSounds();
    Cvar_Assign("s_volume", "100000");
    for (int e = 1; e <= MAX_SOUND_CHANNELS; ++e) {
        S_StartSound(nullptr, e, 1, loud, 255);
    }
    SNDDMA_AdvanceMemoryCursor(100);
    S_FrameUpdate(); // the sanitizers report an overflow
    EXPECT_EQ(DeviceLeft(PaintStart(100), 1)[0], 32767);
}

TEST_F(MixerTest, RawSamplesAtHalfRateAreWrittenTwiceAndEightBitIsUnsigned) {
    const std::string pcm = Pcm16({1000, -2000, 3000, -4000});
    S_RawSamples(2, 11025, 2, 2, reinterpret_cast<const std::uint8_t*>(pcm.data()), 1.0f, 1);
    ASSERT_EQ(snd.rawend, 4);
    EXPECT_EQ(snd.rawRing[0].left, 256 * 1000);
    EXPECT_EQ(snd.rawRing[1].left, 256 * 1000);
    EXPECT_EQ(snd.rawRing[2].right, 256 * -4000);
    EXPECT_EQ(snd.rawRing[3].right, 256 * -4000);
    const std::uint8_t eight[] = {128, 255, 0, 128};
    S_RawSamples(2, 22050, 1, 2, eight, 1.0f, 1);
    EXPECT_EQ(snd.rawRing[4].left, 0);
    EXPECT_EQ(snd.rawRing[4].right, 256 * 256 * 127);
    EXPECT_EQ(snd.rawRing[5].left, 256 * 256 * -128);
    // Raw samples lie under the channels on the device.
    S_FrameUpdate();
}

TEST_F(MixerTest, ALockThatFailsWritesNothing) {
    const sndhandle_t handle = Register("sound/x.wav", MakeWav({.data = Pcm16(std::vector<std::int16_t>(3000, 5000))}));
    S_StartLocalSound(handle, CHAN_LOCAL);
    SNDDMA_Memory().refuseLock = true;
    S_FrameUpdate();
    EXPECT_EQ(DeviceLeft(PaintStart(0), 1)[0], 0);
    SNDDMA_Memory().refuseLock = false;
    // A device released during the lock (the platform gave up on it) leaves the mix alone.
    const snddmaDevice_t memoryDevice = snddmaDevice;
    snddmaDevice.beginPainting = [] {
        SNDDMA_Memory();
        dma = snddma_t{};
    };
    S_FrameUpdate();
    snddmaDevice = memoryDevice;
    S_FrameUpdate(); // dma is zero now: nothing divides by it
}

// A capture takes each mixed sample once: over N video frames, N x rate / fps samples that go on through the
// sound without a repeated stretch (the ramp's values are all distinct).
TEST_F(MixerTest, CaptureHoldsEachSampleOnceAtTheFrameRate) {
    const std::vector<std::int16_t> samples = Ramp(29000, 7);
    const sndhandle_t handle = Register("sound/ramp.wav", MakeWav({.data = Pcm16(samples)}));
    S_StartLocalSound(handle, CHAN_LOCAL);
    S_FrameUpdate(); // played, not captured: painted up to 0.2 s past the cursor
    const std::int32_t firstCaptured = snd.paintedtime - PaintStart(0);

    soundHooks.aviRecording = [] { return true; };
    static std::vector<std::uint8_t> captured;
    captured.clear();
    soundHooks.aviAddAudio = [](const std::uint8_t* bytes, int size) {
        captured.insert(captured.end(), bytes, bytes + size);
    };
    soundHooks.aviFrameRate = [] { return 25; };
    constexpr int kFrames = 20;
    for (int frame = 0; frame < kFrames; ++frame) {
        S_FrameUpdate();
    }
    ASSERT_EQ(captured.size(), static_cast<std::size_t>(kFrames * 22050 / 25 * 4));
    for (std::size_t k = 0; k < captured.size() / 4; ++k) {
        const auto left = static_cast<std::int16_t>(captured[4 * k] | captured[4 * k + 1] << 8);
        ASSERT_EQ(left, Model(samples[firstCaptured + k], 191, 1.0)) << "captured sample " << k;
    }
}

TEST_F(MixerTest, CaptureAdvancesByTheFrameRateAndSurvivesRateZero) {
    soundHooks.aviRecording = [] { return true; };
    static int captured = 0;
    captured = 0;
    soundHooks.aviAddAudio = [](const std::uint8_t*, int bytes) { captured += bytes; };
    soundHooks.aviFrameRate = [] { return 25; };
    S_FrameUpdate();
    EXPECT_EQ(snd.soundtime, 882);
    EXPECT_GT(captured, 0);
    soundHooks.aviFrameRate = [] { return 0; };
    S_FrameUpdate();
    EXPECT_GT(snd.soundtime, 882);
}
