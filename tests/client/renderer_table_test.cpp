#include "client_fixture.h"

#include "client/renderer.h"
#include "core/console/cvar.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using clienttest::ClientTest;

TEST(RendererTable, WithoutARendererEverySlotAnswersZero) {
    CL_ResetRendererTable();
    void* slots[RENDERER_SLOT_COUNT];
    std::memcpy(slots, &re, sizeof(slots));
    for (void* slot : slots) {
        EXPECT_NE(slot, nullptr);
    }
    EXPECT_EQ(re.registerShader("white"), 0);
    EXPECT_EQ(re.freeMemory(), 0);
    EXPECT_EQ(re.modelSystemInterface(), nullptr);
    // Loose slots are called as they always are, with fourteen words.
    const auto loose = reinterpret_cast<rendererWordEntry_t>(reinterpret_cast<void (*)()>(re.modelSystem[10]));
    EXPECT_EQ(loose(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14), 0);
    re.drawStretchPic(0, 0, 1, 1, 0, 0, 1, 1, 0);
    EXPECT_FALSE(CL_RendererProvides(0));
    EXPECT_FALSE(CL_RendererProvides(RENDERER_SLOT_COUNT));
}

TEST_F(ClientTest, RendererPrintsByLevel) {
    char buffer[4096];
    const auto capture = [&](std::int32_t level) {
        clienttest::printed.clear();
        PrintCaptureScope scope(buffer, sizeof(buffer), [](const char* text) { clienttest::printed += text; });
        CL_RendererPrint(level, "%s %i", "level", level);
        return clienttest::printed;
    };
    Cvar_Assign("developer", "0");
    EXPECT_EQ(capture(0), "level 0");
    EXPECT_EQ(capture(1), "");
    EXPECT_EQ(capture(2), "^3level 2");
    EXPECT_EQ(capture(3), "");
    Cvar_Assign("developer", "1");
    EXPECT_EQ(capture(1), "^1level 1");
}

TEST_F(ClientTest, RegistrationReadsTheVideoWidthIntoTheConsoleLine) {
    CL_ResetRendererTable();
    re.beginRegistration = [](videoConfig_t* config) { config->vidWidth = 640; };
    re.registerShader = [](const char* name) { return std::strcmp(name, "white") == 0 ? 7 : 9; };
    CL_InitRenderer();
    EXPECT_EQ(cls.whiteShader, 7);
    EXPECT_EQ(cls.consoleShader, 9);
    EXPECT_EQ(consoleLine.fieldWidth, 78);
    CL_ResetRendererTable();
}

namespace {

// The stand-in renderer copied loose into the scratch game folder, where the library search finds it.
class RendererLoad : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        const char* binary = std::getenv("VV_BINARY_DIR");
        ASSERT_NE(binary, nullptr);
        const std::filesystem::path built =
            std::filesystem::path(binary) / "sample" / "renderer" / "ra-zeruzid_x86.dll";
        ASSERT_TRUE(std::filesystem::exists(built)) << built;
        std::filesystem::copy_file(built, environment.gameFolder() / "ra-zeruzid_x86.dll");
    }
    void TearDown() override {
        CL_ShutdownRenderer(1);
        ClientTest::TearDown();
    }
};

} // namespace

TEST_F(RendererLoad, AMissingRendererFallsBackToTheDefault) {
    Cvar_Get("cl_renderer", "ra-zeruzid", CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART);
    Cvar_AssignCore("cl_renderer", "no-such-renderer", true);
    std::string output;
    {
        char buffer[4096];
        clienttest::printed.clear();
        PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { clienttest::printed += text; });
        CL_LoadRenderer();
    }
    EXPECT_NE(clienttest::printed.find("----- Initializing Renderer ----\n"), std::string::npos);
    EXPECT_NE(clienttest::printed.find("failed: trying to load fallback renderer\n"), std::string::npos);
    EXPECT_NE(clienttest::printed.find("software renderer ready: 640x480\n"), std::string::npos);
    EXPECT_STREQ(Cvar_TextOf("cl_renderer"), "ra-zeruzid");
    EXPECT_TRUE(CL_RendererProvides(29));
    EXPECT_TRUE(CL_RendererProvides(160)) << "the model-system object";
    EXPECT_FALSE(CL_RendererProvides(RSL_MODEL_INSTANCE_VALID)) << "it draws no skeletal models";

    CL_InitRenderer();
    EXPECT_EQ(cls.videoConfig.vidWidth, 640);
    EXPECT_STREQ(cls.videoConfig.vendorText, "Vuruvo Vant");
    EXPECT_NE(cls.whiteShader, cls.consoleShader);
    EXPECT_EQ(consoleLine.fieldWidth, 78);

    // The frame buffer shows what was drawn: a red square in the corner.
    const float red[4] = {1, 0, 0, 1};
    re.beginFrame(0);
    re.setColor(red);
    re.drawStretchPic(0, 0, 4, 4, 0, 0, 1, 1, cls.whiteShader);
    std::vector<std::uint8_t> bgr(640 * 480 * 3);
    re.takeVideoFrame(640, 480, nullptr, bgr.data(), 0);
    const std::size_t topLeft = static_cast<std::size_t>(479) * 640 * 3;
    EXPECT_EQ(bgr[topLeft + 2], 255);
    EXPECT_EQ(bgr[topLeft + 1], 0);
    EXPECT_EQ(bgr[topLeft + 4 * 3 + 2], 0);
}

TEST_F(RendererLoad, NamesThatCouldLeaveTheSearchFoldersAreRefused) {
    for (const char* name : {"../ra-zeruzid", "sub/ra-zeruzid", "c:ra-zeruzid", "..\\ra-zeruzid"}) {
        Cvar_Get("cl_renderer", "ra-zeruzid", CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART);
        Cvar_AssignCore("cl_renderer", name, true);
        CL_LoadRenderer();
        EXPECT_STREQ(Cvar_TextOf("cl_renderer"), "ra-zeruzid") << name;
        CL_ShutdownRenderer(1);
    }
}
