// WAV files: what the parser reports, which files load, and how samples reach the output rate.
#include "sound_fixture.h"

#include <algorithm>

using namespace soundtest;

namespace {

// Builds WAV images in memory, registers or parses them, and compares the result with values
// worked out by hand. A table of header variants drives one test through registration, where a
// refused file gives handle 0 and a loaded one gives an index into the sound table. The other
// tests run the parser on cut images, follow 8-bit samples through conversion, and check which of
// several files a voice name picks.
struct WavCase {
    const char* what;
    WavSpec spec;
    bool loads;
    std::int32_t samples; // output samples at 22050 Hz when it loads
};

std::vector<WavCase> Cases() {
    const std::string eight = Pcm16(std::vector<std::int16_t>(8, 100));
    std::vector<WavCase> cases;
    cases.push_back({"plain 16-bit mono", {.data = eight}, true, 8});
    // The length field holds 1, so 'x' is the payload and 'p' the pad byte that keeps chunks on
    // even offsets. A parser that skipped only the length would look for the next chunk one byte
    // early.
    cases.push_back({"odd chunk before data",
                     {.extraChunks = std::string("LIST") + '\1' + std::string(3, '\0') + "xp", .data = eight},
                     true,
                     8});
    cases.push_back({"declared length past the image", {.data = eight, .declaredLength = 0x7FFFFF00}, true, 8});
    cases.push_back({"stereo", {.channels = 2, .data = eight}, false, 0});
    cases.push_back({"not PCM", {.format = 3, .data = eight}, false, 0});
    // Twenty-four bytes are eight whole 3-byte samples, so the width alone causes the refusal.
    cases.push_back({"24-bit", {.bits = 24, .data = std::string(24, '\1')}, false, 0});
    // In integer division 4 bits / 8 give 0 bytes a sample.
    cases.push_back({"width 0", {.bits = 4, .data = eight}, false, 0});
    cases.push_back({"rate 0", {.rate = 0, .data = eight}, false, 0});
    cases.push_back({"no data chunk", {.withData = false}, false, 0});
    cases.push_back({"empty data chunk", {.data = ""}, false, 0});
    cases.push_back({"44100 Hz halves", {.rate = 44100, .data = eight}, true, 4});
    return cases;
}

} // namespace

TEST_F(SoundTest, WavFilesLoadOnlyWhenTheMixerCanPlayThem) {
    int n = 0;
    for (const WavCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        // Each case needs its own name, since registering a known name returns the entry it
        // already has.
        const std::string path = "sound/case" + std::to_string(n++) + ".wav";
        const sndhandle_t handle = Register(path, MakeWav(c.spec));
        if (!c.loads) {
            EXPECT_EQ(handle, 0);
            continue;
        }
        ASSERT_GT(handle, 0);
        const sfx_t& sfx = snd.sfxTable[handle];
        EXPECT_EQ(sfx.iSamples, c.samples);
        ASSERT_NE(sfx.pSoundData, nullptr);
        EXPECT_EQ(sfx.pSoundData[0], 100);
    }
}

TEST_F(SoundTest, ParserCutsTheDataToTheImageAndSurvivesTruncation) {
    const std::string image = MakeWav({.data = Pcm16({1, 2, 3, 4}), .declaredLength = 1000});
    const wavinfo_t info = WAV_ParseHeader("x", reinterpret_cast<const std::uint8_t*>(image.data()),
                                           static_cast<std::int32_t>(image.size()));
    EXPECT_EQ(info.samples, 4);
    EXPECT_EQ(info.dataOffset, static_cast<std::int32_t>(image.size()) - 8);
    // Every prefix of a valid file parses without reading past its end (the sanitizers watch).
    for (std::size_t length = 0; length < image.size(); ++length) {
        // A buffer of exactly this length puts a read past the prefix outside the allocation,
        // where a sanitizer sees it; within the full image it would go unnoticed.
        std::vector<std::uint8_t> prefix(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
        const wavinfo_t cut = WAV_ParseHeader("x", prefix.data(), static_cast<std::int32_t>(length));
        EXPECT_LE(static_cast<std::size_t>(cut.dataOffset) + static_cast<std::size_t>(cut.samples) * 2, length);
    }
}

TEST_F(SoundTest, EightBitAtHalfRateDoublesEverySampleAroundZero) {
    const std::string bytes = {char(0), char(128), char(255), char(200)};
    const sndhandle_t handle = Register("sound/eight.wav", MakeWav({.rate = 11025, .bits = 8, .data = bytes}));
    ASSERT_GT(handle, 0);
    const sfx_t& sfx = snd.sfxTable[handle];
    ASSERT_EQ(sfx.iSamples, 8);
    // Each byte b becomes (b - 128) x 256 and is written twice: 200 gives 72 x 256 = 18432.
    const std::vector<std::int16_t> expected = {-32768, -32768, 0, 0, 32512, 32512, 18432, 18432};
    EXPECT_EQ(std::vector<std::int16_t>(sfx.pSoundData, sfx.pSoundData + 8), expected);
    EXPECT_FLOAT_EQ(sfx.fPeakLevel, 128.0f);
}

TEST_F(SoundTest, VoicesAreLookedUpInTheLanguageFolderFirst) {
    Cvar_Assign("s_language", "deutsch");
    env.writeGameFile("sound/chars/hi.wav", MakeWav({.data = Pcm16({10})}));
    env.writeGameFile("sound/chr_d/hi.wav", MakeWav({.data = Pcm16({20})}));
    // This name has no chr_d copy, so the lookup must fall back to chars, and the broken mp3 must
    // not hide the WAV.
    env.writeGameFile("sound/chars/only.mp3", "not an mp3");
    env.writeGameFile("sound/chars/only.wav", MakeWav({.data = Pcm16({30})}));
    const sndhandle_t hi = S_RegisterSfxName("sound/chars/hi");
    ASSERT_GT(hi, 0);
    EXPECT_EQ(snd.sfxTable[hi].pSoundData[0], 20);
    const sndhandle_t only = S_RegisterSfxName("sound/chars/only");
    ASSERT_GT(only, 0);
    EXPECT_EQ(snd.sfxTable[only].pSoundData[0], 30);
}
