// The console commands: what "play" registers and starts, "soundlist"'s variant cap and "soundinfo"'s report.
#include "sound_fixture.h"

#include "core/common/common.h"
#include "core/console/cmd.h"

#include <string>

using namespace soundtest;

namespace {

// Everything printed while the command ran.
std::string Printed(const char* line) {
    static std::string captured;
    captured.clear();
    static char buffer[16384];
    {
        PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { captured += text; });
        Cmd_RunLine(line);
    }
    return captured;
}

} // namespace

TEST_F(SoundTest, PlayRegistersEachArgumentAndStartsItOnTheLocalChannel) {
    env.writeGameFile("sound/one.wav", MakeWav({.data = Pcm16(std::vector<std::int16_t>(100, 1))}));
    env.writeGameFile("sound/two.wav", MakeWav({.data = Pcm16(std::vector<std::int16_t>(100, 2))}));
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
    EXPECT_NE(S_FindName("sound/one")->pSoundData, nullptr);
}

TEST_F(SoundTest, SoundListCapsVariantsBeyondTheAskedNumber) {
    for (const char* name : {"sound/step1", "sound/step2", "sound/step3", "sound/hit3", "sound/jump13"}) {
        env.writeGameFile(std::string(name) + ".wav", MakeWav({.data = Pcm16({1, 2})}));
        S_RegisterSfxName(name);
    }
    const std::string listed = Printed("soundlist 2");
    auto lineOf = [&listed](const char* name) {
        const std::size_t at = listed.find(name);
        return at == std::string::npos ? std::string() : listed.substr(at, listed.find('\n', at) - at);
    };
    EXPECT_NE(lineOf("sound/step3").find("variant capped"), std::string::npos);
    EXPECT_EQ(lineOf("sound/step2").find("variant capped"), std::string::npos);
    EXPECT_EQ(lineOf("sound/hit3").find("variant capped"), std::string::npos) << "no hit1 registered";
    EXPECT_EQ(lineOf("sound/jump13").find("variant capped"), std::string::npos) << "two digits";
}

TEST_F(SoundTest, SoundInfoBeforeStartSaysSoAndCommandsGoWithShutdown) {
    S_ShutdownSoundSystem();
    EXPECT_NE(Printed("soundinfo").find("Unknown command"), std::string::npos) << "gone with the sound system";
    Cvar_Get("s_initsound", "1", CVAR_ROM);
    Cvar_AssignCore("s_initsound", "0", true);
    S_InitSoundSystem();
    EXPECT_FALSE(S_IsStarted());
    EXPECT_EQ(S_RegisterSfxName("sound/anything"), 0);
}
