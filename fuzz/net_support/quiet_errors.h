// Fuzz inputs raise drop errors back to back, which a real run would take as a stuck program and make
// fatal. Each error moves the error path's clock a second on, so no run of them is rapid; there is no server
// whose pure lists an error would clear.
#pragma once

#include "core/common/hooks.h"

#include <cstdint>

namespace fuzzsupport {

inline std::int32_t errorClock = 100000;

// Called at the start of every input: the hooks are filled at start-up, in an order no static here can know.
inline void quietErrors() {
    // Millions of inputs would carry the clock past its range; it starts again, which reads as one rapid error.
    coreHooks.fsClearServerPacks = [] { errorClock = errorClock > 2000000000 ? 100000 : errorClock + 1000; };
    coreHooks.timeMsec = [] { return errorClock; };
}

} // namespace fuzzsupport
