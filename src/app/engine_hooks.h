// Connects the engine core to the subsystems above it; main() calls this before Com_Startup.
#pragma once

// Fills coreHooks with every subsystem this program links.
void App_InstallEngineHooks();
// Fills the collision world's services: the random map generator and the terrain images.
void App_InstallWorldServices();
// Fills the terrain's, the automap's and decoration's image services with the renderer's image slots.
void App_InstallTerrainImages();
// Fills the services the client's modules reach above the client (random map, script reader, decoration).
void App_InstallClientModuleServices();
// The sound system's calls up into the client and the file system's into sound (part of the above).
void App_InstallSoundHooks();
