// What the system console window's input line borrows from the client console above it: its edit line, its
// history of entered lines and its completion. The program fills this at start-up; until then the window
// keeps no history and Tab completes nothing.
#pragma once

#include <cstdint>

struct sysConsoleFieldHooks_t {
    // Completes a command line in place; line holds at most size bytes, terminator included.
    void (*complete)(char* line, std::int32_t size);
    // An entered line (at most 255 characters are kept) goes into the edit line and the history's next slot.
    void (*enter)(const char* line);
    // One step back (step < 0) or forward through the history; true, with the line now in the edit line
    // copied into line (size bytes, terminator included), when the step was taken.
    bool (*recall)(std::int32_t step, char* line, std::int32_t size);
};

extern sysConsoleFieldHooks_t sysConsoleFieldHooks;
