// The command buffer should take time in proportion to its text (10 times the lines, at most 15 times the time,
// against a plain scan of the same text as the yardstick), and an idle event loop should allocate nothing.
#include "core/common/common.h"
#include "core/common/events.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {
std::atomic<std::int64_t> heapCalls;
}

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void* __wrap_malloc(std::size_t size) {
    ++heapCalls;
    return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
    ++heapCalls;
    return __real_calloc(count, size);
}
void* __wrap_realloc(void* block, std::size_t size) {
    ++heapCalls;
    return __real_realloc(block, size);
}
}

// Containers allocate through operator new, which the shared runtime sends past the wrapped malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++heapCalls;
    if (void* block = __real_malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {
char captured[MAX_PRINT_MSG];

void setUp() {
    Cmd_DropAll();
    Cvar_Setup();
    Cbuf_Setup();
    Cmd_Setup();
    Cmd_AddCommand("noop", [] {});
    Cvar_Get("bench_var", "0", 0);
    Com_StartCapture(captured, sizeof(captured), [](const char*) {});
}

// Lines of the kinds configuration files hold: commands, quoted arguments, comments, variables.
std::string consoleText(int lines) {
    static const char* const kinds[] = {"noop a b\n", "noop \"x;y\" // c\n", "bench_var 1;noop\n", "/* c */ noop z\n"};
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += kinds[i % 4];
    }
    return text;
}

void CommandBuffer(benchmark::State& state) {
    setUp();
    const std::string text = consoleText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Cbuf_AddText(text.c_str());
        Cbuf_RunPending();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(CommandBuffer)->Arg(700)->Arg(7000)->Complexity(benchmark::oN);

// The yardstick: one pass over the same text looking for its separators.
void ScanYardstick(benchmark::State& state) {
    const std::string text = consoleText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t separators = 0;
        for (const char c : text) {
            separators += c == '\n' || c == ';' || c == '"';
        }
        benchmark::DoNotOptimize(separators);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ScanYardstick)->Arg(700)->Arg(7000)->Complexity(benchmark::oN);

void IdleEventLoop(benchmark::State& state) {
    // The probe shows that the count sees the zone: setting up the variables allocates.
    const std::int64_t beforeSetUp = heapCalls.load();
    setUp();
    state.counters["heap_calls_in_setup"] = static_cast<double>(heapCalls.load() - beforeSetUp);
    Cvar_Get("sv_running", "0", 0);
    Cvar_Get("com_dropsim", "0", 0);
    Cvar_Get("com_speeds", "0", 0);
    Com_EventLoop();
    const std::int64_t before = heapCalls.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Com_EventLoop());
    }
    state.counters["heap_calls_per_loop"] =
        static_cast<double>(heapCalls.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(IdleEventLoop);
} // namespace

BENCHMARK_MAIN();
