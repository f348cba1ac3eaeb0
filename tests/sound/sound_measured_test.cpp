// What comes out, measured by an outside tool: a tone made by sox, played through the mixer to one side, and
// the device's bytes analysed by sox again.
#include "sound_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

using namespace soundtest;

namespace {

bool HaveSox() {
    return std::system("sox --version > /dev/null 2>&1") == 0;
}

// sox's "stat" figures of one channel of a raw 16-bit stereo file at 22050 Hz.
std::map<std::string, double> Stat(const std::filesystem::path& raw, int channel) {
    const std::string command = "sox -t raw -r 22050 -e signed -b 16 -c 2 '" + raw.string() + "' -n remix " +
                                std::to_string(channel) + " stat 2>&1";
    std::map<std::string, double> figures;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return figures;
    }
    char line[256];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::string text(line);
        const std::size_t colon = text.find(':');
        if (colon != std::string::npos) {
            std::string key = text.substr(0, colon);
            key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
            figures[key] = std::atof(text.c_str() + colon + 1);
        }
    }
    pclose(pipe);
    return figures;
}

} // namespace

TEST_F(SoundTest, ToneToTheLeftKeepsItsPitchAndLosesTheExpectedLevel) {
    if (!HaveSox()) {
        GTEST_SKIP() << "sox is not installed";
    }
    Cvar_Assign("s_volume", "1");
    const std::filesystem::path wav = env.gameFolder() / "sound" / "tone.wav";
    std::filesystem::create_directories(wav.parent_path());
    ASSERT_EQ(std::system(("sox -n -r 22050 -b 16 -c 1 '" + wav.string() + "' synth 0.15 sine 440 vol 0.5").c_str()),
              0);
    const sndhandle_t handle = S_RegisterSfxName("sound/tone");
    ASSERT_GT(handle, 0);
    const std::int32_t length = snd.sfxTable[handle].iSamples;

    axis3_t axis{};
    axis[0] = {{1, 0, 0}};
    axis[1] = {{0, 1, 0}};
    axis[2] = {{0, 0, 1}};
    const float3_t left{{0, 500, 0}};
    S_StartSound(&left, 9, 1, handle, 255);
    S_PlaceListener(1, float3_t{}, axis, 0);
    S_FrameUpdate();

    // The painted stretch: the sound starts at the paint position, 0.05 s ahead of the cursor.
    const auto start = static_cast<std::int32_t>(22050 * 0.05);
    const std::filesystem::path raw = env.gameFolder() / "out.raw";
    {
        std::ofstream out(raw, std::ios::binary);
        const std::uint8_t* bytes = SNDDMA_Memory().bytes;
        out.write(reinterpret_cast<const char*>(bytes + start * 4), length * 4);
    }
    const auto leftStat = Stat(raw, 1);
    const auto rightStat = Stat(raw, 2);
    ASSERT_TRUE(leftStat.count("RMSamplitude")) << "sox gave no figures";
    // Left gain 205 of 256 ((1 - 244 x 0.0008) x 255): the tone's RMS of 0.3536 falls to 0.2831.
    EXPECT_NEAR(leftStat.at("RMSamplitude"), 0.3536 * 205 / 256, 0.002);
    EXPECT_NEAR(leftStat.at("Roughfrequency"), 440, 3);
    EXPECT_LT(rightStat.at("RMSamplitude"), 0.0001);
}
