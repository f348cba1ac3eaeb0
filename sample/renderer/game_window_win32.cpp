// The game window on Windows: registered with the engine's own window procedure, so that the engine sees
// its keys, mouse and focus; each frame is copied in with GDI.
#include "game_window.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

namespace {
constexpr const char* WINDOW_CLASS = "Vuruvo Vant";
constexpr const char* WINDOW_TITLE = "Vuruvo Vant";

// The one game window. A null handle means that none is open; instance is kept because
// unregistering the class needs it.
struct window_t {
    HWND handle = nullptr;
    HINSTANCE instance = nullptr;
    // Kept between frames so that its memory is reused while the size stays the same.
    std::vector<std::uint32_t> converted;
};
window_t window;

// Reads the variable's text as a decimal number. Null text, or text that does not start with a
// number, gives 0, which the caller treats as missing.
std::intptr_t addressOf(const rendererServices_t& services, const char* name) {
    const char* text = services.cvarTextOf(name);
    return text != nullptr ? static_cast<std::intptr_t>(std::strtoll(text, nullptr, 10)) : 0;
}
} // namespace

void GameWindow_Open(const rendererServices_t& services, std::int32_t width, std::int32_t height) {
    // Opening again has no effect until GameWindow_Close has cleared the handle.
    if (window.handle != nullptr) {
        return;
    }
    // The engine publishes its window procedure and instance as numbers in these two variables.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const auto procedure = reinterpret_cast<WNDPROC>(addressOf(services, "win_wndproc"));
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const auto instance = reinterpret_cast<HINSTANCE>(addressOf(services, "win_hinstance"));
    if (procedure == nullptr || instance == nullptr) {
        return;
    }
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.lpszClassName = WINDOW_CLASS;
    RegisterClassA(&windowClass);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
    // The requested size is that of the client area, so the rectangle is widened by border and
    // caption. Its left and top become negative, which is why the window's size is taken as a
    // difference.
    RECT rect{0, 0, width, height};
    AdjustWindowRect(&rect, style, FALSE);
    const std::int32_t x = services.cvarIntegerOf("vid_xpos");
    const std::int32_t y = services.cvarIntegerOf("vid_ypos");
    window.handle = CreateWindowExA(0, WINDOW_CLASS, WINDOW_TITLE, style, x, y, rect.right - rect.left,
                                    rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
    if (window.handle == nullptr) {
        // Removes the class again, so that a later attempt can register it anew.
        UnregisterClassA(WINDOW_CLASS, instance);
        return;
    }
    window.instance = instance;
    ShowWindow(window.handle, SW_SHOWNORMAL);
    SetForegroundWindow(window.handle);
    SetFocus(window.handle);
}

void GameWindow_Present(const std::uint32_t* pixels, std::int32_t width, std::int32_t height) {
    // The window can be destroyed without GameWindow_Close, leaving a handle that no longer names
    // a window; the frame is then skipped.
    if (window.handle == nullptr || !IsWindow(window.handle)) {
        return;
    }
    // GDI wants blue in the low byte.
    window.converted.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < window.converted.size(); ++i) {
        const std::uint32_t p = pixels[i];
        // Swaps red and blue and keeps green and the high byte: 0xFF112233 becomes 0xFF332211.
        window.converted[i] = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(window.handle);
    StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, window.converted.data(), &info, DIB_RGB_COLORS,
                  SRCCOPY);
    // Each GetDC needs its release, or device contexts would pile up frame by frame.
    ReleaseDC(window.handle, dc);
}

void GameWindow_Close() {
    if (window.handle != nullptr) {
        // The window must go first, since a class cannot be unregistered while a window of it
        // exists. Windows lets only the thread that created the window destroy it.
        DestroyWindow(window.handle);
        UnregisterClassA(WINDOW_CLASS, window.instance);
        window.handle = nullptr;
    }
}
