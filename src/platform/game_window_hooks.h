// What the game window and the input devices need from the layers above the platform: the client's keys,
// key catchers and connection phase, and the sound device's focus. The app fills it; the defaults do nothing, so
// the platform links and is tested alone.
#pragma once

#include <cstdint>

// The client's key catchers and connection phases the mouse looks at, numbered as the client numbers them.
inline constexpr std::int32_t SYS_CATCH_CONSOLE = 1;
inline constexpr std::int32_t SYS_CATCH_UI = 2;
inline constexpr std::int32_t SYS_PHASE_DISCONNECTED = 1;
inline constexpr std::int32_t SYS_PHASE_IN_GAME = 8;

struct sysGameWindowHooks_t {
    void (*releaseAllKeys)(); // every held key up, as on losing the focus
    // True while the client's connection phase is CP_DISCONNECTED or CP_CONNECTED, the phases in which
    // Alt+Enter may switch the display mode; false without a client.
    bool (*displaySwitchAllowed)();
    std::int32_t (*keyCatchers)();          // SYS_CATCH_ bits; 0 without a client
    std::int32_t (*connectionPhase)();      // SYS_PHASE_ numbers; disconnected without a client
    void (*soundFocusChange)(bool focused); // the sound device follows the focus
};

extern sysGameWindowHooks_t sysGameWindowHooks;
