#include "randommap_fixture.h"

#include "core/common/common.h"
#include "world/randommap/terrain_synth.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {
struct Grid {
    CCollisionTerrain& terrain;
    int columns = terrain.GridColumns(), rows = terrain.GridRows();
    std::uint8_t at(int x, int y) const { return terrain.Heights()[y * columns + x]; }
};
} // namespace

TEST_F(RandomMapTest, ChannelFloorFollowsDepthAndSparesTheBorder) {
    CCollisionTerrain& terrain = acquireTerrain();
    Grid grid{terrain};
    CTerrainSynth synth(terrain, terrain.Heights(), grid.columns, grid.rows);
    // A path across the whole square, from edge to edge, so that the discs reach the border.
    ASSERT_TRUE(synth.AddPath(0, -1, 0, 6, 0.0f, 0.5f, 1.0f, 0.5f, 0.05f, 0.08f, 0.31f, 0.05f, 1.0f));
    synth.Generate(0);

    int lowest = 255;
    for (int y = 0; y < grid.rows; ++y) {
        for (int x = 0; x < grid.columns; ++x) {
            const bool border = x < 2 || y < 2 || x > grid.columns - 3 || y > grid.rows - 3;
            if (border) {
                EXPECT_EQ(grid.at(x, y), 255) << x << "," << y;
            }
            lowest = std::min<int>(lowest, grid.at(x, y));
        }
    }
    EXPECT_EQ(lowest, 79); // trunc(0.31 x 255)

    // The floor lies under the curve: every stamped centre on the grid's interior is at the floor.
    float3_t point{}, direction{};
    for (float t = 0.1f; t < 0.9f; t += 0.1f) {
        ASSERT_TRUE(synth.EvalPath(0, t, point, direction));
        const int x = static_cast<int>(point[0] * static_cast<float>(grid.columns));
        const int y = static_cast<int>(point[1] * static_cast<float>(grid.rows));
        EXPECT_LE(grid.at(x, y), 79 + 2) << t;
        EXPECT_FLOAT_EQ(point[2], 0.31f);
        EXPECT_GT(direction[0], 0.0f); // travelling +x
    }
}

TEST_F(RandomMapTest, CurvePassesThroughItsControlPointsSmoothly) {
    CCollisionTerrain& terrain = acquireTerrain();
    for (const int n : {2, 3, 4, 7}) {
        const CCarvedPath path(terrain, n, 0.2f, 0.2f, 0.7f, 0.8f, 0.02f, 0.05f, 0.3f, 0.05f, 1.0f);
        const auto points = path.Points();
        ASSERT_EQ(points.size(), static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const carvedPoint_t p = path.Evaluate(static_cast<float>(i) / static_cast<float>(n - 1));
            EXPECT_NEAR(p.x, points[i].x, 1e-5f) << n << " " << i;
            EXPECT_NEAR(p.y, points[i].y, 1e-5f) << n << " " << i;
            EXPECT_NEAR(p.width, points[i].width, 1e-5f) << n << " " << i;
            EXPECT_GE(points[i].width, 0.02f);
            EXPECT_LE(points[i].width, 0.05f);
        }
        // No jumps where the window of points moves on.
        for (float t = 0; t < 1.0f; t += 0.001f) {
            const carvedPoint_t a = path.Evaluate(t), b = path.Evaluate(t + 0.0005f);
            EXPECT_LT(std::hypot(a.x - b.x, a.y - b.y), 0.01f) << n << " " << t;
        }
        // The major axis (y here) advances evenly from start to end.
        EXPECT_NEAR(points.front().y, 0.2f, 1e-6f);
        EXPECT_NEAR(points.back().y, 0.8f, 1e-5f);
        EXPECT_NEAR(points.back().x, 0.7f, 1e-6f);
    }
}

TEST_F(RandomMapTest, SymmetricModeMirrorsTheChannelThroughTheCentre) {
    CCollisionTerrain& terrain = acquireTerrain();
    Grid grid{terrain};
    CTerrainSynth synth(terrain, terrain.Heights(), grid.columns, grid.rows);
    ASSERT_TRUE(synth.AddPath(0, -1, 0, 5, 0.15f, 0.2f, 0.45f, 0.3f, 0.03f, 0.04f, 0.2f, 0.02f, 2.0f));
    synth.Generate(1);
    int carved = 0;
    for (int y = 0; y < grid.rows; ++y) {
        for (int x = 0; x < grid.columns; ++x) {
            ASSERT_EQ(grid.at(x, y), grid.at(grid.columns - 1 - x, grid.rows - 1 - y));
            carved += grid.at(x, y) < 255;
        }
    }
    // Two channels: the carved part in the lower left half has a twin in the upper right.
    int lowerLeft = 0;
    for (int y = 0; y < grid.rows / 2; ++y) {
        for (int x = 0; x < grid.columns / 2; ++x) {
            lowerLeft += grid.at(x, y) < 255;
        }
    }
    EXPECT_GT(lowerLeft, 0);
    EXPECT_EQ(carved, 2 * lowerLeft);
}

TEST_F(RandomMapTest, SameSeedSameGround) {
    std::vector<std::uint8_t> first;
    for (int round = 0; round < 2; ++round) {
        CCollisionTerrain& terrain = acquireTerrain("1234");
        CTerrainSynth synth(terrain, terrain.Heights(), terrain.GridColumns(), terrain.GridRows());
        for (int i = 0; i < 3; ++i) {
            const float y = 0.2f + 0.3f * static_cast<float>(i);
            ASSERT_TRUE(synth.AddPath(i, -1, 0, 6, 0.1f, y, 0.9f, 1.0f - y, 0.02f, 0.06f, 0.3f, 0.1f, 1.0f));
        }
        synth.Generate(0);
        const std::vector<std::uint8_t> grid(terrain.Heights(),
                                             terrain.Heights() + terrain.GridColumns() * terrain.GridRows());
        if (round == 0) {
            first = grid;
        } else {
            EXPECT_EQ(grid, first);
        }
        CM_DestroyTerrain();
    }
}

TEST_F(RandomMapTest, PathSlotsAreBounded) {
    CCollisionTerrain& terrain = acquireTerrain();
    CTerrainSynth synth(terrain, terrain.Heights(), terrain.GridColumns(), terrain.GridRows());
    EXPECT_TRUE(synth.AddPath(29, -1, 0, 3, 0.1f, 0.1f, 0.9f, 0.9f, 0.01f, 0.02f, 0.5f, 0.1f, 1.0f));
    EXPECT_FALSE(synth.AddPath(29, -1, 0, 3, 0.1f, 0.1f, 0.9f, 0.9f, 0.01f, 0.02f, 0.5f, 0.1f, 1.0f));
    EXPECT_FALSE(synth.AddPath(30, -1, 0, 3, 0.1f, 0.1f, 0.9f, 0.9f, 0.01f, 0.02f, 0.5f, 0.1f, 1.0f));
    EXPECT_FALSE(synth.AddPath(-1, -1, 0, 3, 0.1f, 0.1f, 0.9f, 0.9f, 0.01f, 0.02f, 0.5f, 0.1f, 1.0f));
    EXPECT_FALSE(synth.AddPath(0, -1, 0, 1, 0.1f, 0.1f, 0.9f, 0.9f, 0.01f, 0.02f, 0.5f, 0.1f, 1.0f));
    // A path of no length and zero width stamps one cell at its floor.
    EXPECT_TRUE(synth.AddPath(0, -1, 0, 2, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f));
    float3_t point{}, direction{};
    EXPECT_FALSE(synth.EvalPath(1, 0.5f, point, direction));
    EXPECT_FALSE(synth.EvalPath(30, 0.5f, point, direction));
    synth.Generate(0); // slot 0 carves; slot 29 lies past the first empty slot and does not
    const Grid grid{terrain};
    int carved = 0;
    for (int i = 0; i < grid.columns * grid.rows; ++i) {
        carved += terrain.Heights()[i] < 255;
    }
    EXPECT_EQ(carved, 1);
    EXPECT_EQ(grid.at(grid.columns / 2, grid.rows / 2), 127);
}

TEST_F(RandomMapTest, FinishPressesTheMaskAndSmoothsOnce) {
    CCollisionTerrain& terrain = acquireTerrain();
    Grid grid{terrain};
    CTerrainSynth synth(terrain, terrain.Heights(), grid.columns, grid.rows);
    synth.Generate(0);
    std::uint8_t* mask = terrain.FlattenMask();
    // A 5 x 5 site at 194 (66 after AND 127): its inner 3 x 3 smooths to 66 again.
    for (int y = 10; y < 15; ++y) {
        for (int x = 10; x < 15; ++x) {
            mask[y * grid.columns + x] = 194;
        }
    }
    // A lone pit of 0 in the full ground.
    mask[40 * grid.columns + 40] = 128;
    synth.Finish();
    EXPECT_EQ(grid.at(12, 12), 66);
    EXPECT_EQ(grid.at(11, 13), 66);
    EXPECT_EQ(grid.at(10, 10), (2 * 66 + 66 * 3 + 255 * 5) / 10);
    EXPECT_EQ(grid.at(40, 40), (0 + 255 * 8) / 10);
    EXPECT_EQ(grid.at(41, 40), (2 * 255 + 255 * 7) / 10);
    EXPECT_EQ(grid.at(0, 0), 255); // the border keeps its value
}

// Channels as wide as the largest grid would press a disc of a million cells at each of hundreds of steps; the
// carving stops at its budget, says so, and keeps what it carved.
TEST_F(RandomMapTest, ChannelsTooWideStopAtTheCarvingBudget) {
    // The largest square grid a terrain may have; the terrain itself only draws the channel's random numbers.
    constexpr int side = MAX_TERRAIN_SAMPLES_SIDE / 2 + 1;
    std::vector<std::uint8_t> heights(static_cast<std::size_t>(side) * side);
    CTerrainSynth synth(acquireTerrain(), heights.data(), side, side);
    ASSERT_TRUE(synth.AddPath(0, -1, 0, 6, 0.0f, 0.5f, 1.0f, 0.5f, 1.0f, 1.0f, 0.31f, 0.05f, 1.0f));
    static std::string printed;
    printed.clear();
    char buffer[1024];
    {
        PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { printed += text; });
        synth.Generate(0);
    }
    EXPECT_NE(printed.find("carving stopped after 16777216 cells"), std::string::npos) << printed;
    EXPECT_EQ(heights[static_cast<std::size_t>(side / 2) * side + 2], 79) << "the first discs were pressed";
}
