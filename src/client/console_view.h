// Which lines of the console's text are on screen.
#pragma once

#include <cstdint>

struct consoleView_t {
    std::int32_t current;    // line being written
    std::int32_t display;    // bottom line shown; equals current unless scrolled back
    std::int32_t totalLines; // lines the buffer holds
};

extern consoleView_t consoleView;
