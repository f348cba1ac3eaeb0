// Three kernels (integer, float, calls) as bytecode and as C++; each benchmark times both in the same
// iterations and reports the interpreter's time over the C++ time. Compiled code runs only in the 32-bit
// build, where bench_vm32 times it.
#include "core/vm/vm.h"
#include "vm_kernels.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {
using vmbench::kernels;
using vmbench::LoadKernel;

using clock_t_ = std::chrono::steady_clock;

// Each kernel's module time over its C++ time, by kernel (the library runs a benchmark more than once), for
// the summary line.
std::map<std::string, double> interpretedRatios;

// Times module and native side by side; the counter is the module's time over the native time.
void compare(benchmark::State& state, const vmbench::kernel_t& kernel) {
    constexpr std::int32_t n = vmbench::KERNEL_STEPS;
    vm_t* vm = LoadKernel(kernel.name, kernel.source, VMLOAD_INTERPRETED);
    struct destroyAtEnd_t {
        vm_t* vm;
        ~destroyAtEnd_t() { VM_Destroy(vm); }
    } destroy{vm};
    double moduleSeconds = 0, nativeSeconds = 0;
    for (auto _ : state) {
        const auto t0 = clock_t_::now();
        const std::intptr_t fromModule = VM_Call(vm, 0, std::intptr_t{n});
        const auto t1 = clock_t_::now();
        const std::int32_t fromNative = kernel.native(n);
        const auto t2 = clock_t_::now();
        benchmark::DoNotOptimize(fromModule);
        benchmark::DoNotOptimize(fromNative);
        if (static_cast<std::int32_t>(fromModule) != fromNative) {
            state.SkipWithError("module and C++ disagree");
            break;
        }
        moduleSeconds += std::chrono::duration<double>(t1 - t0).count();
        nativeSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double ratio = moduleSeconds / nativeSeconds;
    state.counters["module_over_cpp_ratio"] = ratio;
    interpretedRatios[kernel.name] = ratio;
}

void BM_IntegerInterpreted(benchmark::State& state) {
    compare(state, kernels[0]);
}
void BM_FloatInterpreted(benchmark::State& state) {
    compare(state, kernels[1]);
}
void BM_CallsInterpreted(benchmark::State& state) {
    compare(state, kernels[2]);
}
// A system call's round trip against the module calling its own function of the same work.
void BM_SystemCallRoundTrip(benchmark::State& state) {
    constexpr std::int32_t n = vmbench::KERNEL_STEPS;
    vm_t* traps = LoadKernel("traps", vmbench::trapKernelSource, VMLOAD_INTERPRETED);
    vm_t* calls = LoadKernel("calls_r", kernels[2].source, VMLOAD_INTERPRETED);
    struct destroyAtEnd_t {
        vm_t* a;
        vm_t* b;
        ~destroyAtEnd_t() {
            VM_Destroy(a);
            VM_Destroy(b);
        }
    } destroy{traps, calls};
    double trapSeconds = 0, callSeconds = 0, directSeconds = 0;
    for (auto _ : state) {
        const auto t0 = clock_t_::now();
        benchmark::DoNotOptimize(VM_Call(traps, 0, std::intptr_t{n}));
        const auto t1 = clock_t_::now();
        benchmark::DoNotOptimize(VM_Call(calls, 0, std::intptr_t{n}));
        const auto t2 = clock_t_::now();
        benchmark::DoNotOptimize(vmbench::CallsNative(n));
        const auto t3 = clock_t_::now();
        trapSeconds += std::chrono::duration<double>(t1 - t0).count();
        callSeconds += std::chrono::duration<double>(t2 - t1).count();
        directSeconds += std::chrono::duration<double>(t3 - t2).count();
    }
    state.counters["trap_over_module_call_ratio"] = trapSeconds / callSeconds;
    state.counters["trap_over_cpp_call_ratio"] = trapSeconds / directSeconds;
}
BENCHMARK(BM_IntegerInterpreted);
BENCHMARK(BM_FloatInterpreted);
BENCHMARK(BM_CallsInterpreted);
BENCHMARK(BM_SystemCallRoundTrip);
} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (interpretedRatios.size() == vmbench::kernels.size()) {
        std::vector<double> ratios;
        for (const auto& [name, ratio] : interpretedRatios) {
            ratios.push_back(ratio);
        }
        std::printf("The interpreter over the same C++ at -O2, geometric mean of three kernels: ratio %.2f (goal 20)\n",
                    vmbench::GeometricMean(ratios));
    }
    return 0;
}
