// How a benchmark times a piece of work: the median of several runs, so that a figure is a ratio of two
// medians taken in the same run. A single slow run (the machine busy elsewhere) moves a median little, and a
// ratio of medians stays positive, where a difference of two noisy times may not.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace vvbench {

// The median time of runs calls of work(), in seconds; runs >= 1.
template <typename Work>
double MedianSeconds(int runs, Work&& work) {
    std::vector<double> seconds;
    seconds.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const auto middle = seconds.begin() + static_cast<std::ptrdiff_t>(seconds.size() / 2);
    std::nth_element(seconds.begin(), middle, seconds.end());
    return *middle;
}

} // namespace vvbench
