// Where the stand-in renderer shows its frame buffer: on Windows a window of the engine's game-window
// class, on other systems nowhere.
#pragma once

#include "interfaces/renderer_api.h"

#include <cstdint>

// Opens the game window (width x height client area) through the engine's window procedure and instance,
// read from win_wndproc and win_hinstance; nothing when they are missing or the system has no windows.
void GameWindow_Open(const rendererServices_t& services, std::int32_t width, std::int32_t height);
// Shows one frame: width x height pixels, RGBA with red in the low byte.
void GameWindow_Present(const std::uint32_t* pixels, std::int32_t width, std::int32_t height);
void GameWindow_Close();
