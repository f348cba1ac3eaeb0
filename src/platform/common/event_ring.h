// The platform's event ring, visible to its tests.
#pragma once

#include "platform/sys.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <thread>

// Events queued by the platform (and by another thread) and taken by the engine's event loop. The counters
// count events ever queued and taken; they wrap, so only their difference is read.
struct sysEventRing_t {
    systemEvent_t slots[SYS_EVENT_RING_SIZE];
    std::uint32_t head; // events ever queued
    std::uint32_t tail; // events ever taken
    std::mutex lock;    // serialises a queue against a take
    // The thread that takes events. An overflow on another thread (a device's) leaves its message and the
    // dropped event's data to this one, since printing and freeing are not for device threads.
    std::thread::id engineThread;
    std::int32_t deferredOverflows;                      // overflow messages owed
    std::array<void*, SYS_EVENT_RING_SIZE> deferredData; // dropped events' data owed a free
    std::int32_t deferredDataCount;
};
extern sysEventRing_t sysEventRing;

// Makes the calling thread the one that takes events (the platform's start-up does this).
void Sys_AdoptEventThread();
// Empties the ring (freeing event data) and starts both counters at count; for tests of the wrap.
void Sys_ResetEventRing(std::uint32_t count);
