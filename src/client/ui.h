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
