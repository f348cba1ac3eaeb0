#include "vm_kernels.h"

#include "support/bytecode_assembler.h"
#include "support/core_environment.h"

#include <cmath>
#include <string>
#include <string_view>

namespace vmbench {
namespace {
// acc = acc * 31 + (i ^ (acc >> 3)) for i below a1.
constexpr const char* integerSource = R"(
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
constexpr const char* floatSource = R"(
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

// s = s + f(i), a1 times, with f called at the target given: a function of the module or a system call.
std::string callLoop(const char* target) {
    return std::string(R"(
    enter 24
    local 16 const 0 store4
    local 20 const 0 store4
loop:
    local 16 load4 local 36 load4 gei @done
    local 20
    local 16 load4 arg 8
    const )") +
           target +
           R"( call
    local 20 load4 add store4
    local 16 local 16 load4 const 1 add store4
    const @loop jump
done:
    local 20 load4
    leave 24
)";
}

// The loop with f(i) = i * 2 + 1 of its own.
const std::string callSource = callLoop("@f") + R"(
f:
    enter 8
    local 16 load4 const 2 muli const 1 add
    leave 8
)";

// The loop through a system call that answers i * 2 + 1.
const std::string trapSource = callLoop("-1");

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
    asm volatile("" ::: "memory"); // a real call with a memory barrier, as the module's call has one
    return i * 2 + 1;
}
} // namespace

const char* const trapKernelSource = trapSource.c_str();

const std::array<kernel_t, 3> kernels = {{
    {"integer", integerSource, integerNative},
    {"float", floatSource, floatNative},
    {"calls", callSource.c_str(), CallsNative},
}};

[[gnu::noinline]] std::int32_t CallsNative(std::int32_t n) {
    std::int32_t s = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        s += twice(i);
    }
    return s;
}

std::intptr_t KernelTrap(std::intptr_t* args) {
    return static_cast<std::int32_t>(args[1]) * 2 + 1;
}

vm_t* LoadKernel(const char* moduleName, const char* source, std::int32_t mode) {
    static testsupport::CoreEnvironment core;
    static const bool started = (VM_Startup(), true);
    (void)started;
    const assembledModule_t module = VM_Assemble(source);
    core.writeGameFile("vm/" + std::string(moduleName) + ".jxvm",
                       std::string_view(reinterpret_cast<const char*>(module.file.data()), module.file.size()));
    return VM_Create(moduleName, KernelTrap, mode);
}

double GeometricMean(std::span<const double> ratios) {
    if (ratios.empty()) {
        return 0;
    }
    double logSum = 0;
    for (const double ratio : ratios) {
        logSum += std::log(ratio);
    }
    return std::exp(logSum / static_cast<double>(ratios.size()));
}

} // namespace vmbench
