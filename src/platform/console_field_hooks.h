// What the system console window's input line borrows from the client console above it. The client fills
// this at start-up; until then, and on a dedicated server, Tab completes nothing.
#pragma once

#include <cstdint>

struct sysConsoleFieldHooks_t {
    // Completes a command line in place; line holds at most size bytes, terminator included.
    void (*complete)(char* line, std::int32_t size);
};

extern sysConsoleFieldHooks_t sysConsoleFieldHooks;
