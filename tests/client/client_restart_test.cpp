// "vid_restart" with a real renderer module: the capture and the recording stop, the server is told, and the
// renderer comes back with its registration done.
#include "client_fixture.h"
#include "module_probe.h"

#include "client/avi_capture.h"
#include "client/cgame.h"
#include "client/client_restart.h"
#include "client/renderer.h"
#include "client/ui.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using clienttest::ClientTest;

namespace {

class RestartTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        const char* binary = std::getenv("VV_BINARY_DIR");
        // The variable has to be set by whoever runs the tests. When it is not, the rest of SetUp
        // and the test body are skipped, but TearDown still runs.
        ASSERT_NE(binary, nullptr);
        // The copy must be in the game folder before CL_LoadRenderer(), which finds it through the
        // name in cl_renderer.
        std::filesystem::copy_file(std::filesystem::path(binary) / "sample" / "renderer" / "ra-zeruzid_x86.dll",
                                   environment.gameFolder() / "ra-zeruzid_x86.dll");
        Cvar_Get("cl_renderer", "ra-zeruzid", CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART);
        Cvar_Get("cl_running", "1", 0);
        Cvar_Get("sv_running", "0", 0);
        Cvar_Get("cl_aviFrameRate", "25", 0);
        Cvar_Get("cl_aviMotionJpeg", "0", 0);
        CL_RegisterRestartCommands();
        // The restart starts the user interface again.
        Hunk_StartupClear();
        VM_Startup();
        moduletest::WriteModule(environment.gameFolder(), "vuruvo_ui", moduletest::AnswerModuleText(UI_API_VERSION));
        // In a game, the restart starts the client game again too.
        moduletest::WriteModule(environment.gameFolder(), "vuruvo_cgame", moduletest::AnswerModuleText(0));
        CL_LoadRenderer();
        CL_InitRenderer();
        // The renderer was started by direct calls, so the flag is set by hand for the restart to
        // find a running renderer.
        cls.rendererStarted = true;
    }
    void TearDown() override {
        Cmd_DropCommand("vid_restart");
        Cmd_DropCommand("snd_restart");
        // A test that failed halfway may leave the capture open, so it is closed first. The
        // renderer goes after both modules, and the base fixture comes last.
        CL_AviClose();
        CL_StopCGameModule();
        CL_StopUIModule();
        VM_ReleaseAll();
        Hunk_Reset();
        CL_ShutdownRenderer(1);
        ClientTest::TearDown();
    }
};

TEST_F(RestartTest, VidRestartStopsTheCaptureTellsTheServerAndStartsTheRendererAgain) {
    ASSERT_EQ(CL_AviOpen("videos/restart.avi"), 1);
    cls.state = CP_IN_GAME;
    // Taken before the restart, so the two commands are found at the next two numbers whatever was
    // queued earlier.
    const std::int32_t before = clConn.reliableSequence;
    console("vid_restart");
    EXPECT_FALSE(CL_AviIsRecording());
    EXPECT_TRUE(std::filesystem::exists(environment.gameFolder() / "videos" / "restart.avi"));
    ASSERT_EQ(clConn.reliableSequence, before + 2);
    EXPECT_STREQ(clConn.reliableCommands[(before + 1) & (MAX_RELIABLE_COMMANDS - 1)], "vdr");
    // Only the start is compared, as the rest of this command is not fixed by the test.
    EXPECT_EQ(std::strncmp(clConn.reliableCommands[(before + 2) & (MAX_RELIABLE_COMMANDS - 1)], "cp ", 3), 0);
    EXPECT_TRUE(cls.rendererStarted);
    EXPECT_TRUE(CL_RendererProvides(26)); // the module's own table is back
    EXPECT_EQ(cls.videoConfig.vidWidth, 640);
}

} // namespace
