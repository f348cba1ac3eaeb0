// Lists of system-call numbers written as runs, first to last, the way the call tables give them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace testsupport {

struct numberRun_t {
    std::int32_t first;
    std::int32_t last;
};

// Every number of the runs, in order.
inline std::vector<std::int32_t> NumbersOf(std::span<const numberRun_t> runs) {
    std::vector<std::int32_t> numbers;
    for (const numberRun_t& run : runs) {
        for (std::int32_t n = run.first; n <= run.last; ++n) {
            numbers.push_back(n);
        }
    }
    return numbers;
}

} // namespace testsupport
