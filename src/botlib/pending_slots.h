// The slots whose parts of the library (entity linking, area queries beyond the point's area, routing,
// reachability, movement and the bot AI) are not built yet. They answer as the library does before its
// navigation world is ready and with no AI state allocated: queries give 0, handles are never handed out.
// Loading a map reads and checks the navigation file for real.
#pragma once

#include <cstdint>

#include "botlib/botlib.h"

void PendingSlots_FillAasGroup(botlib_api_t& api);
void PendingSlots_FillAiGroup(botlib_api_t& api);
// Start-up and shutdown of the navigation world (shutdown forgets the loaded file).
std::int32_t PendingSlots_Setup();
void PendingSlots_Shutdown();
// The navigation frame: the time, the developer reports and the route-cache request (acknowledged only).
std::int32_t PendingSlots_BeginFrame(float time);
// Loads and checks "maps/<name>.aas"; the deferred initialisation that would follow is not built, so the
// world never becomes ready.
std::int32_t PendingSlots_LoadMap(const char* mapname);
// BLERR_NOAASFILE with no world loaded; otherwise accepted (entity linking is not built).
std::int32_t PendingSlots_UpdateEntity(std::int32_t ent, const bot_entity_update_t* state);
