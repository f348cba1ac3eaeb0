// The life of the navigation world: set-up at library start-up, map load, the completion that follows a load
// over the next frames, the frame step and shutdown.
#pragma once

#include <cstdint>

// Allocates the entity table, creates the "saveroutingcache" variable and restarts the frame count; 0, or
// BOTERR_LIBRARYNOTSETUP when memory ran out.
std::int32_t AAS_SetupWorld(std::int32_t maxentities);
// Loads "maps/<name>.aas" and returns the world to "loaded" (or "empty" on failure); a null name changes
// nothing and gives 0. Otherwise the error code of the read.
std::int32_t AAS_BeginMap(const char* mapname);
// Reads the entity text and the navigation file of the map; the error code of the read.
std::int32_t AAS_LoadWorldFiles(const char* mapname);
// One frame: stores the time (seconds), finishes a pending load, handles the developer reports and a
// route-cache request; 0.
std::int32_t AAS_BeginFrame(float time);
// Completes a loaded world once its reachabilities and clusters are there, writing the file back when asked.
void AAS_FinishDeferredInit(float time);
// Frees everything a map load built and clears the world record.
void AAS_ShutdownWorld();
// 1 once the loaded world is complete and every query answers.
std::int32_t AAS_WorldReady();
// 1 while a navigation file is loaded.
std::int32_t AAS_WorldLoaded();
// The time of the last frame step, in seconds.
float AAS_CurrentTime();
