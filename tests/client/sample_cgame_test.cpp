// The sample client game as the running client loads it: a native module over the stand-in renderer and the
// sound system on its memory device. A frame shows the spark effect in front of the player, and a tone, the
// ambient set's hum and the music play.
#include "client_fixture.h"

#include "client/cgame.h"
#include "client/cgame_effects.h"
#include "client/client_active.h"
#include "client/renderer.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "core/vm/vm.h"
#include "effects/fx_host.h"
#include "sound/background_music.h"
#include "sound/snd_dma.h"
#include "sound/sound.h"
#include "sound/sound_channels.h"
#include "sound/sound_state.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* SAMPLE_FILES[] = {
    "mp/vuruvo_cgamex86.dll", "effects/sample/spark.efx", "sound/sample/tone.wav",
    "sound/sample/hum.wav",   "sound/sound.txt",          "music/sample/theme.wav",
};

class SampleCgameTest : public clienttest::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        soundHooks.clock = [] { return 1000; };
        soundHooks.mediaLevel = [] { return 1; };
        soundHooks.realTime = [] { return 1000; };
        SNDDMA_Memory().refuseLock = false;
        Cvar_Assign("s_khz", "22");
        S_InitSoundSystem();
        S_ResetSoundRegistry();

        // After the sound system starts, so that a missing file leaves nothing half started for TearDown.
        const char* binary = std::getenv("VV_BINARY_DIR");
        ASSERT_NE(binary, nullptr);
        const std::filesystem::path built(binary);
        for (const char* file : SAMPLE_FILES) {
            const std::filesystem::path from = built / "sample" / "base" / file;
            ASSERT_TRUE(std::filesystem::exists(from)) << from << " (build the sample_cgame target)";
            std::filesystem::create_directories((environment.gameFolder() / file).parent_path());
            std::filesystem::copy_file(from, environment.gameFolder() / file);
        }
        std::filesystem::copy_file(built / "sample" / "renderer" / "ra-zeruzid_x86.dll",
                                   environment.gameFolder() / "ra-zeruzid_x86.dll");

        Hunk_StartupClear();
        VM_Startup();
        Cvar_Get("cl_renderer", "ra-zeruzid", CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART);
        Cvar_Get("vm_cgame", "0", 0);
        CL_LoadRenderer();
        CL_InitRenderer();
        CL_InstallEffectsHost();

        // A level without a map, and one snapshot: the player at the origin looking along +x.
        cl = {};
        cl.gameState.dataCount = 1;
        clientSnapshot_t& snapshot = cl.snapshots[5];
        snapshot.valid = true;
        snapshot.messageNum = 5;
        snapshot.serverTime = 2000;
        cl.snap = snapshot;
    }
    void TearDown() override {
        CL_StopCGameModule();
        CL_ShutdownRenderer(1);
        S_ShutdownSoundSystem();
        VM_ReleaseAll();
        Hunk_Reset();
        ClientTest::TearDown();
    }
};

TEST_F(SampleCgameTest, AFrameShowsTheSparkAndPlaysATheHumAndTheMusic) {
    CL_StartCgameModule();
    ASSERT_NE(cls.cgameVm, nullptr);
    EXPECT_EQ(cls.state, CP_AWAITING_SNAPSHOT);
    EXPECT_EQ(CL_CGameSharedBuffer().size(), static_cast<std::size_t>(CGAME_SHARED_BUFFER_BYTES));
    EXPECT_NE(std::string(S_BackgroundLoopName()).find("theme"), std::string::npos) << S_BackgroundLoopName();

    cls.state = CP_IN_GAME;
    cl.serverTime = 2000;
    re.beginFrame(0);
    CL_DrawCGameView(0);

    // The spark, 120 units ahead, is drawn around the middle of the screen in its orange. The frame comes back
    // as the video capture takes it: bottom-up rows of blue, green, red.
    std::vector<std::uint8_t> capture(640 * 480 * 4), bgr(640 * 480 * 3);
    re.takeVideoFrame(640, 480, capture.data(), bgr.data(), 0);
    const auto pixel = [&](int x, int y) { return &bgr[(static_cast<std::size_t>(479 - y) * 640 + x) * 3]; };
    EXPECT_GT(pixel(320, 240)[2], 200);
    EXPECT_GT(pixel(320, 240)[1], 120);
    EXPECT_LT(pixel(320, 240)[1], 180);
    EXPECT_LT(pixel(320, 240)[0], 60);
    const std::uint8_t* corner = pixel(10, 10);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << "nothing else is drawn there";

    bool tone = false;
    for (const sndchannel_t& channel : snd.channels) {
        tone = tone || (channel.pSfx != nullptr && std::string(channel.pSfx->sName).find("tone") != std::string::npos);
    }
    EXPECT_TRUE(tone) << "the positioned sound started with the effect";
    S_FrameUpdate();
    bool hum = false;
    for (const sndchannel_t& channel : snd.channels) {
        hum = hum || (channel.pSfx != nullptr && std::string(channel.pSfx->sName).find("hum") != std::string::npos);
    }
    for (int i = 0; i < snd.loopCount; ++i) {
        hum = hum || (snd.loopSounds[i].pSfx != nullptr &&
                      std::string(snd.loopSounds[i].pSfx->sName).find("hum") != std::string::npos);
    }
    EXPECT_TRUE(hum) << "the ambient set's looped wave";
}

} // namespace
