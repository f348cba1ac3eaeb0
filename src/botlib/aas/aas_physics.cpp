// The physics settings and the small physics questions: standing on ground, touching a ladder, being in
// liquid, settling on the floor, and the speeds of jumps.
#include <cmath>
#include <iterator>

#include "botlib/aas/aas_host.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/aas/aas_sweep.h"
#include "botlib/libvar.h"

// Loads the movement settings into one shared table and answers small questions about a position
// or a jump from it. The table starts as zeros, so the settings have to be read before any ground
// or jump test means anything; until then gravity is zero and jump speeds are refused. The ground
// and ladder tests work on the navigation world, while settling on a floor and the weapon jump
// trace against the host's solid geometry. The run-up search hands its work to the movement
// prediction, which in turn uses the ground test and the same settings.
aas_physics_settings_t aassettings;

namespace {

// One row ties a setting to its library variable. The member pointer lets a single loop fill the
// whole structure.
struct physicsVariable_t {
    float aas_physics_settings_t::* field;
    const char* name;
    const char* defaultText;
};

constexpr physicsVariable_t kPhysicsVariables[] = {
    {&aas_physics_settings_t::phys_friction, "phys_friction", "6"},
    {&aas_physics_settings_t::phys_stopspeed, "phys_stopspeed", "100"},
    {&aas_physics_settings_t::phys_gravity, "phys_gravity", "800"},
    {&aas_physics_settings_t::phys_waterfriction, "phys_waterfriction", "1"},
    {&aas_physics_settings_t::phys_watergravity, "phys_watergravity", "400"},
    {&aas_physics_settings_t::phys_maxvelocity, "phys_maxvelocity", "320"},
    {&aas_physics_settings_t::phys_maxwalkvelocity, "phys_maxwalkvelocity", "320"},
    {&aas_physics_settings_t::phys_maxcrouchvelocity, "phys_maxcrouchvelocity", "100"},
    {&aas_physics_settings_t::phys_maxswimvelocity, "phys_maxswimvelocity", "150"},
    {&aas_physics_settings_t::phys_walkaccelerate, "phys_walkaccelerate", "10"},
    {&aas_physics_settings_t::phys_airaccelerate, "phys_airaccelerate", "1"},
    {&aas_physics_settings_t::phys_swimaccelerate, "phys_swimaccelerate", "4"},
    {&aas_physics_settings_t::phys_maxstep, "phys_maxstep", "19"},
    {&aas_physics_settings_t::phys_maxsteepness, "phys_maxsteepness", "0.7"},
    {&aas_physics_settings_t::phys_maxwaterjump, "phys_maxwaterjump", "18"},
    {&aas_physics_settings_t::phys_maxbarrier, "phys_maxbarrier", "33"},
    {&aas_physics_settings_t::phys_jumpvel, "phys_jumpvel", "270"},
    {&aas_physics_settings_t::phys_falldelta5, "phys_falldelta5", "40"},
    {&aas_physics_settings_t::phys_falldelta10, "phys_falldelta10", "60"},
    {&aas_physics_settings_t::rs_waterjump, "rs_waterjump", "400"},
    {&aas_physics_settings_t::rs_teleport, "rs_teleport", "50"},
    {&aas_physics_settings_t::rs_barrierjump, "rs_barrierjump", "100"},
    {&aas_physics_settings_t::rs_startcrouch, "rs_startcrouch", "300"},
    {&aas_physics_settings_t::rs_startgrapple, "rs_startgrapple", "500"},
    {&aas_physics_settings_t::rs_startwalkoffledge, "rs_startwalkoffledge", "70"},
    {&aas_physics_settings_t::rs_startjump, "rs_startjump", "300"},
    {&aas_physics_settings_t::rs_rocketjump, "rs_rocketjump", "500"},
    {&aas_physics_settings_t::rs_hvtjump, "rs_hvtjump", "500"},
    {&aas_physics_settings_t::rs_jumppad, "rs_jumppad", "250"},
    {&aas_physics_settings_t::rs_aircontrolledjumppad, "rs_aircontrolledjumppad", "300"},
    {&aas_physics_settings_t::rs_funcbob, "rs_funcbob", "300"},
    {&aas_physics_settings_t::rs_startelevator, "rs_startelevator", "50"},
    {&aas_physics_settings_t::rs_falldamage5, "rs_falldamage5", "300"},
    {&aas_physics_settings_t::rs_falldamage10, "rs_falldamage10", "500"},
    {&aas_physics_settings_t::rs_maxfallheight, "rs_maxfallheight", "0"},
    {&aas_physics_settings_t::rs_maxjumpfallheight, "rs_maxjumpfallheight", "450"},
};
// Compares sizes, 36 rows against 36 floats, so a setting added without a row stops the build. It
// relies on the structure holding nothing but floats, and it would not notice one field listed
// twice while another is left out.
static_assert(std::size(kPhysicsVariables) * sizeof(float) == sizeof(aas_physics_settings_t));

// Contents the liquid test looks for two units below an origin: lava, water and the slime bit.
constexpr std::int32_t kLiquidContents = 0x2 | 0x4 | 0x20000;
// Host contents mask of solid geometry.
constexpr std::int32_t kSolidContents = 1;

constexpr float3_t kUp{{0.0f, 0.0f, 1.0f}};

const aas_plane_t* sweepPlane(const aas_sweep_t& sweep) {
    return AAS_PlaneByNumber(sweep.planenum);
}

} // namespace

// The default text is used for a variable that has no value yet. Values are copied, so a later
// change of a variable has no effect here until this runs again.
void AAS_ReadPhysicsSettings() {
    for (const physicsVariable_t& variable : kPhysicsVariables) {
        aassettings.*variable.field = BotLibVar_ValueDefault(variable.name, variable.defaultText);
    }
}

// Sweeps the presence box ten units down and accepts the hit only if its plane is flat enough.
// With phys_maxsteepness at 0.7 the normal may lean about 45 degrees from upright. A box that
// starts in solid counts as not standing.
std::int32_t AAS_StandsOnGround(const float3_t& origin, std::int32_t presencetype, std::int32_t passent) {
    float3_t below = origin;
    below[2] -= 10.0f;
    const aas_sweep_t sweep = AAS_TraceBoundingBox(origin, below, presencetype, passent);
    if (sweep.startsolid != 0 || sweep.fraction >= 1.0f || origin[2] - sweep.endpos[2] > 10.0f) {
        return 0;
    }
    const aas_plane_t* plane = sweepPlane(sweep);
    return plane != nullptr && Vec3_Dot(plane->normal, kUp) >= aassettings.phys_maxsteepness ? 1 : 0;
}

std::int32_t AAS_TouchingLadder(const float3_t& origin) {
    std::int32_t areanum = AAS_PointAreaNum(&origin);
    // Tried only while the origin itself lies in no area, as can happen right against a wall. Each
    // shift is taken from the origin, not from the previous try.
    constexpr float kShifts[4][2] = {{1, 0}, {1, 1}, {-1, 1}, {-1, -1}};
    for (std::int32_t i = 0; i < 4 && areanum == 0; ++i) {
        float3_t shifted = origin;
        shifted[0] += kShifts[i][0];
        shifted[1] += kShifts[i][1];
        areanum = AAS_PointAreaNum(&shifted);
    }
    // Still no area after the shifts, or a number outside the settings table, which must not be
    // used as an index below.
    if (areanum <= 0 || areanum >= aasworld.areasettings.count) {
        return 0;
    }
    const aas_area_settings_t& settings = aasworld.areasettings[areanum];
    if ((settings.areaflags & AREAFLAG_LADDER) == 0 || (settings.presencetype & PRESENCEKIND_NORMAL) == 0) {
        return 0;
    }
    const aas_area_t& area = aasworld.areas[areanum];
    for (std::int32_t i = 0; i < area.numfaces; ++i) {
        const std::int32_t entry = aasworld.faceindex[area.firstface + i];
        // The sign of a face index tells which side of the face the area is on; the face number
        // itself is the absolute value.
        const std::int32_t facenum = entry < 0 ? -entry : entry;
        const aas_face_t& face = aasworld.faces[facenum];
        if ((face.faceflags & FACEFLAG_LADDER) == 0) {
            continue;
        }
        const aas_plane_t* plane = AAS_PlaneByNumber(entry < 0 ? face.planenum ^ 1 : face.planenum);
        // Near means less than 3 units from the plane on either side, and the point must also fall
        // within the face's outline, so standing beside a ladder in the same plane does not count.
        if (plane != nullptr && std::fabs(Vec3_Dot(origin, plane->normal) - plane->dist) < 3.0f &&
            AAS_PointWithinFace(facenum, origin, 0.1f) != 0) {
            return 1;
        }
    }
    return 0;
}

std::int32_t AAS_OriginInLiquid(const float3_t* origin) {
    if (origin == nullptr) {
        return 0;
    }
    float3_t below = *origin;
    below[2] -= 2.0f;
    return (AAS_ContentsAtPoint(&below) & kLiquidContents) != 0 ? 1 : 0;
}

// Drops the box up to 100 units. On a start in solid the origin is left untouched and 0 is
// returned; otherwise it becomes the trace's end, even when no floor was met on the way.
std::int32_t AAS_SettleOnFloor(float3_t& origin, const float3_t& mins, const float3_t& maxs) {
    float3_t end = origin;
    end[2] -= 100.0f;
    const bot_world_trace_t trace = AAS_HostTrace(origin, mins, maxs, end, 0, kSolidContents);
    if (trace.startsolid != 0) {
        return 0;
    }
    origin = trace.endpos;
    return 1;
}

// Finds the flight time from the vertical speed and the height difference, then divides the
// horizontal distance by it. It returns 0 when the target is too high or needs more than
// phys_maxvelocity.
std::int32_t AAS_JumpHorizontalSpeed(float zvel, const float3_t& start, const float3_t& end, float* velocity) {
    const float g = aassettings.phys_gravity;
    float unused = 0.0f;
    // The output pointer may be null. A refusal leaves phys_maxvelocity in it, so the return value
    // has to be checked.
    float& out = velocity != nullptr ? *velocity : unused;
    out = aassettings.phys_maxvelocity;
    // without gravity the jump never comes down: no speed carries it to a point
    if (!(g > 0.0f)) {
        return 0;
    }
    // Height of the jump's peak above the target. With zvel 270 and gravity 800 the rise is 0.3375
    // * 400 * 0.3375 = 45.6 units, plus whatever the start lies above the end.
    const float top = zvel / g * (g * 0.5f) * zvel / g + start[2] - end[2];
    if (!(top >= 0.0f)) {
        return 0;
    }
    // Time up to the peak plus time falling from it to the target: 0.3375 + 0.3375 = 0.675 seconds
    // for a level jump at those values, so 100 units across need about 148 units per second.
    const float time = zvel / g + std::sqrt(top / (g * 0.5f));
    if (time == 0.0f || !std::isfinite(time)) {
        return 0;
    }
    float3_t horizontal = end - start;
    horizontal[2] = 0.0f;
    const float speed = Vec3_Length(horizontal) / time;
    // Written as a negated comparison so that a speed that is not a number is refused too.
    if (!(speed <= aassettings.phys_maxvelocity)) {
        return 0;
    }
    out = speed;
    return 1;
}

// Walks backwards, away from the landing point, to find where a run-up can begin. One commanded
// frame and one coasting frame at the default settings on flat ground cover 32 + 12.8, about 45
// units.
float3_t AAS_JumpRunUpStart(const aas_reachability_t& reach) {
    float3_t direction = reach.start - reach.end;
    direction[2] = 0.0f;
    Vec3_Normalize(direction);
    float3_t start = reach.start;
    start[2] += 1.0f;
    aas_motion_forecast_t move{};
    constexpr std::int32_t kStops =
        MOVESTOP_WATER | MOVESTOP_SLIME | MOVESTOP_LAVA | MOVESTOP_FALLDAMAGE | MOVESTOP_GAP;
    PredictMovement(&move, -1, start, PRESENCEKIND_NORMAL, 1, VEC3_ZERO, direction * 400.0f, 1, 2, 0.1f, kStops, 0,
                    VEC3_ZERO, VEC3_ZERO, 0);
    // A gap or water is not a failure: the gap stop reports the position before the frame that
    // went over the edge, which is still usable. Harmful stops fall back to the start of the jump
    // itself.
    if ((move.stopevent & (MOVESTOP_SLIME | MOVESTOP_LAVA | MOVESTOP_FALLDAMAGE)) != 0) {
        return reach.start;
    }
    return move.endpos;
}

// Fires a trace straight down from beside the player and turns the blast at its end into upward
// speed added to phys_jumpvel.
float AAS_WeaponJumpVerticalSpeed(const float3_t& origin, float radiusdamage) {
    const float3_t angles{{90.0f, 0.0f, 0.0f}}; // straight down
    float3_t forward;
    float3_t right;
    Angles_ToBasisVectors(angles, &forward, &right, nullptr);
    float3_t muzzle = origin;
    muzzle[2] += 8.0f;
    muzzle += forward * 8.0f + right * 8.0f;
    muzzle[2] -= 8.0f;
    const float3_t end = muzzle + forward * 500.0f;
    const bot_world_trace_t trace = AAS_HostTrace(muzzle, VEC3_ZERO, VEC3_ZERO, end, 1, kSolidContents);
    const float3_t mins{{-16.0f, -16.0f, -24.0f}};
    const float3_t maxs{{16.0f, 16.0f, 32.0f}};
    const float3_t centre = origin + (mins + maxs) * 0.5f;
    const float distance = Vec3_Length(trace.endpos - centre);
    // Damage falls by half a point per unit and is then halved. With radiusdamage 120 and the
    // origin 24 units above a floor, the distance is about 29, leaving 105.4, then 52.7 points.
    // The push is 0.949 upwards, which adds about 400 to the jump speed of 270.
    float points = radiusdamage - 0.5f * distance;
    points = (points < 0.0f ? 0.0f : points) * 0.5f;
    float3_t push = origin - trace.endpos;
    Vec3_Normalize(push);
    return aassettings.phys_jumpvel + push[2] * points * 1600.0f / 200.0f;
}

// At 120 the blast adds nothing once the impact is 240 units or more from the box centre.
float AAS_RocketJumpVerticalSpeed(const float3_t& origin) {
    return AAS_WeaponJumpVerticalSpeed(origin, 120.0f);
}
