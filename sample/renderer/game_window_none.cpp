// Without a window system the frame buffer stays in memory.
#include "game_window.h"

void GameWindow_Open(const rendererServices_t&, std::int32_t, std::int32_t) {}
void GameWindow_Present(const std::uint32_t*, std::int32_t, std::int32_t) {}
void GameWindow_Close() {}
