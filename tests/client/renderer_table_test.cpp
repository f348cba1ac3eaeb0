#include "client_fixture.h"

#include "app/engine_hooks.h"
#include "client/renderer.h"
#include "core/common/hooks.h"
#include "core/console/cvar.h"
#include "interfaces/renderer_api.h"
#include "map_builder.h"
#include "world/collision.h"
#include "world/patch_collide.h"
#include "world/randommap/automap.h"
#include "world/randommap/terrain_decoration.h"
#include "world/terrain.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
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

namespace {
// A binary grey map as the stand-in renderer reads it.
std::string greyMap(int width, int height, const std::function<std::uint8_t(int x, int y)>& pixel) {
    std::string bytes = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bytes += static_cast<char>(pixel(x, y));
        }
    }
    return bytes;
}

// The ground of the heightmap below: rising by 20 a grid column from 40, the same along every row.
float imageHeight(float x) {
    return 40.0f + 20.0f * x / 128.0f;
}
} // namespace

// The program's terrain, automap and decoration images come through the renderer's image slots: a heightmap
// terrain collides with the ground its image draws, with a renderer or without.
TEST_F(RendererLoad, TerrainImagesComeThroughTheRendererSlots) {
    App_InstallTerrainImages();
    environment.writeGameFile("gfx/terrain/ramp.pgm", greyMap(9, 9, [](int x, int) { return 40 + 20 * x; }));
    environment.writeGameFile("gfx/menus/rmg/start.pgm", greyMap(2, 1, [](int x, int) { return x == 0 ? 0 : 255; }));

    mapDescription_t map;
    map.shaders = {{"textures/terrain", 0, static_cast<std::int32_t>(CF_TERRAIN | CF_SOLID)}};
    map.brushes.push_back(MB_BoxBrush({{0, 0, 0}}, {{1024, 1024, 255}}));
    std::filesystem::create_directories(environment.gameFolder() / "maps");
    ASSERT_TRUE(MB_WriteBsp(map, (environment.gameFolder() / "maps/ramp.bsp").string()));
    std::int32_t checksum = 0;
    CM_LoadWorldMap("maps/ramp.bsp", 0, &checksum);
    const char* info = "\\heightMap\\gfx/terrain/ramp\\numPatches\\16\\terxels\\2\\minx\\0\\miny\\0\\minz\\0"
                       "\\maxx\\1024\\maxy\\1024\\maxz\\255";
    const auto groundUnder = [](float x, float y) {
        traceResult_t tr;
        CM_TraceBox(&tr, {{x, y, 400}}, {{x, y, -50}}, nullptr, nullptr, 0, CF_SOLID, 0);
        return tr.endPos[2];
    };

    // No renderer: the slots give no image, so the engine reads the grey map itself, to the same ground the
    // renderer gives below; an image in a format it does not read lies flat.
    CM_AcquireTerrain(info, 0);
    EXPECT_NEAR(groundUnder(256, 512), imageHeight(256) + 0.125f, 1e-2);
    CM_DestroyTerrain();
    environment.writeGameFile("gfx/terrain/ramp.tga", "not a grey map");
    CM_AcquireTerrain("\\heightMap\\gfx/terrain/ramp.tga\\numPatches\\16\\terxels\\2\\minx\\0\\miny\\0\\minz\\0"
                      "\\maxx\\1024\\maxy\\1024\\maxz\\255",
                      0);
    EXPECT_NEAR(groundUnder(256, 512), 0.125f, 1e-3);
    CM_DestroyTerrain();

    Cvar_Get("cl_renderer", "ra-zeruzid", CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART);
    CL_LoadRenderer();
    CM_AcquireTerrain(info, 0);
    for (const float x : {128.0f, 256.0f, 640.0f, 1024.0f}) {
        // The trace stops its clip distance off the slope, a little more than that above it.
        EXPECT_NEAR(groundUnder(x, 512), imageHeight(x) + 0.125f, 1e-2) << x;
    }
    EXPECT_NEAR(groundUnder(192, 300), (imageHeight(128) + imageHeight(256)) / 2 + 0.125f, 1e-2) << "between";
    CM_DestroyTerrain();
    CM_ReleaseWorld();

    // The automap's pictures carry the grey level in every byte, so a symbol's alpha is its mask.
    rmImage_t symbol;
    ASSERT_TRUE(rmAutomapServices.loadImage("gfx\\menus\\rmg\\start", symbol));
    EXPECT_EQ(symbol.width, 2);
    EXPECT_EQ(symbol.height, 1);
    EXPECT_EQ(symbol.pixels, (std::vector<std::uint32_t>{0u, 0xFFFFFFFFu}));
    EXPECT_FALSE(rmAutomapServices.loadImage("gfx/menus/rmg/none", symbol));

    // A density map is one byte a pixel, resampled into the patch grid.
    std::vector<std::uint8_t> density;
    std::int32_t width = 0, height = 0;
    ASSERT_TRUE(rmDecorationServices.loadImage("gfx/terrain/ramp", density, width, height));
    ASSERT_EQ(density.size(), 81u);
    std::uint8_t grid[3] = {};
    rmDecorationServices.resampleImage(density.data(), width, height, grid, 3, 1);
    rmDecorationServices.convertImage(grid, 3, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(grid, grid + 3), (std::vector<std::uint8_t>{40, 120, 200}));
}

namespace {
std::vector<int> drawnColours;
void recordPolygon(int colour, int, const float*) {
    drawnColours.push_back(colour);
}
} // namespace

// The renderer reads the collision model's kept map file through its services, replaces or forgets it, keeps it
// from the memory recovery, and draws the facets of the last patch hit.
TEST_F(ClientTest, RendererServicesHandOverTheMapImageAndThePatchDrawing) {
    const rendererServices_t services = CL_RendererServices();
    mapDescription_t map;
    map.brushes.push_back(MB_BoxBrush({{-256, -256, -16}}, {{256, 256, 0}}));
    mbPatch_t bump;
    bump.points = {{{-64, -64, 0}}, {{0, -64, 0}},  {{64, -64, 0}}, {{-64, 0, 0}}, {{0, 0, 64}},
                   {{64, 0, 0}},    {{-64, 64, 0}}, {{0, 64, 0}},   {{64, 64, 0}}};
    map.patches.push_back(bump);
    const std::vector<std::uint8_t> bytes = MB_BuildBsp(map);
    environment.writeGameFile("maps/bump.bsp",
                              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    Cvar_Get("dedicated", "0", 0);
    std::int32_t checksum = 0;
    CM_LoadWorldMap("maps/bump.bsp", 0, &checksum);

    auto* image = static_cast<std::uint8_t*>(services.bspBuffer());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(image, image + bytes.size()), bytes);
    services.setBspKeepFlag(1);
    EXPECT_EQ(CM_FreeBspDiskImage(0), 0) << "kept by the renderer";
    services.setBspKeepFlag(0);
    services.zoneFree(image);
    services.setBspBuffer(nullptr);
    EXPECT_EQ(services.bspBuffer(), nullptr);
    EXPECT_EQ(CM_FreeBspDiskImage(0), 0) << "nothing left to free";

    // A trace down onto the bump's top remembers its facets; the drawing shows them, the one hit in colour 4.
    traceResult_t tr;
    CM_TraceBox(&tr, {{0, 0, 200}}, {{0, 0, -8}}, nullptr, nullptr, 0, CF_SOLID, 0);
    ASSERT_LT(tr.fraction, 1.0f);
    Cvar_Get("r_debugSurface", "0", 0);
    Cvar_Assign("r_debugSurface", "1");
    drawnColours.clear();
    using draw_t = void (*)(debugPolygonDraw_t);
    reinterpret_cast<draw_t>(reinterpret_cast<void (*)()>(services.cmDebugDrawPatchCollision))(recordPolygon);
    EXPECT_NE(std::count(drawnColours.begin(), drawnColours.end(), 4), 0);
    EXPECT_NE(std::count(drawnColours.begin(), drawnColours.end(), 1), 0);
    // Any other value hands the drawing to the bots, which draw nothing without their library.
    Cvar_Assign("r_debugSurface", "2");
    const coreHooks_t testHooks = coreHooks; // the world's services alone; printing stays the test's
    App_InstallWorldServices();
    coreHooks = testHooks;
    drawnColours.clear();
    reinterpret_cast<draw_t>(reinterpret_cast<void (*)()>(services.cmDebugDrawPatchCollision))(recordPolygon);
    EXPECT_TRUE(drawnColours.empty());
    Cvar_Assign("r_debugSurface", "0");
    CM_ReleaseWorld();
}

// The frame loop's trace line reads the collision model's counters and clears them.
TEST_F(ClientTest, TraceCountersReachTheCoreAndAreCleared) {
    App_InstallWorldServices();
    mapDescription_t map;
    map.brushes.push_back(MB_BoxBrush({{-256, -256, -16}}, {{256, 256, 0}}));
    const std::vector<std::uint8_t> bytes = MB_BuildBsp(map);
    environment.writeGameFile("maps/floor.bsp",
                              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    std::int32_t checksum = 0;
    CM_LoadWorldMap("maps/floor.bsp", 0, &checksum);
    std::int32_t counters[4] = {};
    coreHooks.takeTraceCounters(counters);
    traceResult_t tr;
    for (int i = 0; i < 3; ++i) {
        CM_TraceBox(&tr, {{0, 0, 100}}, {{0, 0, -100}}, nullptr, nullptr, 0, CF_SOLID, 0);
    }
    CM_ContentsAtPoint({{0, 0, 50}}, 0);
    coreHooks.takeTraceCounters(counters);
    EXPECT_EQ(counters[0], 3);
    EXPECT_EQ(counters[1], 3);
    EXPECT_GE(counters[3], 1);
    coreHooks.takeTraceCounters(counters);
    EXPECT_EQ(counters[0], 0);
    CM_ReleaseWorld();
}
