// Stand-ins for the parts of the movement code that the reachability computation calls and that are not
// built yet: the physics settings, the jump and settling formulas and the host collision wrappers are the
// real ones; the two predictions report "no prediction" (0, cleared record), so the builders that need a
// predicted flight (gap jumps, teleporter landings, jump pads, rocket jumps) make no links. This file goes
// when the movement prediction is built.
#include <cmath>

#include "botlib/aas/aas_host.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/botlib_local.h"
#include "botlib/libvar.h"

// Static storage, so all fields are zero until AAS_ReadPhysicsSettings first runs.
// AAS_JumpHorizontalSpeed gives 0 in that state because gravity is not above zero.
aas_physics_settings_t aassettings;

namespace {

// Ties a library variable to its settings field through a member pointer, so one loop can fill the
// whole record.
struct physicsVariable_t {
    const char* name;
    const char* defaultText;
    float aas_physics_settings_t::* field;
};

// A new setting needs both a field in aas_physics_settings_t and a row here; a field without a row
// would stay zero. The defaults are text because that is the form BotLibVar_ValueDefault takes.
constexpr physicsVariable_t kPhysicsVariables[] = {
    {"phys_friction", "6", &aas_physics_settings_t::phys_friction},
    {"phys_stopspeed", "100", &aas_physics_settings_t::phys_stopspeed},
    {"phys_gravity", "800", &aas_physics_settings_t::phys_gravity},
    {"phys_waterfriction", "1", &aas_physics_settings_t::phys_waterfriction},
    {"phys_watergravity", "400", &aas_physics_settings_t::phys_watergravity},
    {"phys_maxvelocity", "320", &aas_physics_settings_t::phys_maxvelocity},
    {"phys_maxwalkvelocity", "320", &aas_physics_settings_t::phys_maxwalkvelocity},
    {"phys_maxcrouchvelocity", "100", &aas_physics_settings_t::phys_maxcrouchvelocity},
    {"phys_maxswimvelocity", "150", &aas_physics_settings_t::phys_maxswimvelocity},
    {"phys_walkaccelerate", "10", &aas_physics_settings_t::phys_walkaccelerate},
    {"phys_airaccelerate", "1", &aas_physics_settings_t::phys_airaccelerate},
    {"phys_swimaccelerate", "4", &aas_physics_settings_t::phys_swimaccelerate},
    {"phys_maxstep", "19", &aas_physics_settings_t::phys_maxstep},
    {"phys_maxsteepness", "0.7", &aas_physics_settings_t::phys_maxsteepness},
    {"phys_maxwaterjump", "18", &aas_physics_settings_t::phys_maxwaterjump},
    {"phys_maxbarrier", "33", &aas_physics_settings_t::phys_maxbarrier},
    {"phys_jumpvel", "270", &aas_physics_settings_t::phys_jumpvel},
    {"phys_falldelta5", "40", &aas_physics_settings_t::phys_falldelta5},
    {"phys_falldelta10", "60", &aas_physics_settings_t::phys_falldelta10},
    {"rs_waterjump", "400", &aas_physics_settings_t::rs_waterjump},
    {"rs_teleport", "50", &aas_physics_settings_t::rs_teleport},
    {"rs_barrierjump", "100", &aas_physics_settings_t::rs_barrierjump},
    {"rs_startcrouch", "300", &aas_physics_settings_t::rs_startcrouch},
    {"rs_startgrapple", "500", &aas_physics_settings_t::rs_startgrapple},
    {"rs_startwalkoffledge", "70", &aas_physics_settings_t::rs_startwalkoffledge},
    {"rs_startjump", "300", &aas_physics_settings_t::rs_startjump},
    {"rs_rocketjump", "500", &aas_physics_settings_t::rs_rocketjump},
    {"rs_hvtjump", "500", &aas_physics_settings_t::rs_hvtjump},
    {"rs_jumppad", "250", &aas_physics_settings_t::rs_jumppad},
    {"rs_aircontrolledjumppad", "300", &aas_physics_settings_t::rs_aircontrolledjumppad},
    {"rs_funcbob", "300", &aas_physics_settings_t::rs_funcbob},
    {"rs_startelevator", "50", &aas_physics_settings_t::rs_startelevator},
    {"rs_falldamage5", "300", &aas_physics_settings_t::rs_falldamage5},
    {"rs_falldamage10", "500", &aas_physics_settings_t::rs_falldamage10},
    {"rs_maxfallheight", "0", &aas_physics_settings_t::rs_maxfallheight},
    {"rs_maxjumpfallheight", "450", &aas_physics_settings_t::rs_maxjumpfallheight},
};

} // namespace

void AAS_ReadPhysicsSettings() {
    for (const physicsVariable_t& variable : kPhysicsVariables) {
        aassettings.*variable.field = BotLibVar_ValueDefault(variable.name, variable.defaultText);
    }
}

std::int32_t AAS_PredictMovementNoHitBox(aas_motion_forecast_t* move, std::int32_t, const float3_t*, std::int32_t,
                                         std::int32_t, const float3_t*, const float3_t*, std::int32_t, std::int32_t,
                                         float, std::int32_t, std::int32_t, std::int32_t) {
    // A cleared record reads as stopevent 0, so even a caller that looks only at the record finds
    // that no stop event fired.
    if (move != nullptr) {
        *move = aas_motion_forecast_t{};
    }
    return 0;
}

std::int32_t AAS_PredictMovementHitBox(aas_motion_forecast_t* move, std::int32_t, const float3_t&, std::int32_t,
                                       std::int32_t, const float3_t&, const float3_t&, std::int32_t, std::int32_t,
                                       float, const float3_t&, const float3_t&, std::int32_t) {
    if (move != nullptr) {
        *move = aas_motion_forecast_t{};
    }
    return 0;
}

// The result tells only whether the start was free, not whether a floor was found. With nothing in
// the way the trace ends at its full length, so an origin at height 200 moves to 100 and the
// result is still 1. When the start is solid the origin is left as it was.
std::int32_t AAS_SettleOnFloor(float3_t& origin, const float3_t& mins, const float3_t& maxs) {
    float3_t below = origin;
    below[2] -= 100.0f;
    const bot_world_trace_t trace = AAS_HostTrace(origin, mins, maxs, below, 0, 1);
    if (trace.startsolid != 0) {
        return 0;
    }
    origin = trace.endpos;
    return 1;
}

// Adds the time to rise to the peak and the time to fall from there to the end height, then
// divides the horizontal distance by the sum. With zvel 270, gravity 800 and level points, the
// peak is 45.5625 units up and each half takes 0.3375 s, 0.675 s together. A gap of 200 units then
// needs about 296 units per second, which is within the default limit of 320; a gap of 250 needs
// about 370 and gives 0.
std::int32_t AAS_JumpHorizontalSpeed(float zvel, const float3_t& start, const float3_t& end, float* velocity) {
    const float g = aassettings.phys_gravity;
    const float fallback = aassettings.phys_maxvelocity;
    // Stored before the first test, so each failing return leaves the limit in the caller's
    // variable.
    if (velocity != nullptr) {
        *velocity = fallback;
    }
    // Written as a negation so that NaN is refused along with zero and negative gravity, ahead of
    // the divisions by g.
    if (!(g > 0.0f)) {
        return 0;
    }
    // The height of the jump's peak above the end point: the rise, zvel squared over 2g, plus the
    // start height minus the end height.
    const float top = zvel / g * (g * 0.5f) * zvel / g + start[2] - end[2];
    // The end lies above the peak. For a ledge 50 units up, 45.5625 - 50 is negative, and the
    // square root below would give NaN.
    if (top < 0.0f) {
        return 0;
    }
    const float time = zvel / g + std::sqrt(top / (g * 0.5f));
    // Happens with zvel 0 and level points; the division for the speed would have no valid result.
    if (time == 0.0f) {
        return 0;
    }
    const float dx = end[0] - start[0];
    const float dy = end[1] - start[1];
    const float speed = std::sqrt(dx * dx + dy * dy) / time;
    // The negated form also turns away a NaN speed.
    if (!(speed <= fallback)) {
        return 0;
    }
    if (velocity != nullptr) {
        *velocity = speed;
    }
    return 1;
}

// Traces a shot downwards, treats its end point as the blast and adds the upward part of the push
// to phys_jumpvel. Example with damage 120 and the default 270: a blast 24 units below the origin
// and 8 to the side is about 29.1 from the box centre, so points are 120 - 14.6 = 105.4, halved to
// 52.7. The push direction has a z of about 0.949, and 0.949 * 52.7 * 8 adds about 400, for a
// speed near 670.
float AAS_WeaponJumpVerticalSpeed(const float3_t& origin, float radiusdamage) {
    const float3_t angles{{90.0f, 0.0f, 0.0f}};
    float3_t forward{}, right{};
    Angles_ToBasisVectors(angles, &forward, &right, nullptr);
    float3_t muzzle = origin;
    // This step up and the later step down by 8 cancel out, leaving only the offsets along forward
    // and right.
    muzzle[2] += 8.0f;
    muzzle += forward * 8.0f + right * 8.0f;
    muzzle[2] -= 8.0f;
    const bot_world_trace_t trace = AAS_HostTrace(muzzle, VEC3_ZERO, VEC3_ZERO, muzzle + forward * 500.0f, 1, 1);
    const float3_t boxMins{{-16.0f, -16.0f, -24.0f}};
    const float3_t boxMaxs{{16.0f, 16.0f, 32.0f}};
    // The box reaches from -24 to 32 in height, so its centre is 4 units above the origin; the
    // distance is measured from there, but the push direction from the origin itself.
    const float3_t centre = origin + (boxMins + boxMaxs) * 0.5f;
    const float distance = Vec3_Distance(trace.endpos, centre);
    float points = radiusdamage - 0.5f * distance;
    // Beyond a distance of twice the damage the points would turn negative and pull the player
    // down. A shot that meets nothing within 500 units lands here for damage 120, leaving plain
    // phys_jumpvel.
    if (points < 0.0f) {
        points = 0.0f;
    }
    points *= 0.5f;
    float3_t push = origin - trace.endpos;
    Vec3_Normalize(push);
    return aassettings.phys_jumpvel + push[2] * points * 1600.0f / 200.0f;
}

float AAS_RocketJumpVerticalSpeed(const float3_t& origin) {
    return AAS_WeaponJumpVerticalSpeed(origin, 120.0f);
}

void AAS_DrawLineOnce(const float3_t& start, const float3_t& end, std::int32_t colour) {
    const botlibServices_t& services = botlibGlobals.services;
    // Both services are checked before either is used, so no debug line is created that could not
    // then be shown.
    if (services.SV_BotNewDebugLine == nullptr || services.SV_BotShowDebugLine == nullptr) {
        return;
    }
    services.SV_BotShowDebugLine(services.SV_BotNewDebugLine(), &start, &end, colour);
}

std::int32_t AAS_ContentsAtPoint(const float3_t* point) {
    if (point == nullptr || botlibGlobals.services.SV_BotPointContents == nullptr) {
        return 0;
    }
    return botlibGlobals.services.SV_BotPointContents(point);
}

bot_world_trace_t AAS_HostTrace(const float3_t& start, const float3_t& mins, const float3_t& maxs, const float3_t& end,
                                std::int32_t passent, std::int32_t contentmask) {
    bot_world_trace_t trace{};
    if (botlibGlobals.services.SV_BotTrace == nullptr) {
        // A free run to the end: AAS_SettleOnFloor, for one, then moves its origin down by the
        // full 100 units.
        trace.fraction = 1.0f;
        trace.endpos = end;
        trace.ent = 1023;
        return trace;
    }
    botlibGlobals.services.SV_BotTrace(&trace, &start, &mins, &maxs, &end, passent, contentmask);
    return trace;
}

void AAS_ModelBounds(std::int32_t modelindex, const float3_t& angles, float3_t& mins, float3_t& maxs,
                     float3_t& origin) {
    mins = VEC3_ZERO;
    maxs = VEC3_ZERO;
    origin = VEC3_ZERO;
    if (botlibGlobals.services.SV_BotModelBounds != nullptr) {
        botlibGlobals.services.SV_BotModelBounds(modelindex, &angles, &mins, &maxs, &origin);
    }
}
