// Three kernels (integer, float, calls) as bytecode and as C++; each benchmark times both in the same
// iterations and reports the interpreter's time over the C++ time. In a build that runs generated code the
// compiled module is timed as well.
#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/vm/vm.h"
#include "core/vm/vm_local.h"
#include "support/bytecode_assembler.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <unistd.h>

namespace {
// acc = acc * 31 + (i ^ (acc >> 3)) for i below a1.
constexpr const char* integerKernel = R"(
    enter 16
    local 8 const 0 store4
    local 12 const 7 store4
loop:
    local 8 load4 local 28 load4 gei @done
    local 12
    local 12 load4 const 31 muli
    local 8 load4 local 12 load4 const 3 rshi bxor
    add store4
    local 8 local 8 load4 const 1 add store4
    const @loop jump
done:
    local 12 load4
    leave 16
)";

// x = x * 0.999 + 0.5; y = y + x * x, a1 times; returns y truncated.
constexpr const char* floatKernel = R"(
    enter 16
    local 8 const 0 store4
    local 12 const 1.0f store4
    local 4 const 0.0f store4
loop:
    local 8 load4 local 28 load4 gei @done
    local 12 local 12 load4 const 0.999f mulf const 0.5f addf store4
    local 4 local 4 load4 local 12 load4 local 12 load4 mulf addf store4
    local 8 local 8 load4 const 1 add store4
    const @loop jump
done:
    local 4 load4 cvfi
    leave 16
)";

// s = s + f(i) with f(i) = i * 2 + 1, a1 times.
constexpr const char* callKernel = R"(
    enter 24
    local 16 const 0 store4
    local 20 const 0 store4
loop:
    local 16 load4 local 36 load4 gei @done
    local 20
    local 16 load4 arg 8
    const @f call
    local 20 load4 add store4
    local 16 local 16 load4 const 1 add store4
    const @loop jump
done:
    local 20 load4
    leave 24
f:
    enter 8
    local 16 load4 const 2 muli const 1 add
    leave 8
)";

// The same call, but through a system call that answers i * 2 + 1.
constexpr const char* trapKernel = R"(
    enter 24
    local 16 const 0 store4
    local 20 const 0 store4
loop:
    local 16 load4 local 36 load4 gei @done
    local 20
    local 16 load4 arg 8
    const -1 call
    local 20 load4 add store4
    local 16 local 16 load4 const 1 add store4
    const @loop jump
done:
    local 20 load4
    leave 24
)";

[[gnu::noinline]] std::int32_t integerNative(std::int32_t n) {
    std::uint32_t acc = 7;
    for (std::int32_t i = 0; i < n; ++i) {
        acc = acc * 31 +
              (static_cast<std::uint32_t>(i) ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(acc) >> 3));
    }
    return static_cast<std::int32_t>(acc);
}

[[gnu::noinline]] std::int32_t floatNative(std::int32_t n) {
    float x = 1.0f, y = 0.0f;
    for (std::int32_t i = 0; i < n; ++i) {
        x = x * 0.999f + 0.5f;
        y = y + x * x;
    }
    return static_cast<std::int32_t>(y);
}

[[gnu::noinline]] std::int32_t twice(std::int32_t i) {
    benchmark::ClobberMemory();
    return i * 2 + 1;
}

[[gnu::noinline]] std::int32_t callNative(std::int32_t n) {
    std::int32_t s = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        s += twice(i);
    }
    return s;
}

std::intptr_t trap(std::intptr_t* args) {
    return static_cast<std::int32_t>(args[1]) * 2 + 1;
}

vm_t* loadKernel(const char* name, const char* source, std::int32_t mode) {
    static const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("vv-bench-vm-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "base" / "vm");
    static bool started = false;
    if (!started) {
        std::ofstream(root / "base" / "vuruvo_default.cfg") << "// defaults\n";
        Cvar_Setup();
        Cmd_Setup();
        Cvar_Assign("fs_cdpath", "");
        Cvar_Assign("fs_basepath", root.string().c_str());
        Cvar_Assign("fs_homepath", root.string().c_str());
        Cvar_Assign("fs_game", "");
        Cvar_Assign("fs_basegame", "");
        FS_Startup("base");
        VM_Startup();
        started = true;
    }
    const assembledModule_t module = VM_Assemble(source);
    std::ofstream(root / "base" / "vm" / (std::string(name) + ".jxvm"), std::ios::binary)
        .write(reinterpret_cast<const char*>(module.file.data()), static_cast<std::streamsize>(module.file.size()));
    return VM_Create(name, trap, mode);
}

// A module that is destroyed when the benchmark ends, however it ends.
struct moduleDeleter_t {
    void operator()(vm_t* vm) const { VM_Destroy(vm); }
};
using module_t = std::unique_ptr<vm_t, moduleDeleter_t>;

// The seconds that one run of work takes; the work's result is kept from the optimiser.
template <typename Work>
double secondsOf(Work&& work, std::intptr_t& result) {
    const auto start = std::chrono::steady_clock::now();
    result = work();
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(result);
    return std::chrono::duration<double>(end - start).count();
}

constexpr std::int32_t iterationsPerCall = 20000;

// One kernel: its bytecode, and the same work in C++.
struct kernel_t {
    const char* name;
    const char* source;
    std::int32_t (*native)(std::int32_t);
};
constexpr kernel_t integer{"integer", integerKernel, integerNative};
constexpr kernel_t floats{"float", floatKernel, floatNative};
constexpr kernel_t calls{"calls", callKernel, callNative};

// Each kernel's module time over its C++ time, by module name, for the summary line.
std::map<std::string, double> interpretedRatios, compiledRatios;

// Times module and native side by side; the counter is the module's time over the native time.
void compare(benchmark::State& state, const kernel_t& kernel, std::int32_t mode) {
    const std::string name = std::string(kernel.name) + (mode == VMLOAD_COMPILED ? "_c" : "_i");
    const module_t vm(loadKernel(name.c_str(), kernel.source, mode));
    double moduleSeconds = 0, nativeSeconds = 0;
    for (auto _ : state) {
        std::intptr_t fromModule = 0, fromNative = 0;
        moduleSeconds += secondsOf([&] { return VM_Call(vm.get(), 0, std::intptr_t{iterationsPerCall}); }, fromModule);
        nativeSeconds += secondsOf([&] { return kernel.native(iterationsPerCall); }, fromNative);
        if (static_cast<std::int32_t>(fromModule) != fromNative) {
            state.SkipWithError("module and C++ disagree");
            break;
        }
    }
    const double ratio = moduleSeconds / nativeSeconds;
    state.counters["module_over_cpp_ratio"] = ratio;
    (mode == VMLOAD_COMPILED ? compiledRatios : interpretedRatios)[name] = ratio;
}

// The geometric mean of the kernels' ratios of one engine.
double geometricMean(const std::map<std::string, double>& ratios) {
    double logSum = 0;
    for (const auto& [name, ratio] : ratios) {
        logSum += std::log(ratio);
    }
    return std::exp(logSum / static_cast<double>(ratios.size()));
}

// A system call's round trip against the module calling its own function of the same work.
void BM_SystemCallRoundTrip(benchmark::State& state) {
    const module_t traps(loadKernel("traps", trapKernel, VMLOAD_INTERPRETED));
    const module_t calls(loadKernel("calls_r", callKernel, VMLOAD_INTERPRETED));
    double trapSeconds = 0, callSeconds = 0, directSeconds = 0;
    for (auto _ : state) {
        std::intptr_t result = 0;
        trapSeconds += secondsOf([&] { return VM_Call(traps.get(), 0, std::intptr_t{iterationsPerCall}); }, result);
        callSeconds += secondsOf([&] { return VM_Call(calls.get(), 0, std::intptr_t{iterationsPerCall}); }, result);
        directSeconds += secondsOf([&] { return callNative(iterationsPerCall); }, result);
    }
    state.counters["trap_over_module_call"] = trapSeconds / callSeconds;
    state.counters["trap_over_cpp_call"] = trapSeconds / directSeconds;
}

// The interpreted kernels and the round trip always; the compiled kernels where generated code runs.
const bool registered = [] {
    benchmark::RegisterBenchmark("BM_IntegerInterpreted", compare, integer, VMLOAD_INTERPRETED);
    benchmark::RegisterBenchmark("BM_FloatInterpreted", compare, floats, VMLOAD_INTERPRETED);
    benchmark::RegisterBenchmark("BM_CallsInterpreted", compare, calls, VMLOAD_INTERPRETED);
    benchmark::RegisterBenchmark("BM_SystemCallRoundTrip", BM_SystemCallRoundTrip);
    if (VM_CanRunCompiled()) {
        benchmark::RegisterBenchmark("BM_IntegerCompiled", compare, integer, VMLOAD_COMPILED);
        benchmark::RegisterBenchmark("BM_FloatCompiled", compare, floats, VMLOAD_COMPILED);
        benchmark::RegisterBenchmark("BM_CallsCompiled", compare, calls, VMLOAD_COMPILED);
    }
    return true;
}();
} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (interpretedRatios.size() == 3) {
        std::printf("The interpreter over the same C++ at -O2, geometric mean of three kernels: ratio %.2f (goal 20)\n",
                    geometricMean(interpretedRatios));
    }
    if (compiledRatios.size() == 3 && interpretedRatios.size() == 3) {
        std::printf("Compiled code over the interpreter, geometric mean of three kernels: ratio %.2f (goal 0.5)\n",
                    geometricMean(compiledRatios) / geometricMean(interpretedRatios));
    }
    return 0;
}
