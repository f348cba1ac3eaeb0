// What the parts of the movement share: its settings, the state table, the operations every travel step uses
// and the steps themselves.
#pragma once

#include <cstdint>

#include "botlib/aas/aas_world.h"
#include "botlib/ai/bot_move.h"
#include "core/common/mathlib.h"

// The ten values the movement reads, from library variables at map load.
struct bot_move_settings_t {
    float stepheight;              // "phys_maxstep", units
    float barrierheight;           // "phys_maxbarrier", units
    float gravity;                 // "phys_gravity", units per second squared
    std::int32_t rocketjumpweapon; // "move_rocketjumpweapon"
    std::int32_t altjumpweapon;    // "move_altjumpweapon"
    std::int32_t grappleweapon;    // "move_grappleweapon"
    std::int32_t missiletype;      // "move_missiletype": entity type of a flying grapple hook
    std::int32_t offhandgrapple;   // "move_offhandgrapple": 0 fires the grapple as a weapon
    char grappleon[64];            // "move_grappleon": command that throws an off-hand grapple
    char grappleoff[64];           // "move_grappleoff": command that releases it
};

inline constexpr std::int32_t MAX_MOVERMODELS = 256;

// The movement's state: the move states by handle, the mover kinds by inline model and the settings.
struct botMoveGlobals_t {
    bot_motion_state_t* states[MAX_MOVESTATES + 1]; // index 0 unused
    std::int32_t moverkinds[MAX_MOVERMODELS];
    bot_move_settings_t settings;
};

extern botMoveGlobals_t botMoveGlobals;

// Host trace masks.
inline constexpr std::int32_t MOVEMASK_SOLIDCLIP_BODY = 0x111; // solid, player clip and bodies
inline constexpr std::int32_t MOVEMASK_SOLIDCLIP = 0x11;       // solid and player clip
inline constexpr std::int32_t MOVEMASK_SOLID = 0x1;
// Entity numbers a host trace reports when it hit no entity.
inline constexpr std::int32_t HOSTTRACE_WORLD = 1022;
inline constexpr std::int32_t HOSTTRACE_NOTHING = 1023;
inline constexpr std::int32_t CONTENTS_HOST_WATER = 0x4;

// The state of a handle, or null after printing why (out of range, or free).
bot_motion_state_t* BotMove_StateOf(std::int32_t handle);
// The mover kind of a model number; 0 for numbers outside 0..255.
std::int32_t BotMove_MoverKindOfModel(std::int32_t modelnum);
// 1 when the area number names an area of the loaded world.
bool BotMove_ValidArea(std::int32_t areanum);

// Shared operations.
void BotMove_CheckBlocked(const bot_motion_state_t& ms, const float3_t& dir, std::int32_t checkbottom,
                          bot_move_outcome_t& result);
std::int32_t BotMove_CheckBarrierJump(bot_motion_state_t& ms, const float3_t& dir, float speed);
float BotMove_GapDistance(const float3_t& origin, const float3_t& hordir, std::int32_t entnum);
std::int32_t BotMove_AirControl(const float3_t& origin, const float3_t& velocity, const float3_t& goal, float3_t& dir,
                                float& speed);
float BotMove_AngleDiff(float a, float b);
float BotMove_DistanceFromLineSquared(const float3_t& p, const float3_t& lp1, const float3_t& lp2);
float BotMove_ReachabilityTime(const aas_reachability_t& reach);
std::int32_t BotMove_OnTopOfEntity(const bot_motion_state_t& ms);
std::int32_t BotMove_OnMover(const float3_t& origin, std::int32_t entnum, const aas_reachability_t& reach);
void BotMove_MoverBottomCenter(const aas_reachability_t& reach, float3_t& bottomcenter);
std::int32_t BotMove_MoverDown(const aas_reachability_t& reach);
void BotFuncBobStartEnd(const aas_reachability_t& reach, float3_t& start, float3_t& end, float3_t& origin);
void BotMove_ResetGrapple(bot_motion_state_t& ms);
std::int32_t BotMove_GrappleState(const bot_motion_state_t& ms, const aas_reachability_t& reach);
// A random number in -1..1 from the library's 15-bit generator.
float BotMove_CRandom();

// Area lookups of the queries, used by the move towards a goal.
std::int32_t BotMove_FuzzyPointArea(const float3_t& origin);
std::int32_t BotMove_Visible(const float3_t& eye, const float3_t& target, std::int32_t passent);

// The avoided-reachability entry a choice skips.
struct bot_avoid_reach_t {
    std::int32_t reachnum;
    float until;
    std::int32_t tries;
};

// The cheapest reachability from the area towards the goal area, 0 when none; flagsOut (may be null) gains
// OUTCOMEFLAG_AVOIDSPOT when an avoid spot ruled one out.
std::int32_t BotMove_ReachabilityToGoal(const float3_t& origin, std::int32_t areanum, std::int32_t lastgoalareanum,
                                        std::int32_t lastareanum, const bot_avoid_reach_t& avoid,
                                        const bot_goal_spec_t& goal, std::int32_t travelflags,
                                        const bot_avoid_spot_t* spots, std::int32_t numspots, std::int32_t* flagsOut);

// One travel step: starts from a cleared outcome and returns it. Null for kinds without such a step.
using botTravelStep_t = bot_move_outcome_t (*)(bot_motion_state_t& ms, const aas_reachability_t& reach);
botTravelStep_t BotMove_GroundStep(std::int32_t kind);
botTravelStep_t BotMove_AirStep(std::int32_t kind);
