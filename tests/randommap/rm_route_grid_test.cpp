/*
 * Checks the graph of paths that a route grid lays between its cells, and the rivers it lays
 * between cell corners. Tests create cells, define the locations or river settings, and only then
 * generate, since generation works from those definitions. A path is known by one index, which
 * both of its end cells store and which also selects its curve in the terrain synth. The helpers
 * turn the grid into a list of edges and join them in a union-find, so that a cycle or an
 * unreached cell shows up.
 */
#include "randommap_fixture.h"

#include "world/randommap/rm_route_grid.h"
#include "world/randommap/terrain_synth.h"

#include <cmath>
#include <numeric>
#include <set>
#include <vector>

namespace {
// Union-find over cells: the carved paths must join them without a cycle.
struct Components {
    // An entry that points to itself is the root of its set; every cell starts as its own root.
    std::vector<int> parent;
    explicit Components(int n) : parent(static_cast<std::size_t>(n)) { std::iota(parent.begin(), parent.end(), 0); }
    // Each lookup also points the cells it passed straight at the root, which keeps later lookups
    // short.
    int find(int x) {
        return parent[static_cast<std::size_t>(x)] == x
                   ? x
                   : parent[static_cast<std::size_t>(x)] = find(parent[static_cast<std::size_t>(x)]);
    }
    // Returns false when both cells already share a root, which means that this edge closes a
    // cycle.
    bool join(int a, int b) {
        a = find(a), b = find(b);
        parent[static_cast<std::size_t>(a)] = b;
        return a != b;
    }
};

// Every path between two cells, once: (cell, neighbour cell, path index).
std::vector<std::array<int, 3>> edges(CRMRouteGrid& grid) {
    std::vector<std::array<int, 3>> out;
    for (int r = 0; r < grid.Rows(); ++r) {
        for (int c = 0; c < grid.Columns(); ++c) {
            for (int d = 0; d < ROUTE_DIRECTIONS; ++d) {
                const int path = grid.Cell(c, r).paths[static_cast<std::size_t>(d)];
                if (path < 0) {
                    continue;
                }
                const int nc = c + ROUTE_STEPS[static_cast<std::size_t>(d)][0],
                          nr = r + ROUTE_STEPS[static_cast<std::size_t>(d)][1];
                EXPECT_TRUE(nc >= 0 && nr >= 0 && nc < grid.Columns() && nr < grid.Rows());
                // Direction d + 4, modulo 8, points the opposite way: a path that leaves in
                // direction 6 must stand in slot 2 of the neighbour under the same index.
                EXPECT_EQ(grid.Cell(nc, nr).paths[static_cast<std::size_t>((d + 4) % 8)], path);
                // Both ends see the path, so only the end with the lower cell number reports it.
                if (c + r * grid.Columns() < nc + nr * grid.Columns()) {
                    out.push_back({c + r * grid.Columns(), nc + nr * grid.Columns(), path});
                }
            }
        }
    }
    return out;
}
} // namespace

TEST_F(RandomMapTest, PathsFormASpanningTreeOfNeighbours) {
    CCollisionTerrain& terrain = acquireTerrain();
    for (const auto& [columns, rows] : {std::pair{3, 3}, std::pair{5, 2}, std::pair{4, 4}}) {
        CTerrainSynth synth(terrain, terrain.Heights(), terrain.GridColumns(), terrain.GridRows());
        CRMRouteGrid grid(terrain, &synth);
        // Nine paths are out of reach for a cell with eight directions, which is why no cell can
        // take the location below.
        grid.CreateCells(columns, rows);
        // A location that no cell can take keeps the carving going until every cell is reached.
        grid.CreateLocation("never", 0, 100, 9, 9);
        grid.GeneratePaths(0, false);
        const int cells = columns * rows;
        // Nine cells need eight paths: with fewer some cell is cut off, with more there is a
        // cycle.
        EXPECT_EQ(grid.PathCount(), cells - 1);
        Components components(cells);
        std::set<int> indices;
        for (const auto& [a, b, path] : edges(grid)) {
            EXPECT_TRUE(components.join(a, b)) << "cycle through path " << path;
            indices.insert(path);
        }
        EXPECT_EQ(static_cast<int>(indices.size()), cells - 1);
        for (int i = 1; i < cells; ++i) {
            EXPECT_EQ(components.find(i), components.find(0));
        }
        // Cells sit near their share of the unit square.
        for (int c = 0; c < columns; ++c) {
            // Three columns have their centres at 0.25, 0.5 and 0.75, and a cell may stray from
            // its centre by 0.2 / 4 = 0.05.
            const float centre = static_cast<float>(c + 1) / static_cast<float>(columns + 1);
            EXPECT_LE(std::fabs(grid.Cell(c, 0).position[0] - centre), 0.2f / static_cast<float>(columns + 1) + 1e-6f);
        }
    }
}

TEST_F(RandomMapTest, LocationsNameCellsByDepthAndPaths) {
    CCollisionTerrain& terrain = acquireTerrain();
    // The grid also works without a synth: paths are still counted and stored in the cells.
    CRMRouteGrid grid(terrain, nullptr);
    grid.CreateCells(1, 1);
    grid.CreateLocation("base", 0, 5, 2, 0); // max_paths below min_paths: used as 2..2
    ASSERT_EQ(grid.Locations().size(), 1u);
    EXPECT_EQ(grid.Locations()[0].maxPaths, 2);
    grid.CreateLocation("BASE", 1, 0, 1, 1); // redefined; max_depth narrowed to 1
    ASSERT_EQ(grid.Locations().size(), 1u);
    EXPECT_EQ(grid.Locations()[0].maxDepth, 1);
    grid.GeneratePaths(0, false);
    EXPECT_EQ(grid.PathCount(), 0); // a single cell has nowhere to go

    CRMRouteGrid maze(terrain, nullptr);
    maze.CreateCells(4, 4);
    maze.CreateLocation("end", 2, 8, 1, 1);
    maze.CreateLocation("start", 1, 1, 1, 8);
    maze.CreateLocation("cross", 0, 8, 3, 8);
    maze.GeneratePaths(0, false);
    for (const CRMLocationDef& def : maze.Locations()) {
        const CRMGridCell* cell = maze.FindCell(def.name);
        // A definition may stay unused when no cell fits it; FindCell then returns null, and
        // otherwise the cell must keep the limits on its paths.
        EXPECT_EQ(cell != nullptr, def.used) << def.name;
        if (cell != nullptr) {
            const int paths =
                static_cast<int>(std::count_if(cell->paths.begin(), cell->paths.end(), [](int p) { return p >= 0; }));
            EXPECT_GE(paths, def.minPaths) << def.name;
            EXPECT_LE(paths, def.maxPaths) << def.name;
        }
    }
    EXPECT_NE(maze.FindCell("end"), nullptr); // a dead end deep in the maze
    EXPECT_EQ(maze.FindCell("START"), maze.FindCell("start"));
    EXPECT_EQ(maze.FindCell("nowhere"), nullptr);
}

TEST_F(RandomMapTest, BackupPathJoinsACellToItsMirror) {
    CCollisionTerrain& terrain = acquireTerrain();
    CRMRouteGrid grid(terrain, nullptr);
    grid.CreateCells(3, 3);
    grid.CreateLocation("never", 0, 100, 9, 9);
    grid.GeneratePaths(1, true);
    // Eight paths join the nine cells, and the one backup path is added on top.
    EXPECT_EQ(grid.PathCount(), 9 - 1 + 1);
    int mirrored = 0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            for (int d = 0; d < 8; ++d) {
                const int p = grid.Cell(c, r).paths[static_cast<std::size_t>(d)];
                // The mirror of cell (c, r) is (2 - c, 2 - r). The last sum is 4 for a corner, 2
                // for the middle of a side and 0 for the centre, so only paths between opposite
                // corners count.
                mirrored += p >= 0 && p == grid.Cell(2 - c, 2 - r).paths[static_cast<std::size_t>((d + 4) % 8)] &&
                            (c != 1 || r != 1) && std::abs(2 - 2 * c) + std::abs(2 - 2 * r) > 2;
            }
        }
    }
    EXPECT_EQ(mirrored, 2); // seen from both ends
}

TEST_F(RandomMapTest, RiversJoinNeighbouringCorners) {
    for (const char* seed : {"1", "2", "3", "4", "5", "6"}) {
        CCollisionTerrain& terrain = acquireTerrain(seed);
        CTerrainSynth synth(terrain, terrain.Heights(), terrain.GridColumns(), terrain.GridRows());
        CRMRouteGrid grid(terrain, &synth);
        grid.CreateCells(4, 4);
        grid.SetRiverParams({6, 0.01f, 0.02f, 0.5f, 0.02f, 7}, 6, "bridge");
        grid.GenerateRivers();
        grid.GenerateRivers(); // once only
        ASSERT_GT(grid.PathCount(), 0) << seed;
        EXPECT_LE(grid.PathCount(), 6); // the depth only grows along the course
        std::set<std::pair<int, int>> ends;
        for (int i = 0; i < grid.PathCount(); ++i) {
            float3_t a{}, b{}, direction{};
            // Parameters 0 and 1 give the two ends of a path. The synth is new for each seed, so
            // its path indices match those of the grid.
            ASSERT_TRUE(synth.EvalPath(i, 0, a, direction));
            ASSERT_TRUE(synth.EvalPath(i, 1, b, direction));
            // Corners lie at (column + 1) / 6 of a 4 x 4 grid.
            const float ca = a[0] * 6 - 1, ra = a[1] * 6 - 1, cb = b[0] * 6 - 1, rb = b[1] * 6 - 1;
            // Solving for the column gives x * 6 - 1: an end at x = 0.5 lies on corner column 2. A
            // result that is not close to a whole number is not a corner.
            EXPECT_NEAR(ca, std::round(ca), 1e-3f);
            EXPECT_NEAR(ra, std::round(ra), 1e-3f);
            EXPECT_NEAR(cb, std::round(cb), 1e-3f);
            EXPECT_NEAR(rb, std::round(rb), 1e-3f);
            EXPECT_LE(std::fabs(cb - ca), 1.001f);
            EXPECT_LE(std::fabs(rb - ra), 1.001f);
            // With the two limits above, this allows a step to any of the eight neighbouring
            // corners but no path of zero length.
            EXPECT_GT(std::fabs(cb - ca) + std::fabs(rb - ra), 0.5f);
            // No corner is entered twice.
            EXPECT_TRUE(ends.insert({static_cast<int>(std::round(cb)), static_cast<int>(std::round(rb))}).second);
        }
        EXPECT_EQ(grid.Bridge(), "bridge");
        CM_DestroyTerrain();
    }
}
