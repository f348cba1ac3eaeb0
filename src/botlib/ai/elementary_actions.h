// Elementary actions: what a bot does in one frame, collected per client and fetched by the game module.
#pragma once

#include <cstdint>

#include "botlib/botlib.h"

// Creates the cleared table of maxclients records; 0 on success, BOTERR_LIBRARYNOTSETUP when it cannot be made.
std::int32_t BotInput_Setup(std::int32_t maxclients);
// Frees the table; every later call is ignored until the next set-up.
void BotInput_Shutdown();
// Runs a text command for the bot's client through the host (slot 22); ignored for a client outside the table.
void BotInput_Command(std::int32_t client, const char* command);
// Sets bit 19 (0x80000); used by the movement, not exported.
void BotInput_FlagBit19(std::int32_t client);
// Fills the elementary-action slots 22-47 of the table.
void BotInput_FillApi(botlib_api_t& api);
