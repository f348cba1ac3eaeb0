// Filling one routing cache of a 4,096-area grid should take at most twice a plain Dijkstra over the same
// links (with a binary heap, its arrays made once), and a query answered from warm caches should allocate
// nothing: the library allocates only through its host's zone service, which this program counts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_route_local.h"
#include "botlib/aas/aas_world.h"
#include "botlib/botlib.h"
#include "random_maze.h"
#include "standin_host.h"

namespace {

constexpr int kSide = 64;

std::string worldFile;

// A 64 x 64 grid whose cells reach their four neighbours, each link with a random time of 5..60.
botlibtest::CellWorld grid() {
    botlibtest::CellWorld cells(kSide, kSide);
    std::mt19937 random(9);
    for (std::int32_t a = 1; a <= cells.areaCount(); ++a) {
        const int x = cells.cellX(a);
        const int y = cells.cellY(a);
        for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
            if (x + dx >= 0 && x + dx < kSide && y + dy >= 0 && y + dy < kSide) {
                cells.addLink(
                    {a, cells.area(x + dx, y + dy), TRAVELKIND_WALK, static_cast<std::uint16_t>(5 + random() % 56)});
            }
        }
    }
    return cells;
}

// The grid loaded once, as one cluster.
botlib_api_t* world() {
    static botlib_api_t* api = [] {
        worldFile = grid().file();
        botlibtest::ServeFile("*.aas", worldFile);
        const botlibServices_t services = botlibtest::MemoryHostServices(512 << 20);
        botlib_api_t* library = BotLibAttach(BOTLIB_API_VERSION, &services);
        library->BotLibSetVariable("max_aaslinks", "65536");
        library->BotLibStartUp();
        library->BotLoadMap("maze");
        library->BotStartFrame(1.0f);
        return library;
    }();
    return api;
}

// The goal areas the figures cycle through.
std::vector<std::int32_t> goals() {
    world();
    std::vector<std::int32_t> found;
    for (std::int32_t area = 1; area < aasworld.areas.count && found.size() < 64; area += 61) {
        if (aasworld.areasettings[area].cluster == 1 &&
            aasworld.areasettings[area].clusterareanum < aasworld.clusters[1].numreachabilityareas) {
            found.push_back(area);
        }
    }
    return found;
}

void BM_FillClusterCache(benchmark::State& state) {
    const std::vector<std::int32_t> targets = goals();
    std::size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AAS_FreeAllRouteCaches();
        state.ResumeTiming();
        benchmark::DoNotOptimize(AAS_ClusterRouteCache(1, targets[i++ % targets.size()], botlibtest::kMazeTravelFlags));
    }
    state.counters["areas"] = aasworld.clusters[1].numreachabilityareas;
    state.SetLabel("yardstick=BM_DijkstraYardstick goal=2");
}
BENCHMARK(BM_FillClusterCache);

// The yardstick: Dijkstra backwards from the goal over the same incoming links, each weighted by its time,
// with a binary heap; its arrays are made once and reused.
void BM_DijkstraYardstick(benchmark::State& state) {
    const std::vector<std::int32_t> targets = goals();
    const std::int32_t areas = aasworld.areas.count;
    struct Arc {
        std::int32_t from;
        std::int32_t time;
    };
    std::vector<std::int32_t> first(static_cast<std::size_t>(areas) + 1, 0);
    std::vector<Arc> arcs;
    // incoming lists, as the routing tables keep them
    std::vector<std::vector<Arc>> incoming(static_cast<std::size_t>(areas));
    for (std::int32_t from = 1; from < areas; ++from) {
        const aas_area_settings_t& s = aasworld.areasettings[from];
        for (std::int32_t k = 0; k < s.numreachableareas; ++k) {
            const aas_reachability_t& r = aasworld.reachability[s.firstreachablearea + k];
            incoming[static_cast<std::size_t>(r.areanum)].push_back({from, r.traveltime + 1});
        }
    }
    for (std::int32_t to = 0; to < areas; ++to) {
        first[static_cast<std::size_t>(to)] = static_cast<std::int32_t>(arcs.size());
        arcs.insert(arcs.end(), incoming[static_cast<std::size_t>(to)].begin(),
                    incoming[static_cast<std::size_t>(to)].end());
    }
    first[static_cast<std::size_t>(areas)] = static_cast<std::int32_t>(arcs.size());
    std::vector<std::int32_t> distance(static_cast<std::size_t>(areas));
    using Item = std::pair<std::int32_t, std::int32_t>;
    std::vector<Item> heap;
    heap.reserve(arcs.size() + 16);
    const std::greater<> later;
    std::size_t i = 0;
    std::int64_t reached = 0;
    for (auto _ : state) {
        std::fill(distance.begin(), distance.end(), INT32_MAX);
        heap.clear();
        const std::int32_t goal = targets[i++ % targets.size()];
        distance[static_cast<std::size_t>(goal)] = 1;
        heap.push_back({1, goal});
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            const auto [d, area] = heap.back();
            heap.pop_back();
            if (d != distance[static_cast<std::size_t>(area)]) {
                continue;
            }
            for (std::int32_t k = first[static_cast<std::size_t>(area)]; k < first[static_cast<std::size_t>(area) + 1];
                 ++k) {
                const Arc& arc = arcs[static_cast<std::size_t>(k)];
                const std::int32_t via = d + arc.time;
                if (via < distance[static_cast<std::size_t>(arc.from)]) {
                    distance[static_cast<std::size_t>(arc.from)] = via;
                    heap.push_back({via, arc.from});
                    std::push_heap(heap.begin(), heap.end(), later);
                }
            }
        }
        benchmark::DoNotOptimize(distance.data());
        reached = 0;
        for (const std::int32_t d : distance) {
            reached += d != INT32_MAX ? 1 : 0;
        }
    }
    state.counters["reached"] = static_cast<double>(reached);
}
BENCHMARK(BM_DijkstraYardstick);

// Warm queries between fixed pairs: every cache they need was filled before timing starts.
void BM_WarmQuery(benchmark::State& state) {
    const std::vector<std::int32_t> targets = goals();
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (std::size_t k = 0; k < targets.size(); ++k) {
        pairs.push_back({targets[k], targets[(k * 7 + 3) % targets.size()]});
    }
    for (const auto& [from, to] : pairs) {
        AAS_GoalAreaTravelTime(from, nullptr, to, botlibtest::kMazeTravelFlags);
    }
    const std::int64_t before = botlibtest::HeapAllocations();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [from, to] = pairs[i++ % pairs.size()];
        benchmark::DoNotOptimize(
            AAS_GoalAreaTravelTime(from, &aasworld.areas[from].center, to, botlibtest::kMazeTravelFlags));
    }
    const std::int64_t allocations = botlibtest::HeapAllocations() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    if (allocations != 0) {
        state.SkipWithError("a warm query allocated");
    }
}
BENCHMARK(BM_WarmQuery);

} // namespace

BENCHMARK_MAIN();
