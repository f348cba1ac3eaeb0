// The virtual machine's figures in the product's build: each kernel interpreted, compiled and as the same C++,
// and a system call's round trip against the module calling a function of its own and against a direct C++
// call, in both engines. Every round times each mode once, one after the other, so that the modes share what the
// machine was doing; a figure is the ratio of two modes' total times over the same rounds.
//
//   bench_vm32 [seconds]   (time spent on each group of figures; default 1)
//
// It needs only the standard clock, because Google Benchmark is not built for MinGW. Each "figure" line names
// the figure, its yardstick, their ratio and the goal where there is one, for scripts/bench's table.
#include "core/vm/vm.h"
#include "core/vm/vm_local.h"
#include "vm_kernels.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
using clock_t_ = std::chrono::steady_clock;
constexpr std::int32_t steps = vmbench::KERNEL_STEPS;
constexpr int minimumRounds = 10;

// A module loaded for the run, destroyed with it.
class module_t {
public:
    module_t(const std::string& name, const char* source, std::int32_t mode)
        : vm(vmbench::LoadKernel(name.c_str(), source, mode)) {
        if (vm == nullptr) {
            throw std::runtime_error("module " + name + " did not load");
        }
        if (mode == VMLOAD_COMPILED && vm->compiled == 0) {
            throw std::runtime_error("module " + name + " was not compiled");
        }
    }
    ~module_t() { VM_Destroy(vm); }
    module_t(const module_t&) = delete;
    module_t& operator=(const module_t&) = delete;

    std::int32_t run() const { return static_cast<std::int32_t>(VM_Call(vm, 0, std::intptr_t{steps})); }

private:
    vm_t* vm;
};

// Total seconds of each mode over the rounds of one group, and their count.
template <std::size_t Modes>
struct totals_t {
    std::array<double, Modes> seconds{};
    int rounds = 0;

    double ratio(std::size_t figure, std::size_t yardstick) const { return seconds[figure] / seconds[yardstick]; }
};

// One mode of a group: a call that runs the kernel once and gives its result.
using mode_t = std::function<std::int32_t()>;

// Runs rounds of the modes until the group has taken its time and at least the minimum of rounds; every mode
// must give the same result in every round.
template <std::size_t Modes>
totals_t<Modes> timeRounds(double budgetSeconds, const char* group, const std::array<mode_t, Modes>& modes) {
    totals_t<Modes> totals;
    const auto start = clock_t_::now();
    while (totals.rounds < minimumRounds ||
           std::chrono::duration<double>(clock_t_::now() - start).count() < budgetSeconds) {
        std::int32_t expected = 0;
        for (std::size_t mode = 0; mode < Modes; ++mode) {
            const auto t0 = clock_t_::now();
            const std::int32_t result = modes[mode]();
            const auto t1 = clock_t_::now();
            totals.seconds[mode] += std::chrono::duration<double>(t1 - t0).count();
            if (mode == 0) {
                expected = result;
            } else if (result != expected) {
                throw std::runtime_error(std::string(group) + ": the modes disagree (" + std::to_string(expected) +
                                         " against " + std::to_string(result) + ")");
            }
        }
        ++totals.rounds;
    }
    return totals;
}

void printFigure(const char* figure, const char* yardstick, double ratio, const char* goal = nullptr) {
    std::printf("figure %s yardstick=%s ratio=%.3f", figure, yardstick, ratio);
    if (goal != nullptr) {
        std::printf(" goal=%s", goal);
    }
    std::printf("\n");
}

enum { trap, moduleCall, directCall };

// The calls kernel's work through a system call, through the module's own function, and as a direct C++ call.
totals_t<3> timeRoundTrips(double budgetSeconds, std::int32_t mode) {
    const char* suffix = mode == VMLOAD_COMPILED ? "_c" : "_i";
    const module_t traps(std::string("traps") + suffix, vmbench::trapKernelSource, mode);
    const module_t calls(std::string("calls_r") + suffix, vmbench::kernels[2].source, mode);
    const std::array<mode_t, 3> modes = {
        [&] { return traps.run(); },
        [&] { return calls.run(); },
        [] { return vmbench::CallsNative(steps); },
    };
    return timeRounds(budgetSeconds, mode == VMLOAD_COMPILED ? "compiled system calls" : "system calls", modes);
}

int run(double budgetSeconds) {
    if (!VM_CanRunCompiled()) {
        std::fprintf(stderr, "bench_vm32: this build does not run compiled code\n");
        return 1;
    }
    enum { interpreted, compiled, cpp };
    std::vector<double> overCpp, compiledOverCpp, compiledOverInterpreted;
    std::string perKernel;
    for (const vmbench::kernel_t& kernel : vmbench::kernels) {
        const module_t byInterpreter(std::string(kernel.name) + "_i", kernel.source, VMLOAD_INTERPRETED);
        const module_t byCompiler(std::string(kernel.name) + "_c", kernel.source, VMLOAD_COMPILED);
        const std::array<mode_t, 3> modes = {
            [&] { return byInterpreter.run(); },
            [&] { return byCompiler.run(); },
            [&] { return kernel.native(steps); },
        };
        const auto totals = timeRounds(budgetSeconds, kernel.name, modes);
        overCpp.push_back(totals.ratio(interpreted, cpp));
        compiledOverCpp.push_back(totals.ratio(compiled, cpp));
        compiledOverInterpreted.push_back(totals.ratio(compiled, interpreted));
        char line[128];
        std::snprintf(line, sizeof line, "  %-8s %7.2f %7.2f %7.3f  (%d rounds)\n", kernel.name, overCpp.back(),
                      compiledOverCpp.back(), compiledOverInterpreted.back(), totals.rounds);
        perKernel += line;
    }
    // The engine keeps three module records, so each engine's pair is loaded in turn.
    const totals_t<3> tripsInterpreted = timeRoundTrips(budgetSeconds, VMLOAD_INTERPRETED);
    const totals_t<3> tripsCompiled = timeRoundTrips(budgetSeconds, VMLOAD_COMPILED);

    // The engine prints as it loads modules, so the listing comes after the last load.
    std::printf("\nRatios of each kernel's time (%d steps a call): interpreted/C++, compiled/C++, "
                "compiled/interpreted:\n%s\n",
                steps, perKernel.c_str());
    printFigure("InterpretedKernels32", "CppKernels32", vmbench::GeometricMean(overCpp), "20");
    printFigure("CompiledKernels32", "InterpretedKernels32", vmbench::GeometricMean(compiledOverInterpreted), "0.5");
    printFigure("CompiledKernels32", "CppKernels32", vmbench::GeometricMean(compiledOverCpp));
    printFigure("SystemCallInterpreted32", "ModuleCallInterpreted32", tripsInterpreted.ratio(trap, moduleCall));
    printFigure("SystemCallInterpreted32", "DirectCall32", tripsInterpreted.ratio(trap, directCall));
    printFigure("SystemCallCompiled32", "ModuleCallCompiled32", tripsCompiled.ratio(trap, moduleCall));
    printFigure("SystemCallCompiled32", "DirectCall32", tripsCompiled.ratio(trap, directCall));
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    const double budgetSeconds = argc == 2 ? std::strtod(argv[1], nullptr) : 1.0;
    if (argc > 2 || !(budgetSeconds > 0)) {
        std::fprintf(stderr, "usage: bench_vm32 [seconds per group of figures]\n");
        return 2;
    }
    try {
        return run(budgetSeconds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_vm32: %s\n", error.what());
        return 1;
    }
}
