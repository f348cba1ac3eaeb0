// Level memory and an exhausted heap as the program wires them: the hooks come from the program's own start-up
// (App_InstallEngineHooks), so what runs here is what runs for a user; only the renderer, which lives outside
// the program, is a recording table.
#include "client_fixture.h"

#include "app/engine_hooks.h"
#include "client/client_active.h"
#include "client/renderer.h"
#include "core/common/hooks.h"
#include "world/collision.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

struct rendererSeen_t {
    int hunkClears = 0;
    int releases = 0;
    std::vector<std::int32_t> moreLevels;
    std::int32_t releaseAnswer = 0;
    std::int32_t moreAnswer = 0;
};
rendererSeen_t seen;

// Heap requests that fail before the real heap answers again.
int failures = 0;
void* (*realHeap)(std::size_t, bool) = nullptr;

class LevelMemoryTest : public clienttest::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        const coreHooks_t testHooks = coreHooks;
        App_InstallEngineHooks();
        coreHooks = testHooks; // the zone's services are what is under test; printing stays the test's
        realHeap = zoneServices.heapAllocate;
        zoneServices.heapAllocate = [](std::size_t bytes, bool zeroed) -> void* {
            return failures > 0 && failures-- > 0 ? nullptr : realHeap(bytes, zeroed);
        };
        zoneServices.wait = [](std::int32_t) {};
        seen = {};
        re.hunkClear = [] { ++seen.hunkClears; };
        re.freeMemory = [] {
            ++seen.releases;
            return seen.releaseAnswer;
        };
        re.freeMoreMemory = [](std::int32_t level) {
            seen.moreLevels.push_back(level);
            return seen.moreAnswer;
        };
    }
    void TearDown() override {
        failures = 0;
        CM_ReleaseWorld();
        ClientTest::TearDown();
    }
};

TEST_F(LevelMemoryTest, ResettingTheLevelStopsBothClientModulesAndClearsTheRenderersHunk) {
    cls.uiVm = VM_Create("vuruvo_ui", CL_DispatchUITrap, VMLOAD_INTERPRETED);
    cls.cgameVm = VM_Create("vuruvo_cgame", CL_DispatchCgameTrap, VMLOAD_INTERPRETED);
    ASSERT_NE(cls.uiVm, nullptr);
    ASSERT_NE(cls.cgameVm, nullptr);
    cls.uiStarted = true;
    Hunk_Reset();
    EXPECT_EQ(cls.uiVm, nullptr) << "the menus were released under the client's feet";
    EXPECT_EQ(cls.cgameVm, nullptr);
    EXPECT_FALSE(cls.uiStarted) << "so the next frame starts them again";
    EXPECT_EQ(seen.hunkClears, 1);
}

TEST_F(LevelMemoryTest, AnExhaustedHeapTakesBackTheMapImageThenAsksTheRenderer) {
    // A client keeps the map file's image for the renderer.
    const char* binary = std::getenv("VV_BINARY_DIR");
    const std::filesystem::path map =
        std::filesystem::path(binary != nullptr ? binary : "..") / "sample/base/maps/vuruvo_arena.bsp";
    ASSERT_TRUE(std::filesystem::exists(map)) << map << " (build the sample_game target)";
    std::filesystem::create_directories(environment.gameFolder() / "maps");
    std::filesystem::copy_file(map, environment.gameFolder() / "maps/vuruvo_arena.bsp");
    std::int32_t checksum = 0;
    CM_LoadWorldMap("maps/vuruvo_arena.bsp", 0, &checksum);
    std::int32_t length = 0;
    ASSERT_NE(CM_BspDiskImage(&length), nullptr);

    // One failure: the map image is enough, the renderer is not asked.
    failures = 1;
    Z_Free(Z_Malloc(4096, TAG_SMALL, false));
    EXPECT_EQ(CM_BspDiskImage(&length), nullptr);
    EXPECT_EQ(seen.releases, 0);

    // Then the renderer's two entries, the second with 1; the one that gives memory back ends the round.
    failures = 1;
    seen.moreAnswer = 1;
    Z_Free(Z_Malloc(4096, TAG_SMALL, false));
    EXPECT_EQ(seen.releases, 1);
    EXPECT_EQ(seen.moreLevels, std::vector<std::int32_t>{1});
}

} // namespace
