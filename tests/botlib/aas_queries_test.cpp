/*
 * Checks the library's point, line and area queries against a grid whose answers can be worked out
 * directly, then follows a world from its load to the frame that makes it ready. The query tests
 * share a fixture that starts the library and loads the grid, and they run no frame, since these
 * queries already answer from a loaded world. The lifecycle tests start the library alone and
 * write their own grid file, because they differ in how complete that file is. In them
 * BotStartFrame has to follow BotLoadMap before AAS_WorldReady answers 1.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "botlib/aas/aas_file.h"
#include "botlib/aas/aas_sample.h"
#include "botlib_fixture.h"
#include "grid_world.h"

namespace botlibtest {
namespace {

class AasQueriesTest : public BotLibFixture {
protected:
    AasQueriesTest() {
        // ASSERT macros return from the function and so cannot stand in a constructor: a failed
        // start or load is reported here, and the test body still runs.
        EXPECT_EQ(api->BotLibStartUp(), 0);
        env.writeGameFile("maps/grid.aas", GridWorld().file());
        EXPECT_EQ(api->BotLoadMap("grid"), 0);
    }
};

TEST_F(AasQueriesTest, PointAreasMatchTheClosedForm) {
    // A fixed seed, so that a failing point comes up again in the next run.
    std::mt19937 random(7);
    // The cells are 64 units wide and the grid ends at 256, so this range also draws points
    // outside it.
    std::uniform_real_distribution<float> coordinate(-40.0f, 300.0f);
    for (int i = 0; i < 2000; ++i) {
        const float3_t point{{coordinate(random), coordinate(random), 10.0f}};
        ASSERT_EQ(api->AAS_PointAreaNum(&point), GridWorld::areaAt(point[0], point[1])) << point[0] << " " << point[1];
    }
    // A point on the planes between cells belongs to the lower cell: (1, 1) ends at 128 on both
    // axes, where (2, 2) begins.
    const float3_t onPlane{{128.0f, 128.0f, 0.0f}};
    EXPECT_EQ(api->AAS_PointAreaNum(&onPlane), GridWorld::cellArea(1, 1));
}

// The areas a line crosses, against dense sampling of the same line.
TEST_F(AasQueriesTest, TracedAreasMatchSamplingAlongTheLine) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-20.0f, 276.0f);
    for (int line = 0; line < 200; ++line) {
        const float3_t start{{coordinate(random), coordinate(random), 8.0f}};
        const float3_t end{{coordinate(random), coordinate(random), 8.0f}};
        std::vector<std::int32_t> sampled;
        constexpr int kSamples = 20000;
        // The longest line drawn here is about 419 units, so samples lie at most 0.021 units
        // apart.
        for (int s = 0; s <= kSamples; ++s) {
            const float t = static_cast<float>(s) / kSamples;
            const std::int32_t area =
                GridWorld::areaAt(start[0] + (end[0] - start[0]) * t, start[1] + (end[1] - start[1]) * t);
            // Only a repeat of the last entry is dropped, so a number the line leaves and meets
            // again is listed twice.
            if (sampled.empty() || sampled.back() != area) {
                sampled.push_back(area);
            }
        }
        std::int32_t areas[32];
        float3_t points[32];
        const std::int32_t count = api->AAS_TraceAreas(&start, &end, areas, points, 32);
        ASSERT_EQ(std::vector<std::int32_t>(areas, areas + count), sampled) << line;
        // each entry point lies on the line where it enters its area: a step further along is inside it
        for (std::int32_t i = 0; i < count; ++i) {
            const float3_t ahead = points[i] + (end - start) * 1e-4f;
            EXPECT_EQ(GridWorld::areaAt(ahead[0], ahead[1]), areas[i]) << line << " " << i;
        }
    }
    const float3_t a{{10, 10, 0}};
    const float3_t b{{250, 250, 0}};
    // With one slot for a line through several cells the trace stops at the first area. The points
    // may be left out.
    std::int32_t one[1];
    EXPECT_EQ(api->AAS_TraceAreas(&a, &b, one, nullptr, 1), 1);
    EXPECT_EQ(one[0], GridWorld::cellArea(0, 0));
}

TEST_F(AasQueriesTest, AreaInfoSummarisesOneArea) {
    aas_area_summary_t info{};
    EXPECT_EQ(api->AAS_AreaInfo(GridWorld::cellArea(2, 3), &info), 52);
    // The contents expected are three times the area number, so the summary of a neighbouring area
    // would not pass.
    EXPECT_EQ(info.contents, GridWorld::cellArea(2, 3) * 3);
    EXPECT_EQ(info.presencetype, 2);
    EXPECT_EQ(info.mins[0], 128.0f);
    EXPECT_EQ(info.maxs[1], 256.0f);
    // Number 0 is refused like 17, the first number past the 16 areas.
    EXPECT_EQ(api->AAS_AreaInfo(0, &info), 0);
    EXPECT_EQ(api->AAS_AreaInfo(17, &info), 0);
    EXPECT_TRUE(Printed("3:AAS_AreaInfo: areanum 17 out of range"));
    EXPECT_EQ(api->AAS_AreaInfo(1, nullptr), 0);
}

class WorldLifecycleTest : public BotLibFixture {
protected:
    WorldLifecycleTest() { EXPECT_EQ(api->BotLibStartUp(), 0); }

    // Goes by the message the library prints, not by the file on disk.
    bool written() const { return Printed("1:maps/grid.aas written successfully"); }
};

TEST_F(WorldLifecycleTest, CompleteFileBecomesReadyInTheFirstFrameWithoutWriting) {
    env.writeGameFile("maps/grid.aas", GridWorld(true).file());
    ASSERT_EQ(api->BotLoadMap("grid"), 0);
    EXPECT_EQ(api->AAS_WorldReady(), 0);
    EXPECT_EQ(api->BotStartFrame(3.5f), 0);
    EXPECT_EQ(api->AAS_WorldReady(), 1);
    EXPECT_TRUE(Printed("1:AAS initialized."));
    EXPECT_FALSE(written());
    // The time is passed and expected as the same expression, so the exact comparison below needs
    // no tolerance.
    EXPECT_EQ(api->BotStartFrame(0.1f + 3.5f), 0);
    EXPECT_EQ(api->AAS_CurrentTime(), 0.1f + 3.5f);

    // a new load goes back to loaded before anything else; a failed one leaves nothing
    ASSERT_EQ(api->BotLoadMap("grid"), 0);
    EXPECT_EQ(api->AAS_WorldReady(), 0);
    EXPECT_EQ(api->BotLoadMap("absent"), 4);
    // A frame after the failed load must not bring the earlier world back.
    api->BotStartFrame(4.0f);
    EXPECT_EQ(api->AAS_WorldReady(), 0);
    const float3_t point{{10, 10, 10}};
    EXPECT_EQ(api->AAS_PointAreaNum(&point), 0);
    EXPECT_EQ(api->BotLoadMap(nullptr), 0); // changes nothing
}

TEST_F(WorldLifecycleTest, ForceWriteWritesARereadableFile) {
    env.writeGameFile("maps/grid.aas", GridWorld(true).file());
    api->BotLibSetVariable("forcewrite", "1");
    ASSERT_EQ(api->BotLoadMap("grid"), 0);
    api->BotStartFrame(1.0f);
    EXPECT_TRUE(written());
    // Switched off, so that the second load reads the written file without forcing another write.
    api->BotLibSetVariable("forcewrite", "0");
    ASSERT_EQ(api->BotLoadMap("grid"), 0);
    api->BotStartFrame(2.0f);
    EXPECT_EQ(api->AAS_WorldReady(), 1);
    const float3_t point{{200, 70, 10}};
    EXPECT_EQ(api->AAS_PointAreaNum(&point), GridWorld::areaAt(200, 70));
}

// A file without reachabilities has them computed over the following frames; a world with no faces to
// compute from gets none, and is still completed.
TEST_F(WorldLifecycleTest, IncompleteWorldCompletesOverTheFrames) {
    env.writeGameFile("maps/grid.aas", GridWorld(false).file());
    ASSERT_EQ(api->BotLoadMap("grid"), 0);
    EXPECT_EQ(api->AAS_WorldReady(), 0);
    // a step ends at every new thousandth of progress, so each of the 16 areas takes a frame
    for (int frame = 0; frame < 40 && api->AAS_WorldReady() == 0; ++frame) {
        api->BotStartFrame(static_cast<float>(frame));
    }
    EXPECT_EQ(api->AAS_WorldReady(), 1);
    EXPECT_TRUE(Printed("1:calculating reachability..."));
    const float3_t point{{70, 200, 10}};
    EXPECT_EQ(api->AAS_PointAreaNum(&point), GridWorld::areaAt(70, 200));
    EXPECT_TRUE(written());
}

} // namespace
} // namespace botlibtest
