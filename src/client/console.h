// The in-game console: a ring of character cells holding everything printed, its drop-down view, the notify
// lines over the game, the chat prompt and the console's commands.
#pragma once

#include <cstdint>

inline constexpr int CON_TEXT_SIZE = 196608; // cells
inline constexpr int CON_NOTIFY_TIMES = 4;
inline constexpr std::uint16_t CON_BLANK_CELL = 0x0720; // a space in white

// The console record.
struct console_t {
    std::int32_t initialized;
    std::uint16_t text[CON_TEXT_SIZE]; // low byte the character, high byte the colour 0..7
    std::int32_t current;              // line being written, counted from the start
    std::int32_t x;                    // column of the next character
    std::int32_t display;              // bottom line shown; equals current unless scrolled back
    std::int32_t linewidth;            // characters a line
    std::int32_t totallines;           // CON_TEXT_SIZE / linewidth
    float xadjust;
    float yadjust;
    float displayFrac; // drop-down height, fraction of the screen
    float finalFrac;   // where displayFrac is heading
    std::int32_t vislines;
    std::int32_t times[CON_NOTIFY_TIMES]; // cls.realTime at which each of the last four lines ended; 0 none
    float color[4];
};

extern console_t con;

// Registers the console's variables and commands and empties its input line.
void Con_Init();
// Stores printed text (colour codes, line wrap, notify times); "[skipnotify]" or '*' keeps it off the notify lines.
void Con_PrintToBuffer(const char* text);
// Ends the current line.
void Con_Linefeed(bool skipNotify);
// Follows the video width, keeping the newest lines.
void Con_CheckResize();
// Moves the drop-down towards its target; once a client frame.
void Con_RunConsole(std::int32_t realFrameMsec);
// Draws the console, or the notify lines and chat prompt.
void Con_DrawConsole();
// Draws the console at a fraction of the screen's height.
void Con_DrawSolidConsole(float frac);
// Forgets the notify lines.
void Con_ClearNotify();
// Hides the console at once.
void Con_Close();
