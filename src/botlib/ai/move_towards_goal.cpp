// The move towards a goal: find the bot's area, keep or choose the reachability to follow, and run the travel
// step of its kind.
#include <cmath>

#include "botlib/aas/aas_entity.h"
#include "botlib/aas/aas_main.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_reach_geometry.h"
#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/ai/bot_move_local.h"
#include "botlib/botlib_local.h"

namespace {

// Seconds an entry in the avoided-reachability slot stays live. Choosing the same reachability
// again within that time renews it and raises its count.
constexpr float kAvoidReachTime = 6.0f;
// The search compares with greater-than, so the fifth choice is what shuts a reachability out:
// chosen at 0, 2, 4, 6 and 8 seconds, its count is 5 and the entry lives until 14.
constexpr std::int32_t kMaxAvoidTries = 4;
constexpr std::int32_t kMaxAirTraceAreas = 16;

// A time equal to now counts as passed, so a deadline set to 0 has run out at once. The travel
// steps rely on this when they zero reachability_time.
bool hasPassed(float time) {
    return time <= AAS_CurrentTime();
}

// Gives 0 for an invalid area number, so callers can test content bits without a range check of
// their own.
std::int32_t areaContents(std::int32_t areanum) {
    return BotMove_ValidArea(areanum) ? aasworld.areasettings[areanum].contents : 0;
}

aas_reachability_t reachabilityOf(std::int32_t reachnum) {
    aas_reachability_t reach;
    AAS_CopyReachability(reachnum, &reach);
    return reach;
}

// The travel type can carry bits beside the kind, so it is masked before a switch or a table
// lookup.
std::int32_t kindOf(const aas_reachability_t& reach) {
    return reach.traveltype & TRAVELKIND_MASK;
}

// Kinds whose way is judged by their start alone: the bot leaves the ground or a mover carries it there.
bool testedAtStartOnly(std::int32_t kind) {
    switch (kind) {
    case TRAVELKIND_JUMP:
    case TRAVELKIND_WALKOFFLEDGE:
    case TRAVELKIND_TELEPORT:
    case TRAVELKIND_ELEVATOR:
    case TRAVELKIND_ROCKETJUMP:
    case TRAVELKIND_ALTWEAPONJUMP:
    case TRAVELKIND_GRAPPLE:
    case TRAVELKIND_JUMPPAD:
    case TRAVELKIND_FUNCBOB: return true;
    default: return false;
    }
}

// The type of the avoid spot that lies on the way from the origin through the reachability, 0 for none.
std::int32_t BotMove_AvoidSpotsCheck(const float3_t& origin, const aas_reachability_t& reach,
                                     const bot_avoid_spot_t* spots, std::int32_t numspots) {
    const bool alongSegment = !testedAtStartOnly(kindOf(reach));
    std::int32_t type = 0;
    for (std::int32_t i = 0; i < numspots; ++i) {
        const bot_avoid_spot_t& spot = spots[i];
        const float r2 = spot.radius * spot.radius;
        // The way to the start counts when it passes inside the radius and nearer to the spot than
        // the bot is now. With radius 100 (r2 10000), a line passing 50 units away gives 2500, and
        // a bot 80 units away (6400) is heading in. If the two distances are equal the bot is
        // moving away and may go on.
        const float toStart = BotMove_DistanceFromLineSquared(spot.origin, origin, reach.start);
        bool applies = toStart < r2 && Vec3_DistanceSquared(origin, spot.origin) > toStart;
        if (!applies) {
            // The stretch from start to end gets the same test, measured from the start. Kinds
            // judged by their start reuse the first line, with the start's distance to the spot in
            // place of the bot's.
            if (alongSegment) {
                const float along = BotMove_DistanceFromLineSquared(spot.origin, reach.start, reach.end);
                applies = along < r2 && Vec3_DistanceSquared(reach.start, spot.origin) > along;
            } else {
                applies = toStart < r2 && Vec3_DistanceSquared(reach.start, spot.origin) > toStart;
            }
        }
        if (applies) {
            // A later match replaces an earlier one, except that AVOIDSPOT_ALWAYS ends the search
            // and so cannot be overwritten.
            type = spot.type;
            if (type == AVOIDSPOT_ALWAYS) {
                break;
            }
        }
    }
    return type;
}

// Enters a freshly chosen reachability into the one avoided-reachability slot.
void BotMove_AddToAvoidReach(bot_motion_state_t& ms, std::int32_t reachnum, float avoidtime) {
    const float now = AAS_CurrentTime();
    if (ms.avoidreach == reachnum) {
        // A repeat while the entry is live adds a try; one after it ran out starts again at 1. The
        // test has to come before the next line moves the deadline.
        ms.avoidreachtries = hasPassed(ms.avoidreachtime) ? 1 : ms.avoidreachtries + 1;
        ms.avoidreachtime = now + avoidtime;
    } else if (hasPassed(ms.avoidreachtime)) {
        // Another reachability gets the slot once the old entry has run out. Until then the
        // newcomer goes unrecorded, so the count being built up is not lost.
        ms.avoidreach = reachnum;
        ms.avoidreachtime = now + avoidtime;
        ms.avoidreachtries = 1;
    }
}

bot_avoid_reach_t avoidEntryOf(const bot_motion_state_t& ms) {
    return {ms.avoidreach, ms.avoidreachtime, ms.avoidreachtries};
}

void reportBlockedBy(bot_move_outcome_t& result, std::int32_t ent) {
    result.blocked = 1;
    result.blockentity = ent;
    result.flags |= OUTCOMEFLAG_ONTOPOFOBSTACLE;
}

// Inside the goal's area no reachability is needed, so the bot heads straight for the goal origin,
// level unless it swims. Zeroing the last reachability and area makes a bot that leaves again
// start from a fresh choice, with no area barred as the one it came from.
void BotMove_InGoalArea(bot_move_outcome_t& result, bot_motion_state_t& ms, const bot_goal_t& goal) {
    result = bot_move_outcome_t{};
    const bool swim = (ms.moveflags & MOVEFLAG_SWIMMING) != 0;
    float3_t dir = goal.origin - ms.origin;
    if (swim) {
        result.traveltype = TRAVELKIND_SWIM;
    } else {
        dir[2] = 0.0f;
        result.traveltype = TRAVELKIND_WALK;
    }
    // Vec3_Normalize returns the length while making dir a unit vector. The speed works out at 4 *
    // dist: 100 units or more give 400, 50 give 200, and 2 give 8, which is under 10 and becomes a
    // stop.
    const float dist = std::fmin(Vec3_Normalize(dir), 100.0f);
    float speed = 400.0f - (400.0f - 4.0f * dist);
    if (speed < 10.0f) {
        speed = 0.0f;
    }
    BotMove_CheckBlocked(ms, dir, 1, result);
    botlibGlobals.api.BotInput_Move(ms.client, &dir, speed);
    result.movedir = dir;
    if (swim) {
        Vec3_ToAngles(dir, result.ideal_viewangles);
        result.flags |= OUTCOMEFLAG_SWIMVIEW;
    }
    ms.lastreachnum = 0;
    ms.lastareanum = 0;
    ms.lastgoalareanum = goal.areanum;
    ms.lastorigin = ms.origin;
}

// Standing on an entity: a platform hands over its own reachability, a door or static model counts as
// ground when its area has reachabilities, anything else blocks. False when the move ends here.
bool handleEntityUnderfoot(bot_move_outcome_t& result, bot_motion_state_t& ms) {
    const std::int32_t ent = BotMove_OnTopOfEntity(ms);
    if (ent == -1) {
        return true;
    }
    const std::int32_t modelnum = AAS_EntityModelindex(ent);
    if (modelnum >= MAX_MOVERMODELS) {
        return true;
    }
    const std::int32_t kind = BotMove_MoverKindOfModel(modelnum);
    if (kind == MOVERKIND_FUNC_PLAT || kind == MOVERKIND_FUNC_BOB) {
        const bool plat = kind == MOVERKIND_FUNC_PLAT;
        const std::int32_t travelkind = plat ? TRAVELKIND_ELEVATOR : TRAVELKIND_FUNCBOB;
        const aas_reachability_t last = reachabilityOf(ms.lastreachnum);
        // The low 16 bits of facenum hold the mover's model number. A reachability that already
        // belongs to this mover is kept with its deadline; otherwise the first one found for the
        // model replaces it and gets a new deadline.
        if (ms.lastreachnum == 0 || kindOf(last) != travelkind || (last.facenum & 0xFFFF) != modelnum) {
            const std::int32_t reachnum = AAS_NextMoverReachability(0, modelnum);
            if (reachnum == 0) {
                if (botlibGlobals.developer != 0) {
                    BotLib_Print(BLPRINT_MESSAGE,
                                 plat ? "client %d: on func_plat without reachability\n"
                                      : "client %d: on func_bobbing without reachability\n",
                                 ms.client);
                }
                reportBlockedBy(result, ent);
                return false;
            }
            ms.lastreachnum = reachnum;
            ms.reachability_time = AAS_CurrentTime() + BotMove_ReachabilityTime(reachabilityOf(reachnum));
        }
        result.flags |= plat ? OUTCOMEFLAG_ONTOPOFELEVATOR : OUTCOMEFLAG_ONTOPOFFUNCBOB;
        return true;
    }
    if (kind == MOVERKIND_FUNC_DOOR || kind == MOVERKIND_FUNC_STATIC) {
        // The area is looked up here because this runs before moveOnGround sets it for the frame.
        ms.areanum = BotMove_FuzzyPointArea(ms.origin);
        if (ms.areanum != 0 && AAS_AreaReachability(ms.areanum) != 0) {
            return true;
        }
    }
    reportBlockedBy(result, ent);
    return false;
}

// Keeps the reachability being executed while it still applies to this frame and goal.
bool lastReachabilityStillValid(const bot_motion_state_t& ms, const bot_move_outcome_t& result, const bot_goal_t& goal,
                                std::int32_t travelflags, float& reachtime) {
    if (ms.lastreachnum == 0) {
        return false;
    }
    const aas_reachability_t reach = reachabilityOf(ms.lastreachnum);
    const std::int32_t flag = AAS_TravelFlagOfType(reach.traveltype);
    // The caller may pass other travel flags each frame, so a reachability whose kind is no longer
    // allowed is dropped even while it is being followed.
    if ((flag & travelflags) != flag) {
        return false;
    }
    switch (kindOf(reach)) {
    // A grapple is kept when the bot's area or goal changes. giveUpGrapple ends it by setting the
    // reset flag and zeroing the deadline.
    case TRAVELKIND_GRAPPLE: return !hasPassed(reachtime) && (ms.moveflags & MOVEFLAG_GRAPPLERESET) == 0;
    case TRAVELKIND_ELEVATOR:
    case TRAVELKIND_FUNCBOB:
        // While the bot rides, the deadline is moved to 5 seconds ahead through the reference into
        // the motion state, so a long ride does not time out. The last goal and area are not
        // compared, which lets a reachability handed over by handleEntityUnderfoot pass.
        if ((result.flags & (OUTCOMEFLAG_ONTOPOFELEVATOR | OUTCOMEFLAG_ONTOPOFFUNCBOB)) != 0) {
            reachtime = AAS_CurrentTime() + 5.0f;
        }
        return ms.areanum != reach.areanum && !hasPassed(reachtime);
    default: return ms.lastgoalareanum == goal.areanum && !hasPassed(reachtime) && ms.lastareanum == ms.areanum;
    }
}

// Serves standing, swimming and climbing bots: it keeps or chooses a reachability, records it in
// the motion state and runs its step. Area 0 is reported as a solid area and leaves the recorded
// reachability as it was.
void moveOnGround(bot_move_outcome_t& result, bot_motion_state_t& ms, const bot_goal_t& goal,
                  std::int32_t travelflags) {
    ms.areanum = BotMove_FuzzyPointArea(ms.origin);
    if (ms.areanum == 0) {
        result.failure = 1;
        result.blocked = 1;
        result.blockentity = 0;
        result.type = OUTCOMETYPE_INSOLIDAREA;
        return;
    }
    if (ms.areanum == goal.areanum) {
        BotMove_InGoalArea(result, ms, goal);
        return;
    }
    std::int32_t reachnum =
        lastReachabilityStillValid(ms, result, goal, travelflags, ms.reachability_time) ? ms.lastreachnum : 0;
    std::int32_t chooseflags = 0;
    if (reachnum == 0) {
        // The search needs the goal and area of the previous move, so the last fields are written
        // after it. A bot that came from area 5 into 7 then skips ways back to 5 in this search,
        // unless its goal area changed.
        reachnum =
            BotMove_ReachabilityToGoal(ms.origin, ms.areanum, ms.lastgoalareanum, ms.lastareanum, avoidEntryOf(ms),
                                       goal, travelflags, ms.avoidspots, ms.numavoidspots, &chooseflags);
        // jumpRunStart and grappleStep compare the bot's surroundings with this area. Clearing
        // jumpreach keeps the jump finishing steps idle until a new take-off sets it, and clearing
        // the reset flag lets a grapple be tried again.
        ms.reachareanum = ms.areanum;
        ms.jumpreach = 0;
        ms.moveflags &= ~MOVEFLAG_GRAPPLERESET;
        if (reachnum != 0) {
            ms.reachability_time = AAS_CurrentTime() + BotMove_ReachabilityTime(reachabilityOf(reachnum));
            BotMove_AddToAvoidReach(ms, reachnum, kAvoidReachTime);
        }
    }
    ms.lastreachnum = reachnum;
    ms.lastgoalareanum = goal.areanum;
    ms.lastareanum = ms.areanum;
    if (reachnum == 0) {
        result.flags |= chooseflags;
        result.failure = 1;
        return;
    }
    const aas_reachability_t reach = reachabilityOf(reachnum);
    result.traveltype = reach.traveltype;
    if (const botTravelStep_t step = BotMove_GroundStep(kindOf(reach))) {
        result = step(ms, reach);
    } else {
        BotLib_Print(BLPRINT_FATAL, "travel type %d not implemented yet\n", kindOf(reach));
    }
    // The step's return value replaced the whole outcome, so the travel type is written again and
    // the choice flags are added after it.
    result.traveltype = reach.traveltype;
    result.flags |= chooseflags;
}

// In the air: a jump pad crossed on the way here hands over its reachability; then the in-air step of the
// reachability being executed runs.
void moveInAir(bot_move_outcome_t& result, bot_motion_state_t& ms, const bot_goal_t& goal) {
    // Looks back along the flight by two think times: at 500 units a second and a think time of
    // 0.1 that is 100 units.
    const float3_t end = ms.origin - ms.velocity * (2.0f * ms.thinktime);
    std::int32_t areas[kMaxAirTraceAreas];
    const std::int32_t numareas = AAS_TraceAreas(&ms.origin, &end, areas, nullptr, kMaxAirTraceAreas);
    bool jumppadSeen = false;
    for (std::int32_t i = numareas - 1; i >= 0; --i) {
        const std::int32_t area = areas[i];
        if ((areaContents(area) & AREABIT_JUMPPAD) == 0) {
            continue;
        }
        jumppadSeen = true;
        // Passing TRAVELFLAG_JUMPPAD alone makes the search reject other kinds of travel. With a
        // spot count of 0 the null spot pointer is not read.
        const std::int32_t reachnum =
            BotMove_ReachabilityToGoal(end, area, ms.lastgoalareanum, ms.lastareanum, avoidEntryOf(ms), goal,
                                       TRAVELFLAG_JUMPPAD, nullptr, 0, nullptr);
        if (reachnum != 0) {
            ms.lastreachnum = reachnum;
            ms.lastareanum = area;
            break;
        }
        // No pad here leads on to the goal, so one that leaves this area is taken anyway. The loop
        // does not stop at a find: the last pad stays, and a later area of the trace can still
        // replace it.
        for (std::int32_t r = AAS_NextAreaReachability(area, 0); r != 0; r = AAS_NextAreaReachability(area, r)) {
            if (kindOf(reachabilityOf(r)) == TRAVELKIND_JUMPPAD) {
                ms.lastreachnum = r;
                ms.lastareanum = area;
            }
        }
    }
    if (botlibGlobals.developer != 0 && jumppadSeen && ms.lastreachnum == 0) {
        BotLib_Print(BLPRINT_MESSAGE, "client %d didn't find jumppad reachability\n", ms.client);
    }
    if (ms.lastreachnum == 0) {
        return;
    }
    const aas_reachability_t reach = reachabilityOf(ms.lastreachnum);
    result.traveltype = reach.traveltype;
    const std::int32_t kind = kindOf(reach);
    if (const botTravelStep_t step = BotMove_AirStep(kind)) {
        result = step(ms, reach);
    } else if (kind != TRAVELKIND_CROUCH && kind != TRAVELKIND_TELEPORT) {
        BotLib_Print(BLPRINT_FATAL, "(last) travel type %d not implemented yet\n", kind);
    }
    result.traveltype = reach.traveltype;
}

} // namespace

// Returns the reachability out of areanum with the lowest total time to the goal, or 0 if none
// qualifies or either area is invalid. Flags are OR'ed into flagsOut, so the caller must start it
// at 0; it may also be null.
std::int32_t BotMove_ReachabilityToGoal(const float3_t& origin, std::int32_t areanum, std::int32_t lastgoalareanum,
                                        std::int32_t lastareanum, const bot_avoid_reach_t& avoid,
                                        const bot_goal_t& goal, std::int32_t travelflags, const bot_avoid_spot_t* spots,
                                        std::int32_t numspots, std::int32_t* flagsOut) {
    if (!BotMove_ValidArea(areanum) || !BotMove_ValidArea(goal.areanum)) {
        return 0;
    }
    // A bot standing in an avoided area, or sent to one, could be left without a route if such
    // areas stayed shut, so they are opened for this search.
    if (((areaContents(areanum) | areaContents(goal.areanum)) & AREABIT_AVOID) != 0) {
        travelflags |= TRAVELFLAG_AVOID;
    }
    const float now = AAS_CurrentTime();
    std::int32_t best = 0;
    std::int32_t besttime = 0;
    for (std::int32_t reachnum = AAS_NextAreaReachability(areanum, 0); reachnum != 0;
         reachnum = AAS_NextAreaReachability(areanum, reachnum)) {
        if (reachnum == avoid.reachnum && avoid.until > now && avoid.tries > kMaxAvoidTries) {
            continue;
        }
        const aas_reachability_t reach = reachabilityOf(reachnum);
        if (reach.areanum == lastareanum && goal.areanum == lastgoalareanum) {
            continue; // no going back for the same goal
        }
        // Both the kind of travel and the flags of the area it leads to must be covered; a single
        // bit outside travelflags rejects the candidate.
        if ((AAS_TravelFlagOfType(reach.traveltype) & ~travelflags) != 0 ||
            (AAS_AreaTravelFlagSet(reach.areanum) & ~travelflags) != 0) {
            continue;
        }
        const std::int32_t t = AAS_GoalAreaTravelTime(reach.areanum, &reach.end, goal.areanum, travelflags);
        if (t == 0) {
            continue;
        }
        if (BotMove_AvoidSpotsCheck(origin, reach, spots, numspots) != 0) {
            if (flagsOut != nullptr) {
                *flagsOut |= OUTCOMEFLAG_AVOIDSPOT;
            }
            continue;
        }
        const std::int32_t cost = t + reach.traveltime;
        // Strictly less keeps the first of equals. A route time of 120 plus 30 for the
        // reachability itself makes 150 and beats 100 plus 60.
        if (best == 0 || cost < besttime) {
            best = reachnum;
            besttime = cost;
        }
    }
    return best;
}

// Runs one frame of movement. An unknown handle gives a cleared outcome without failure, while a
// missing or invalid goal sets failure. The entity underfoot is handled before the liquid and
// ladder tests because it can end the frame.
void BotMove_TowardsGoal(bot_move_outcome_t* outcome, std::int32_t handle, const bot_goal_t* goal,
                         std::int32_t travelflags) {
    if (outcome == nullptr) {
        return;
    }
    bot_move_outcome_t& result = *outcome;
    result.failure = 0;
    result.type = 0;
    result.blocked = 0;
    result.blockentity = 0;
    result.traveltype = 0;
    result.flags = 0;
    bot_motion_state_t* ms = BotMove_StateOf(handle);
    if (ms == nullptr) {
        return;
    }
    BotMove_ResetGrapple(*ms);
    // a goal outside the world has no route, like a missing one
    if (goal == nullptr || !BotMove_ValidArea(goal->areanum)) {
        result.failure = 1;
        return;
    }
    // MOVEFLAG_ONGROUND is not in this mask, so a bit set earlier stays in force; the other two
    // are worked out afresh below.
    ms->moveflags &= ~(MOVEFLAG_SWIMMING | MOVEFLAG_AGAINSTLADDER);
    if (AAS_StandsOnGround(ms->origin, ms->presencetype, ms->entitynum) != 0) {
        ms->moveflags |= MOVEFLAG_ONGROUND;
    }
    if ((ms->moveflags & MOVEFLAG_ONGROUND) != 0 && !handleEntityUnderfoot(result, *ms)) {
        return;
    }
    if (AAS_OriginInLiquid(&ms->origin) != 0) {
        ms->moveflags |= MOVEFLAG_SWIMMING;
    }
    if (AAS_TouchingLadder(ms->origin) != 0) {
        ms->moveflags |= MOVEFLAG_AGAINSTLADDER;
    }
    if ((ms->moveflags & (MOVEFLAG_ONGROUND | MOVEFLAG_SWIMMING | MOVEFLAG_AGAINSTLADDER)) != 0) {
        moveOnGround(result, *ms, *goal, travelflags);
        if (ms->areanum == goal->areanum || ms->areanum == 0) {
            return; // the goal-area move and the solid report end here
        }
    } else {
        moveInAir(result, *ms, *goal);
    }
    if (result.blocked != 0) {
        // Being blocked uses up the deadline faster. With a think time of 0.1 a blocked frame
        // costs one extra second, so 5 seconds are gone in about five frames and a new
        // reachability can be chosen.
        ms->reachability_time -= 10.0f * ms->thinktime;
    }
    ms->lastorigin = ms->origin;
}
