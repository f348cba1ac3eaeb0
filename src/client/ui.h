// The engine side of the user-interface module "vuruvo_ui": its start with the interface-version check, its
// stop, the console commands offered to it and its system calls.
#pragma once

#include <cstdint>

// Loads and starts the module; a module that cannot load is fatal, a wrong version a drop error.
void CL_StartUIModule();
// Shuts the module down and forgets it; nothing when none is loaded.
void CL_StopUIModule();
// Offers the current console command to the module; 0 when it is not loaded or did not take it.
std::int32_t CL_UIConsoleCommand();
// The dispatcher of the module's system calls.
std::intptr_t CL_DispatchUITrap(std::intptr_t* args);

// The browser's ping slots and status queries, which the server browser fills; defaults answer 0 and "".
struct clBrowserServices_t {
    std::int32_t (*pingCount)();
    void (*pingClear)(std::int32_t slot);
    void (*pingAddress)(std::int32_t slot, char* buffer, std::int32_t size, std::int32_t* pingTime);
    void (*pingInfo)(std::int32_t slot, char* buffer, std::int32_t size);
    std::int32_t (*updateVisiblePings)(std::int32_t list); // non-zero while pings are pending
    std::int32_t (*serverStatus)(const char* address, char* buffer, std::int32_t size);
};
clBrowserServices_t CL_DefaultBrowserServices();
extern clBrowserServices_t clBrowserServices;
