// Zone allocation against the platform heap it sits on: the same pattern of blocks through malloc + free
// and through Z_Malloc + Z_Free, in one run, with the ratio printed at the end (the goal: at most 2).
#include "core/memory/zone.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

namespace {

constexpr int BATCH = 256;

// Sizes drawn once, so both allocators see the same requests: mostly small texts and records, a few larger.
const std::array<std::int32_t, BATCH>& requestSizes(std::int32_t scale) {
    static std::map<std::int32_t, std::array<std::int32_t, BATCH>> cache;
    auto& sizes = cache[scale];
    if (sizes[0] == 0) {
        std::mt19937 random(static_cast<std::uint32_t>(scale));
        for (auto& size : sizes) {
            size = 1 + static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(scale));
        }
    }
    return sizes;
}

// Allocate a batch, then free it from the middle outward, so neither allocator sees plain LIFO order.
template <typename Allocate, typename Release>
void churn(benchmark::State& state, Allocate allocate, Release release) {
    const auto& sizes = requestSizes(static_cast<std::int32_t>(state.range(0)));
    std::array<void*, BATCH> blocks{};
    for (auto _ : state) {
        for (int i = 0; i < BATCH; ++i) {
            blocks[i] = allocate(sizes[i]);
        }
        benchmark::DoNotOptimize(blocks.data());
        for (int i = 0; i < BATCH; i += 2) {
            release(blocks[i]);
        }
        for (int i = BATCH - 1; i > 0; i -= 2) {
            release(blocks[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}

void BM_MallocFree(benchmark::State& state) {
    churn(
        state, [](std::int32_t size) { return std::malloc(static_cast<std::size_t>(size)); },
        [](void* block) { std::free(block); });
}

void BM_ZoneMallocFree(benchmark::State& state) {
    churn(state, [](std::int32_t size) { return Z_Malloc(size, TAG_GENERAL); }, [](void* block) { Z_Free(block); });
}

BENCHMARK(BM_MallocFree)->Arg(32)->Arg(256)->Arg(4096);
BENCHMARK(BM_ZoneMallocFree)->Arg(32)->Arg(256)->Arg(4096);

// Keeps each run's time per item so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"32", "256", "4096"}) {
        const auto zone = reporter.times.find(std::string("BM_ZoneMallocFree/") + size);
        const auto heap = reporter.times.find(std::string("BM_MallocFree/") + size);
        if (zone != reporter.times.end() && heap != reporter.times.end()) {
            std::printf("Z_Malloc+Z_Free / malloc+free, sizes up to %5s bytes: %.2fx (goal: at most 2x)\n", size,
                        zone->second / heap->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
