// One step per travel kind: what a bot does this frame to follow a reachability, standing (ground steps) or
// flying (in-air steps). Each starts from a cleared outcome and issues elementary actions for the bot.
#include <algorithm>
#include <cmath>

#include "botlib/aas/aas_host.h"
#include "botlib/aas/aas_main.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_reach_geometry.h"
#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/ai/bot_move_local.h"
#include "botlib/ai/elementary_actions.h"
#include "botlib/botlib_local.h"

namespace {

const botlib_api_t& input() {
    return botlibGlobals.api;
}

// Takes its argument by value, so the caller's vector keeps its height.
float3_t horizontal(float3_t v) {
    v[2] = 0.0f;
    return v;
}

// The direction with its height only while swimming.
float3_t heightWhenSwimming(float3_t v, const bot_motion_state_t& ms) {
    return (ms.moveflags & MOVEFLAG_SWIMMING) != 0 ? v : horizontal(v);
}

float3_t anglesOf(const float3_t& dir) {
    float3_t angles;
    Vec3_ToAngles(dir, angles);
    return angles;
}

void move(const bot_motion_state_t& ms, const float3_t& dir, float speed) {
    input().BotInput_Move(ms.client, &dir, speed);
}

// A speed that falls off linearly over the last units before a point: `top - (top - slope * d)`.
float rampSpeed(float top, float slope, float dist) {
    // The top speed cancels out and leaves slope * dist, so nothing here limits the result.
    // Callers cap the distance first: slope 6 with a cap of 60 peaks at 360, and 20 units give
    // 120.
    return top - (top - slope * dist);
}

bool swimming(const bot_motion_state_t& ms) {
    return (ms.moveflags & MOVEFLAG_SWIMMING) != 0;
}

// Heads for the start of the reachability until it is less than 10 units away, then for its end.
// It serves as both ground and in-air step, so a bot that drops off a small edge keeps the same
// course.
bot_move_outcome_t walkStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    bot_move_outcome_t result{};
    float3_t dir = horizontal(reach.start - ms.origin);
    float dist = Vec3_Normalize(dir);
    BotMove_CheckBlocked(ms, dir, 1, result);
    if (dist < 10.0f) {
        dir = horizontal(reach.end - ms.origin);
        dist = Vec3_Normalize(dir);
    }
    // The area ahead has no room for a standing bot, so it ducks over the last 20 units before the
    // current target, not over the whole way.
    if ((AAS_AreaPresenceType(reach.areanum) & PRESENCEKIND_NORMAL) == 0 && dist < 20.0f) {
        input().BotInput_Crouch(ms.client);
    }
    const float gap = BotMove_GapDistance(ms.origin, dir, ms.entitynum);
    const bool walking = (ms.moveflags & MOVEFLAG_WALK) != 0;
    // A gap ahead slows the bot, the more so the nearer it is: running gives 40 + 2 * gap and
    // walking 20 + gap. A gap at 50 units means 140 or 70. A distance of 0 stands for no gap and
    // gives full speed.
    const float runSpeed = gap > 0.0f ? 400.0f - (360.0f - 2.0f * gap) : 400.0f;
    const float speed = walking ? (gap > 0.0f ? 200.0f - (180.0f - gap) : 200.0f) : runSpeed;
    if (walking) {
        BotInput_FlagBit19(ms.client);
    }
    move(ms, dir, speed);
    result.movedir = dir;
    return result;
}

// Steers straight for the end and holds the crouch for the whole way, unlike walkStep, which ducks
// just before its target.
bot_move_outcome_t crouchStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    bot_move_outcome_t result{};
    float3_t dir = horizontal(reach.end - ms.origin);
    Vec3_Normalize(dir);
    BotMove_CheckBlocked(ms, dir, 1, result);
    input().BotInput_Crouch(ms.client);
    move(ms, dir, 400.0f);
    result.movedir = dir;
    return result;
}

bot_move_outcome_t barrierJumpStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    bot_move_outcome_t result{};
    float3_t dir = horizontal(reach.start - ms.origin);
    float dist = Vec3_Normalize(dir);
    BotMove_CheckBlocked(ms, dir, 1, result);
    // Within 9 units of the start the bot jumps, with no move sent in that frame. Farther out it
    // slows as it comes near, from 360 at 60 units to 54 at 9, so that it does not run past the
    // take-off point.
    if (dist < 9.0f) {
        input().BotInput_Jump(ms.client);
    } else {
        dist = std::min(dist, 60.0f);
        move(ms, dir, rampSpeed(360.0f, 6.0f, dist));
    }
    result.movedir = dir;
    return result;
}

bot_move_outcome_t finishBarrierJumpStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    bot_move_outcome_t result{};
    // While the bot still rises at 250 or more it gets no steering and the outcome stays empty.
    // Below that it is pushed towards the end.
    if (ms.velocity[2] < 250.0f) {
        const float3_t dir = horizontal(reach.end - ms.origin);
        BotMove_CheckBlocked(ms, dir, 1, result);
        move(ms, dir, 400.0f);
        result.movedir = dir;
    }
    return result;
}

// The run start of a jump, pulled in to where the run-up line leaves the area the bot chose the jump in.
float3_t jumpRunStart(const bot_motion_state_t& ms, const aas_reachability_t& reach, const float3_t& dir) {
    float3_t runstart = reach.start + dir * 80.0f;
    // Every 10 units of the 80 before the edge.
    for (std::int32_t probeStep = 0; probeStep < 8; ++probeStep) {
        // The probe lies 10 units beyond the last distance known to be good. If the probes at 10,
        // 20 and 30 are inside and the one at 40 is not, s is 30 and the run starts 30 units from
        // the edge. If the first probe fails, the run starts at the edge itself.
        const float s = 10.0f * static_cast<float>(probeStep);
        float3_t probe = reach.start + dir * (s + 10.0f);
        probe[2] = reach.start[2] + 2.0f;
        // reachareanum is set by moveOnGround when a reachability is chosen. The probe is raised 2
        // units above the height of the start.
        if (AAS_PointAreaNum(&probe) != ms.reachareanum) {
            runstart = reach.start + dir * s;
            break;
        }
    }
    return runstart;
}

// Goes to the run start first, then runs for the end and jumps near the edge. No phase is stored:
// each frame works out from the bot's position which part it is in.
bot_move_outcome_t jumpStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    bot_move_outcome_t result{};
    // This point supplies just the direction of the run-up; jumpRunStart then settles how long it
    // is.
    float3_t runstart = AAS_JumpRunUpStart(reach);
    float3_t dir = horizontal(runstart - reach.start);
    Vec3_Normalize(dir);
    runstart = jumpRunStart(ms, reach, dir);

    float3_t toJump = horizontal(ms.origin - reach.start);
    const float dist1 = Vec3_Normalize(toJump);
    float3_t toRun = horizontal(ms.origin - runstart);
    const float dist2 = Vec3_Normalize(toRun);
    // Both vectors point to the bot, one from the edge and one from the run start. Between the two
    // they are opposed, and a dot product under -0.8 means an angle above roughly 143 degrees,
    // which leaves some room for drifting off the line.
    if (Vec3_Dot(toJump, toRun) < -0.8f || dist2 < 5.0f) {
        // between run start and jump point, or at the run start: go
        dir = horizontal(reach.end - ms.origin);
        Vec3_Normalize(dir);
        // The plain jump is pressed within 24 units of the edge, the delayed one from 24 up to 32.
        // Farther back the bot just runs.
        if (dist1 < 24.0f) {
            input().BotInput_Jump(ms.client);
        } else if (dist1 < 32.0f) {
            input().BotInput_DelayedJump(ms.client);
        }
        move(ms, dir, 600.0f);
        // Marks that this reachability's run has begun. Without it finishJumpStep does nothing
        // once the bot is in the air.
        ms.jumpreach = ms.lastreachnum;
    } else {
        dir = horizontal(runstart - ms.origin);
        Vec3_Normalize(dir);
        move(ms, dir, rampSpeed(400.0f, 5.0f, std::min(dist2, 80.0f)));
    }
    result.movedir = dir;
    return result;
}

bot_move_outcome_t finishJumpStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    bot_move_outcome_t result{};
    // moveOnGround clears jumpreach at each new choice, so a bot that left the ground without
    // starting its run gets no push from here.
    if (ms.jumpreach == 0) {
        return result;
    }
    float3_t dir = horizontal(reach.end - ms.origin);
    const float dist = Vec3_Normalize(dir);
    float3_t along = horizontal(reach.end - reach.start);
    Vec3_Normalize(along);
    // The end now lies behind the bot, seen along the jump, and less than 24 units away: it has
    // flown slightly too far, and pushing on would only swing it back and forth.
    if (Vec3_Dot(dir, along) < -0.5f && dist < 24.0f) {
        return result;
    }
    move(ms, dir, 800.0f);
    result.movedir = dir;
    return result;
}

// Climbs by looking: the bot faces along the ladder and presses forward, so the view angles in the
// outcome have to be applied for the climb to work.
bot_move_outcome_t ladderStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    bot_move_outcome_t result{};
    float3_t dir = reach.end - ms.origin;
    Vec3_Normalize(dir);
    // Tripling the height makes the view steeper than the real direction. For a direction of 0.6
    // across and 0.8 up the pitch grows from about 53 to about 76 degrees.
    result.ideal_viewangles = anglesOf({{dir[0], dir[1], 3.0f * dir[2]}});
    // Sends no directed movement of its own, so the forward key is what drives the bot.
    move(ms, VEC3_ZERO, 0.0f);
    input().BotInput_MoveForward(ms.client);
    result.flags |= OUTCOMEFLAG_MOVEMENTVIEW;
    result.movedir = dir;
    return result;
}

// Approaches the ledge and sets the speed with which the bot leaves it, since that decides how far
// out it lands.
bot_move_outcome_t walkOffLedgeStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    bot_move_outcome_t result{};
    float3_t towardsStart = reach.start - ms.origin;
    Vec3_Normalize(towardsStart);
    BotMove_CheckBlocked(ms, towardsStart, 1, result);
    const float hordist = Vec3_Length(horizontal(reach.end - reach.start));
    float3_t dir = horizontal(reach.start - ms.origin);
    const float dist = Vec3_Normalize(dir);
    float speed = 0.0f;
    // Within 48 units the bot turns from the edge to the landing point. A drop less than 20 units
    // out is taken at 100; a longer one uses the speed computed for a fall with no upward speed,
    // or 400 if none can be found.
    if (dist < 48.0f) {
        dir = horizontal(reach.end - ms.origin);
        Vec3_Normalize(dir);
        if (hordist < 20.0f) {
            speed = 100.0f;
        } else if (AAS_JumpHorizontalSpeed(0.0f, reach.start, reach.end, &speed) == 0) {
            speed = 400.0f;
        }
    } else {
        // Ahead of a steep drop the approach slows to 144 + 4 * dist, which is 400 from 64 units
        // out and 336 at 48. Other drops are approached at full speed.
        speed = hordist < 20.0f ? 400.0f - (256.0f - 4.0f * std::min(dist, 64.0f)) : 400.0f;
    }
    BotMove_CheckBlocked(ms, dir, 1, result);
    move(ms, dir, speed);
    result.movedir = dir;
    return result;
}

bot_move_outcome_t finishWalkOffLedgeStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    bot_move_outcome_t result{};
    const float3_t v = reach.end - ms.origin;
    BotMove_CheckBlocked(ms, v, 1, result);
    float3_t hor = horizontal(v);
    const float hordist = Vec3_Normalize(hor);
    // Aiming 16 units past the end helps the bot land clear of the edge. When it is within 16
    // units already, the end itself is the target.
    const float3_t aim = hordist > 16.0f ? reach.end + hor * 16.0f : reach.end;
    float3_t dir;
    float speed = 0.0f;
    // A return of 0 means no steering could be worked out for this fall, and the bot is sent level
    // towards the end instead.
    if (BotMove_AirControl(ms.origin, ms.velocity, aim, dir, speed) == 0) {
        dir = horizontal(v);
        speed = 400.0f;
    }
    move(ms, dir, speed);
    result.movedir = dir;
    return result;
}

// Steers for the start in three dimensions and does not use the end. Crossing into another area is
// what finishes it, because moveOnGround then chooses anew.
bot_move_outcome_t swimStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    bot_move_outcome_t result{};
    float3_t dir = reach.start - ms.origin;
    Vec3_Normalize(dir);
    BotMove_CheckBlocked(ms, dir, 1, result);
    move(ms, dir, 400.0f);
    result.ideal_viewangles = anglesOf(dir);
    result.flags |= OUTCOMEFLAG_SWIMVIEW;
    result.movedir = dir;
    return result;
}

bot_move_outcome_t waterJumpStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    bot_move_outcome_t result{};
    float3_t dir = reach.end - ms.origin;
    const float hordist = Vec3_Length(horizontal(dir));
    // The aim is raised above the end, with a random part that changes from frame to frame, so a
    // bot stuck at the edge does not repeat the same attempt.
    dir[2] += 15.0f + BotMove_CRandom() * 40.0f;
    Vec3_Normalize(dir);
    input().BotInput_MoveForward(ms.client);
    // Up is pressed just within 40 level units of the end; before that the bot moves forward along
    // its view.
    if (hordist < 40.0f) {
        input().BotInput_MoveUp(ms.client);
    }
    result.ideal_viewangles = anglesOf(dir);
    result.flags |= OUTCOMEFLAG_MOVEMENTVIEW;
    result.movedir = dir;
    return result;
}

bot_move_outcome_t finishWaterJumpStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    bot_move_outcome_t result{};
    // The bot gets no steering while the water jump flag is set.
    if ((ms.moveflags & MOVEFLAG_WATERJUMP) != 0) {
        return result;
    }
    float3_t below = ms.origin;
    // Looks 32 units down: with no liquid there the bot has left the water behind and is not
    // pushed any further.
    below[2] -= 32.0f;
    constexpr std::int32_t kLiquids = 0x2 | 0x4 | 0x20000;
    if ((AAS_ContentsAtPoint(&below) & kLiquids) == 0) {
        return result;
    }
    float3_t dir = reach.end - ms.origin;
    // each random number is drawn in its own statement, so the order is the same in every build
    dir[0] += BotMove_CRandom() * 10.0f;
    dir[1] += BotMove_CRandom() * 10.0f;
    // Aims about 70 units above the end, so that the bot keeps pushing up and out of the water.
    dir[2] += 70.0f + BotMove_CRandom() * 10.0f;
    move(ms, dir, 400.0f);
    result.ideal_viewangles = anglesOf(dir);
    result.flags |= OUTCOMEFLAG_MOVEMENTVIEW;
    result.movedir = dir;
    return result;
}

bot_move_outcome_t teleportStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    bot_move_outcome_t result{};
    // Once the bot has been teleported the start lies behind it, and steering there would send it
    // back, so the outcome stays empty.
    if ((ms.moveflags & MOVEFLAG_TELEPORTED) != 0) {
        return result;
    }
    float3_t dir = heightWhenSwimming(reach.start - ms.origin, ms);
    const float dist = Vec3_Normalize(dir);
    BotMove_CheckBlocked(ms, dir, 1, result);
    // Slows to 200 for the last 30 units before the teleporter.
    move(ms, dir, dist < 30.0f ? 200.0f : 400.0f);
    if (swimming(ms)) {
        result.flags |= OUTCOMEFLAG_SWIMVIEW;
    }
    result.movedir = dir;
    return result;
}

// Steps on to a mover that is there, or waits beside it: shared by elevators and bobbing platforms. Returns
// with the outcome filled; `moverDown` says whether the mover is at the bot's level.
bot_move_outcome_t boardMover(bot_motion_state_t& ms, const aas_reachability_t& reach, bool moverDown,
                              std::int32_t waitType) {
    bot_move_outcome_t result{};
    float3_t dir1 = heightWhenSwimming(reach.start - ms.origin, ms);
    const float dist1 = Vec3_Normalize(dir1);
    if (!moverDown) {
        BotMove_CheckBlocked(ms, dir1, 0, result);
        if (!swimming(ms) && BotMove_CheckBarrierJump(ms, dir1, 50.0f) == 0) {
            // The speed is 6 * dist, so under about 0.8 units it drops to 5 or less and the bot
            // stands still instead of trembling around its waiting place.
            if (const float speed = rampSpeed(360.0f, 6.0f, std::min(dist1, 60.0f)); speed > 5.0f) {
                move(ms, dir1, speed);
            }
        }
        if (swimming(ms)) {
            result.flags |= OUTCOMEFLAG_SWIMVIEW;
        }
        result.movedir = dir1;
        // The type tells the caller which mover is being waited for, and the waiting flag that
        // standing still is intended here.
        result.type = waitType;
        result.flags |= OUTCOMEFLAG_WAITING;
        return result;
    }
    float3_t bottom;
    BotMove_MoverBottomCenter(reach, bottom);
    float3_t dir2 = heightWhenSwimming(bottom - ms.origin, ms);
    const float dist2 = Vec3_Normalize(dir2);
    // Goes for the mover once the bot is within 20 units of the start, is nearer to the mover than
    // to the start, or stands between them, where the two directions oppose each other. Otherwise
    // it goes to the start first, from where the mover can be boarded.
    const bool towardsMover = dist1 < 20.0f || dist2 < dist1 || Vec3_Dot(dir1, dir2) < 0.0f;
    const float3_t dir = towardsMover ? dir2 : dir1;
    const float dist = towardsMover ? dist2 : dist1;
    BotMove_CheckBlocked(ms, dir, 0, result);
    if (!swimming(ms) && BotMove_CheckBarrierJump(ms, dir, 50.0f) == 0) {
        move(ms, dir, rampSpeed(400.0f, 6.0f, std::min(dist, 60.0f)));
    }
    if (swimming(ms)) {
        result.flags |= OUTCOMEFLAG_SWIMVIEW;
    }
    result.movedir = dir;
    return result;
}

// Close to the reachability's end while not on the mover: walk the last stretch and end the reachability.
bool leaveNearEnd(bot_motion_state_t& ms, const aas_reachability_t& reach, bot_move_outcome_t& result) {
    const float3_t v = reach.end - ms.origin;
    const float dist = Vec3_Length(v);
    // A false return leaves the outcome and the motion state untouched, so the caller can go on to
    // boardMover.
    if (dist >= 64.0f) {
        return false;
    }
    if (swimming(ms) || BotMove_CheckBarrierJump(ms, v, 50.0f) == 0) {
        if (const float speed = rampSpeed(360.0f, 6.0f, std::min(dist, 60.0f)); speed > 5.0f) {
            move(ms, v, speed);
        }
    }
    result.movedir = v;
    if (swimming(ms)) {
        result.flags |= OUTCOMEFLAG_SWIMVIEW;
    }
    // A deadline of 0 has passed already, so the next ground move drops this reachability and
    // chooses from where the bot now stands.
    ms.reachability_time = 0.0f;
    return true;
}

// On the mover: step off towards the end once it is level, else keep to its middle.
bot_move_outcome_t rideMover(bot_motion_state_t& ms, const aas_reachability_t& reach, bool atEnd) {
    bot_move_outcome_t result{};
    if (atEnd) {
        float3_t dir = horizontal(reach.end - ms.origin);
        Vec3_Normalize(dir);
        // A non-zero return means the barrier jump has taken over the movement, so no plain move
        // is sent on top.
        if (BotMove_CheckBarrierJump(ms, dir, 100.0f) == 0) {
            move(ms, dir, 400.0f);
        }
        result.movedir = dir;
        return result;
    }
    float3_t bottom;
    BotMove_MoverBottomCenter(reach, bottom);
    float3_t dir = horizontal(bottom - ms.origin);
    const float dist = Vec3_Normalize(dir);
    // Within 10 units of the middle the bot stands still and movedir stays zero. Beyond that the
    // speed is 4 * dist, up to 400 at 100 units.
    if (dist > 10.0f) {
        move(ms, dir, rampSpeed(400.0f, 4.0f, std::min(dist, 100.0f)));
        result.movedir = dir;
    }
    return result;
}

// The order of the tests matters. A bot on the platform rides or steps off; one that has just left
// it near the end is led away by leaveNearEnd; what remains boards or waits. With boarding tested
// earlier, a bot at the top would turn back to the shaft.
bot_move_outcome_t elevatorStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    if (BotMove_OnMover(ms.origin, ms.entitynum, reach) != 0) {
        // Level means a height difference smaller than the barrier height, so the bot can step off
        // slightly early and jump the rest.
        const bool level = std::fabs(ms.origin[2] - reach.end[2]) < botMoveGlobals.settings.barrierheight;
        return rideMover(ms, reach, level);
    }
    if (bot_move_outcome_t result{}; leaveNearEnd(ms, reach, result)) {
        return result;
    }
    return boardMover(ms, reach, BotMove_MoverDown(reach) != 0, OUTCOMETYPE_ELEVATORUP);
}

bot_move_outcome_t finishElevatorStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    bot_move_outcome_t result{};
    float3_t bottom;
    BotMove_MoverBottomCenter(reach, bottom);
    const float3_t toBottom = bottom - ms.origin;
    const float3_t toTop = reach.end - ms.origin;
    // Makes for whichever of the two is nearer in height. With the bottom 100 units below and the
    // end 40 above, the bot heads for the end.
    float3_t dir = std::fabs(toBottom[2]) < std::fabs(toTop[2]) ? toBottom : toTop;
    Vec3_Normalize(dir);
    move(ms, dir, 300.0f);
    return result;
}

// Follows the same order as elevatorStep, but judges the platform by its own position: within 24
// units of its end position the bot steps off, and within 16 of its start position it may board.
bot_move_outcome_t funcBobStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    float3_t start;
    float3_t end;
    float3_t origin;
    BotFuncBobStartEnd(reach, start, end, origin);
    if (BotMove_OnMover(ms.origin, ms.entitynum, reach) != 0) {
        return rideMover(ms, reach, Vec3_DistanceSquared(origin, end) < 24.0f * 24.0f);
    }
    if (bot_move_outcome_t result{}; leaveNearEnd(ms, reach, result)) {
        return result;
    }
    return boardMover(ms, reach, Vec3_DistanceSquared(origin, start) <= 16.0f * 16.0f, OUTCOMETYPE_WAITFUNCBOB);
}

bot_move_outcome_t finishFuncBobStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    bot_move_outcome_t result{};
    float3_t start;
    float3_t end;
    float3_t origin;
    BotFuncBobStartEnd(reach, start, end, origin);
    // The platform is near its end position, so the bot makes for the end of the reachability.
    // Until then it is steered back over the platform's middle.
    if (Vec3_DistanceSquared(origin, end) < 16.0f * 16.0f) {
        float3_t dir = heightWhenSwimming(reach.end - ms.origin, ms);
        const float dist = std::min(Vec3_Normalize(dir), 60.0f);
        if (const float speed = rampSpeed(360.0f, 6.0f, dist); speed > 5.0f) {
            move(ms, dir, speed);
        }
        if (swimming(ms)) {
            result.flags |= OUTCOMEFLAG_SWIMVIEW;
        }
        result.movedir = dir;
        return result;
    }
    float3_t bottom;
    BotMove_MoverBottomCenter(reach, bottom);
    float3_t dir = heightWhenSwimming(bottom - ms.origin, ms);
    const float dist = Vec3_Normalize(dir);
    if (dist > 5.0f) {
        move(ms, dir, rampSpeed(400.0f, 4.0f, std::min(dist, 100.0f)));
        result.movedir = dir;
    }
    return result;
}

// Shared by both weapon jumps. The bot walks to the start looking straight down, and fires and
// jumps in the same frame once it is in place and its view has settled.
bot_move_outcome_t weaponJumpStep(bot_motion_state_t& ms, const aas_reachability_t& reach, std::int32_t weapon) {
    bot_move_outcome_t result{};
    float3_t dir = horizontal(reach.start - ms.origin);
    const float dist = Vec3_Normalize(dir);
    float3_t ideal = anglesOf(dir);
    // A pitch of 90 is straight down, which puts the blast under the bot's feet; the yaw still
    // follows the direction of travel.
    ideal[0] = 90.0f;
    const bool aimed = std::fabs(BotMove_AngleDiff(ideal[0], ms.viewangles[0])) < 5.0f &&
                       std::fabs(BotMove_AngleDiff(ideal[1], ms.viewangles[1])) < 5.0f;
    // Both conditions are needed: within 5 units of the start, and pitch and yaw less than 5
    // degrees off. Firing earlier would push the bot in a wrong direction.
    if (dist < 5.0f && aimed) {
        dir = horizontal(reach.end - ms.origin);
        Vec3_Normalize(dir);
        input().BotInput_Jump(ms.client);
        input().BotInput_Attack(ms.client);
        move(ms, dir, 800.0f);
        // Lets finishWeaponJumpStep steer the flight; a bot that falls without having fired is
        // left alone there.
        ms.jumpreach = ms.lastreachnum;
    } else {
        move(ms, dir, rampSpeed(400.0f, 5.0f, std::min(dist, 80.0f)));
    }
    // dir may have turned towards the end by now, so the angles are worked out again instead of
    // reusing those from the test above.
    result.ideal_viewangles = anglesOf(dir);
    result.ideal_viewangles[0] = 90.0f;
    input().BotInput_View(ms.client, &result.ideal_viewangles);
    result.flags |= OUTCOMEFLAG_VIEWSET;
    // The weapon is selected in each frame of the approach, so that it is in hand by the time the
    // bot fires.
    input().BotInput_SelectWeapon(ms.client, weapon);
    result.weapon = weapon;
    result.flags |= OUTCOMEFLAG_MOVEMENTWEAPON;
    result.movedir = dir;
    return result;
}

bot_move_outcome_t rocketJumpStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    return weaponJumpStep(ms, reach, botMoveGlobals.settings.rocketjumpweapon);
}

bot_move_outcome_t altWeaponJumpStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    return weaponJumpStep(ms, reach, botMoveGlobals.settings.altjumpweapon);
}

bot_move_outcome_t finishWeaponJumpStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    bot_move_outcome_t result{};
    if (ms.jumpreach == 0) {
        return result;
    }
    float3_t dir;
    float speed = 0.0f;
    if (BotMove_AirControl(ms.origin, ms.velocity, reach.end, dir, speed) == 0) {
        dir = horizontal(reach.end - ms.origin);
        Vec3_Normalize(dir);
        speed = 400.0f;
    }
    move(ms, dir, speed);
    result.movedir = dir;
    return result;
}

// An offhand grapple needs a command to let go. One held as a weapon is let go by leaving the
// attack button alone, which is why grappleStep returns right after a release.
void releaseGrapple(bot_motion_state_t& ms) {
    if (botMoveGlobals.settings.offhandgrapple != 0) {
        input().BotInput_Command(ms.client, botMoveGlobals.settings.grappleoff);
    }
    ms.moveflags &= ~MOVEFLAG_ACTIVEGRAPPLE;
}

// The reset flag and the zero deadline each make lastReachabilityStillValid refuse the grapple.
// moveOnGround clears the flag again with its next choice.
void giveUpGrapple(bot_motion_state_t& ms) {
    releaseGrapple(ms);
    ms.moveflags |= MOVEFLAG_GRAPPLERESET;
    ms.reachability_time = 0.0f;
}

// Works in two phases told apart by MOVEFLAG_ACTIVEGRAPPLE: first walk to the start, aim and fire,
// then hold on and watch whether the bot still gets nearer. Both phases can end the reachability
// early.
bot_move_outcome_t grappleStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    bot_move_outcome_t result{};
    const bot_move_settings_t& settings = botMoveGlobals.settings;
    const float now = AAS_CurrentTime();
    if ((ms.moveflags & MOVEFLAG_GRAPPLERESET) != 0) {
        releaseGrapple(ms);
        return result;
    }
    if (settings.offhandgrapple == 0) {
        result.weapon = settings.grappleweapon;
        result.flags = OUTCOMEFLAG_MOVEMENTWEAPON;
    }
    if ((ms.moveflags & MOVEFLAG_ACTIVEGRAPPLE) != 0) {
        const std::int32_t state = BotMove_GrappleState(ms, reach);
        const float dist = Vec3_Length(horizontal(reach.end - ms.origin));
        if (state != 0 && dist < 48.0f) {
            // Close to the end the pull is over once a frame brings less than 1 unit. From 30 to
            // 29.5 the gain is 0.5, and the bot lets go.
            if (ms.lastgrappledist - dist < 1.0f) {
                giveUpGrapple(ms);
                return result;
            }
        } else if (state == 0 || (state == 2 && dist > ms.lastgrappledist - 2.0f)) {
            // Farther out a pull without progress is tolerated for 0.4 seconds since the last good
            // frame. In state 2 a frame must bring at least 2 units to count as good.
            if (ms.grapplevisible_time < now - 0.4f) {
                giveUpGrapple(ms);
                return result;
            }
        } else {
            ms.grapplevisible_time = now;
        }
        // The grapple held as a weapon lasts as long as attack is pressed, so it is pressed again
        // in each frame of the pull.
        if (settings.offhandgrapple == 0) {
            input().BotInput_Attack(ms.client);
        }
        ms.lastgrappledist = dist;
    } else {
        // Kept current before the shot, so the 0.4 seconds of grace start when the grapple is
        // fired.
        ms.grapplevisible_time = now;
        float3_t dir = heightWhenSwimming(reach.start - ms.origin, ms);
        const float dist = Vec3_Normalize(dir);
        const float3_t eye = ms.origin + ms.viewoffset;
        result.ideal_viewangles = anglesOf(reach.end - eye);
        result.flags |= OUTCOMEFLAG_MOVEMENTVIEW;
        const bool aimed = std::fabs(BotMove_AngleDiff(result.ideal_viewangles[0], ms.viewangles[0])) < 2.0f &&
                           std::fabs(BotMove_AngleDiff(result.ideal_viewangles[1], ms.viewangles[1])) < 2.0f;
        if (dist < 5.0f && aimed) {
            // Tests the line from the eye before firing. If it stops more than 16 units short of
            // the end, something is in the way and the step reports a failure without firing.
            const bot_world_trace_t trace =
                AAS_HostTrace(eye, VEC3_ZERO, VEC3_ZERO, reach.end, ms.entitynum, MOVEMASK_SOLID);
            if (Vec3_DistanceSquared(trace.endpos, reach.end) > 16.0f * 16.0f) {
                result.failure = 1;
                return result;
            }
            if (settings.offhandgrapple != 0) {
                input().BotInput_Command(ms.client, settings.grappleon);
            } else {
                input().BotInput_Attack(ms.client);
            }
            ms.moveflags |= MOVEFLAG_ACTIVEGRAPPLE;
            // A distance larger than real ones, so the first frame of the pull counts as progress.
            ms.lastgrappledist = 999999.0f;
        } else {
            // The approach runs at 400 and drops to 4 * dist within 70 units, for instance 80 at
            // 20 units, so the bot can settle within the 5 units needed for firing.
            const float speed = dist < 70.0f ? rampSpeed(300.0f, 4.0f, dist) : 400.0f;
            BotMove_CheckBlocked(ms, dir, 1, result);
            move(ms, dir, speed);
            result.movedir = dir;
        }
        // walked out of the area the grapple was chosen in: choose again from where the bot is
        if (const std::int32_t area = AAS_PointAreaNum(&ms.origin); area != 0 && area != ms.reachareanum) {
            ms.reachability_time = 0.0f;
        }
    }
    return result;
}

// Runs on to the pad at full speed without slowing down, since the pad does the rest.
bot_move_outcome_t jumpPadStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    bot_move_outcome_t result{};
    const float3_t dir = horizontal(reach.start - ms.origin);
    BotMove_CheckBlocked(ms, dir, 1, result);
    move(ms, dir, 400.0f);
    result.movedir = dir;
    return result;
}

// Does not ask for jumpreach as the other flights do: moveInAir can hand over a pad that the bot
// merely passed across, without jumpPadStep having run.
bot_move_outcome_t finishJumpPadStep(bot_motion_state_t& ms, const aas_reachability_t& reach) {
    bot_move_outcome_t result{};
    float3_t dir;
    float speed = 0.0f;
    if (BotMove_AirControl(ms.origin, ms.velocity, reach.end, dir, speed) == 0) {
        dir = horizontal(reach.end - ms.origin);
        Vec3_Normalize(dir);
        speed = 400.0f;
    }
    BotMove_CheckBlocked(ms, dir, 1, result);
    move(ms, dir, speed);
    result.movedir = dir;
    return result;
}

// A null member means that the kind has no step for that phase; the callers in the goal move test
// for it before they call.
struct travelSteps_t {
    botTravelStep_t ground;
    botTravelStep_t air;
};

// Indexed by travel kind; kinds 15-17 have no builder and so no steps.
constexpr travelSteps_t kSteps[] = {
    {nullptr, nullptr},                         // 0
    {nullptr, nullptr},                         // 1
    {walkStep, walkStep},                       // TRAVELKIND_WALK
    {crouchStep, nullptr},                      // TRAVELKIND_CROUCH
    {barrierJumpStep, finishBarrierJumpStep},   // TRAVELKIND_BARRIERJUMP
    {jumpStep, finishJumpStep},                 // TRAVELKIND_JUMP
    {ladderStep, ladderStep},                   // TRAVELKIND_LADDER
    {walkOffLedgeStep, finishWalkOffLedgeStep}, // TRAVELKIND_WALKOFFLEDGE
    {swimStep, swimStep},                       // TRAVELKIND_SWIM
    {waterJumpStep, finishWaterJumpStep},       // TRAVELKIND_WATERJUMP
    {teleportStep, nullptr},                    // TRAVELKIND_TELEPORT
    {elevatorStep, finishElevatorStep},         // TRAVELKIND_ELEVATOR
    {rocketJumpStep, finishWeaponJumpStep},     // TRAVELKIND_ROCKETJUMP
    {altWeaponJumpStep, finishWeaponJumpStep},  // TRAVELKIND_ALTWEAPONJUMP
    {grappleStep, grappleStep},                 // TRAVELKIND_GRAPPLE
    {nullptr, nullptr},                         // 15
    {nullptr, nullptr},                         // 16
    {nullptr, nullptr},                         // 17
    {jumpPadStep, finishJumpPadStep},           // TRAVELKIND_JUMPPAD
    {funcBobStep, finishFuncBobStep},           // TRAVELKIND_FUNCBOB
};
// Counted from the table itself, so the bounds checks below follow when a row is added. A row's
// place is its kind number, so rows must not be reordered.
constexpr std::int32_t kStepKinds = static_cast<std::int32_t>(sizeof(kSteps) / sizeof(kSteps[0]));

} // namespace

// A kind outside the table gives null, just like a kind without a step, so the caller needs a
// single test.
botTravelStep_t BotMove_GroundStep(std::int32_t kind) {
    return kind >= 0 && kind < kStepKinds ? kSteps[kind].ground : nullptr;
}

botTravelStep_t BotMove_AirStep(std::int32_t kind) {
    return kind >= 0 && kind < kStepKinds ? kSteps[kind].air : nullptr;
}
