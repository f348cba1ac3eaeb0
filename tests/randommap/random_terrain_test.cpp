#include "randommap_fixture.h"

#include "world/randommap/automap.h"
#include "world/randommap/rm_route_grid.h"
#include "world/randommap/terrain_synth.h"

#include <cstdio>

// The pieces together: a maze of paths carved into fresh ground, its cells pressed flat, and the result
// seen on the automap as dark channels through bright high ground.
TEST_F(RandomMapTest, CarvedMazeShowsOnTheAutomap) {
    CCollisionTerrain& terrain = acquireTerrain("99");
    CTerrainSynth synth(terrain, terrain.Heights(), terrain.GridColumns(), terrain.GridRows());
    CRMRouteGrid grid(terrain, &synth);
    grid.CreateCells(3, 3);
    grid.CreateLocation("never", 0, 100, 9, 9);
    grid.SetPathParams({10, 0.03f, 0.05f, 0.31f, 0.025f, 5});
    grid.GeneratePaths(0, false);
    ASSERT_EQ(grid.PathCount(), 8);
    synth.Generate(0);
    synth.Finish();

    rmAutomapServices.loadImage = [](const char* name, rmImage_t& image) {
        if (std::string_view(name) != "gfx\\menus\\rmg\\01_bg") {
            return false;
        }
        image.width = image.height = 1;
        image.pixels = {0xFFFFFFFFu};
        return true;
    };
    RMG_BuildAutomap(terrain);
    const auto pixels = RMG_AutomapPixels();
    const auto at = [&](float u, float v) {
        const int column = 495 - static_cast<int>(u * 480), row = 16 + static_cast<int>(v * 480);
        return pixels[static_cast<std::size_t>(row * 512 + column)];
    };
    // Every cell lies on a flattened channel floor (79 after smoothing, give or take); the map's corners
    // stand at full height and are not darkened.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const float3_t p = grid.Cell(c, r).position;
            EXPECT_LE(at(p[0], p[1]) >> 24, 100u) << c << "," << r;
            EXPECT_LT(at(p[0], p[1]) & 0xFF, 0xC0u);
        }
    }
    EXPECT_EQ(at(0.01f, 0.01f), 0xFFFFFFFFu);
    EXPECT_EQ(at(0.99f, 0.99f), 0xFFFFFFFFu);
    RMG_FreeAutomap();
}
