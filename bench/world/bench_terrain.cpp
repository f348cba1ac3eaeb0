// A terrain trace next to its yardstick: the same grid walked square by square in the same order, testing the
// two triangles of each square the move's box touches.
#include "world/terrain.h"
#include "world/trace_work.h"

#include "core/console/cvar.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

std::string benchFolder();

namespace {
constexpr int PATCHES = 64, TERXELS = 8;
constexpr float SIZE = 8192, HEIGHT = 512;

// The terrain's height bytes row by row, kept so that the yardstick walks the same ground. Empty
// until benchTerrain has run.
std::vector<std::uint8_t> heights;

CCollisionTerrain* benchTerrain() {
    static CCollisionTerrain* terrain = [] {
        // Has to come first: it sets up the console variables, and its first run assigns
        // "dedicated" 1, which would overwrite the 0 below.
        benchFolder();
        Cvar_Assign("dedicated", "0");
        cmTerrainServices.loadHeightmap = [](const char*, std::uint8_t* grid, int columns, int rows) {
            heights.resize(static_cast<std::size_t>(columns * rows));
            for (int y = 0; y < rows; ++y) {
                for (int x = 0; x < columns; ++x) {
                    // Stays between 128 - 120 = 8 and 128 + 120 = 248, so the clamp changes
                    // nothing with these factors; it guards the cast to a byte should they grow.
                    const double h = 128 + 100 * std::sin(x * 0.07) * std::cos(y * 0.05) + 20 * std::sin(x * 0.9 + y);
                    grid[y * columns + x] = heights[static_cast<std::size_t>(y * columns + x)] =
                        static_cast<std::uint8_t>(std::clamp(h, 0.0, 255.0));
                }
            }
            return 1;
        };
        const std::string info = "\\heightMap\\bench\\numPatches\\" + std::to_string(PATCHES) + "\\terxels\\" +
                                 std::to_string(TERXELS) + "\\minx\\0\\miny\\0\\minz\\0\\maxx\\" +
                                 std::to_string(SIZE) + "\\maxy\\" + std::to_string(SIZE) + "\\maxz\\" +
                                 std::to_string(HEIGHT);
        return CM_AcquireTerrain(info.c_str(), 0);
    }();
    return terrain;
}

struct Move {
    float3_t start, end;
};

// The fixed seed gives the trace and the yardstick the same moves. The loops pick one with a mask
// of 1023, so the count has to stay 1024.
std::vector<Move> benchMoves() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> xy(100, SIZE - 100), step(-600, 600);
    std::vector<Move> moves(1024);
    for (Move& m : moves) {
        m.start = {{xy(rng), xy(rng), HEIGHT + 10}};
        // Falls from z 522 to 10 and drifts up to 600 units on x and y, so a move that starts at
        // 100 can end outside the terrain, at -500.
        m.end = m.start + float3_t{{step(rng), step(rng), -HEIGHT}};
    }
    return moves;
}

// One move traced straight through the terrain's patches, as the terrain brush would hand it over.
traceResult_t traceMove(CCollisionTerrain& terrain, const Move& m, std::uint32_t stamp) {
    cmTraceWork_t tw{};
    tw.start = m.start;
    tw.end = m.end;
    for (int k = 0; k < 3; ++k) {
        // Steps can be negative, so each axis is put in order: z from 522 to 10 gives the bounds
        // 10 and 522.
        tw.bounds[0][k] = tw.terrainBounds[0][k] = std::min(m.start[k], m.end[k]);
        tw.bounds[1][k] = tw.terrainBounds[1][k] = std::max(m.start[k], m.end[k]);
    }
    tw.isPoint = 1;
    traceResult_t tr{};
    tr.fraction = 1;
    terrain.TraceThroughPatches(tw, tr, stamp);
    return tr;
}

void BM_TerrainTrace(benchmark::State& state) {
    CCollisionTerrain* terrain = benchTerrain();
    const std::vector<Move> moves = benchMoves();
    std::size_t i = 0;
    // The function can be entered several times in one run; a static stamp counts on across them,
    // so a trace does not start again from used numbers.
    static std::uint32_t stamp = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(traceMove(*terrain, moves[i++ & 1023], ++stamp).fraction);
    }
    state.SetLabel("yardstick=BM_GridWalkWithTriangles goal=3");
}
BENCHMARK(BM_TerrainTrace);

// How many prisms a terrain trace sweeps, for reading the figures above.
void BM_TerrainTraceSweeps(benchmark::State& state) {
    CCollisionTerrain* terrain = benchTerrain();
    const std::vector<Move> moves = benchMoves();
    // Cleared once the terrain is built, so that the ratio below covers this run's traces alone.
    cmCounters = {};
    std::int64_t traces = 0;
    static std::uint32_t stamp = 1u << 30;
    for (auto _ : state) {
        traceMove(*terrain, moves[static_cast<std::size_t>(traces++) & 1023], ++stamp);
    }
    state.counters["sweeps per trace"] = static_cast<double>(cmCounters.brushSweeps) / static_cast<double>(traces);
}
BENCHMARK(BM_TerrainTraceSweeps);

// The yardstick: a digital walk over the squares along the move, in travel order, with both triangles of
// each square tested by Moller-Trumbore until one is hit.
void BM_GridWalkWithTriangles(benchmark::State& state) {
    // Called for its side effect: it fills heights, which vertex reads, even when this benchmark
    // is the only one chosen.
    benchTerrain();
    // 64 / 8 * 8 + 1 = 65 vertices a side, which makes 64 squares of 8192 / 64 = 128 units.
    const int columns = PATCHES / 8 * TERXELS + 1; // 8 x 8 patches
    const float cell = SIZE / static_cast<float>(columns - 1);
    const float scale = HEIGHT / 255.0f;
    const auto vertex = [&](int x, int y) {
        return float3_t{{x * cell, y * cell, heights[static_cast<std::size_t>(y * columns + x)] * scale}};
    };
    // Solves p + t * d = a + u * e1 + v * e2. Since d is the whole move and not a unit vector, t
    // is the fraction of the move. It counts only when the result is true, as some misses write it
    // too.
    const auto hitTriangle = [](const float3_t& p, const float3_t& d, const float3_t& a, const float3_t& b,
                                const float3_t& c, float& t) {
        const float3_t e1 = b - a, e2 = c - a;
        const float3_t h{{d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]}};
        const float det = Vec3_Dot(e1, h);
        if (std::fabs(det) < 1e-9f) {
            return false;
        }
        const float3_t s = p - a;
        const float u = Vec3_Dot(s, h) / det;
        const float3_t q{{s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]}};
        const float v = Vec3_Dot(d, q) / det;
        t = Vec3_Dot(e2, q) / det;
        return u >= 0 && v >= 0 && u + v <= 1 && t >= 0 && t <= 1;
    };
    const std::vector<Move> moves = benchMoves();
    std::size_t i = 0;
    for (auto _ : state) {
        const Move& m = moves[i++ & 1023];
        const float3_t d = m.end - m.start;
        int x = static_cast<int>(m.start[0] / cell), y = static_cast<int>(m.start[1] / cell);
        const int ex = static_cast<int>(m.end[0] / cell), ey = static_cast<int>(m.end[1] / cell);
        const int sx = d[0] > 0 ? 1 : -1, sy = d[1] > 0 ? 1 : -1;
        const float tdx = std::fabs(cell / d[0]), tdy = std::fabs(cell / d[1]);
        // The fraction of the move at which the next grid line is crossed. From x 300 with d 600
        // the square is 2 and the line is at 384, so tx = 84 / 600 = 0.14, and each further line
        // adds tdx = 128 / 600 = 0.213.
        float tx = (sx > 0 ? (x + 1) * cell - m.start[0] : m.start[0] - x * cell) / std::fabs(d[0]);
        float ty = (sy > 0 ? (y + 1) * cell - m.start[1] : m.start[1] - y * cell) / std::fabs(d[1]);
        float best = 1;
        // The cap of 4 * 65 = 260 steps ends a walk that never lands on the end square.
        for (int steps = 0; steps < 4 * columns; ++steps) {
            if (x >= 0 && y >= 0 && x < columns - 1 && y < columns - 1) {
                float t;
                if (hitTriangle(m.start, d, vertex(x, y), vertex(x + 1, y), vertex(x + 1, y + 1), t) ||
                    hitTriangle(m.start, d, vertex(x, y), vertex(x + 1, y + 1), vertex(x, y + 1), t)) {
                    best = t;
                    break;
                }
            }
            // Checked after the triangles, so the end square is tested as well.
            if (x == ex && y == ey) {
                break;
            }
            if (tx < ty) {
                tx += tdx;
                x += sx;
            } else {
                ty += tdy;
                y += sy;
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_GridWalkWithTriangles);
} // namespace
