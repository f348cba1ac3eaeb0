// Bot weapons: per bot a weapon state holding the weapon weights. The library has no weapon configuration, so
// no fight weapon is ever chosen and no weapon description exists.
#pragma once

#include <cstdint>

#include "botlib/botlib.h"

// Weapon state handles 1..MAX_WEAPONSTATES; 0 is none.
inline constexpr std::int32_t MAX_WEAPONSTATES = 64;

// Slots 116-121 (see the table of functions).
std::int32_t BotWeap_PickFightWeapon(std::int32_t weaponstate, const std::int32_t* inventory);
void BotWeap_Describe(std::int32_t weaponstate, std::int32_t weapon, bot_weaponinfo_t* info);
// BOTERR_WEAPONWEIGHTS for a bad handle or file; else BOTERR_NOWEAPONCONFIG, the weights kept.
std::int32_t BotWeap_ReadWeights(std::int32_t weaponstate, const char* filename);
std::int32_t BotWeap_NewState();
void BotWeap_DropState(std::int32_t weaponstate);
void BotWeap_ClearState(std::int32_t weaponstate);
// Drops every weapon state.
void BotWeap_Shutdown();

// Fills the weapon slots 116-121.
void BotWeap_FillApi(botlib_api_t& api);
