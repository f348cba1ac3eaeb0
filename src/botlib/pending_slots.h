// The slots whose parts of the library (routing,
// reachability, movement prediction, movement and the bot AI) are not built yet. They answer as the library does before
// its navigation world is ready and with no AI state allocated: queries give 0, handles are never handed out.
#pragma once

#include <cstdint>

#include "botlib/aas/aas_sweep.h"
#include "botlib/botlib.h"

void PendingSlots_FillAasGroup(botlib_api_t& api);
void PendingSlots_FillAiGroup(botlib_api_t& api);

// Placeholders for the routing, reachability and movement-prediction operations the movement calls, until
// those parts of the library land. Table reads answer from the loaded world; routing answers "unreachable" and
// prediction "no prediction", as a world without routing tables would.
struct aas_reachability_t;

// Number of reachabilities leaving an area; 0 for a bad area.
std::int32_t AAS_AreaReachability(std::int32_t areanum);
// The reachability after reachnum among those leaving the area (0 starts), 0 at the end.
std::int32_t AAS_NextAreaReachability(std::int32_t areanum, std::int32_t reachnum);
// The next elevator or bobbing-platform reachability of the model after reachnum (<= 0 starts), 0 when none.
std::int32_t AAS_NextMoverReachability(std::int32_t reachnum, std::int32_t modelnum);
// Copies a reachability; zeros when out of range.
void AAS_CopyReachability(std::int32_t reachnum, aas_reachability_t* reach);
// The travel flag of a travel type word.
std::int32_t AAS_TravelFlagOfType(std::int32_t traveltype);
// The travel flags an area's contents add.
std::int32_t AAS_AreaTravelFlagSet(std::int32_t areanum);
// Travel time (hundredths of a second) from the origin in the area to the goal area; 0 when unreachable.
std::int32_t AAS_GoalAreaTravelTime(std::int32_t areanum, const float3_t* origin, std::int32_t goalareanum,
                                    std::int32_t travelflags);

// Result of a movement prediction (84 bytes).
struct aas_motion_forecast_t {
    float3_t endpos;
    std::int32_t endarea;
    float3_t velocity;
    aas_sweep_t sweep;
    std::int32_t presencetype;
    std::int32_t stopevent;
    std::int32_t endcontents;
    float time;
    std::int32_t frames;
};
static_assert(sizeof(aas_motion_forecast_t) == 84);

// Stop events of a prediction.
enum aasMoveStop_t : std::int32_t {
    MOVESTOP_GROUND = 0x1,
    MOVESTOP_LEFTGROUND = 0x2,
    MOVESTOP_WATER = 0x4,
    MOVESTOP_SLIME = 0x8,
    MOVESTOP_LAVA = 0x10,
    MOVESTOP_FALLDAMAGE = 0x20,
};

std::int32_t AAS_PredictMovementNoHitBox(aas_motion_forecast_t* move, std::int32_t entnum, const float3_t* origin,
                                         std::int32_t presencetype, std::int32_t onground, const float3_t* velocity,
                                         const float3_t* cmdmove, std::int32_t cmdframes, std::int32_t maxframes,
                                         float frametime, std::int32_t stopevent, std::int32_t stopareanum,
                                         std::int32_t visualize);
// 1 when the presence box at the origin stands on walkable ground.
std::int32_t AAS_StandsOnGround(const float3_t& origin, std::int32_t presencetype, std::int32_t passent);
// 1 when the origin touches a ladder face.
std::int32_t AAS_TouchingLadder(const float3_t& origin);
// 1 when the host contents 2 units below the origin hold lava, water or slime.
std::int32_t AAS_OriginInLiquid(const float3_t* origin);
// 1 and the horizontal speed that carries a jump of upward speed zvel from start to end; else 0 and the
// largest speed.
std::int32_t AAS_JumpHorizontalSpeed(float zvel, const float3_t& start, const float3_t& end, float* speed);
// The point a jump reachability's run-up starts from.
void AAS_JumpRunUpStart(const aas_reachability_t& reach, float3_t* runstart);
