// The event ring's queue and take against the yardstick of the same work done by hand: a locked 24-byte copy
// into a plain array and out again. Neither allocates.
#include "platform/common/event_ring.h"

#include <benchmark/benchmark.h>

#include <array>
#include <mutex>

namespace {
std::uint32_t frozenTimer() {
    return 1000;
}

void BM_EventRingQueueAndTake(benchmark::State& state) {
    Sys_SetTimeSource(frozenTimer);
    Sys_ResetEventRing(0);
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            Sys_QueEvent(0, SYSEV_KEY, i, 1, 0, nullptr);
        }
        for (int i = 0; i < 64; ++i) {
            benchmark::DoNotOptimize(Sys_NextEvent());
        }
    }
    Sys_SetTimeSource(nullptr);
    state.SetLabel("yardstick=BM_LockedCopy goal=4");
}
BENCHMARK(BM_EventRingQueueAndTake);

void BM_LockedCopy(benchmark::State& state) {
    static std::array<systemEvent_t, SYS_EVENT_RING_SIZE> slots;
    static std::mutex lock;
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            std::lock_guard guard(lock);
            slots[head++ & 255] = {static_cast<std::int32_t>(frozenTimer()), SYSEV_KEY, i, 1, 0, nullptr};
        }
        for (int i = 0; i < 64; ++i) {
            std::lock_guard guard(lock);
            benchmark::DoNotOptimize(slots[tail++ & 255]);
        }
    }
}
BENCHMARK(BM_LockedCopy);
} // namespace

BENCHMARK_MAIN();
