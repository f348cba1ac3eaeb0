// Seed: the POSIX clock, console and fatal exit.
#include "platform/sys.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

std::int32_t Sys_TimeMsec() {
    using namespace std::chrono;
    static const steady_clock::time_point base = steady_clock::now();
    return static_cast<std::int32_t>(duration_cast<milliseconds>(steady_clock::now() - base).count());
}

void Sys_FatalError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::exit(1);
}

void Sys_ConsoleWindowPrint(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Seed: never low, until the platform layer measures it.
bool Sys_IsLowMemory() {
    return false;
}
