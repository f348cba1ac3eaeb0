// The operations every travel step shares: the blocked test, barrier jumps, gaps ahead, air control, mover
// geometry and the grapple's bookkeeping.
#include <cmath>

#include "botlib/aas/aas_entity.h"
#include "botlib/aas/aas_host.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_reach_geometry.h"
#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/aas/aas_sweep.h"
#include "botlib/ai/bot_move_local.h"
#include "botlib/botlib_local.h"
#include "botlib/botlib_random.h"

namespace {

// Gives the travel steps their building blocks: traces that look for obstacles, ledges and gaps,
// and the geometry of movers. Host traces name the entity that blocks or carries the body, while
// area sweeps judge barriers and floors. The mover functions take the model number from the low
// half of a reachability's facenum and look up the entity that carries it. Heights, gravity and
// grapple values come from botMoveGlobals.settings, which must be filled first. Flags in the
// motion state carry a barrier jump or an active grapple from one think to the next.
constexpr float3_t kUp = {{0.0f, 0.0f, 1.0f}};

float3_t horizontal(float3_t v) {
    v[2] = 0.0f;
    return v;
}

float3_t presenceMins(std::int32_t presencetype) {
    float3_t mins;
    AAS_PresenceTypeBoundingBox(presencetype, &mins, nullptr);
    return mins;
}

float3_t presenceMaxs(std::int32_t presencetype) {
    float3_t maxs;
    AAS_PresenceTypeBoundingBox(presencetype, nullptr, &maxs);
    return maxs;
}

// The mover's origin, or false after printing that no entity carries the model.
bool moverOrigin(std::int32_t modelnum, float3_t& origin, const char* prefix) {
    if (AAS_MoverOriginByModel(modelnum, &origin) != 0) {
        return true;
    }
    BotLib_Print(BLPRINT_MESSAGE, "%sno entity with model %d\n", prefix, modelnum);
    return false;
}

// The origin that comes with the bounds is dropped, since callers take the position from the
// mover's entity.
void modelBounds(std::int32_t modelnum, float3_t& mins, float3_t& maxs) {
    float3_t origin;
    AAS_ModelBounds(modelnum, VEC3_ZERO, mins, maxs, origin);
}

} // namespace

// Probes 3 units along dir for an entity in the way; world geometry is not reported. result is
// written only when something blocks, so whatever the caller left in it stays otherwise.
void BotMove_CheckBlocked(const bot_motion_state_t& ms, const float3_t& dir, std::int32_t checkbottom,
                          bot_move_outcome_t& result) {
    float3_t mins = presenceMins(ms.presencetype);
    float3_t maxs = presenceMaxs(ms.presencetype);
    // For a mostly level move the box is raised by the step height at the bottom and cut by 10 at
    // the top, so a thing low enough to step over doesn't block. Steeper moves, from about 45
    // degrees, use the full box.
    if (std::fabs(Vec3_Dot(dir, kUp)) < 0.7f) {
        mins[2] += botMoveGlobals.settings.stepheight;
        maxs[2] -= 10.0f;
    }
    const float3_t end = ms.origin + dir * 3.0f;
    const bot_world_trace_t ahead = AAS_HostTrace(ms.origin, mins, maxs, end, ms.entitynum, MOVEMASK_SOLIDCLIP_BODY);
    if (ahead.startsolid == 0 && ahead.ent != HOSTTRACE_WORLD && ahead.ent != HOSTTRACE_NOTHING) {
        result.blocked = 1;
        result.blockentity = ahead.ent;
        return;
    }
    // The look underfoot is limited to a valid area without reachabilities. An entity found there
    // is reported as blocking too, with a flag that tells it from one ahead.
    if (checkbottom == 0 || !BotMove_ValidArea(ms.areanum) || AAS_AreaReachability(ms.areanum) != 0) {
        return;
    }
    float3_t below = ms.origin;
    below[2] -= 3.0f;
    const bot_world_trace_t under =
        AAS_HostTrace(ms.origin, presenceMins(ms.presencetype), presenceMaxs(ms.presencetype), below, ms.entitynum,
                      MOVEMASK_SOLIDCLIP);
    if (under.startsolid == 0 && under.ent != HOSTTRACE_WORLD && under.ent != HOSTTRACE_NOTHING) {
        result.blocked = 1;
        result.blockentity = under.ent;
        result.flags |= OUTCOMEFLAG_ONTOPOFOBSTACLE;
    }
}

// Checks the jump with three sweeps: up, forward, and back down to the starting height. With a
// barrier height of 33 and a step height of 19, a ledge 19 to 33 units up is jumped, and a lower
// one is left to ordinary stepping. Input and flag are set only on success.
std::int32_t BotMove_CheckBarrierJump(bot_motion_state_t& ms, const float3_t& dir, float speed) {
    const bot_move_settings_t& settings = botMoveGlobals.settings;
    float3_t up = ms.origin;
    up[2] += settings.barrierheight;
    const aas_sweep_t rise = AAS_TraceBoundingBox(ms.origin, up, PRESENCEKIND_NORMAL, ms.entitynum);
    if (rise.startsolid != 0 || rise.endpos[2] - ms.origin[2] < settings.stepheight) {
        return 0;
    }
    float3_t hordir = horizontal(dir);
    Vec3_Normalize(hordir);
    const float3_t over = rise.endpos + hordir * (ms.thinktime * speed * 0.5f);
    const aas_sweep_t across = AAS_TraceBoundingBox(rise.endpos, over, PRESENCEKIND_NORMAL, ms.entitynum);
    if (across.startsolid != 0) {
        return 0;
    }
    float3_t down = across.endpos;
    down[2] = ms.origin[2];
    const aas_sweep_t land = AAS_TraceBoundingBox(across.endpos, down, PRESENCEKIND_NORMAL, ms.entitynum);
    // A full fraction means the sweep got back to the starting height without landing, so there is
    // no ledge to jump on.
    if (land.startsolid != 0 || land.fraction >= 1.0f || land.endpos[2] - ms.origin[2] < settings.stepheight) {
        return 0;
    }
    botlibGlobals.api.BotInput_Jump(ms.client);
    botlibGlobals.api.BotInput_Move(ms.client, &hordir, speed);
    // BotMove_WalkInDirection reads this flag while the body is in the air, to time the forward
    // push.
    ms.moveflags |= MOVEFLAG_BARRIERJUMP;
    return 1;
}

// Returns the distance to the first drop along hordir, or 0 if none is found within 96 units.
// hordir must have length 1, because the probe distance scales it.
float BotMove_GapDistance(const float3_t& origin, const float3_t& hordir, std::int32_t entnum) {
    const bot_move_settings_t& settings = botMoveGlobals.settings;
    float3_t below = origin;
    below[2] -= 60.0f;
    const aas_sweep_t floor = AAS_TraceBoundingBox(origin, below, PRESENCEKIND_CROUCH, entnum);
    // With no floor within 60 units under the origin, the body is already over a drop. The answer
    // of 1 is positive, so callers testing for more than 0 see a gap.
    if (floor.fraction >= 1.0f) {
        return 1.0f;
    }
    float groundheight = floor.endpos[2] + 1.0f;
    // Every 8 units out to 100.
    for (std::int32_t probeStep = 1; probeStep <= 12; ++probeStep) {
        const float dist = 8.0f * static_cast<float>(probeStep);
        float3_t start = origin + hordir * dist;
        // Each probe starts from the last floor height, so stairs and slopes are followed down
        // instead of adding up to one big drop. With ground at 0 and a barrier height of 33, it
        // runs from 24 down to -57.
        start[2] = groundheight + 24.0f;
        float3_t end = start;
        end[2] -= 48.0f + settings.barrierheight;
        const aas_sweep_t probe = AAS_TraceBoundingBox(start, end, PRESENCEKIND_CROUCH, entnum);
        if (probe.startsolid != 0) {
            continue;
        }
        // With a step height of 19, a fall of more than 27 units between two probes is a gap.
        // Water just under the probe's end turns the answer into 0.
        if (groundheight - probe.endpos[2] > settings.stepheight + 8.0f) {
            float3_t inside = probe.endpos;
            inside[2] -= 20.0f;
            return (AAS_ContentsAtPoint(&inside) & CONTENTS_HOST_WATER) != 0 ? 0.0f : dist;
        }
        groundheight = probe.endpos[2];
    }
    return 0.0f;
}

// Follows the fall in 50 steps of 0.1 seconds and steers from the point where it comes down to the
// goal's height. If that doesn't happen within 5 seconds, it returns 0 with a zero direction and
// speed 400.
std::int32_t BotMove_AirControl(const float3_t& origin, const float3_t& velocity, const float3_t& goal, float3_t& dir,
                                float& speed) {
    const bot_move_settings_t& settings = botMoveGlobals.settings;
    float3_t position = origin;
    float3_t step = velocity * 0.1f;
    for (std::int32_t i = 0; i < 50; ++i) {
        // step is in units per 0.1 seconds, so gravity enters with 0.1 squared: 800 takes off 8
        // units per step.
        step[2] -= settings.gravity * 0.01f;
        // the fall crosses the goal height within this step
        if (step[2] < 0.0f && position[2] + step[2] < goal[2]) {
            // Shortens the step to end at the goal's height. From height 10 with a fall of 16 and
            // a goal at 2, the factor is -8 / -16 = 0.5.
            step = step * ((goal[2] - position[2]) / step[2]);
            position += step;
            dir = goal - position;
            const float dist = std::fmin(Vec3_Normalize(dir), 32.0f);
            // This comes to 13 times the distance: 10 units off gives 130, and 32 or more gives
            // 416, so the push fades as the landing point nears the goal.
            speed = 400.0f - (400.0f - 13.0f * dist);
            return 1;
        }
        position += step;
    }
    dir = VEC3_ZERO;
    speed = 400.0f;
    return 0;
}

// Gives the signed turn from b to a the short way round: 350 and 10 differ by 340, which becomes
// -20. Only one full turn is corrected, so both angles must come from the same 360 degree range.
float BotMove_AngleDiff(float a, float b) {
    float diff = a - b;
    if (a > b) {
        if (diff > 180.0f) {
            diff -= 360.0f;
        }
    } else if (diff < -180.0f) {
        diff += 360.0f;
    }
    return diff;
}

float BotMove_DistanceFromLineSquared(const float3_t& p, const float3_t& lp1, const float3_t& lp2) {
    const float3_t proj = AAS_ProjectPointOnLine(p, lp1, lp2);
    for (int axis = 0; axis < 3; ++axis) {
        const bool outside =
            (proj[axis] > lp1[axis] && proj[axis] > lp2[axis]) || (proj[axis] < lp1[axis] && proj[axis] < lp2[axis]);
        // The projection lies beyond the segment, so the nearer end is measured instead. For p
        // (12, 3, 0) and a segment from (0, 0, 0) to (10, 0, 0), the projection is (12, 0, 0), the
        // second end is nearer and the result is 4 + 9 = 13.
        if (outside) {
            const bool firstNearer = std::fabs(proj[axis] - lp1[axis]) <= std::fabs(proj[axis] - lp2[axis]);
            return Vec3_LengthSquared(p - (firstNearer ? lp1 : lp2));
        }
    }
    return Vec3_LengthSquared(p - proj);
}

float BotMove_ReachabilityTime(const aas_reachability_t& reach) {
    // The mask removes extra bits from traveltype, which would otherwise send a known kind to the
    // default case.
    switch (reach.traveltype & TRAVELKIND_MASK) {
    case TRAVELKIND_WALK:
    case TRAVELKIND_CROUCH:
    case TRAVELKIND_BARRIERJUMP:
    case TRAVELKIND_JUMP:
    case TRAVELKIND_WALKOFFLEDGE:
    case TRAVELKIND_SWIM:
    case TRAVELKIND_WATERJUMP:
    case TRAVELKIND_TELEPORT: return 5.0f;
    case TRAVELKIND_LADDER:
    case TRAVELKIND_ROCKETJUMP:
    case TRAVELKIND_ALTWEAPONJUMP: return 6.0f;
    case TRAVELKIND_GRAPPLE: return 8.0f;
    case TRAVELKIND_ELEVATOR:
    case TRAVELKIND_JUMPPAD:
    case TRAVELKIND_FUNCBOB: return 10.0f;
    default: BotLib_Print(BLPRINT_ERROR, "travel type %d not implemented yet\n", reach.traveltype); return 8.0f;
    }
}

std::int32_t BotMove_OnTopOfEntity(const bot_motion_state_t& ms) {
    float3_t below = ms.origin;
    below[2] -= 3.0f;
    const bot_world_trace_t trace =
        AAS_HostTrace(ms.origin, presenceMins(ms.presencetype), presenceMaxs(ms.presencetype), below, ms.entitynum,
                      MOVEMASK_SOLIDCLIP);
    // The world counts as no entity here, so standing on plain ground gives -1 as well.
    if (trace.startsolid != 0 || trace.ent == HOSTTRACE_WORLD || trace.ent == HOSTTRACE_NOTHING) {
        return -1;
    }
    return trace.ent;
}

std::int32_t BotMove_OnMover(const float3_t& origin, std::int32_t entnum, const aas_reachability_t& reach) {
    const std::int32_t modelnum = reach.facenum & 0xFFFF;
    float3_t mins;
    float3_t maxs;
    modelBounds(modelnum, mins, maxs);
    float3_t moverorg;
    if (!moverOrigin(modelnum, moverorg, "")) {
        return 0;
    }
    // the model's box lies around the mover's origin once it moved
    const float3_t absmins = moverorg + mins;
    const float3_t absmaxs = moverorg + maxs;
    // Height is left to the trace below. The margin of 16 is half the width of the trace box, so a
    // body that overlaps the mover's edge still counts.
    for (int axis = 0; axis < 2; ++axis) {
        if (origin[axis] > absmaxs[axis] + 16.0f || origin[axis] < absmins[axis] - 16.0f) {
            return 0;
        }
    }
    constexpr float3_t kBoxMins = {{-16.0f, -16.0f, -8.0f}};
    constexpr float3_t kBoxMaxs = {{16.0f, 16.0f, 8.0f}};
    float3_t start = origin;
    start[2] += 24.0f;
    float3_t end = origin;
    end[2] -= 48.0f;
    const bot_world_trace_t trace = AAS_HostTrace(start, kBoxMins, kBoxMaxs, end, entnum, MOVEMASK_SOLIDCLIP);
    // The entity hit must carry the reachability's own model, so standing on some other mover
    // beside it gives 0.
    return trace.startsolid == 0 && trace.allsolid == 0 && trace.ent != HOSTTRACE_NOTHING &&
                   AAS_EntityModelNum(trace.ent) == modelnum
               ? 1
               : 0;
}

void BotMove_MoverBottomCenter(const aas_reachability_t& reach, float3_t& bottomcenter) {
    const std::int32_t modelnum = reach.facenum & 0xFFFF;
    float3_t mins;
    float3_t maxs;
    float3_t origin;
    AAS_ModelBounds(modelnum, VEC3_ZERO, mins, maxs, origin);
    // If no entity carries the model, the origin from the model bounds stays in use.
    if (float3_t moverorg; moverOrigin(modelnum, moverorg, "")) {
        origin = moverorg;
    }
    bottomcenter = origin + (mins + maxs) * 0.5f;
    // The height comes from the reachability's start, so the point doesn't rise and sink with the
    // mover.
    bottomcenter[2] = reach.start[2];
}

std::int32_t BotMove_MoverDown(const aas_reachability_t& reach) {
    const std::int32_t modelnum = reach.facenum & 0xFFFF;
    float3_t mins;
    float3_t maxs;
    modelBounds(modelnum, mins, maxs);
    float3_t origin;
    if (!moverOrigin(modelnum, origin, "")) {
        return 0;
    }
    // Compares the mover's top with the start height: an origin at -100 and a maxs of 8 put the
    // top at -92, which is down for a start at 0.
    return origin[2] + maxs[2] < reach.start[2] ? 1 : 0;
}

void BotFuncBobStartEnd(const aas_reachability_t& reach, float3_t& start, float3_t& end, float3_t& origin) {
    const std::int32_t modelnum = reach.facenum & 0xFFFF;
    if (AAS_MoverOriginByModel(modelnum, &origin) == 0) {
        BotLib_Print(BLPRINT_MESSAGE, "BotFuncBobStartEnd: no entity with model %d\n", modelnum);
        start = VEC3_ZERO;
        end = VEC3_ZERO;
        origin = VEC3_ZERO;
        return;
    }
    float3_t mins;
    float3_t maxs;
    modelBounds(modelnum, mins, maxs);
    const float3_t mid = (mins + maxs) * 0.5f;
    start = mid;
    end = mid;
    // facenum holds the spawn flags above the model number: 0x0002000C is model 12 with flag 2, so
    // axis 1. Flag 1 gives axis 0 and wins if both are set, and neither means the vertical axis.
    const std::int32_t spawnflags = (reach.facenum >> 16) & 0xFFFF;
    const int axis = (spawnflags & 1) != 0 ? 0 : (spawnflags & 2) != 0 ? 1 : 2;
    // edgenum packs both end positions as signed 16-bit values, and the int16 cast brings back the
    // sign: 0xFF800040 gives a start of -128 and an end of 64.
    start[axis] = static_cast<float>(static_cast<std::int16_t>((reach.edgenum >> 16) & 0xFFFF));
    end[axis] = static_cast<float>(static_cast<std::int16_t>(reach.edgenum & 0xFFFF));
    // Must be computed before origin is overwritten with the centre. The current position then
    // lies on the same line as start and end.
    const float along = origin[axis] + mid[axis];
    origin = mid;
    origin[axis] = along;
}

void BotMove_ResetGrapple(bot_motion_state_t& ms) {
    aas_reachability_t reach;
    AAS_CopyReachability(ms.lastreachnum, &reach);
    // While the last reachability is a grapple one, the hook is still in use and must stay.
    if ((reach.traveltype & TRAVELKIND_MASK) == TRAVELKIND_GRAPPLE) {
        return;
    }
    // With nothing active there is nothing to undo. Both fields are cleared below, so a repeated
    // call stops here and doesn't send the release command again.
    if ((ms.moveflags & MOVEFLAG_ACTIVEGRAPPLE) == 0 && ms.grapplevisible_time == 0.0f) {
        return;
    }
    if (botMoveGlobals.settings.offhandgrapple != 0) {
        botlibGlobals.api.BotInput_Command(ms.client, botMoveGlobals.settings.grappleoff);
    }
    ms.moveflags &= ~MOVEFLAG_ACTIVEGRAPPLE;
    ms.grapplevisible_time = 0.0f;
}

std::int32_t BotMove_GrappleState(const bot_motion_state_t& ms, const aas_reachability_t&) {
    // A pull in progress gives 2 and takes precedence over the entity search, which gives 1 for a
    // matching missile and 0 for none.
    if ((ms.moveflags & MOVEFLAG_GRAPPLEPULL) != 0) {
        return 2;
    }
    for (std::int32_t ent = AAS_NextValidEntity(-1); ent != 0; ent = AAS_NextValidEntity(ent)) {
        if (AAS_EntityType(ent) != botMoveGlobals.settings.missiletype) {
            continue;
        }
        aas_entity_record_t info;
        AAS_EntityInfo(ent, &info);
        if (info.extra[5] == botMoveGlobals.settings.grappleweapon) {
            return 1;
        }
    }
    return 0;
}

float BotMove_CRandom() {
    // Uses 15 random bits, so the result covers -1 to 1 with both ends included: 0 gives -1 and
    // 32767 gives 1.
    const float r = static_cast<float>(BotLib_Random() & 0x7FFF) / 32767.0f;
    return 2.0f * (r - 0.5f);
}
