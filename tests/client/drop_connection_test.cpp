// The ends of a game with everything running: the end of a connection with a full-screen video, the menus
// and the sound output; Escape with nothing to close; the disconnected frame.
#include "client_fixture.h"
#include "module_probe.h"

#include "client/cinematic.h"
#include "client/client_main.h"
#include "client/keys.h"
#include "client/ui.h"
#include "core/console/cvar.h"
#include "sound/snd_dma.h"
#include "sound/sound.h"
#include "sound/sound_state.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

using namespace moduletest;

namespace {

class DropConnectionTest : public clienttest::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        Cvar_Get("cl_running", "1", 0);
        Cvar_Get("timescale", "1", 0);
        Cvar_Get("r_inGameVideo", "1", 0);
        Cvar_Get("nextmap", "", 0);
        Cvar_Get("s_volume", "0.8", 0);
        probe.emplace(environment.gameFolder(), "vuruvo_ui", CL_DispatchUITrap);
        ASSERT_NE(probe->vm, nullptr);
        cls.uiVm = probe->vm;
        std::memset(static_cast<void*>(&snd), 0, sizeof(snd));
        Cvar_Assign("s_khz", "22");
        S_InitSoundSystem();
        S_ResetSoundRegistry();
    }
    void TearDown() override {
        trFMV::stopAll();
        S_ShutdownSoundSystem();
        cls.uiVm = nullptr;
        probe.reset();
        ClientTest::TearDown();
    }

    RecordingRenderer renderer;
    std::optional<ProbeModule> probe;
};

TEST_F(DropConnectionTest, StopsTheVideoSilencesTheOutputAndAsksForNoMenu) {
    const ::TempFolder folder;
    const std::string roq = folder.path() + "/intro.roq";
    ASSERT_EQ(
        std::system(("ffmpeg -y -f lavfi -i testsrc=size=64x32:rate=30 -t 2 -c:v roqvideo " + roq + " >/dev/null 2>&1")
                        .c_str()),
        0);
    std::ifstream in(roq, std::ios::binary);
    environment.writeGameFile("video/intro.roq",
                              std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    Cmd_AddCommand("cinematic", CL_PlayCinematic_f);
    Cmd_RunLine("cinematic intro");
    ASSERT_GE(CIN_FullScreenHandle(), 0);
    ASSERT_EQ(cls.state, CP_CINEMATIC);
    // Whatever the output last held must not go on looping once the connection is gone.
    const snddmaMemory_t& output = SNDDMA_Memory();
    ASSERT_NE(output.bytes, nullptr);
    std::fill(output.bytes, output.bytes + output.byteCount, std::uint8_t{0x55});

    CL_DropConnection(1);
    EXPECT_EQ(CIN_FullScreenHandle(), -1);
    EXPECT_EQ(cls.state, CP_DISCONNECTED);
    EXPECT_TRUE(std::all_of(output.bytes, output.bytes + output.byteCount, [](std::uint8_t b) { return b == 0; }));
    ASSERT_FALSE(probe->commands().empty());
    EXPECT_EQ(probe->commands().back(), UIC_SHOW_MENU);
    EXPECT_EQ(probe->word(PROBE_LAST_ARG), 0) << "no menu while the connection ends";
    Cmd_DropCommand("cinematic");
}

// Each way out of a game halts what was sounding (S_HaltAllSounds empties the loop list, among the rest).
TEST_F(DropConnectionTest, EscapeAndTheDisconnectedFrameHaltTheSounds) {
    Cvar_Get("sv_running", "0", 0);
    snd.loopCount = 3;
    clienttest::ranLines.clear();
    press(K_ESCAPE, 10); // no catcher, not in a game: disconnect and the main menu
    EXPECT_EQ(clienttest::ranLines, std::vector<std::string>{"disconnect"});
    EXPECT_EQ(snd.loopCount, 0);
    EXPECT_EQ(probe->commands().back(), UIC_SHOW_MENU);
    EXPECT_EQ(probe->word(PROBE_LAST_ARG), 1);

    snd.loopCount = 3;
    cls.keyCatchers = 0;
    CL_RunClientFrame(16);
    EXPECT_EQ(snd.loopCount, 0);
    snd.loopCount = 3;
    // The menus are up and cover the screen: neither the frame nor the screen touches the sound.
    cls.keyCatchers = CATCH_UI;
    probe->setWord(PROBE_ANSWERS + 4 * UIC_COVERS_SCREEN, 1);
    CL_RunClientFrame(16);
    EXPECT_EQ(snd.loopCount, 3);
}

} // namespace
