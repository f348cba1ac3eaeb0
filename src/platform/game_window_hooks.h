// What the game window's procedure needs from the layers above the platform: the client's keys and
// connection phase, the mouse, and the sound device's focus. The app fills it; the defaults do nothing, so
// the platform links and is tested alone.
#pragma once

#include <cstdint>

// Mouse button bits handed to mouseButtons: one per button, left first.
enum mouseButtonBit_t : std::int32_t {
    MOUSE_BUTTON_LEFT = 1,
    MOUSE_BUTTON_RIGHT = 2,
    MOUSE_BUTTON_MIDDLE = 4,
    MOUSE_BUTTON_X1 = 8,
    MOUSE_BUTTON_X2 = 16,
};

struct sysGameWindowHooks_t {
    void (*releaseAllKeys)(); // every held key up, as on losing the focus
    // True while the client's connection phase is CP_DISCONNECTED or CP_CONNECTED, the phases in which
    // Alt+Enter may switch the display mode; false without a client.
    bool (*displaySwitchAllowed)();
    void (*setAppActive)(bool active);       // input follows the application's activity
    void (*mouseButtons)(std::int32_t bits); // the buttons held now, as mouseButtonBit_t bits
    void (*soundFocusChange)(bool focused);  // the sound device follows the focus
};

extern sysGameWindowHooks_t sysGameWindowHooks;
