// The programs the virtual machine's speed is measured on, each as bytecode and as the same C++, and what
// loading them needs. bench_vm (native) and bench_vm32 (the Windows builds, which have no Google Benchmark) time
// the same kernels.
#pragma once

#include "core/vm/vm.h"

#include <array>
#include <cstdint>
#include <span>

namespace vmbench {

// Steps of every kernel per call (the call's first argument).
inline constexpr std::int32_t KERNEL_STEPS = 20000;

// One kernel: its bytecode (assembler text; command 0 with the step count as its argument) and the same work
// in C++, which must give the same result.
struct kernel_t {
    const char* name; // "integer", "float", "calls"
    const char* source;
    std::int32_t (*native)(std::int32_t steps);
};

// The integer, float and calls kernels, in that order.
extern const std::array<kernel_t, 3> kernels;

// The calls kernel's work done through a system call that answers i * 2 + 1 (`KernelTrap`) instead of a
// function of the module's own.
extern const char* const trapKernelSource;
std::intptr_t KernelTrap(std::intptr_t* args);

// The calls kernel in C++: a direct call per step, kept from being inlined.
std::int32_t CallsNative(std::int32_t steps);

// Writes the module file "vm/<moduleName>.jxvm" and loads it in the mode given; the first call starts the core
// services modules need (variables, commands, a file system in a scratch folder that is removed at exit).
vm_t* LoadKernel(const char* moduleName, const char* source, std::int32_t mode);

// The geometric mean of positive ratios; 0 for none.
double GeometricMean(std::span<const double> ratios);

} // namespace vmbench
