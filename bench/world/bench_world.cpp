// Trace costs in a 1,000-brush and a 30,000-brush map of the same density, next to a sweep over every brush;
// map loading next to reading the file and taking its digest.
#include "map_builder.h"

#include "world/cm_local.h"

#include "core/common/md4.h"

#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

// A scratch game folder under a started file system, shared by every benchmark of this program.
std::string benchFolder() {
    // The static runs this setup once, whichever benchmark asks first. mkdtemp fills in the X's in
    // place, so the pattern has to be a writable array.
    static const std::string root = [] {
        char pattern[] = "/tmp/vv_bench_world_XXXXXX";
        std::string dir = mkdtemp(pattern);
        std::filesystem::create_directories(dir + "/base/maps");
        std::FILE* defaults = std::fopen((dir + "/base/vuruvo_default.cfg").c_str(), "wb");
        if (defaults != nullptr) {
            std::fclose(defaults);
        }
        Cvar_Setup();
        Cbuf_Setup();
        Cmd_Setup();
        Cvar_Get("dedicated", "1", 0);
        Cvar_Assign("dedicated", "1");
        Cvar_Assign("fs_cdpath", "");
        // The paths have to be set before FS_Startup, so that the file system starts on the
        // scratch folder and finds the maps written there.
        Cvar_Assign("fs_basepath", dir.c_str());
        Cvar_Assign("fs_homepath", dir.c_str());
        Cvar_Assign("fs_game", "");
        Cvar_Assign("fs_basegame", "");
        FS_Startup("base");
        return dir;
    }();
    return root;
}

namespace {
// Brushes per 1024-unit cube, for both map sizes.
constexpr int BRUSHES_PER_CUBE = 125;

struct BenchMap {
    // Relative to the base folder, as the engine's loading calls take it; writing the file needs
    // benchFolder() + "/base/" in front.
    std::string path;
    float half; // the map spans -half..half on every axis
    // Kept after the file is written, because BM_ShortMoveEveryBrush builds its flat map from the
    // same brushes.
    mapDescription_t description;
};

// Builds and writes the map for a brush count at the first request and answers from the cache
// afterwards. The reference stays valid when other sizes are added, since std::map does not move
// its entries.
const BenchMap& benchMap(int brushes) {
    static std::map<int, BenchMap> maps;
    if (auto found = maps.find(brushes); found != maps.end()) {
        return found->second;
    }
    BenchMap& m = maps[brushes];
    // Keeps the density equal: 1000 brushes fill 1000 / 125 = 8 cubes, whose cube root 2 gives
    // half = 1024, a map 2048 units wide. For 30000 it is 240 cubes and a half of about 3182.
    m.half = 512.0f * std::cbrt(static_cast<float>(brushes) / BRUSHES_PER_CUBE);
    // Seeded with the count, so a size gives the same map in each run.
    std::mt19937 rng(static_cast<std::uint32_t>(brushes));
    std::uniform_real_distribution<float> pos(-m.half, m.half), size(16, 96), unit(-1, 1);
    for (int i = 0; i < brushes; ++i) {
        const float3_t mins{{pos(rng), pos(rng), pos(rng)}};
        const float3_t maxs = mins + float3_t{{size(rng), size(rng), size(rng)}};
        // One brush in four is a box cut by a slanted plane through its centre, the dot product
        // being the plane's distance for that point. The normal's z of 1 keeps it from being zero.
        if (i % 4 == 0) {
            const float3_t n{{unit(rng), unit(rng), 1}};
            m.description.brushes.push_back(MB_WedgeBrush(mins, maxs, n, Vec3_Dot(n, (mins + maxs) * 0.5f)));
        } else {
            m.description.brushes.push_back(MB_BoxBrush(mins, maxs));
        }
    }
    m.path = "maps/bench" + std::to_string(brushes) + ".bsp";
    MB_WriteBsp(m.description, benchFolder() + "/base/" + m.path);
    return m;
}

void loadBenchMap(int brushes) {
    const BenchMap& m = benchMap(brushes);
    // Benchmarks that follow each other on one map share the loaded world; it is loaded again only
    // when another name is in place.
    if (std::string(cms.cmg.name) != m.path) {
        std::int32_t checksum = 0;
        CM_LoadWorldMap(m.path.c_str(), 0, &checksum);
    }
}

struct Move {
    float3_t start, end;
};

// The same 4096 moves for a given map size, so BM_ShortMove and its yardstick trace equal work.
// Steps reach 32 units sideways but only 8 up or down.
std::vector<Move> shortMoves(float half) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-half, half), step(-32, 32);
    std::vector<Move> moves(4096);
    for (Move& m : moves) {
        m.start = {{pos(rng), pos(rng), pos(rng)}};
        m.end = m.start + float3_t{{step(rng), step(rng), step(rng) * 0.25f}};
    }
    return moves;
}

const float3_t PLAYER_MINS{{-15, -15, -24}}, PLAYER_MAXS{{15, 15, 32}};

// Traces the moves in turn, one an iteration, against one model of the loaded map (null bounds: a ray).
void traceEach(benchmark::State& state, const std::vector<Move>& moves, const float3_t* mins, const float3_t* maxs,
               int model) {
    std::size_t i = 0;
    traceResult_t tr;
    for (auto _ : state) {
        // The mask wraps the index at 4096, so the vector handed in must hold that many moves; a
        // shorter one would be read past its end.
        const Move& m = moves[i++ & 4095];
        CM_TraceBox(&tr, m.start, m.end, mins, maxs, model, CF_SOLID, 0);
        benchmark::DoNotOptimize(tr.fraction);
    }
}

void BM_ShortMove(benchmark::State& state) {
    const int brushes = static_cast<int>(state.range(0));
    loadBenchMap(brushes);
    traceEach(state, shortMoves(benchMap(brushes).half), &PLAYER_MINS, &PLAYER_MAXS, 0);
}
BENCHMARK(BM_ShortMove)->Arg(1000)->Arg(30000);

// The yardstick: the same moves swept against every brush of the map, with the same brush sweep.
void BM_ShortMoveEveryBrush(benchmark::State& state) {
    const int brushes = static_cast<int>(state.range(0));
    loadBenchMap(brushes);
    const std::vector<Move> moves = shortMoves(benchMap(brushes).half);
    // A model that lists every brush: the brush list sweep, without the tree.
    mbModel_t all;
    for (const mbBrush_t& b : benchMap(brushes).description.brushes) {
        all.brushes.push_back(b);
    }
    static std::map<int, bool> written;
    mapDescription_t flat;
    // The world itself gets just one tiny box. The brushes under test go into the model added
    // after it, which the trace below addresses as model 1.
    flat.brushes.push_back(MB_BoxBrush({{-1, -1, -1}}, {{1, 1, 1}}));
    flat.models.push_back(all);
    const std::string path = "maps/flat" + std::to_string(brushes) + ".bsp";
    // The function may be entered several times for one count, and the file needs writing only the
    // first time.
    if (!written[brushes]) {
        MB_WriteBsp(flat, benchFolder() + "/base/" + path);
        written[brushes] = true;
    }
    CM_ReleaseWorld();
    std::int32_t checksum = 0;
    CM_LoadWorldMap(path.c_str(), 0, &checksum);
    traceEach(state, moves, &PLAYER_MINS, &PLAYER_MAXS, 1);
    // Leaves no flat map behind, so the next benchmark loads the world it needs.
    CM_ReleaseWorld();
}
BENCHMARK(BM_ShortMoveEveryBrush)->Arg(1000);

void BM_LongRay(benchmark::State& state) {
    const int brushes = static_cast<int>(state.range(0));
    loadBenchMap(brushes);
    const float half = benchMap(brushes).half;
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> pos(-half, half);
    std::vector<Move> rays(4096);
    for (Move& r : rays) {
        // Both ends are drawn independently over the whole map, so most rays are far longer than
        // the moves above.
        r.start = {{pos(rng), pos(rng), pos(rng)}};
        r.end = {{pos(rng), pos(rng), pos(rng)}};
    }
    traceEach(state, rays, nullptr, nullptr, 0);
}
BENCHMARK(BM_LongRay)->Arg(1000)->Arg(30000);

void BM_PointContents(benchmark::State& state) {
    const int brushes = static_cast<int>(state.range(0));
    loadBenchMap(brushes);
    const std::vector<Move> points = shortMoves(benchMap(brushes).half);
    std::size_t i = 0;
    for (auto _ : state) {
        // Only the start of each move is used, as the point to look up.
        benchmark::DoNotOptimize(CM_ContentsAtPoint(points[i++ & 4095].start, 0));
    }
}
BENCHMARK(BM_PointContents)->Arg(1000)->Arg(30000);

void BM_LoadMap(benchmark::State& state) {
    const BenchMap& m = benchMap(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::int32_t checksum = 0;
        CM_LoadWorldMap(m.path.c_str(), 0, &checksum);
        benchmark::DoNotOptimize(checksum);
        // Part of the timed loop: each pass has to begin without the map, so the figure covers
        // loading and releasing together.
        CM_ReleaseWorld();
    }
}
BENCHMARK(BM_LoadMap)->Arg(30000)->Unit(benchmark::kMillisecond);

// The yardstick for loading: the file read whole and its digest taken.
void BM_ReadFileAndDigest(benchmark::State& state) {
    // Writes the map file if it does not exist yet, before the timing starts.
    const BenchMap& m = benchMap(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        void* buffer = nullptr;
        const std::int32_t length = FS_ReadFile(m.path.c_str(), &buffer);
        benchmark::DoNotOptimize(
            Com_DigestChecksum({static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(length)}));
        FS_FreeFile(buffer);
    }
}
BENCHMARK(BM_ReadFileAndDigest)->Arg(30000)->Unit(benchmark::kMillisecond);
} // namespace

// A program has one main, so the other benchmark files linked with this one register their
// benchmarks and leave it out.
BENCHMARK_MAIN();
