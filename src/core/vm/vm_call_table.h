// How a system-call dispatcher finds the group that serves a call: it lists its calls once, as runs of named
// calls, and the table indexes them by number when the program is compiled. A number that no run claims is
// not served.
#pragma once

#include "core/vm/vm_args.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

// One group of a dispatcher: serves each call of its runs, which it tells apart by args.number().
using vmCallGroup_t = std::intptr_t (*)(const vmArgs_t& args);

// The calls first to last, by number, all served by one group.
template <class Call>
struct vmCallRun_t {
    Call first;
    Call last;
    vmCallGroup_t group;
};

// One past the highest number that a list of runs claims: the size of its table.
template <class Call, std::size_t Runs>
constexpr std::size_t VM_CallCount(const vmCallRun_t<Call> (&runs)[Runs]) {
    std::size_t count = 0;
    for (const vmCallRun_t<Call>& run : runs) {
        count = std::max(count, static_cast<std::size_t>(run.last) + 1);
    }
    return count;
}

// The group of each number below Count, from runs in any order; a number that no run claims has none (null).
// Runs that overlap, end before they start or lie below 0 do not compile.
template <std::size_t Count, class Call, std::size_t Runs>
constexpr std::array<vmCallGroup_t, Count> VM_CallGroups(const vmCallRun_t<Call> (&runs)[Runs]) {
    std::array<vmCallGroup_t, Count> groups{};
    for (const vmCallRun_t<Call>& run : runs) {
        const auto first = static_cast<std::int64_t>(run.first);
        const auto last = static_cast<std::int64_t>(run.last);
        if (first < 0 || last < first || last >= static_cast<std::int64_t>(Count)) {
            throw std::logic_error("a run of calls outside the table");
        }
        for (auto n = static_cast<std::size_t>(first); n <= static_cast<std::size_t>(last); ++n) {
            if (groups[n] != nullptr) {
                throw std::logic_error("two runs claim one call");
            }
            groups[n] = run.group;
        }
    }
    return groups;
}

// The group that serves number, or null when none does (a negative number or one past the table too).
template <std::size_t Count>
vmCallGroup_t VM_CallGroupOf(const std::array<vmCallGroup_t, Count>& groups, std::int32_t number) {
    return number >= 0 && static_cast<std::size_t>(number) < Count ? groups[static_cast<std::size_t>(number)] : nullptr;
}
