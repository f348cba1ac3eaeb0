// The movement physics the library assumes of a player, and a frame-by-frame prediction of a player box on
// the navigation world: where it lands, falls, swims or stops. Distances in map units, speeds in units per
// second, accelerations in the engine's acceleration factors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "botlib/aas/aas_sweep.h"
#include "botlib/aas/aas_world.h"
#include "botlib/botlib.h"
#include "core/common/mathlib.h"

// The physics settings, read from the library variables of the same names at every map load.
struct aas_physics_settings_t {
    float phys_friction;
    float phys_stopspeed;
    float phys_gravity;
    float phys_waterfriction;
    float phys_watergravity;
    float phys_maxvelocity;
    float phys_maxwalkvelocity;
    float phys_maxcrouchvelocity;
    float phys_maxswimvelocity;
    float phys_walkaccelerate;
    float phys_airaccelerate;
    float phys_swimaccelerate;
    float phys_maxstep;
    float phys_maxsteepness;
    float phys_maxwaterjump;
    float phys_maxbarrier;
    float phys_jumpvel;
    float phys_falldelta5;
    float phys_falldelta10;
    // travel-time additions of the link builders
    float rs_waterjump;
    float rs_teleport;
    float rs_barrierjump;
    float rs_startcrouch;
    float rs_startgrapple;
    float rs_startwalkoffledge;
    float rs_startjump;
    float rs_rocketjump;
    float rs_hvtjump;
    float rs_jumppad;
    float rs_aircontrolledjumppad;
    float rs_funcbob;
    float rs_startelevator;
    float rs_falldamage5;
    float rs_falldamage10;
    float rs_maxfallheight;
    float rs_maxjumpfallheight;
};

// The library's one settings record; valid after the first map load.
extern aas_physics_settings_t aassettings;

// Events that end a prediction: bits of the caller's set and of the result.
enum aas_move_stop_event : std::int32_t {
    MOVESTOP_GROUND = 0x1,         // on ground after a frame
    MOVESTOP_LEFTGROUND = 0x2,     // not on ground after a frame
    MOVESTOP_WATER = 0x4,          // entered water
    MOVESTOP_SLIME = 0x8,          // entered slime
    MOVESTOP_LAVA = 0x10,          // entered lava
    MOVESTOP_FALLDAMAGE = 0x20,    // hit a plane hard enough to be hurt
    MOVESTOP_GAP = 0x40,           // in the air over a drop deeper than a step
    MOVESTOP_JUMPPAD = 0x80,       // crossed into a jump pad area (not in frame 0)
    MOVESTOP_TELEPORTER = 0x100,   // crossed into a teleporter area
    MOVESTOP_STOPAREA = 0x200,     // crossed into the given stop area
    MOVESTOP_GROUNDINAREA = 0x400, // landed on a walkable plane above the stop area
    MOVESTOP_HITBOX = 0x800,       // entered the given hit box
    MOVESTOP_CLUSTERPORTAL = 0x1000,
};

// The outcome of a prediction (84 bytes, handed to the game module).
struct aas_motion_forecast_t {
    float3_t endpos;
    std::int32_t endarea;
    float3_t velocity; // units per second at the end
    aas_sweep_t sweep; // the last sweep
    std::int32_t presencetype;
    std::int32_t stopevent;   // one MOVESTOP_ bit, 0 when the frames ran out
    std::int32_t endcontents; // host contents, set only by the liquid stops
    float time;               // frames x frame time, seconds
    std::int32_t frames;      // the 0-based frame in which the prediction stopped
};
static_assert(sizeof(aas_motion_forecast_t) == AAS_MOTION_FORECAST_BYTES);
static_assert(offsetof(aas_motion_forecast_t, sweep) == 28 && offsetof(aas_motion_forecast_t, presencetype) == 64);
static_assert(offsetof(aas_motion_forecast_t, frames) == 80);

// Reads the settings record from the library variables (defaults where unset).
void AAS_ReadPhysicsSettings();

// Simulates a player box from origin for up to maxframes frames of frametime seconds (<= 0 means 0.1). cmdmove
// is the wish velocity: x, y horizontal, z > 1 jumps, z < -300 crouches; it applies for cmdframes frames. The
// prediction ends at the first event of stopevent, when the frames run out, or (result 0, record cleared)
// when a frame needs more than 20 sweeps. passent is ignored by the sweeps (-1 ignores nothing).
std::int32_t PredictMovement(aas_motion_forecast_t* move, std::int32_t passent, const float3_t& origin,
                             std::int32_t presencetype, std::int32_t onground, const float3_t& velocity,
                             const float3_t& cmdmove, std::int32_t cmdframes, std::int32_t maxframes, float frametime,
                             std::int32_t stopevent, std::int32_t stopareanum, const float3_t& hitmins,
                             const float3_t& hitmaxs, std::int32_t visualize);
// PredictMovement without a hit box (MOVESTOP_HITBOX never fires); slot 21. Null pointers or no world give 0;
// at most 1024 frames are simulated.
std::int32_t AAS_PredictMovementNoHitBox(aas_motion_forecast_t* move, std::int32_t passent, const float3_t* origin,
                                         std::int32_t presencetype, std::int32_t onground, const float3_t* velocity,
                                         const float3_t* cmdmove, std::int32_t cmdframes, std::int32_t maxframes,
                                         float frametime, std::int32_t stopevent, std::int32_t stopareanum,
                                         std::int32_t visualize);
// PredictMovement that stops only on entering the box (absolute mins, maxs).
std::int32_t AAS_PredictMovementHitBox(aas_motion_forecast_t* move, std::int32_t passent, const float3_t& origin,
                                       std::int32_t presencetype, std::int32_t onground, const float3_t& velocity,
                                       const float3_t& cmdmove, std::int32_t cmdframes, std::int32_t maxframes,
                                       float frametime, const float3_t& hitmins, const float3_t& hitmaxs,
                                       std::int32_t visualize);

// 1 when the box of the presence kind at origin stands on a walkable plane at most 10 units below.
std::int32_t AAS_StandsOnGround(const float3_t& origin, std::int32_t presencetype, std::int32_t passent);
// 1 when the origin is within 3 units of a ladder face of its area (or of an area a unit away).
std::int32_t AAS_TouchingLadder(const float3_t& origin);
// 1 when the host contents 2 units below the origin hold lava, water or slime; slot 20. Null gives 0.
std::int32_t AAS_OriginInLiquid(const float3_t* origin);
// Moves the origin down onto the floor (at most 100 units); 0 when the trace starts in solid.
std::int32_t AAS_SettleOnFloor(float3_t& origin, const float3_t& mins, const float3_t& maxs);
// The horizontal speed that carries a jump with upward speed zvel from start to end: 1 and the speed when at
// most phys_maxvelocity, else 0 and phys_maxvelocity.
std::int32_t AAS_JumpHorizontalSpeed(float zvel, const float3_t& start, const float3_t& end, float* velocity);
// Where a run-up for the jump link should start.
float3_t AAS_JumpRunUpStart(const aas_reachability_t& reach);
// The upward speed a weapon's blast under the feet gives, for the given radius damage.
float AAS_WeaponJumpVerticalSpeed(const float3_t& origin, float radiusdamage);
// AAS_WeaponJumpVerticalSpeed with the rocket's radius damage of 120.
float AAS_RocketJumpVerticalSpeed(const float3_t& origin);
// 1 when the presence box moved from start to end enters the absolute box; the sweep then holds the entry.
std::int32_t AAS_SweepIntoBox(aas_sweep_t& sweep, const float3_t& start, const float3_t& end, std::int32_t presencetype,
                              const float3_t& mins, const float3_t& maxs);
// Shows a line through the next free of 1024 persistent debug slots (nothing once all are used).
void AAS_DrawPersistentLine(const float3_t& start, const float3_t& end, std::int32_t colour);
// Shows a line through a new host debug line every call.
void AAS_DrawLineOnce(const float3_t& start, const float3_t& end, std::int32_t colour);
