// Links that need gear: the grapple, hooked onto solid faces above, and the rocket jump into weapon jump
// areas. Both start from the floor under the start area's centre.
#include <cmath>
#include <cstdlib>

#include "botlib/aas/aas_host.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_reach_builders.h"
#include "botlib/aas/aas_reach_geometry.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/aas/aas_sweep.h"
#include "botlib/botlib_local.h"

namespace {

// The sky flag of the collision surface flags: a hook never holds there.
constexpr std::int32_t kSurfaceSky = 0x2000;
constexpr std::int32_t kSolidContents = 1;
// tan(15 degrees): a grapple aims at least this steeply upwards.
const float kMinGrappleSlope = std::tan(0.2617994f);

const aas_area_settings_t& settingsOf(std::int32_t areanum) {
    return aasworld.areasettings[areanum];
}

// The floor under the area's centre; false when the line down starts in solid.
bool floorUnderCentre(std::int32_t areanum, float3_t& start) {
    const float3_t centre = aasworld.areas[areanum].center;
    if (AAS_PointAreaNum(&centre) == 0) {
        // Only reported: the sweep below still runs and decides whether the area can be used.
        BotLog_Write("area %d center %f %f %f in solid?\r\n", areanum, centre[0], centre[1], centre[2]);
    }
    const aas_sweep_t sweep = AAS_TraceBoundingBox(centre, AAS_Raised(centre, -1000.0f), PRESENCEKIND_CROUCH, -1);
    // On failure start is left untouched, so callers must check the result before using it.
    if (sweep.startsolid != 0) {
        return false;
    }
    start = sweep.endpos;
    return true;
}

// The caller's maxareas must not exceed 20, the size of the local array.
bool pathTouchesClusterPortal(const float3_t& start, const float3_t& end, std::int32_t maxareas) {
    std::int32_t areas[20];
    const std::int32_t count = AAS_TraceAreas(&start, &end, areas, nullptr, maxareas);
    // A full list may have been cut short, so it counts as touching a portal. With a limit of 20,
    // even a path of exactly 20 areas is refused.
    if (count >= maxareas) {
        return true; // too long a path to check
    }
    for (std::int32_t i = 0; i < count; ++i) {
        if ((settingsOf(areas[i]).contents & AREABIT_CLUSTERPORTAL) != 0) {
            return true;
        }
    }
    return false;
}

// One face of area 2 as a hook: the landing area under the hook point, or 0.
std::int32_t grappleLanding(std::int32_t area1, const float3_t& start, std::int32_t facenum, float3_t& hook) {
    const aas_face_t& face = aasworld.faces[std::abs(facenum)];
    const float3_t n = aasworld.planes[face.planenum].normal;
    // The start must lie in front of the face plane; from behind, the vector to any vertex of the
    // face runs along the normal.
    if (Vec3_Dot(n, AAS_EdgeVertex(aasworld.edgeindex[face.firstedge], 0) - start) > 0.0f) {
        return 0;
    }
    float3_t centre{};
    AAS_FaceCentroid(facenum, centre);
    // The face centre must be at least 64 units above the start, and faces that look upwards are
    // refused. Walls, whose normal is level, and ceilings pass.
    if (start[2] + 64.0f > centre[2] || Vec3_Dot(n, float3_t{{0.0f, 0.0f, -1.0f}}) < 0.0f) {
        return 0;
    }
    const float3_t d = centre - start;
    const float width = AAS_HorizontalLength(d);
    // The zero test comes before the division, which rules out a hook straight overhead. At a
    // width of 1000 the centre must be at least about 268 higher.
    if (width == 0.0f || width > 2000.0f || d[2] / width < kMinGrappleSlope) {
        return 0;
    }
    const float3_t behind = centre - n * 500.0f;
    const bot_world_trace_t probe = AAS_HostTrace(centre, VEC3_ZERO, VEC3_ZERO, behind, 0, kSolidContents);
    // Solid must follow within 32 units behind the face centre, that is at a fraction of up to
    // 0.064 of the 500-unit probe.
    if ((probe.surfaceFlags & kSurfaceSky) != 0 || probe.fraction * 500.0f > 32.0f) {
        return 0;
    }
    // The hook is where the probe met solid, not the centre of the face, and both the flight sweep
    // and the link use that point.
    hook = probe.endpos;
    const aas_sweep_t flight =
        AAS_TraceBoundingBox(start + AAS_Normalized(centre - start) * 4.0f, hook, PRESENCEKIND_NORMAL, -1);
    // The player's box cannot reach the hook point itself, so the flight counts as free when it
    // ends within 24 units of the face centre. Anything in the way stops it earlier.
    if (Vec3_Distance(flight.endpos, centre) > 24.0f) {
        return 0;
    }
    const float g = aassettings.phys_gravity;
    // The product below reduces to 150000 / g, cut to a whole number. At gravity 800, fall is
    // about 0.685 and the floor must lie within 187 units below the end of the flight.
    const float fall = std::sqrt(300000.0f) / g;
    const float drop = static_cast<float>(AAS_TruncateToInt(0.5f * g * fall * fall));
    const aas_sweep_t down =
        AAS_TraceBoundingBox(flight.endpos, AAS_Raised(flight.endpos, -drop), PRESENCEKIND_NORMAL, -1);
    if (down.fraction >= 1.0f) {
        return 0; // no floor below the hook
    }
    const std::int32_t landing = AAS_PointAreaNum(&down.endpos);
    // The area must be new to area 1 and grounded, without lava or slime, so the bot has somewhere
    // to stand after letting go. The portal check comes last because it needs another trace.
    if (landing == 0 || (settingsOf(landing).contents & (AREABIT_LAVA | AREABIT_SLIME)) != 0 || landing == area1 ||
        AAS_ReachLinkExists(area1, landing) || (settingsOf(landing).areaflags & AREAFLAG_GROUNDED) == 0 ||
        pathTouchesClusterPortal(start, hook, 20)) {
        return 0;
    }
    return landing;
}

} // namespace

// Area 2 supplies the faces to hook onto, while each link leads to the area found below its hook.
// That is why the search goes on after a link and one call can add several.
std::int32_t AAS_BuildGrappleReach(std::int32_t area1, std::int32_t area2) {
    const aas_area_settings_t& s1 = settingsOf(area1);
    if ((s1.areaflags & AREAFLAG_GROUNDED) == 0 || (s1.presencetype & PRESENCEKIND_NORMAL) == 0 ||
        (s1.areaflags & AREAFLAG_LIQUID) != 0 || aasworld.areas[area1].mins[2] > aasworld.areas[area2].maxs[2]) {
        return 0;
    }
    // grappleLanding divides by the gravity, so zero, negative and undefined values end the search
    // here.
    if (!(aassettings.phys_gravity > 0.0f)) {
        return 0;
    }
    float3_t start{};
    if (!floorUnderCentre(area1, start)) {
        return 0;
    }
    const aas_area_t& target = aasworld.areas[area2];
    for (std::int32_t i = 0; i < target.numfaces; ++i) {
        const std::int32_t facenum = aasworld.faceindex[target.firstface + i];
        // A hook needs a solid face; open faces between areas are passed over before any trace is
        // made.
        if ((aasworld.faces[std::abs(facenum)].faceflags & FACEFLAG_SOLID) == 0) {
            continue;
        }
        float3_t hook{};
        const std::int32_t landing = grappleLanding(area1, start, facenum, hook);
        if (landing == 0) {
            continue;
        }
        aas_reach_link_t* link = AAS_AllocReachLink();
        if (link == nullptr) {
            return 0;
        }
        // The face number keeps its sign and the edge is 0. The time grows with the rope length:
        // 800 units cost 200 plus the fixed grapple start cost.
        link->reach = {landing,
                       facenum,
                       0,
                       start,
                       hook,
                       TRAVELKIND_GRAPPLE,
                       AAS_TravelTime(Vec3_Distance(hook, start) * 0.25f + aassettings.rs_startgrapple),
                       0};
        AAS_AddReachLink(area1, link);
    }
    return 0;
}

// Tries the ground faces of area 2 as targets and keeps the first whose jump the movement forecast
// confirms. Area 2 must be marked for weapon jumps; area 1 needs a floor and no liquid.
std::int32_t AAS_BuildRocketJumpReach(std::int32_t area1, std::int32_t area2) {
    const aas_area_settings_t& s1 = settingsOf(area1);
    const aas_area_settings_t& s2 = settingsOf(area2);
    if ((s1.areaflags & AREAFLAG_GROUNDED) == 0 || (s1.areaflags & AREAFLAG_LIQUID) != 0 ||
        (s2.areaflags & AREAFLAG_GROUNDED) == 0 || (s2.areaflags & AREAFLAG_WEAPONJUMP) == 0 ||
        aasworld.areas[area1].mins[2] > aasworld.areas[area2].maxs[2]) {
        return 0;
    }
    float3_t start{};
    if (!floorUnderCentre(area1, start)) {
        return 0;
    }
    // Dangerous contacts stop the forecast as well as good ones, because the check after it tells
    // them apart by the stop event.
    constexpr std::int32_t kStops = MOVESTOP_GROUND | MOVESTOP_WATER | MOVESTOP_SLIME | MOVESTOP_LAVA |
                                    MOVESTOP_FALLDAMAGE | MOVESTOP_JUMPPAD | MOVESTOP_GROUNDINAREA;
    const aas_area_t& target = aasworld.areas[area2];
    for (std::int32_t i = 0; i < target.numfaces; ++i) {
        const std::int32_t facenum = aasworld.faceindex[target.firstface + i];
        if ((aasworld.faces[std::abs(facenum)].faceflags & FACEFLAG_GROUND) == 0) {
            continue;
        }
        float3_t centre{};
        AAS_FaceCentroid(facenum, centre);
        // Targets less than 64 units above the start are left out.
        if (start[2] + 64.0f > centre[2]) {
            continue;
        }
        const float upSpeed = AAS_RocketJumpVerticalSpeed(start);
        float speed = 0.0f;
        // The rocket gives the upward speed; this solves for the level speed that brings the arc
        // to the face centre. Targets needing 300 or more are out, and the negated test also
        // refuses a result that is not a number.
        if (!AAS_JumpHorizontalSpeed(upSpeed, start, centre, &speed) || !(speed < 300.0f)) {
            continue;
        }
        // The start velocity is purely vertical, so the level motion in the forecast comes from
        // this movement command towards the target.
        const float3_t cmdmove = AAS_Flat(centre - start) * speed;
        const float3_t velocity{{0.0f, 0.0f, upSpeed}};
        aas_motion_forecast_t move{};
        if (!AAS_PredictMovementNoHitBox(&move, -1, &start, PRESENCEKIND_NORMAL, 1, &velocity, &cmdmove, 30, 30, 0.1f,
                                         kStops, area2, 0)) {
            continue;
        }
        // Using all 30 frames means that the jump did not finish. A stop on plain ground is not
        // enough: the forecast has to end on the ground of area 2 or on a jump pad, without slime,
        // lava or fall damage.
        if (move.frames >= 30 || (move.stopevent & (MOVESTOP_SLIME | MOVESTOP_LAVA | MOVESTOP_FALLDAMAGE)) != 0 ||
            (move.stopevent & (MOVESTOP_JUMPPAD | MOVESTOP_GROUNDINAREA)) == 0) {
            continue;
        }
        aas_reach_link_t* link = AAS_AllocReachLink();
        if (link == nullptr) {
            return 0;
        }
        link->reach = {area2, 0, 0, start, centre, TRAVELKIND_ROCKETJUMP, AAS_TravelTime(aassettings.rs_rocketjump), 0};
        AAS_AddReachLink(area1, link);
        return 1;
    }
    return 0;
}
