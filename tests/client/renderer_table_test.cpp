#include "client_fixture.h"

#include "client/renderer.h"
#include "core/console/cvar.h"

#include <cstring>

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
    EXPECT_EQ(re.modelSystem[10](), 0);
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
