// Computing the reachabilities of a grid of rooms with floors at varying heights (walks, steps, barrier jumps,
// drops and gap tests between every pair of nearby rooms). The pair loop is quadratic in the areas unless
// pairs are rejected by flags and boxes first, so 16,000 areas are measured against 1,000 in the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "aas_builder.h"
#include "botlib/aas/aas_reach.h"
#include "botlib/aas/aas_world.h"
#include "botlib/botlib.h"
#include "standin_host.h"
#include "support/core_environment.h"

namespace {

// Rooms of 128 units on a grid about 1.6 times as wide as deep, floors 0 to 32 units above the lowest.
mbAasMap_t RoomGrid(int areas) {
    int depth = 1;
    while (static_cast<long long>(depth) * depth * 8 < static_cast<long long>(areas) * 5) {
        ++depth;
    }
    const int width = areas / depth;
    mbAasMap_t map;
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < depth; ++y) {
            mbAasArea_t room;
            const float floor = 24.0f + 8.0f * static_cast<float>((x * 7 + y * 13) % 5);
            room.mins = {{x * 128.0f, y * 128.0f, floor}};
            room.maxs = {{(x + 1) * 128.0f, (y + 1) * 128.0f, 224.0f}};
            map.areas.push_back(room);
        }
    }
    return map;
}

struct reachBench_t {
    testsupport::CoreEnvironment env;
    botlib_api_t* api = nullptr;

    explicit reachBench_t(int areas) {
        const botlibServices_t services = botlibtest::CoreHostServices(0x10000000);
        api = BotLibAttach(BOTLIB_API_VERSION, &services);
        api->BotLibStartUp();
        const std::vector<std::uint8_t> bytes = MB_BuildAas(RoomGrid(areas));
        env.writeGameFile("maps/rooms.aas", std::string(bytes.begin(), bytes.end()));
    }
    ~reachBench_t() { api->BotLibShutdown(); }
};

void BM_ComputeReachability(benchmark::State& state) {
    reachBench_t bench(static_cast<int>(state.range(0)));
    std::int64_t links = 0;
    for (auto _ : state) {
        bench.api->BotLoadMap("rooms"); // sets the computation up
        std::int32_t steps = 0;
        while (AAS_ReachabilityStep() != 0) {
            ++steps;
        }
        links = aasworld.reachability.count;
        benchmark::DoNotOptimize(steps);
    }
    state.counters["links"] = static_cast<double>(links);
    if (state.range(0) > 1000) {
        state.SetLabel("yardstick=BM_ComputeReachability/1000 goal=30");
    }
}

} // namespace

BENCHMARK(BM_ComputeReachability)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
