// Movement questions besides the move towards a goal: moving along a free direction, the area a body
// belongs to, where to look along the route, and where on the route a goal comes into view.
#include <cmath>

#include "botlib/aas/aas_entity.h"
#include "botlib/aas/aas_host.h"
#include "botlib/aas/aas_main.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_reach_geometry.h"
#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/aas/aas_sweep.h"
#include "botlib/ai/bot_move_local.h"
#include "botlib/botlib_local.h"

namespace {

// Answers movement questions by tracing through the area world and the host's collision, and sends
// input only for a move along a free direction. That move swims straight in liquid and otherwise
// runs a short prediction, pressing buttons only once the predicted path passes its tests. The
// area lookup widens its search around a point until it meets an area with reachabilities, and the
// standing lookup builds on it after checking the mover underfoot. The two route walkers go from
// one reachability's end to the next through BotMove_ReachabilityToGoal, stopping at the goal's
// area or at a bound on the steps.
constexpr std::int32_t kFuzzyTraceAreas = 10;
constexpr std::int32_t kForecastSteps = 20;

// Stop events of the walk prediction: liquids and a hurting fall, and when jumping the landing too.
constexpr std::int32_t kWalkStopEvents = MOVESTOP_WATER | MOVESTOP_SLIME | MOVESTOP_LAVA | MOVESTOP_FALLDAMAGE;
constexpr std::int32_t kJumpStopEvents = kWalkStopEvents | MOVESTOP_GROUND;
// The walk events take bits 2 to 5 and landing adds bit 0. A flag value that changes either mask
// stops the build here.
static_assert(kWalkStopEvents == 0x3C && kJumpStopEvents == 0x3D);

float3_t horizontal(float3_t v) {
    v[2] = 0.0f;
    return v;
}

bool hasReachabilities(std::int32_t areanum) {
    // The range check has to come first, so that area 0 and numbers past the tables never reach
    // the reachability lookup.
    return BotMove_ValidArea(areanum) && AAS_AreaReachability(areanum) != 0;
}

aas_reachability_t reachabilityOf(std::int32_t reachnum) {
    aas_reachability_t reach;
    AAS_CopyReachability(reachnum, &reach);
    return reach;
}

// Tries to walk, jump or crouch along the direction for one think. On the ground, commands go out
// only after the tests have passed, so a return of 0 means nothing was pressed and the caller can
// try another direction.
std::int32_t BotMove_WalkInDirection(bot_motion_state_t& ms, const float3_t& dir, float speed, std::int32_t type) {
    const botlib_api_t& input = botlibGlobals.api;
    // This test can set the flag but not clear it: a state that already carries the flag is
    // treated as grounded whatever the test says.
    if (AAS_StandsOnGround(ms.origin, ms.presencetype, ms.entitynum) != 0) {
        ms.moveflags |= MOVEFLAG_ONGROUND;
    }
    if ((ms.moveflags & MOVEFLAG_ONGROUND) == 0) {
        // In the air the answer is 1 without a new decision. During a barrier jump the forward
        // push waits until the upward speed has dropped below 50, so the body has gained height
        // before it moves over the edge.
        if ((ms.moveflags & MOVEFLAG_BARRIERJUMP) != 0 && ms.velocity[2] < 50.0f) {
            input.BotInput_Move(ms.client, &dir, speed);
        }
        return 1;
    }
    if (BotMove_CheckBarrierJump(ms, dir, speed) != 0) {
        return 1;
    }
    ms.moveflags &= ~MOVEFLAG_BARRIERJUMP;

    const std::int32_t presencetype =
        (type & MOVETYPE_CROUCH) != 0 && (type & MOVETYPE_JUMP) == 0 ? PRESENCEKIND_CROUCH : PRESENCEKIND_NORMAL;
    float3_t hordir = horizontal(dir);
    Vec3_Normalize(hordir);
    // A positive distance means a drop ahead, so a plain walk becomes a jump. Zero stands for no
    // gap, and also for a drop that ends in water, where the walk goes on.
    if ((type & MOVETYPE_JUMP) == 0 && BotMove_GapDistance(ms.origin, hordir, ms.entitynum) > 0.0f) {
        type |= MOVETYPE_JUMP;
    }
    const bool jump = (type & MOVETYPE_JUMP) != 0;
    float3_t cmdmove = hordir * speed;
    std::int32_t cmdframes = 2;
    std::int32_t maxframes = 2;
    std::int32_t stopevents = kWalkStopEvents;
    // A walk is predicted for 2 frames of 0.1 seconds with the command held in both. A jump gets
    // its upward command in the first frame only and is followed for up to 30 frames, or 3
    // seconds, until it lands.
    if (jump) {
        cmdmove[2] = 400.0f;
        cmdframes = 1;
        maxframes = 30;
        stopevents = kJumpStopEvents;
    }
    float3_t origin = ms.origin;
    origin[2] += 0.5f;
    aas_motion_forecast_t forecast;
    AAS_PredictMovementNoHitBox(&forecast, ms.entitynum, &origin, presencetype, 1, &ms.velocity, &cmdmove, cmdframes,
                                maxframes, 0.1f, stopevents, 0, 0);

    if (jump && forecast.frames >= maxframes) {
        return 0; // never came down
    }
    // Water also ends the prediction but is not in this list, so walking into water is accepted.
    if ((forecast.stopevent & (MOVESTOP_SLIME | MOVESTOP_LAVA | MOVESTOP_FALLDAMAGE)) != 0) {
        return 0;
    }
    if ((forecast.stopevent & MOVESTOP_GROUND) != 0) {
        float3_t landdir = forecast.velocity;
        Vec3_Normalize(landdir);
        // A landing needs floor beyond it both where the momentum carries the body and where the
        // caller wants to go. A gap on either line rejects the move.
        if (BotMove_GapDistance(forecast.endpos, landdir, ms.entitynum) > 0.0f ||
            BotMove_GapDistance(forecast.endpos, hordir, ms.entitynum) > 0.0f) {
            return 0;
        }
    }
    // The least progress accepted is half of what the speed covers in one think: speed 400 and a
    // think time of 0.1 ask for 20 units. Height is left out, so a jump straight up against a wall
    // fails here.
    if (Vec3_Length(horizontal(forecast.endpos - ms.origin)) < speed * ms.thinktime * 0.5f) {
        return 0; // would hardly get anywhere
    }
    if (jump) {
        input.BotInput_Jump(ms.client);
    }
    if ((type & MOVETYPE_CROUCH) != 0) {
        input.BotInput_Crouch(ms.client);
    }
    input.BotInput_Move(ms.client, &hordir, speed);
    return 1;
}

// Moves the look target along a segment of the route; true once the look-ahead is used up there.
bool BotMove_AddToTarget(const float3_t& start, const float3_t& end, float lookahead, float& walked, float3_t& target) {
    float3_t dir = end - start;
    const float length = Vec3_Normalize(dir);
    // walked holds the length used up by earlier segments. With a look-ahead of 100 and 60 walked,
    // a segment of 30 is passed whole, leaving walked at 90 and the target at its end. A next
    // segment of 50 then puts the target 10 units along it and ends the search.
    if (lookahead > walked + length) {
        target = end;
        walked += length;
        return false;
    }
    target = start + dir * (lookahead - walked);
    walked = lookahead;
    return true;
}

} // namespace

std::int32_t BotMove_Visible(const float3_t& eye, const float3_t& target, std::int32_t passent) {
    const bot_world_trace_t trace = AAS_HostTrace(eye, VEC3_ZERO, VEC3_ZERO, target, passent, MOVEMASK_SOLIDCLIP);
    return trace.fraction >= 1.0f ? 1 : 0;
}

std::int32_t BotMove_FuzzyPointArea(const float3_t& origin) {
    float3_t point = origin;
    const std::int32_t area = AAS_PointAreaNum(&point);
    if (hasReachabilities(area)) {
        return area;
    }
    std::int32_t firstarea = area;
    std::int32_t areas[kFuzzyTraceAreas];
    float3_t points[kFuzzyTraceAreas];
    float3_t above = origin;
    above[2] += 4.0f;
    std::int32_t numareas = AAS_TraceAreas(&point, &above, areas, points, kFuzzyTraceAreas);
    for (std::int32_t i = 0; i < numareas; ++i) {
        if (hasReachabilities(areas[i])) {
            return areas[i];
        }
    }
    constexpr float kOffsets[3] = {8.0f, 0.0f, -8.0f};
    constexpr float kHeights[3] = {12.0f, 0.0f, -12.0f};
    // A height layer is finished before its best area is taken, so a hit in the upper layer wins
    // over a nearer one further down. Within a layer the traced point closest to the origin wins,
    // and a tie keeps the earlier find.
    for (const float z : kHeights) {
        std::int32_t best = 0;
        float bestdist = 999999.0f;
        for (const float x : kOffsets) {
            for (const float y : kOffsets) {
                const float3_t end = origin + float3_t{{x, y, z}};
                numareas = AAS_TraceAreas(&point, &end, areas, points, kFuzzyTraceAreas);
                for (std::int32_t i = 0; i < numareas; ++i) {
                    if (firstarea == 0) {
                        firstarea = areas[i];
                    }
                    if (!hasReachabilities(areas[i])) {
                        continue;
                    }
                    const float dist = Vec3_Distance(points[i], origin);
                    if (dist < bestdist) {
                        bestdist = dist;
                        best = areas[i];
                    }
                }
            }
        }
        if (best != 0) {
            return best;
        }
    }
    return firstarea;
}

std::int32_t BotMove_AlongDirection(std::int32_t handle, const float3_t* dir, float speed, std::int32_t type) {
    bot_motion_state_t* ms = BotMove_StateOf(handle);
    if (ms == nullptr || dir == nullptr) {
        return 0;
    }
    // In liquid the direction keeps its vertical part, so the body can swim up or down, and type
    // is not looked at.
    if (AAS_OriginInLiquid(&ms->origin) != 0) {
        float3_t swimdir = *dir;
        Vec3_Normalize(swimdir);
        botlibGlobals.api.BotInput_Move(ms->client, &swimdir, speed);
        return 1;
    }
    return BotMove_WalkInDirection(*ms, *dir, speed, type);
}

std::int32_t BotMove_StandingReachArea(const float3_t* origin, std::int32_t passent) {
    if (origin == nullptr) {
        return 0;
    }
    float3_t mins;
    float3_t maxs;
    AAS_PresenceTypeBoundingBox(PRESENCEKIND_CROUCH, &mins, &maxs);
    float3_t below = *origin;
    below[2] -= 3.0f;
    const bot_world_trace_t trace = AAS_HostTrace(*origin, mins, maxs, below, passent, MOVEMASK_SOLIDCLIP);
    if (trace.startsolid == 0 && trace.fraction < 1.0f && trace.ent != HOSTTRACE_WORLD &&
        trace.ent != HOSTTRACE_NOTHING) {
        const std::int32_t modelnum = AAS_EntityModelindex(trace.ent);
        const std::int32_t kind = BotMove_MoverKindOfModel(modelnum);
        if (kind == MOVERKIND_FUNC_PLAT || kind == MOVERKIND_FUNC_BOB) {
            // The area that the mover's first reachability leads to answers for a body riding it.
            // A mover without one falls through to the point search.
            if (const std::int32_t reachnum = AAS_NextMoverReachability(0, modelnum); reachnum != 0) {
                return reachabilityOf(reachnum).areanum;
            }
        }
    }
    float3_t point = *origin;
    // The drop to the floor is kept from bodies in liquid, as a swimmer would be looked up at the
    // bottom instead of where it swims. Others are tried in place first, then swept up to 800
    // units down.
    if (AAS_OriginInLiquid(origin) == 0) {
        if (const std::int32_t area = BotMove_FuzzyPointArea(point); hasReachabilities(area)) {
            return area;
        }
        float3_t fall = point;
        fall[2] -= 800.0f;
        const aas_sweep_t sweep = AAS_TraceBoundingBox(point, fall, PRESENCEKIND_CROUCH, -1);
        // A sweep that starts in solid gives no landing point, so the original point is used
        // again.
        if (sweep.startsolid == 0) {
            point = sweep.endpos;
        }
    }
    return BotMove_FuzzyPointArea(point);
}

std::int32_t BotMove_LookTarget(std::int32_t handle, const bot_goal_t* goal, std::int32_t travelflags, float lookahead,
                                float3_t* target) {
    bot_motion_state_t* ms = BotMove_StateOf(handle);
    // The walk starts at the last reachability taken, so a state that has none yet gives 0 and
    // leaves target alone. Later on target is rewritten segment by segment, and a return of 0 can
    // still have moved it.
    if (ms == nullptr || goal == nullptr || target == nullptr || ms->lastreachnum == 0 ||
        !BotMove_ValidArea(goal->areanum)) {
        return 0;
    }
    const bot_avoid_reach_t avoid = {ms->avoidreach, ms->avoidreachtime, ms->avoidreachtries};
    float3_t origin = ms->origin;
    std::int32_t reachnum = ms->lastreachnum;
    std::int32_t lastareanum = ms->lastareanum;
    float walked = 0.0f;
    // a route that cycles would walk for ever: no route is longer than the world has areas
    for (std::int32_t steps = 0; reachnum != 0 && walked < lookahead && steps < aasworld.areas.count; ++steps) {
        const aas_reachability_t reach = reachabilityOf(reachnum);
        if (BotMove_AddToTarget(origin, reach.start, lookahead, walked, *target)) {
            return 1;
        }
        const std::int32_t kind = reach.traveltype & TRAVELKIND_MASK;
        if (kind == TRAVELKIND_TELEPORT || kind == TRAVELKIND_ROCKETJUMP || kind == TRAVELKIND_ALTWEAPONJUMP) {
            return 1; // the view beyond them is no help
        }
        // The ride itself adds no length for these kinds: the target rests at the boarding point
        // and the next segment starts from the far end.
        if (kind != TRAVELKIND_ELEVATOR && kind != TRAVELKIND_JUMPPAD && kind != TRAVELKIND_FUNCBOB &&
            BotMove_AddToTarget(reach.start, reach.end, lookahead, walked, *target)) {
            return 1;
        }
        if (reach.areanum == goal->areanum) {
            BotMove_AddToTarget(reach.end, goal->origin, lookahead, walked, *target);
            return 1;
        }
        // lastareanum still names the area before reach.areanum during this call. Updating it
        // earlier would tell the router that the body came from the area it is in.
        reachnum = BotMove_ReachabilityToGoal(reach.end, reach.areanum, ms->lastgoalareanum, lastareanum, avoid, *goal,
                                              travelflags, nullptr, 0, nullptr);
        origin = reach.end;
        lastareanum = reach.areanum;
    }
    return 0;
}

std::int32_t BotMove_ForecastVisiblePos(const float3_t* origin, std::int32_t areanum, const bot_goal_t* goal,
                                        std::int32_t travelflags, float3_t* target) {
    if (origin == nullptr || goal == nullptr || target == nullptr || !BotMove_ValidArea(areanum) ||
        !BotMove_ValidArea(goal->areanum)) {
        return 0;
    }
    const bot_avoid_reach_t noavoid = {};
    const std::int32_t lastgoalareanum = goal->areanum;
    const std::int32_t lastareanum = areanum;
    float3_t from = *origin;
    // A start in the goal's own area skips the loop and gives 0 with target untouched.
    for (std::int32_t i = 0; i < kForecastSteps && areanum != goal->areanum; ++i) {
        const std::int32_t reachnum = BotMove_ReachabilityToGoal(from, areanum, lastgoalareanum, lastareanum, noavoid,
                                                                 *goal, travelflags, nullptr, 0, nullptr);
        if (reachnum == 0) {
            return 0;
        }
        const aas_reachability_t reach = reachabilityOf(reachnum);
        // The trace runs from the goal towards the route and leaves the goal's entity out, so that
        // entity can't hide its own goal.
        if (BotMove_Visible(goal->origin, reach.start, goal->entitynum) != 0) {
            *target = reach.start;
            return 1;
        }
        // Reaching the goal's area counts even without a clear line, so a route that arrives there
        // yields a target.
        if (BotMove_Visible(goal->origin, reach.end, goal->entitynum) != 0 || reach.areanum == goal->areanum) {
            *target = reach.end;
            return 1;
        }
        from = reach.end;
        areanum = reach.areanum;
    }
    return 0;
}
