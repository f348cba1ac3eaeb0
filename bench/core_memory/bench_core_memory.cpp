// Zone allocation against the platform heap it sits on: the same pattern of blocks through malloc + free
// (the yardstick) and through Z_Malloc + Z_Free, in one run; the goal is at most twice the yardstick's time.
#include "core/memory/zone.h"

#include <benchmark/benchmark.h>

#include <array>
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
    state.SetLabel("yardstick=BM_MallocFree/" + std::to_string(state.range(0)) + " goal=2");
}

BENCHMARK(BM_MallocFree)->Arg(32)->Arg(256)->Arg(4096);
BENCHMARK(BM_ZoneMallocFree)->Arg(32)->Arg(256)->Arg(4096);

} // namespace

BENCHMARK_MAIN();
