// What the program hands the sound system, as the program installs it: the client's real time drives the
// ambient cross-fade, the renderer's media level stamps the sounds (and its level end frees the old ones), and
// the file system's slow opens silence the output.
#include "client_fixture.h"

#include "app/engine_hooks.h"
#include "client/renderer.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "sound/ambient_sets.h"
#include "sound/snd_dma.h"
#include "sound/sound.h"
#include "sound/sound_fixture.h"
#include "sound/sound_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

using soundtest::MakeWav;
using soundtest::Pcm16;

class SoundHooksTest : public clienttest::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        std::memset(static_cast<void*>(&snd), 0, sizeof(snd));
        s_cvars = soundCvars_t{};
        App_InstallSoundHooks();
        SNDDMA_Memory().refuseLock = false;
        S_InitSoundSystem();
        S_ResetSoundRegistry();
        ASSERT_TRUE(S_IsStarted());
    }
    void TearDown() override {
        S_ShutdownSoundSystem();
        std::memset(static_cast<void*>(&snd), 0, sizeof(snd));
        CL_ShutdownRenderer(1);
        ClientTest::TearDown();
    }
    bool DeviceSilent() const {
        const snddmaMemory_t& device = SNDDMA_Memory();
        return std::all_of(device.bytes, device.bytes + device.byteCount, [](std::uint8_t b) { return b == 0; });
    }
};

TEST_F(SoundHooksTest, OpensThatMayTakeLongSilenceTheOutput) {
    const snddmaMemory_t& device = SNDDMA_Memory();
    const auto fill = [&] { std::fill(device.bytes, device.bytes + device.byteCount, std::uint8_t{0x55}); };
    fill();
    const fshandle_t append = FS_FOpenFileAppend("notes.txt", true);
    EXPECT_TRUE(DeviceSilent()) << "opening for appending";
    FS_CloseHandle(append);
    fill();
    fshandle_t read = 0;
    FS_SV_FOpenFileRead("missing.dat", &read);
    EXPECT_TRUE(DeviceSilent()) << "reading under the home path";
}

TEST_F(SoundHooksTest, AmbientSetsFadeOnTheClientsRealTime) {
    environment.writeGameFile("sound/hum.wav", MakeWav({.data = Pcm16({300, 400})}));
    AS_MarkSetForLoad("outside");
    AS_ParseSetText("generalSet outside\r\nloopedWave hum\r\n", 36);
    const float3_t here{};
    cls.realTime = 40000;
    AS_RunSet("outside", here);
    EXPECT_EQ(AS_FadeVolumeOf("outside"), 0);
    cls.realTime = 40500;
    AS_RunSet("outside", here);
    EXPECT_EQ(AS_FadeVolumeOf("outside"), 127);
}

// The stand-in renderer counts its registrations and ends each level's sound registration once the level is
// loaded, so that a sound of an earlier level goes once the pool is exceeded.
TEST_F(SoundHooksTest, TheRenderersLevelEndFreesTheSoundsOfEarlierLevels) {
    const char* binary = std::getenv("VV_BINARY_DIR");
    ASSERT_NE(binary, nullptr);
    std::filesystem::copy_file(std::filesystem::path(binary) / "sample" / "renderer" / "ra-zeruzid_x86.dll",
                               environment.gameFolder() / "ra-zeruzid_x86.dll");
    Cvar_Get("cl_renderer", "ra-zeruzid", CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART);
    CL_LoadRenderer();
    CL_InitRenderer();
    environment.writeGameFile("sound/old.wav", MakeWav({.data = Pcm16({1000, -1000, 500})}));
    environment.writeGameFile("sound/new.wav", MakeWav({.data = Pcm16({2000, -2000})}));
    const sndhandle_t old = S_RegisterSfxName("sound/old");
    ASSERT_NE(old, 0);
    re.levelLoaded();
    EXPECT_NE(snd.sfxTable[old].pSoundData, nullptr) << "used on this level";

    CL_InitRenderer(); // the next level's registration
    const sndhandle_t fresh = S_RegisterSfxName("sound/new");
    Cvar_Assign("s_soundpoolmegs", "0"); // any sound memory exceeds the pool
    re.levelLoaded();
    EXPECT_EQ(snd.sfxTable[old].pSoundData, nullptr);
    EXPECT_NE(snd.sfxTable[fresh].pSoundData, nullptr);
}

} // namespace
