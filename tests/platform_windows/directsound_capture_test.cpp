// The software mixer through the real DirectSound of the system: a tone to the listener's left, mixed and
// played, comes back from the audio driver's capture file (AUDIO_FILE, raw 32-bit float stereo) at its pitch
// and on its side. Run by its own test, which sets the capture file.
#include "app/sound_device.h"
#include "platform/win32/win_platform_state.h"
#include "sound/snd_dma.h"
#include "sound/sound.h"

#include "core/console/cvar.h"
#include "support/core_environment.h"
#include "support/table_guard.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

std::string WavOfTone(double hz, int rate, int frames) {
    std::string data;
    for (int i = 0; i < frames; ++i) {
        const auto s = static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * hz * i / rate)));
        data += static_cast<char>(s & 0xFF);
        data += static_cast<char>((s >> 8) & 0xFF);
    }
    auto u32 = [](std::uint32_t v) {
        std::string out;
        for (int i = 0; i < 4; ++i) {
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
        return out;
    };
    auto u16 = [](std::uint32_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    std::string body = "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16);
    body += "data" + u32(static_cast<std::uint32_t>(data.size())) + data;
    return "RIFF" + u32(static_cast<std::uint32_t>(body.size())) + body;
}

// A Unix path as the Z: drive shows it.
std::string WindowsPath(std::string path) {
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return "Z:" + path;
}

} // namespace

TEST(DirectSoundCapture, AToneToTheLeftComesBackAtItsPitchOnItsSide) {
    const char* capture = std::getenv("AUDIO_FILE");
    ASSERT_TRUE(capture != nullptr && *capture != '\0') << "AUDIO_FILE names the capture";
    const TableGuard tables;
    testsupport::CoreEnvironment env;
    HWND window = CreateWindowExA(0, "STATIC", "sound", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    winPlatformState.mainWindow = window;
    App_InstallSoundDevice();
    Cvar_Assign("s_khz", "44");
    Cvar_Assign("s_volume", "1");
    S_InitSoundSystem();
    ASSERT_TRUE(S_IsStarted()) << "DirectSound did not start";
    EXPECT_EQ(dma.speed, 44100);
    EXPECT_EQ(dma.samples, 32768);
    S_ResetSoundRegistry();
    env.writeGameFile("sound/tone.wav", WavOfTone(1000, 22050, 11025));
    const sndhandle_t tone = S_RegisterSfxName("sound/tone");
    ASSERT_NE(tone, 0);
    axis3_t axis;
    axis.v[0] = {{1, 0, 0}};
    axis.v[1] = {{0, 1, 0}};
    axis.v[2] = {{0, 0, 1}};
    S_PlaceListener(0, float3_t{}, axis, 0);
    const float3_t left = {{0, 300, 0}};
    S_StartSound(&left, 5, 1, tone, 255);
    const DWORD end = GetTickCount() + 1200;
    while (GetTickCount() < end) {
        S_PlaceListener(0, float3_t{}, axis, 0);
        S_FrameUpdate();
        Sleep(10);
    }
    S_ShutdownSoundSystem();
    DestroyWindow(window);
    winPlatformState.mainWindow = nullptr;

    std::ifstream in(WindowsPath(capture), std::ios::binary);
    std::vector<float> samples;
    float value = 0;
    while (in.read(reinterpret_cast<char*>(&value), sizeof(value))) {
        samples.push_back(value);
    }
    ASSERT_GT(samples.size(), 20000u) << "nothing was captured";
    // Where the tone is loud: left against right, and its cycles counted by zero crossings over that span.
    double leftEnergy = 0;
    double rightEnergy = 0;
    std::size_t loud = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::size_t frame = 0; 2 * frame + 1 < samples.size(); ++frame) {
        const float l = samples[2 * frame];
        const float r = samples[2 * frame + 1];
        if (std::fabs(l) > 0.05f) {
            first = loud == 0 ? frame : first;
            last = frame;
            ++loud;
            leftEnergy += l * l;
            rightEnergy += r * r;
        }
    }
    ASSERT_GT(loud, 5000u);
    EXPECT_GT(leftEnergy, 10 * rightEnergy);
    std::size_t crossings = 0;
    for (std::size_t frame = first + 1; frame <= last; ++frame) {
        crossings += (samples[2 * frame - 2] < 0) != (samples[2 * frame] < 0);
    }
    const double cyclesPerSample = crossings / 2.0 / static_cast<double>(last - first);
    // The driver may run at 44100 or 48000 Hz: the tone is 1000 Hz at one of them.
    const double at44 = cyclesPerSample * 44100;
    const double at48 = cyclesPerSample * 48000;
    EXPECT_TRUE(std::fabs(at44 - 1000) < 30 || std::fabs(at48 - 1000) < 30)
        << "tone at " << at44 << " Hz (44.1 kHz) or " << at48 << " Hz (48 kHz)";
}
