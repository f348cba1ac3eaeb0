// The smallest user interface: a main menu backdrop while disconnected and a loading bar while a level loads.
// It knows the engine only through src/interfaces.
#include "../module_export.h"
#include "interfaces/ui_module.h"

#include <cstdarg>
#include <cstdint>

namespace {

using sample::Word;

// The connection phases the menus tell apart (the client's numbering).
constexpr std::int32_t PHASE_DISCONNECTED = 1;

struct Ui {
    // Null until dllEntry stores the engine's entry, and Trap calls it unchecked, so dllEntry must
    // run before any vmMain command that traps.
    sample::systemCall_t engine = nullptr;
    std::int32_t white = 0;
    std::int32_t menu = 0;
};
Ui ui;

template <class... A>
std::intptr_t Trap(UiTrap number, A... args) {
    return ui.engine(static_cast<std::intptr_t>(number), Word(args)...);
}

void Picture(float x, float y, float w, float h, const float* colour) {
    Trap(UiTrap::SetColor, colour);
    Trap(UiTrap::DrawStretchPic, x, y, w, h, 0.0f, 0.0f, 1.0f, 1.0f, 0, ui.white);
    // The renderer takes a null colour as white, so the tint does not leak into later drawing.
    Trap(UiTrap::SetColor, static_cast<const float*>(nullptr));
}

std::int32_t Phase() {
    // Static, so it starts zeroed and every call overwrites the same copy.
    static uiClientInfo_t info;
    Trap(UiTrap::ClientInfo, &info);
    return info.connState;
}

void Draw() {
    // The menu flag is tested first, which spares the engine call while no menu is up.
    if (ui.menu == 0 || Phase() != PHASE_DISCONNECTED) {
        return;
    }
    static constexpr float backdrop[4] = {0.1f, 0.1f, 0.3f, 1.0f};
    static constexpr float title[4] = {0.9f, 0.7f, 0.2f, 1.0f};
    Picture(0, 0, 640, 480, backdrop);
    Picture(120, 60, 400, 40, title);
}

void DrawLoading(std::int32_t overGame) {
    static constexpr float bar[4] = {0.2f, 0.8f, 0.3f, 1.0f};
    // Centred on a 640-wide screen: 170 + 300 + 170. Over a running game it sits low, at 440
    // instead of 240.
    Picture(170, overGame != 0 ? 440.0f : 240.0f, 300, 12, bar);
}

} // namespace

VV_EXPORT void dllEntry(sample::systemCall_t systemCall) {
    ui.engine = systemCall;
}

VV_EXPORT std::intptr_t vmMain(std::intptr_t command, ...) {
    va_list args;
    va_start(args, command);
    // Read before the switch, so callers must pass a word after the command even where it is
    // ignored.
    const auto a0 = static_cast<std::int32_t>(va_arg(args, std::intptr_t));
    va_end(args);
    switch (static_cast<uiModuleCommand_t>(command)) {
    case UIC_GET_VERSION: return UI_API_VERSION;
    case UIC_STARTUP: ui.white = static_cast<std::int32_t>(Trap(UiTrap::RegisterShaderNoMip, "white")); return 0;
    case UIC_SHOW_MENU: ui.menu = a0; return 0;
    case UIC_DRAW: Draw(); return 0;
    // Same condition as Draw, so 1 is returned just when the full 640 by 480 backdrop would be
    // painted.
    case UIC_COVERS_SCREEN: return ui.menu != 0 && Phase() == PHASE_DISCONNECTED ? 1 : 0;
    case UIC_DRAW_LOADING: DrawLoading(a0); return 0;
    case UIC_SHUTDOWN:
    case UIC_KEY:
    case UIC_MOUSE_MOVE:
    case UIC_COMMAND:
    case UIC_AFTER_DRAW:
    default: return 0;
    }
}
