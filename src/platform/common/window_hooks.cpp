// The defaults of the hooks through which the platform's windows reach the client and the sound system:
// nothing held, nothing to complete or remember, no client.
#include "platform/console_field_hooks.h"
#include "platform/game_window_hooks.h"

constinit sysConsoleFieldHooks_t sysConsoleFieldHooks = {
    .complete = [](char*, std::int32_t) {},
    .enter = [](const char*) {},
    .recall = [](std::int32_t, char*, std::int32_t) { return false; },
};

constinit sysGameWindowHooks_t sysGameWindowHooks = {
    .releaseAllKeys = [] {},
    .displaySwitchAllowed = [] { return false; },
    .keyCatchers = [] { return 0; },
    .connectionPhase = [] { return SYS_PHASE_DISCONNECTED; },
    .soundFocusChange = [](bool) {},
};
