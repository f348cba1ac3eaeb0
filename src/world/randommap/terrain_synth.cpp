/*
 * Builds random terrain in a height grid that the caller owns. Channels are registered in slots
 * first; Generate then resets the grid to the top height and cuts them in, and Finish presses in
 * the flattened sites and smooths. Both work in place on the same bytes, so Finish has to come
 * last: Generate overwrites whatever the grid held.
 */
#include "world/randommap/terrain_synth.h"

#include "core/common/common.h"
#include "world/terrain.h"

#include <algorithm>
#include <cinttypes>
#include <vector>

CTerrainSynth::CTerrainSynth(CCollisionTerrain& owner, std::uint8_t* grid, int gridColumns, int gridRows)
    : terrain(owner), heights(grid), rows(gridRows), count(gridColumns * gridRows), columns(gridColumns) {}

bool CTerrainSynth::AddPath(int index, int /*connection*/, int /*flag*/, int points, float x0, float y0, float x1,
                            float y1, float minWidth, float maxWidth, float depth, float deviation, float breadth) {
    if (index < 0 || index >= MAX_CARVED_PATHS || paths[static_cast<std::size_t>(index)] || points < 2) {
        return false;
    }
    paths[static_cast<std::size_t>(index)] =
        std::make_unique<CCarvedPath>(terrain, points, x0, y0, x1, y1, minWidth, maxWidth, depth, deviation, breadth);
    return true;
}

bool CTerrainSynth::EvalPath(int index, float t, float3_t& point, float3_t& direction) const {
    if (index < 0 || index >= MAX_CARVED_PATHS || !paths[static_cast<std::size_t>(index)]) {
        return false;
    }
    const CCarvedPath& path = *paths[static_cast<std::size_t>(index)];
    const carvedPoint_t at = path.Evaluate(t);
    // The direction is the difference of two points up to 0.01 either side of t, and is not
    // normalised. Clamping makes it one-sided at the ends: t = 0 compares 0.01 with 0.
    const carvedPoint_t ahead = path.Evaluate(std::min(t + 0.01f, 1.0f));
    const carvedPoint_t behind = path.Evaluate(std::max(t - 0.01f, 0.0f));
    point = {{at.x, at.y, path.Depth()}};
    direction = {{ahead.x - behind.x, ahead.y - behind.y, 0}};
    return true;
}

void CTerrainSynth::Generate(int symmetric) {
    const std::span<std::uint8_t> grid(heights, static_cast<std::size_t>(count));
    std::fill(grid.begin(), grid.end(), std::uint8_t{255});
    std::int64_t visitsLeft = RM_MAX_CARVE_VISITS;
    for (const std::unique_ptr<CCarvedPath>& path : paths) {
        // The first empty slot ends the carving, so slots must be filled from 0 without gaps.
        if (!path) {
            break;
        }
        if (!path->Carve(grid, columns, rows, visitsLeft)) {
            Com_Print("WARNING: random terrain: channels too wide; carving stopped after %" PRId64 " cells\n",
                      RM_MAX_CARVE_VISITS);
            break;
        }
    }
    if (symmetric != 0) {
        // Each sample and its point mirror both take the lower value.
        for (std::size_t i = 0, mirror = grid.size() - 1; i < mirror; ++i, --mirror) {
            // In a 4 x 3 grid, sample 1 at (1, 0) pairs with sample 10 at (2, 2). The middle
            // sample of an odd count has no partner and stays.
            grid[i] = grid[mirror] = std::min(grid[i], grid[mirror]);
        }
    }
}

void CTerrainSynth::Finish() {
    const std::span<std::uint8_t> grid(heights, static_cast<std::size_t>(count));
    const std::uint8_t* mask = terrain.FlattenMask();
    for (std::size_t i = 0; i < grid.size(); ++i) {
        // Zero means no flattening here, so a site at height 0 needs the top bit: 128 AND 127
        // gives 0.
        if (mask[i] != 0) {
            grid[i] = static_cast<std::uint8_t>(mask[i] & 127);
        }
    }
    // One pass of a 3 x 3 filter weighted 2 at the centre, read from the unsmoothed values.
    const std::vector<std::uint8_t> before(grid.begin(), grid.end());
    const auto at = [&](int x, int y) {
        return static_cast<int>(
            before[(static_cast<std::size_t>(y) * static_cast<std::size_t>(columns)) + static_cast<std::size_t>(x)]);
    };
    for (int y = 1; y + 1 < rows; ++y) {
        for (int x = 1; x + 1 < columns; ++x) {
            // Starting with the centre counts it twice, as the loop adds it again. The weights
            // total 10: centre 100 among 50s gives 600 / 10 = 60.
            int sum = at(x, y);
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    sum += at(x + i, y + j);
                }
            }
            grid[(static_cast<std::size_t>(y) * static_cast<std::size_t>(columns)) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(sum / 10);
        }
    }
}
