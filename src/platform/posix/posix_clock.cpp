// The system timer of the POSIX host: a monotonic clock in ms, cut to 32 bits as the Windows timer is.
#include "platform/common/os_layer.h"

#include <time.h>

std::uint32_t Sys_SystemTimerMsec() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}
