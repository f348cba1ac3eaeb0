// Drawing one frame: the renderer frame around the menus, the game view, cinematics, console and debug graph,
// and the few 2D primitives the engine draws itself.
#pragma once

#include "client/renderer.h"

#include <cstdint>

inline constexpr int SCREEN_WIDTH = 640; // the virtual screen of the debug graph and indicators
inline constexpr int SCREEN_HEIGHT = 480;
inline constexpr int SMALL_CHAR_WIDTH = 8;
inline constexpr int SMALL_CHAR_HEIGHT = 16;
inline constexpr int BIG_CHAR_SIZE = 12;
inline constexpr int DEBUG_GRAPH_SAMPLES = 1024;
inline constexpr int MAX_SCREEN_NESTING = 2; // screen updates started from inside a screen field

// The eight colours of '^' codes: black, red, green, yellow, blue, cyan, magenta, white.
extern const float colorTable[8][4];

// Registers the graph variables; screen updates do nothing before this.
void SCR_Init();
// Draws and presents one frame.
void SCR_UpdateScreen();
// Draws one field: 0 mono, 1 left, 2 right.
void SCR_DrawScreenField(std::int32_t stereoFrame);
// Adds a sample to the debug graph.
void SCR_DebugGraph(float value, std::int32_t colour);
void SCR_DrawDebugGraph();
// "RECORDING name: Nk" while a multiplayer demo is recorded.
void SCR_DrawDemoRecording();
// A whole picture, screen pixels.
void SCR_DrawPic(float x, float y, float w, float h, std::int32_t shader);
// One 8x16 console-font character (scaled by the console's adjust); blanks draw nothing.
void SCR_DrawSmallChar(std::int32_t x, std::int32_t y, std::int32_t ch);
// Small characters in a colour; colour codes switch colour unless forceColor is set.
void SCR_DrawSmallStringExt(std::int32_t x, std::int32_t y, const char* text, const float* colour, bool forceColor);
// Characters of size units with a drop shadow.
void SCR_DrawStringExt(std::int32_t x, std::int32_t y, float size, const char* text, const float* colour,
                       bool forceColor);
// SCR_DrawStringExt at size 12 in white with that alpha.
void SCR_DrawBigString(std::int32_t x, std::int32_t y, const char* text, float alpha);
// The visible width of a text: characters outside colour codes.
std::int32_t SCR_VisibleLength(const char* text);
