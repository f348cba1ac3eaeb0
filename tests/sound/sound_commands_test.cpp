// The console commands: what "play" registers and starts, "soundlist"'s variant cap and "soundinfo"'s report.
#include "mp3_fixtures.h"
#include "sound_fixture.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/memory/zone.h"

#include <string>

using namespace soundtest;

namespace {

// Everything printed while the command ran.
std::string Printed(const char* line) {
    // Static, so that the print callback below can reach it without capturing anything. It
    // outlives the call, which is why each call clears it first.
    static std::string captured;
    captured.clear();
    static char buffer[16384];
    {
        // The inner block ends the capture before the collected text is returned, so only what
        // this one command prints ends up in the result.
        PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { captured += text; });
        Cmd_RunLine(line);
    }
    return captured;
}

} // namespace

TEST_F(SoundTest, PlayRegistersEachArgumentAndStartsItOnTheLocalChannel) {
    env.writeGameFile("sound/one.wav", MakeWav({.data = Pcm16(std::vector<std::int16_t>(100, 1))}));
    env.writeGameFile("sound/two.wav", MakeWav({.data = Pcm16(std::vector<std::int16_t>(100, 2))}));
    // One name comes without its extension and one with it, so both spellings are covered.
    Cmd_RunLine("play sound/one sound/two.wav");
    int playing = 0;
    for (const sndchannel_t& channel : snd.channels) {
        if (channel.pSfx != nullptr) {
            ++playing;
            EXPECT_EQ(channel.iEntChannel, CHAN_LOCAL);
            EXPECT_EQ(channel.iMasterVol, 191) << "the listener's own sounds";
        }
    }
    EXPECT_EQ(playing, 1) << "both start on entchannel 6 of the listener: the second replaces the first";
    // The first sound lost its channel but keeps its samples, which shows that it was registered
    // and loaded too.
    EXPECT_NE(S_FindName("sound/one")->pSoundData, nullptr);
}

TEST_F(SoundTest, SoundListCapsVariantsBeyondTheAskedNumber) {
    // Only the step files form a run from 1 upwards. With a cap of 2, step3 is over it and step2
    // is just within it.
    for (const char* name : {"sound/step1", "sound/step2", "sound/step3", "sound/hit3", "sound/jump13"}) {
        env.writeGameFile(std::string(name) + ".wav", MakeWav({.data = Pcm16({1, 2})}));
        S_RegisterSfxName(name);
    }
    const std::string listed = Printed("soundlist 2");
    // Cuts the listing from the name to the end of its line, so a note counts only for the sound
    // it follows. A name that is not listed gives an empty string.
    auto lineOf = [&listed](const char* name) {
        const std::size_t at = listed.find(name);
        return at == std::string::npos ? std::string() : listed.substr(at, listed.find('\n', at) - at);
    };
    EXPECT_NE(lineOf("sound/step3").find("variant capped"), std::string::npos);
    EXPECT_EQ(lineOf("sound/step2").find("variant capped"), std::string::npos);
    EXPECT_EQ(lineOf("sound/hit3").find("variant capped"), std::string::npos) << "no hit1 registered";
    EXPECT_EQ(lineOf("sound/jump13").find("variant capped"), std::string::npos) << "two digits";
}

// A voice kept compressed is no candidate for compression, and its prepared record counts in the totals.
TEST_F(SoundTest, SoundListCountsCompressedVoicesWithTheirRecords) {
    Cvar_Assign("s_mp3overhead", "0");
    const std::vector<std::uint8_t> image = mp3test::ReadFile(mp3test::DataPath("l3_44k_mono.mp3"));
    env.writeGameFile("sound/chars/hello.mp3", std::string(image.begin(), image.end()));
    // 40000 samples of 16 bits are 80000 bytes, about 0.076 MB: far more than the 0.006 MB
    // tolerance below, so a total that left this sound out would fail.
    env.writeGameFile("sound/big.wav", MakeWav({.data = Pcm16(std::vector<std::int16_t>(40000, 5))}));
    const sfx_t& voice = snd.sfxTable[S_RegisterSfxName("sound/chars/hello")];
    const sfx_t& wav = snd.sfxTable[S_RegisterSfxName("sound/big")];
    ASSERT_NE(voice.pMP3Record, nullptr);
    ASSERT_NE(wav.pSoundData, nullptr);
    // With entry 0 empty, the totals below come from the two sounds registered here.
    ASSERT_EQ(snd.sfxTable[0].pSoundData, nullptr) << "no null sound in this folder";

    const std::string candidates = Printed("soundlist shouldbeMP3");
    EXPECT_NE(candidates.find("sound/big"), std::string::npos);
    EXPECT_EQ(candidates.find("sound/chars/hello"), std::string::npos) << "kept as MP3 already";

    // Reads the number that opens the line holding the label. On the first line rfind gives npos,
    // and adding 1 wraps that to 0. A missing label gives -1, which is near no real size.
    const auto megabytes = [](const std::string& text, const char* after) {
        const std::size_t at = text.find(after);
        return at == std::string::npos ? -1.0 : std::stod(text.substr(text.rfind('\n', at) + 1));
    };
    const double mb = 1024.0 * 1024.0;
    const std::string all = Printed("soundlist");
    // This total counts the voice's record at the fixed MP3_RECORD_OVERHEAD, while the one after
    // it uses the size really allocated for the record.
    const double listed =
        static_cast<double>(Z_Size(voice.pSoundData) + MP3_RECORD_OVERHEAD + Z_Size(wav.pSoundData)) / mb;
    EXPECT_NEAR(megabytes(all, "MB bytes used when counting"), listed, 0.006);
    const double thisLevel =
        static_cast<double>(Z_Size(voice.pSoundData) + Z_Size(voice.pMP3Record) + Z_Size(wav.pSoundData)) / mb;
    EXPECT_NEAR(megabytes(all, "MB in sfx_t alloc data"), thisLevel, 0.006);
}

TEST_F(SoundTest, SoundInfoBeforeStartSaysSoAndCommandsGoWithShutdown) {
    // The fixture has already started the system, so it has to go down before a start with other
    // settings can be tried.
    S_ShutdownSoundSystem();
    EXPECT_NE(Printed("soundinfo").find("Unknown command"), std::string::npos) << "gone with the sound system";
    // The cvar is created read-only, so the new value goes in through Cvar_AssignCore. It must be
    // 0 before S_InitSoundSystem runs.
    Cvar_Get("s_initsound", "1", CVAR_ROM);
    Cvar_AssignCore("s_initsound", "0", true);
    S_InitSoundSystem();
    EXPECT_FALSE(S_IsStarted());
    EXPECT_EQ(S_RegisterSfxName("sound/anything"), 0);
}

TEST_F(SoundTest, ADeviceThatDoesNotOpenLeavesOneSetOfCommandsAcrossRestarts) {
    S_ShutdownSoundSystem();
    // Replaced only once the working device is closed; from here on each start fails at the
    // device.
    snddmaDevice.startup = [] { return false; };
    static std::string printed;
    printed.clear();
    static char buffer[16384];
    {
        // One capture spans both rounds, because messages from starting and shutting down matter
        // as well as those of the commands.
        PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { printed += text; });
        // The second round is the real check: commands left over from the first would be reported
        // as already defined when they are added again.
        for (int start = 0; start < 2; ++start) {
            Cmd_RunLine("soundinfo"); // unknown between starts
            S_InitSoundSystem();
            EXPECT_FALSE(S_IsStarted());
            Cmd_RunLine("soundinfo"); // registered although the device stays closed
            S_ShutdownSoundSystem();
        }
    }
    EXPECT_EQ(printed.find("already defined"), std::string::npos) << printed;
    EXPECT_NE(printed.find("sound system not started"), std::string::npos);
    EXPECT_NE(printed.find("Unknown command"), std::string::npos);
}
