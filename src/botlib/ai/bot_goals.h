// Bot goals: per bot a goal state with a small stack of goals, goals to avoid for a while, and item weights;
// and the map's fixed goals, named locations and camp spots, collected at each map load. The library has no
// item configuration, so no level item ever exists: item choices find none and item lookups fail.
#pragma once

#include <cstdint>

#include "botlib/ai/bot_goal.h"
#include "botlib/botlib.h"

// Goal state handles 1..MAX_GOALSTATES; 0 is none.
inline constexpr std::int32_t MAX_GOALSTATES = 64;
// Goals a stack holds (slots 1..MAX_GOALSTACK - 1; slot 0 stays empty), and avoided goal numbers.
inline constexpr std::int32_t MAX_GOALSTACK = 8;
inline constexpr std::int32_t MAX_AVOIDGOALS = 256;
// The largest level-item pool "max_levelitems" may ask for.
inline constexpr std::int32_t MAX_LEVELITEMS_LIMIT = 65536;

// Slots 75-103 (see the table of functions). Times are library seconds.
void BotGoal_ClearState(std::int32_t goalstate);
void BotGoal_ClearAvoidList(std::int32_t goalstate);
void BotGoal_UnAvoid(std::int32_t goalstate, std::int32_t number);
void BotGoal_Push(std::int32_t goalstate, const bot_goal_spec_t* goal);
void BotGoal_Pop(std::int32_t goalstate);
void BotGoal_ClearStack(std::int32_t goalstate);
void BotGoal_LogAvoidList(std::int32_t goalstate);
void BotGoal_LogStack(std::int32_t goalstate);
void BotGoal_ItemName(std::int32_t number, char* name, std::int32_t size);
std::int32_t BotGoal_Top(std::int32_t goalstate, bot_goal_spec_t* goal);
std::int32_t BotGoal_BelowTop(std::int32_t goalstate, bot_goal_spec_t* goal);
std::int32_t BotGoal_PickLongTermItem(std::int32_t goalstate, const float3_t* origin, const std::int32_t* inventory,
                                      std::int32_t travelflags);
std::int32_t BotGoal_PickNearbyItem(std::int32_t goalstate, const float3_t* origin, const std::int32_t* inventory,
                                    std::int32_t travelflags, const bot_goal_spec_t* ltg, float maxtime);
// 1 when a body of the normal presence box at the origin touches the goal's box.
std::int32_t BotGoal_Touches(const float3_t* origin, const bot_goal_spec_t* goal);
// 1 when an item goal's centre is in sight of the eye but its entity has not been updated for half a second.
std::int32_t BotGoal_VisibleButMissing(std::int32_t viewer, const float3_t* eye, const float3_t* viewangles,
                                       const bot_goal_spec_t* goal);
std::int32_t BotGoal_LevelItemByName(std::int32_t number, const char* name, bot_goal_spec_t* goal);
// The goal of the camp spot at position max(num, 0) of the list, and that position + 1; 0 past the end.
std::int32_t BotGoal_CampSpotAt(std::int32_t num, bot_goal_spec_t* goal);
// 1 and the goal of the first map location of the name (case-insensitive), else 0.
std::int32_t BotGoal_MapLocationByName(const char* name, bot_goal_spec_t* goal);
float BotGoal_AvoidTimeLeft(std::int32_t goalstate, std::int32_t number);
void BotGoal_AvoidFor(std::int32_t goalstate, std::int32_t number, float avoidtime);
// Collects the map locations and camp spots from the map's entities and prepares the level-item pool.
void BotGoal_BuildLevelItems();
void BotGoal_TrackEntityItems();
// Always BOTERR_ITEMWEIGHTS (there is no item configuration); weights that load stay in the state.
std::int32_t BotGoal_ReadItemWeights(std::int32_t goalstate, const char* filename);
void BotGoal_ReleaseItemWeights(std::int32_t goalstate);
void BotGoal_CrossItemWeights(std::int32_t parent1, std::int32_t parent2, std::int32_t child);
void BotGoal_MutateItemWeights(std::int32_t goalstate, float range);
std::int32_t BotGoal_NewState(std::int32_t client);
void BotGoal_DropState(std::int32_t goalstate);
// Frees the map goals, the level-item pool and every goal state.
void BotGoal_Shutdown();
// Frees the map locations, camp spots and the level-item pool.
void BotGoal_FreeMapGoals();

// Fills the goal slots 75-103.
void BotGoal_FillApi(botlib_api_t& api);
