// The slots whose parts of the library (the navigation world, routing, reachability, movement and the bot AI)
// are not built yet. They answer as the library does with no navigation world loaded and no AI state
// allocated: queries give 0 or empty records, handles are never handed out, loading a map finds no file.
#pragma once

#include <cstdint>

#include "botlib/botlib.h"

void PendingSlots_FillAasGroup(botlib_api_t& api);
void PendingSlots_FillAiGroup(botlib_api_t& api);
// Start-up and shutdown of the navigation world (nothing to build or free yet).
std::int32_t PendingSlots_Setup();
void PendingSlots_Shutdown();
// The navigation frame: nothing to do without a world.
std::int32_t PendingSlots_BeginFrame(float time);
// Loading "maps/<name>.aas": the reader is not built, so the file counts as missing (BLERR_CANNOTOPENAASFILE).
std::int32_t PendingSlots_LoadMap(const char* mapname);
// An entity update with no world loaded: BLERR_NOAASFILE.
std::int32_t PendingSlots_UpdateEntity(std::int32_t ent, const bot_entity_update_t* state);
