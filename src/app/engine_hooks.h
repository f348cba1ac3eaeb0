// Connects the engine core to the subsystems above it; main() calls this before Com_Startup.
#pragma once

// Fills coreHooks with every subsystem this program links.
void App_InstallEngineHooks();
