// Jump pads (trigger_push): links from the pad's areas to where its flight lands, and for mostly vertical
// pads to every floor the flight can be steered onto.
#include <cmath>
#include <cstring>

#include "botlib/aas/aas_bsp_entities.h"
#include "botlib/aas/aas_entity.h"
#include "botlib/aas/aas_host.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_reach_builders.h"
#include "botlib/aas/aas_reach_geometry.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/aas/aas_sweep.h"
#include "botlib/botlib_local.h"
#include "botlib/libvar.h"

namespace {

// At most this many pad areas take part in one pad's links.
constexpr std::int32_t kMaxPadAreas = 64;

// What one trigger_push needs while its links are made. AAS_BuildJumpPadReach fills it,
// straightFlight may move origin and velocity on to a later throw, and airControlledFlight then
// steers from those new values. Only the first numAreas entries of areas are valid.
struct jumpPad_t {
    float3_t origin{};
    float3_t velocity{};
    std::int32_t teamBits = 0;
    std::int32_t areas[kMaxPadAreas] = {};
    std::int32_t numAreas = 0;
};

bool isPadArea(const jumpPad_t& pad, std::int32_t areanum) {
    for (std::int32_t i = 0; i < pad.numAreas; ++i) {
        if (pad.areas[i] == areanum) {
            return true;
        }
    }
    return false;
}

bool anyPadLinksTo(const jumpPad_t& pad, std::int32_t areanum) {
    for (std::int32_t i = 0; i < pad.numAreas; ++i) {
        if (AAS_ReachLinkExists(pad.areas[i], areanum)) {
            return true;
        }
    }
    return false;
}

// Links from every pad area without one to the target; false when the heap ran out.
// Pad areas that already lead to the checked area are left out.
bool linkPadAreas(const jumpPad_t& pad, std::int32_t target, std::int32_t checked, std::int32_t face, std::int32_t edge,
                  const float3_t& end, float time) {
    for (std::int32_t i = 0; i < pad.numAreas; ++i) {
        if (AAS_ReachLinkExists(pad.areas[i], checked)) {
            continue;
        }
        aas_reach_link_t* link = AAS_AllocReachLink();
        if (link == nullptr) {
            // Links added before this point stay in place. The false goes up through either flight
            // function and makes AAS_BuildJumpPadReach stop.
            return false;
        }
        // The face and edge fields carry speeds handed in by the callers: from straightFlight, a
        // velocity of (300, 400, 800) is stored as face 800 and edge 500.
        link->reach = {target, face, edge, pad.origin, end, TRAVELKIND_JUMPPAD | pad.teamBits, AAS_TravelTime(time), 0};
        AAS_AddReachLink(pad.areas[i], link);
    }
    return true;
}

constexpr std::int32_t kFlightStops = MOVESTOP_GROUND | MOVESTOP_WATER | MOVESTOP_SLIME | MOVESTOP_LAVA |
                                      MOVESTOP_FALLDAMAGE | MOVESTOP_JUMPPAD | MOVESTOP_TELEPORTER;

// The straight flight: repeated while the pad throws onto its own areas, at most 20 times.
bool straightFlight(jumpPad_t& pad, std::int32_t visualise) {
    aas_motion_forecast_t move{};
    std::int32_t predictions = 0;
    for (; predictions < 20; ++predictions) {
        if (!AAS_PredictMovementNoHitBox(&move, -1, &pad.origin, PRESENCEKIND_NORMAL, 0, &pad.velocity, &VEC3_ZERO, 0,
                                         30, 0.1f, kFlightStops, 0, visualise)) {
            return true; // no prediction, no landing
        }
        if (!isPadArea(pad, move.endarea)) {
            break;
        }
        // Landing in a pad area means another throw, so the next prediction goes on from the point
        // and speed where this one ended. The changed values remain in pad for the link's start
        // and for the caller's speed test.
        pad.origin = move.endpos;
        pad.velocity = move.velocity;
    }
    // Area 0 is no area, and predictions reaches 20 only when no round left the pad's areas. Both
    // return true without a link, since the result tells whether the heap lasted and not whether
    // the pad leads anywhere.
    if (move.endarea == 0 || predictions >= 20) {
        return true;
    }
    return linkPadAreas(pad, move.endarea, move.endarea, AAS_TruncateToInt(pad.velocity[2]),
                        AAS_TruncateToInt(AAS_HorizontalLength(pad.velocity)), move.endpos, aassettings.rs_jumppad);
}

// Steering in the air onto the floor faces of every other area.
bool airControlledFlight(const jumpPad_t& pad) {
    // Water stops the flight but is in neither kArrived nor kHurt, so a flight that ends in water
    // gives no link.
    constexpr std::int32_t kStops = MOVESTOP_WATER | MOVESTOP_SLIME | MOVESTOP_LAVA | MOVESTOP_FALLDAMAGE |
                                    MOVESTOP_JUMPPAD | MOVESTOP_TELEPORTER | MOVESTOP_GROUNDINAREA;
    constexpr std::int32_t kArrived = MOVESTOP_JUMPPAD | MOVESTOP_TELEPORTER | MOVESTOP_GROUNDINAREA;
    constexpr std::int32_t kHurt = MOVESTOP_SLIME | MOVESTOP_LAVA | MOVESTOP_FALLDAMAGE;
    for (std::int32_t i = 1; i < aasworld.areas.count; ++i) {
        if (anyPadLinksTo(pad, i) || isPadArea(pad, i)) {
            continue;
        }
        const aas_area_t& area = aasworld.areas[i];
        for (std::int32_t j = 0; j < area.numfaces; ++j) {
            const std::int32_t facenum = aasworld.faceindex[area.firstface + j];
            if ((aasworld.faces[std::abs(facenum)].faceflags & FACEFLAG_GROUND) == 0) {
                continue;
            }
            float3_t centre{};
            AAS_FaceCentroid(facenum, centre);
            float speed = 0.0f;
            // Floors below the start are left out: a centre at height 200 is skipped for a pad
            // origin at 210. The negated comparison also drops a speed that is not a number.
            if (pad.origin[2] > centre[2] || !AAS_JumpHorizontalSpeed(pad.velocity[2], pad.origin, centre, &speed) ||
                !(speed < 150.0f)) {
                continue;
            }
            const float3_t cmdmove = AAS_Flat(centre - pad.origin) * speed;
            aas_motion_forecast_t move{};
            if (!AAS_PredictMovementNoHitBox(&move, -1, &pad.origin, PRESENCEKIND_NORMAL, 0, &pad.velocity, &cmdmove,
                                             30, 30, 0.1f, kStops, i, 0)) {
                continue;
            }
            // Thirty frames without a stop means the bot is still in the air. A flight that comes
            // back to a pad area is dropped too, as it leads nowhere new.
            if (move.frames >= 30 || (move.stopevent & kArrived) == 0 || (move.stopevent & kHurt) != 0 ||
                isPadArea(pad, move.endarea) || move.endarea == 0) {
                continue;
            }
            if (!linkPadAreas(pad, move.endarea, i, AAS_TruncateToInt(pad.velocity[2]),
                              AAS_TruncateToInt(AAS_HorizontalLength(cmdmove)), centre,
                              aassettings.rs_aircontrolledjumppad)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Works out where and how fast a pad throws, for a flight that peaks at the height of its target
// entity. Returns 0 when there is no target or no flight time; origin and the bounds are written
// by then, velocity is not.
std::int32_t AAS_JumpPadInfo(std::int32_t ent, float3_t& origin, float3_t& absmins, float3_t& absmaxs,
                             float3_t& velocity) {
    float speed = 0.0f;
    AAS_BspEntityKeyFloat(ent, "speed", &speed); // read, as the game does, but the flight follows the target
    const std::int32_t model = AAS_EntityModelNumber(ent, nullptr);
    float3_t mins{}, maxs{}, modelOrigin{};
    AAS_ModelBounds(model, VEC3_ZERO, mins, maxs, modelOrigin);
    absmins = mins + modelOrigin;
    absmaxs = maxs + modelOrigin;
    const float3_t centre = (absmins + absmaxs) * 0.5f;
    // The box is swept down from 64 units above the centre, so the start rests on whatever lies in
    // between; with nothing in the way it is the centre itself.
    const aas_sweep_t trace = AAS_TraceBoundingBox(AAS_Raised(centre, 64.0f), centre, PRESENCEKIND_CROUCH, -1);
    if (trace.startsolid != 0) {
        BotLib_Print(BLPRINT_MESSAGE, "trigger_push start solid\n");
        origin = centre;
    } else {
        origin = trace.endpos;
    }
    origin[2] += 0.125f;
    char target[128];
    AAS_BspEntityKeyString(ent, "target", target, sizeof(target));
    std::int32_t destination = 0;
    for (std::int32_t other = AAS_BspEntityAfter(0); other != 0 && destination == 0;
         other = AAS_BspEntityAfter(other)) {
        char name[128];
        if (AAS_BspEntityKeyString(other, "targetname", name, sizeof(name)) && std::strcmp(name, target) == 0) {
            destination = other;
        }
    }
    if (destination == 0) {
        BotLib_Print(BLPRINT_MESSAGE, "trigger_push without target entity %s\n", target);
        return 0;
    }
    float3_t dest{};
    AAS_BspEntityKeyVector(destination, "origin", &dest);
    const float gravity = aassettings.phys_gravity;
    // The time comes from rise = 0.5 * gravity * t * t: with gravity 800 and a rise of 100, t is
    // sqrt(100 / 400) = 0.5, and the upward speed set below is 400.
    const float rise = dest[2] - centre[2];
    // a target at or below the pad, or no gravity, gives no flight time
    const float t = gravity > 0.0f && rise > 0.0f ? std::sqrt(rise / (0.5f * gravity)) : 0.0f;
    if (!(t > 0.0f) || !std::isfinite(t)) {
        BotLib_Print(BLPRINT_MESSAGE, "trigger_push without time\n");
        return 0;
    }
    const float3_t toDest = dest - centre;
    // The horizontal part gets 10 percent extra and the vertical part is then replaced, so the
    // order of the two lines matters. For an offset of (300, 0, 400) and gravity 800, t is 1 and
    // the length 500; the speed 550 gives (330, 0, 440), and then z becomes 800.
    velocity = AAS_Normalized(toDest) * (Vec3_Length(toDest) / t * 1.1f);
    velocity[2] = t * gravity;
    return 1;
}

void AAS_BuildJumpPadReach() {
    const std::int32_t visualise = static_cast<std::int32_t>(BotLibVar_ValueDefault("bot_visualizejumppads", "0"));
    for (std::int32_t ent = AAS_BspEntityAfter(0); ent != 0; ent = AAS_BspEntityAfter(ent)) {
        char classname[128];
        if (!AAS_BspEntityKeyString(ent, "classname", classname, sizeof(classname)) ||
            std::strcmp(classname, "trigger_push") != 0) {
            continue;
        }
        jumpPad_t pad;
        float3_t absmins{}, absmaxs{};
        if (!AAS_JumpPadInfo(ent, pad.origin, absmins, absmaxs, pad.velocity)) {
            continue;
        }
        pad.teamBits = AAS_EntityTeamBits(ent);
        // This list has to be released on each way out from here, so both the early continue and
        // the return for an empty heap come after a release.
        aas_area_link_t* areas = AAS_LinkEntityForPresence(absmins, absmaxs, -1, PRESENCEKIND_CROUCH);
        for (const aas_area_link_t* link = areas; link != nullptr && pad.numAreas < kMaxPadAreas;
             link = link->next_area) {
            if (AAS_AreaHasJumpPadBit(link->areanum)) {
                pad.areas[pad.numAreas++] = link->areanum;
            }
        }
        if (pad.numAreas == 0) {
            BotLib_Print(BLPRINT_MESSAGE, "trigger_push not in any jump pad area\n");
            AAS_ReleaseAreaLinks(areas);
            continue;
        }
        BotLib_Print(BLPRINT_MESSAGE, "found a trigger_push with velocity %f %f %f\n", pad.velocity[0], pad.velocity[1],
                     pad.velocity[2]);
        bool heapLeft = true;
        if (pad.velocity[0] != 0.0f || pad.velocity[1] != 0.0f) {
            heapLeft = straightFlight(pad, visualise);
        }
        // Tested after straightFlight, so the speeds are those of its last throw. Each axis has
        // its own limit: (100, 100) passes although its length is about 141.
        if (heapLeft && std::fabs(pad.velocity[0]) <= 100.0f && std::fabs(pad.velocity[1]) <= 100.0f) {
            heapLeft = airControlledFlight(pad);
        }
        AAS_ReleaseAreaLinks(areas);
        if (!heapLeft) {
            return;
        }
    }
}
