// The two exports of a native game module, and its one way to the engine: a system call with the number and
// up to fourteen words (floats as their bit patterns, addresses as they are).
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#if defined(_WIN32)
#define VV_EXPORT extern "C" __declspec(dllexport)
#else
#define VV_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace sample {

using systemCall_t = std::intptr_t (*)(std::intptr_t number, ...);

template <class T>
std::intptr_t Word(T value) {
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<std::intptr_t>(
            static_cast<std::uint32_t>(std::bit_cast<std::int32_t>(static_cast<float>(value))));
    } else if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<std::intptr_t>(value);
    } else {
        return static_cast<std::intptr_t>(value);
    }
}

// The configstring in which the sample game hands its map's terrain definition (an info string) to the sample
// client game, which decorates that terrain.
inline constexpr int CONFIGSTRING_TERRAIN = 3;

// A float result arrives as its bit pattern.
inline float FloatOf(std::intptr_t word) {
    return std::bit_cast<float>(static_cast<std::int32_t>(word));
}

} // namespace sample
