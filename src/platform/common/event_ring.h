// The platform's event ring, visible to its tests.
#pragma once

#include "platform/sys.h"

#include <cstdint>
#include <mutex>

// Events queued by the platform (and by another thread) and taken by the engine's event loop. The counters
// count events ever queued and taken; they wrap, so only their difference is read.
struct sysEventRing_t {
    systemEvent_t slots[SYS_EVENT_RING_SIZE];
    std::uint32_t head; // events ever queued
    std::uint32_t tail; // events ever taken
    std::mutex lock;    // serialises a queue against a take
};
extern sysEventRing_t sysEventRing;

// Empties the ring (freeing event data) and starts both counters at count; for tests of the wrap.
void Sys_ResetEventRing(std::uint32_t count);
