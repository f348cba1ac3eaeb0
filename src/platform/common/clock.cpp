// The engine's two millisecond clocks over the system timer. All arithmetic is unsigned, so the timer's wrap
// (every 49.7 days) and the int32 results' wrap (every 24.8 days) only ever show in differences, which stay right.
#include "platform/common/os_layer.h"

#include <atomic>
#include <ctime>

namespace {
struct ClockState {
    std::atomic<sysTimeSource_t> source{nullptr};
    std::atomic<bool> engineLatched{false};
    std::uint32_t engineBase = 0;
    std::atomic<bool> referenceLatched{false};
    std::uint32_t referenceBase = 0;
};
ClockState clocks;

// Latches base on the first call of a clock. Called from the main thread, and from a second thread only
// once the engine clock runs (every queued event is stamped with it after start-up latched it).
std::uint32_t elapsedSince(std::atomic<bool>& latched, std::uint32_t& base, std::uint32_t now) {
    if (!latched.load(std::memory_order_acquire)) {
        base = now;
        latched.store(true, std::memory_order_release);
    }
    return now - base;
}
} // namespace

void Sys_SetTimeSource(sysTimeSource_t source) {
    clocks.source.store(source);
}

std::uint32_t Sys_RawTimerMsec() {
    const sysTimeSource_t source = clocks.source.load();
    return source ? source() : Sys_SystemTimerMsec();
}

std::int32_t Sys_TimeMsec(std::int32_t raw) {
    const std::uint32_t now = Sys_RawTimerMsec();
    const std::uint32_t elapsed = elapsedSince(clocks.engineLatched, clocks.engineBase, now);
    return static_cast<std::int32_t>((raw & 0xff) != 0 ? now : elapsed);
}

std::int32_t Sys_RefTimeMsec() {
    return static_cast<std::int32_t>(elapsedSince(clocks.referenceLatched, clocks.referenceBase, Sys_RawTimerMsec()));
}

void Sys_UnlatchClocks() {
    clocks.engineLatched.store(false);
    clocks.referenceLatched.store(false);
}

bool Sys_LocalTime(std::int64_t seconds, std::tm* fields) {
    const auto moment = static_cast<std::time_t>(seconds);
#ifdef _WIN32
    return localtime_s(fields, &moment) == 0;
#else
    return localtime_r(&moment, fields) != nullptr;
#endif
}
