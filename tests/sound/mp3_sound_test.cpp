// MP3 sounds: decoded whole at load time, or kept compressed for voices and decoded while they play.
#include "mp3_fixtures.h"
#include "sound_fixture.h"

#include "core/console/cmd.h"
#include "sound/mp3_stream.h"

#include <algorithm>
#include <cstring>

using namespace soundtest;

namespace {

// The string is built from the iterator range, so zero bytes inside the image are kept.
std::string Bytes(const std::vector<std::uint8_t>& image) {
    return {image.begin(), image.end()};
}

// The whole stream decoded at the output rate through a prepared record, as 16-bit mono samples.
std::vector<std::int16_t> DecodeAtOutputRate(const std::vector<std::uint8_t>& image) {
    auto record = mp3test::NewRecord();
    EXPECT_EQ(
        MP3Stream_OpenMemory(*record, image.data(), static_cast<std::int32_t>(image.size()), dma.speed, 16, false),
        nullptr);
    std::vector<std::int16_t> samples;
    // A return of 0 bytes ends the stream. Samples are 16 bits wide, so half the byte count is the
    // number of values to append.
    while (const std::int32_t bytes = MP3Stream_DecodeFrame(*record)) {
        const auto* values = reinterpret_cast<const std::int16_t*>(record->output);
        samples.insert(samples.end(), values, values + bytes / 2);
    }
    // The record is freed when this function returns, so the decoder's current-state pointer must
    // be back on the default state and not left on the record.
    EXPECT_EQ(mp3CurrentState, &mp3DefaultState);
    return samples;
}

} // namespace

TEST_F(SoundTest, Mp3SoundsDecodeWholeAndResampleToTheOutput) {
    const std::vector<std::uint8_t> image = mp3test::ReadFile(mp3test::DataPath("l3_44k_mono.mp3"));
    ASSERT_FALSE(image.empty());
    const std::int32_t unpacked =
        MP3Stream_UnpackedBytes("x", image.data(), static_cast<std::int32_t>(image.size()), false);
    ASSERT_GT(unpacked, 0);
    const sndhandle_t handle = Register("sound/effect.mp3", Bytes(image));
    ASSERT_GT(handle, 0);
    const sfx_t& sfx = snd.sfxTable[handle];
    EXPECT_EQ(sfx.eStorage, SFX_PCM16);
    // One halving turns bytes into 16-bit samples, the other is the rate change: a frame of 2304
    // bytes holds 1152 samples and leaves 576 at the output rate.
    EXPECT_EQ(sfx.iSamples, unpacked / 2 / 2) << "44100 Hz into 22050 Hz";
}

TEST_F(SoundTest, CompressedVoicesPlayTheSameSamplesAsADirectDecode) {
    Cvar_Assign("s_volume", "1");
    // With this set to 0 the test expects the voice to stay compressed, and the storage assertion
    // below confirms it before any samples are compared.
    Cvar_Assign("s_mp3overhead", "0");
    const std::vector<std::uint8_t> image = mp3test::ReadFile(mp3test::DataPath("l3_44k_mono.mp3"));
    const sndhandle_t handle = Register("sound/chars/hello.mp3", Bytes(image));
    ASSERT_GT(handle, 0);
    const sfx_t& sfx = snd.sfxTable[handle];
    ASSERT_EQ(sfx.eStorage, SFX_MP3);
    ASSERT_NE(sfx.pMP3Record, nullptr);
    const std::vector<std::int16_t> expected = DecodeAtOutputRate(image);
    ASSERT_GT(expected.size(), 1000u);

    // Two channels at different positions decode independently from their own copies of the record.
    S_StartLocalSound(handle, CHAN_LOCAL);
    S_FrameUpdate();
    const auto start = static_cast<std::int32_t>(22050 * 0.05);
    // The sound begins 0.05 s into the output, at sample 1102, and the comparison stops at sample
    // 4410, which is 0.2 s at 22050 Hz. That leaves at most 3308 samples to check.
    const std::int32_t count = std::min<std::int32_t>(static_cast<std::int32_t>(expected.size()), 4410 - start);
    const std::vector<std::int16_t> out = DeviceLeft(start, count);
    for (int i = 0; i < count; ++i) {
        // The volume is applied in two shifts of 8, and each rounds down: 1000 becomes 191000 and
        // then 746, while -1000 becomes -191000 and then -747. Dividing instead would differ by
        // one on negative samples.
        const std::int64_t painted = (static_cast<std::int64_t>(expected[i]) * (191 * 256)) >> 8;
        ASSERT_EQ(out[i], static_cast<std::int16_t>(painted >> 8)) << "sample " << i;
    }
}

// A voice kept compressed is graded from what its channel decoded: samples o, o + 100, ... o + 900 of the stream
// for a channel o samples into its sound.
TEST_F(SoundTest, CompressedVoicesAreGradedFromTheirDecodedSamples) {
    Cvar_Assign("s_mp3overhead", "0");
    const std::vector<std::uint8_t> image = mp3test::ReadFile(mp3test::DataPath("l3_44k_mono.mp3"));
    const sndhandle_t handle = Register("sound/chars/hello.mp3", Bytes(image));
    ASSERT_GT(handle, 0);
    const sfx_t& sfx = snd.sfxTable[handle];
    ASSERT_EQ(sfx.eStorage, SFX_MP3);
    const std::vector<std::int16_t> decoded = DecodeAtOutputRate(image);
    S_StartSound(nullptr, 12, CHAN_VOICE, handle, 255);
    S_FrameUpdate(); // decodes the first 0.2 s into the channel's window
    const sndchannel_t* channel = nullptr;
    // Finds the channel by the sound it plays. The pointer stays null if the voice was never
    // started, which the assertion below catches.
    for (const sndchannel_t& c : snd.channels) {
        channel = c.pSfx == &sfx ? &c : channel;
    }
    ASSERT_NE(channel, nullptr);
    // The last offset reads up to sample 2900, so a shorter decode would be indexed out of range.
    ASSERT_GE(decoded.size(), 3000u);
    int loud = 0;
    for (const std::int32_t offset : {0, 1000, 2000}) {
        std::int32_t sum = 0;
        for (std::int32_t position = offset; position < offset + 1000; position += 100) {
            // Each sample is cut to its top 8 bits before squaring, so a square is at most 128 *
            // 128 = 16384 and ten of them fit easily. The sum divided by 10 is the mean that gets
            // graded.
            sum += (decoded[position] >> 8) * (decoded[position] >> 8);
        }
        const int expected = S_GradeLipLevel(sum / 10, sfx.fPeakLevel);
        // Grades other than -1 are counted, because a fixture that graded -1 at each offset would
        // let the comparison pass without testing a real level.
        loud += expected != -1 ? 1 : 0;
        snd.nextLipTime = snd.soundtime - 1; // due for a new measurement
        EXPECT_EQ(S_ChannelLipLevel(*channel, channel->iStartSample + offset), expected) << "at " << offset;
    }
    EXPECT_GT(loud, 0) << "the fixture has a loud stretch to grade";
}

// Silent 32 kbit/s mono frames decode 22 times their size; enough of them pass the 1 GB a file may decode to
// (and twice as many would wrap a 32-bit count).
TEST_F(SoundTest, Mp3FilesDecodingPastTheLimitAreRefused) {
    // An unpadded frame at this bit rate and 44100 Hz takes 144 * 32000 / 44100 = 104.49 bytes,
    // cut to 104. The headers must sit exactly this far apart for the frames to follow one
    // another.
    constexpr std::size_t FRAME_BYTES = 104;
    const auto silence = [&](std::size_t frames) {
        // Everything after a header stays zero, so the side information announces no coded data
        // and the frame decodes to silence.
        std::vector<std::uint8_t> image(frames * FRAME_BYTES, 0);
        for (std::size_t f = 0; f < frames; ++f) {
            const std::uint8_t header[4] = {0xFF, 0xFB, 0x10, 0xC0};
            std::memcpy(image.data() + f * FRAME_BYTES, header, sizeof(header));
        }
        return image;
    };
    const std::vector<std::uint8_t> small = silence(100);
    EXPECT_EQ(MP3Stream_UnpackedBytes("small", small.data(), static_cast<std::int32_t>(small.size()), false),
              100 * 2304);
    // 470000 frames of 2304 bytes make 1082880000, just over 2^30 = 1073741824. Twice that,
    // 2165760000, would exceed the signed 32-bit maximum of 2147483647. The refusal is reported as
    // a size of 0.
    const std::vector<std::uint8_t> large = silence(470000);
    EXPECT_EQ(MP3Stream_UnpackedBytes("large", large.data(), static_cast<std::int32_t>(large.size()), false), 0);
}

TEST_F(SoundTest, VolumeTagsAreReadWithinTheirFields) {
    std::vector<std::uint8_t> image(300, 0);
    // The tag is the last 128 bytes of the image. The two texts go at offsets 63 and 97, where
    // ID3v1 keeps the album and the comment, and are copied without a terminator; the zeros around
    // them end the numbers.
    std::uint8_t* tag = image.data() + 300 - 128;
    std::memcpy(tag, "TAG", 3);
    std::memcpy(tag + 63, "#UNCOMP 123456", 14);
    std::memcpy(tag + 97, "#MAXVOL 87.5", 12);
    std::int32_t unpacked = 0;
    float peak = 0;
    EXPECT_EQ(MP3Stream_ReadVolumeTag(image.data(), 300, &unpacked, &peak), 1);
    EXPECT_EQ(unpacked, 123456);
    EXPECT_FLOAT_EQ(peak, 87.5f);
    // Digits to the very end of the image: the number stops at the field.
    std::memset(tag + 104, '9', 24);
    // The nines fill the tag from offset 104 through its last byte, so no zero is left to end the
    // number and the reader has to stop by position. Over twenty digits still count, hence a value
    // above 1e20. The size output may be null.
    EXPECT_EQ(MP3Stream_ReadVolumeTag(image.data(), 300, nullptr, &peak), 1);
    EXPECT_GT(peak, 1e20f);
    // Shorter than a tag: none.
    EXPECT_EQ(MP3Stream_ReadVolumeTag(image.data(), 100, nullptr, nullptr), 0);
}

TEST_F(SoundTest, Mp3FilesOutsideTheRulesAreRefused) {
    for (const char* name : {"l3_22k_joint.mp3", "l2_48k_mono.mp3"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> image = mp3test::ReadFile(mp3test::DataPath(name));
        ASSERT_FALSE(image.empty());
        EXPECT_STREQ(MP3Stream_CheckFormat(image.data(), static_cast<std::int32_t>(image.size()), false),
                     "MP3ERR: Source file is not sampled @ 44100!");
    }
    // The filler byte 0x11 can never form a frame sync, which starts with 0xFF, so no frame is
    // found and registration gives handle 0.
    const std::string garbage(5000, '\x11');
    EXPECT_EQ(Register("sound/garbage.mp3", garbage), 0);
}

TEST_F(SoundTest, Mp3MusicFillsTheRingWithItsStereoDecodeAndLoops) {
    const std::vector<std::uint8_t> image = mp3test::ReadFile(mp3test::DataPath("l3_44k_stereo.mp3"));
    ASSERT_FALSE(image.empty());
    env.writeGameFile("music/song.mp3", Bytes(image));
    auto record = mp3test::NewRecord();
    ASSERT_EQ(MP3Stream_OpenMemory(*record, image.data(), static_cast<std::int32_t>(image.size()), dma.speed, 16, true),
              nullptr);
    std::vector<std::int16_t> values;
    while (const std::int32_t bytes = MP3Stream_DecodeFrame(*record)) {
        const auto* v = reinterpret_cast<const std::int16_t*>(record->output);
        values.insert(values.end(), v, v + bytes / 2);
    }
    // The values alternate left and right, so a ring sample is a pair and the count is half the
    // number of values.
    const auto frames = static_cast<std::int32_t>(values.size() / 2);
    ASSERT_GT(frames, 1000);
    // The ring must be longer than the track, or the single update below would never reach the
    // loop being tested.
    ASSERT_LT(frames, RAW_RING_SAMPLES) << "the fixture loops within one fill";

    // The name is given without its extension and the loop name is left empty; the track then
    // loops itself under its full file name.
    S_StartBackgroundTrack("music/song", "", 0);
    EXPECT_STREQ(S_BackgroundLoopName(), "music/song.mp3");
    S_FrameUpdate();
    // Volume: the smoothed music volume, (0.25 + 0.25) / 2, as 64 / 256. The ring is filled 1024 samples a
    // step; the step that meets the end is padded with silence, and the loop starts at the next step.
    const std::int32_t loopStart = (frames + 1023) / 1024 * 1024;
    // With 5000 frames the loop would start at 5120: samples 5000 to 5119 are silent and sample
    // 5120 is value pair 0 again. The bound stops at the end of the second pass, since the index
    // does not wrap twice.
    for (std::int32_t t = 0; t < std::min(RAW_RING_SAMPLES, loopStart + frames); ++t) {
        const std::int32_t i = t < loopStart ? t : t - loopStart;
        const bool silent = t >= frames && t < loopStart;
        // The ring keeps the volume product unshifted, so a decoded 1000 is stored as 64000.
        ASSERT_EQ(snd.rawRing[t].left, silent ? 0 : 64 * values[2 * i]) << "sample " << t;
        ASSERT_EQ(snd.rawRing[t].right, silent ? 0 : 64 * values[2 * i + 1]) << "sample " << t;
    }
}

TEST_F(SoundTest, CalcVolsTagsEveryMp3OfTheTreeAndTheLoaderReadsThePeakBack) {
    const std::vector<std::uint8_t> image = mp3test::ReadFile(mp3test::DataPath("l3_44k_mono.mp3"));
    env.writeGameFile("sound/chars/a.mp3", Bytes(image));
    env.writeGameFile("sound/chars/deeper/b.mp3", Bytes(image));
    const std::int32_t unpacked =
        MP3Stream_UnpackedBytes("x", image.data(), static_cast<std::int32_t>(image.size()), false);
    // Reads the file from disk at each call, so the comparisons see what the command really wrote.
    auto fileBytes = [this](const char* path) { return mp3test::ReadFile((env.gameFolder() / path).string()); };

    Cmd_RunLine("mp3_calcvols -bogus sound/chars");
    EXPECT_EQ(fileBytes("sound/chars/a.mp3"), image) << "a bad option scans nothing";

    Cmd_RunLine("mp3_calcvols sound/chars");
    for (const char* path : {"sound/chars/a.mp3", "sound/chars/deeper/b.mp3"}) {
        SCOPED_TRACE(path);
        const std::vector<std::uint8_t> tagged = fileBytes(path);
        // Tagging appends 128 bytes and must leave the audio before them unchanged, in the
        // subfolder as well.
        ASSERT_EQ(tagged.size(), image.size() + 128);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), tagged.begin()));
        std::int32_t size = 0;
        float peak = 0;
        ASSERT_EQ(MP3Stream_ReadVolumeTag(tagged.data(), static_cast<std::int32_t>(tagged.size()), &size, &peak), 1);
        EXPECT_EQ(size, unpacked);
        EXPECT_GT(peak, 0.0f);
        EXPECT_LE(peak, 128.0f);
    }
    const std::vector<std::uint8_t> once = fileBytes("sound/chars/a.mp3");
    Cmd_RunLine("mp3_calcvols sound/chars");
    EXPECT_EQ(fileBytes("sound/chars/a.mp3"), once) << "a tagged file is left alone";
    Cmd_RunLine("mp3_calcvols -rescan sound/chars");
    // Comparing whole files also compares their length, so a rescan that appended a second tag
    // would fail here.
    EXPECT_EQ(fileBytes("sound/chars/a.mp3"), once) << "a rescan writes the same tag over the old one";

    // Kept compressed, the voice takes its peak from the tag.
    Cvar_Assign("s_mp3overhead", "0");
    float peak = 0;
    MP3Stream_ReadVolumeTag(once.data(), static_cast<std::int32_t>(once.size()), nullptr, &peak);
    // Registered by name from the game folder, so the loader meets the tagged file that the
    // command left there.
    const sndhandle_t handle = S_RegisterSfxName("sound/chars/a");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(snd.sfxTable[handle].eStorage, SFX_MP3);
    EXPECT_FLOAT_EQ(snd.sfxTable[handle].fPeakLevel, peak);
}
