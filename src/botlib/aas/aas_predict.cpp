// Movement prediction: a player box simulated frame by frame on the navigation world with gravity,
// friction, acceleration towards the wish velocity, steps, slides and the stop tests a caller asks for.
#include <cmath>

#include "botlib/aas/aas_host.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/aas/aas_sweep.h"
#include "botlib/botlib_local.h"

namespace {

// Simulates a moving box one frame at a time until a requested event happens or the frames run
// out. A frame applies gravity, friction and the command to the velocity, sweeps the box along it
// with slides and steps, and then tests liquid, ground and gaps where it ended. The state lives in
// one structure handed from step to step, and the step that detects an event fills the caller's
// record. Velocity is kept as distance per frame and converted to units per second where the
// physics settings apply. The public variants differ in which events and input they admit.
constexpr float3_t kUp{{0.0f, 0.0f, 1.0f}};
// Bounds the sliding in a corner where planes keep turning the move back. Needing more makes the
// whole prediction fail.
constexpr std::int32_t kMaxSweepsPerFrame = 20;
constexpr std::int32_t kMaxAreasPerSweep = 20;
// The most frames a module's prediction simulates.
constexpr std::int32_t kMaxModuleFrames = 1024;
// Host contents that mean swimming: lava, water and slime.
constexpr std::int32_t kSwimContents = 0x20006;
constexpr std::int32_t kHostLava = 0x2;
constexpr std::int32_t kHostWater = 0x4;
constexpr std::int32_t kHostSlime = 0x20000;
// The events that need the areas along a sweep; when none is asked for, that extra trace is
// skipped.
constexpr std::int32_t kAreaStops = MOVESTOP_JUMPPAD | MOVESTOP_TELEPORTER | MOVESTOP_STOPAREA | MOVESTOP_CLUSTERPORTAL;

std::int32_t contentsAt(const float3_t& point) {
    return AAS_ContentsAtPoint(&point);
}

float3_t lowered(float3_t point, float by) {
    point[2] -= by;
    return point;
}

// Takes out the part of the vector along the normal: (10, 0, -5) against a flat floor becomes (10,
// 0, 0).
float3_t clipVelocity(const float3_t& v, const float3_t& normal) {
    return v - normal * Vec3_Dot(v, normal);
}

// The whole simulation's changing state.
struct prediction_t {
    // fixed for the run
    std::int32_t passent;
    // Must be above zero, because velocities are divided by it.
    float frametime;
    std::int32_t stopevent;
    std::int32_t stopareanum;
    float3_t hitmins;
    float3_t hitmaxs;
    bool hitbox;
    std::int32_t visualize;
    // per frame
    float3_t org;
    float3_t fv; // velocity per frame, units
    std::int32_t presencetype;
    std::int32_t onground;
    // Frame of the latest jump, -1 before any; stepping up is held back for a short while after
    // it.
    std::int32_t jumpframe = -1;
    std::int32_t frame = 0;
    bool swimming = false;
    // Where the box was before this frame's move; the gap stop reports it.
    float3_t framestart;
    aas_sweep_t sweep{};
};

// Fills the record for a stop at the position; the area is that of the position unless given.
void stop(const prediction_t& p, aas_motion_forecast_t& move, std::int32_t event, const float3_t& at,
          std::int32_t area = -1, bool keepSweep = true) {
    move.endpos = at;
    // Minus one asks for a lookup; an area of 0 passed in is taken as given.
    move.endarea = area >= 0 ? area : AAS_PointAreaNum(&at);
    move.velocity = p.fv * (1.0f / p.frametime);
    move.sweep = keepSweep ? p.sweep : aas_sweep_t{};
    move.presencetype = p.presencetype;
    move.stopevent = event;
    // The number of frames completed before this one, so a stop during the first frame reports 0
    // frames and time 0.
    move.frames = p.frame;
    move.time = static_cast<float>(p.frame) * p.frametime;
}

float gravityOf(const prediction_t& p) {
    return p.swimming ? aassettings.phys_watergravity : aassettings.phys_gravity;
}

// Slows horizontal speed on the ground or in liquid; vertical speed is left alone, and in the air
// nothing happens.
void applyFriction(prediction_t& p) {
    if (p.onground == 0 && !p.swimming) {
        return;
    }
    const float friction = p.swimming ? aassettings.phys_waterfriction : aassettings.phys_friction;
    float3_t v = p.fv * (1.0f / p.frametime);
    const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    if (speed != 0.0f) {
        // Slow movement is braked as if it had phys_stopspeed, so it really ends. With the
        // defaults and 0.1 second frames, 320 drops to 320 - 192 = 128, while 50 loses 60 and is
        // held at 0.
        const float control = speed > aassettings.phys_stopspeed ? speed : aassettings.phys_stopspeed;
        float newspeed = speed - control * p.frametime * friction;
        newspeed = newspeed < 0.0f ? 0.0f : newspeed;
        v[0] *= newspeed / speed;
        v[1] *= newspeed / speed;
        p.fv = v * p.frametime;
    }
}

// The command's acceleration for one frame; true when the command crouches.
bool applyInput(prediction_t& p, const float3_t& cmdmove, float gravity) {
    float maxspeed = aassettings.phys_maxwalkvelocity;
    float accelerate = aassettings.phys_airaccelerate;
    float3_t wish = cmdmove;
    bool crouch = false;
    bool jump = false;
    if (p.onground != 0) {
        // Crouching and jumping are read from the vertical part of the command, and only on the
        // ground: below -300 crouches, above 1 jumps.
        if (cmdmove[2] < -300.0f) {
            crouch = true;
            maxspeed = aassettings.phys_maxcrouchvelocity;
        }
        if (!p.swimming && cmdmove[2] > 1.0f) {
            jump = true;
            p.jumpframe = p.frame;
            // Distance for this frame, not speed: 270 * 0.1 - 800 * 0.1 * 0.1 + 5 = 24 units at
            // the defaults. It replaces the vertical velocity that gravity has already changed
            // this frame.
            p.fv[2] = aassettings.phys_jumpvel * p.frametime - gravity * 0.1f * p.frametime + 5.0f;
            wish[2] = 0.0f;
        } else {
            // A jumping frame keeps the weaker air acceleration.
            accelerate = aassettings.phys_walkaccelerate;
        }
    }
    if (p.swimming && !jump) {
        maxspeed = aassettings.phys_maxswimvelocity;
        accelerate = aassettings.phys_swimaccelerate;
    } else {
        // Out of liquid the command cannot push up or down, so its vertical part is dropped before
        // the length is measured.
        wish[2] = 0.0f;
    }
    float wishspeed = Vec3_Normalize(wish);
    wishspeed = wishspeed > maxspeed ? maxspeed : wishspeed;
    float3_t v = p.fv * (1.0f / p.frametime);
    // Only the speed already held along the wish direction counts against the limit. From rest
    // with a wish of 320 and 0.1 second frames, walking gains 10 * 0.1 * 320 = 320 at once, while
    // air movement gains 32.
    const float add = wishspeed - Vec3_Dot(v, wish);
    if (add > 0.0f) {
        float accel = accelerate * p.frametime * wishspeed;
        accel = accel > add ? add : accel;
        v += wish * accel;
    }
    p.fv = v * p.frametime;
    if (crouch) {
        p.presencetype = PRESENCEKIND_CROUCH;
    }
    return crouch;
}

// The area stops along one sweep; true when one fired.
bool areaStop(prediction_t& p, aas_motion_forecast_t& move) {
    std::int32_t areas[kMaxAreasPerSweep];
    float3_t points[kMaxAreasPerSweep];
    // Runs before the box is moved, so the origin is still the start of the sweep. At most 20
    // areas are looked at.
    const std::int32_t count = AAS_TraceAreas(&p.org, &p.sweep.endpos, areas, points, kMaxAreasPerSweep);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t contents = aasworld.areasettings[areas[i]].contents;
        std::int32_t event = 0;
        // The first area along the path with a requested event wins; within one area the order of
        // these tests decides.
        if ((p.stopevent & MOVESTOP_STOPAREA) != 0 && areas[i] == p.stopareanum) {
            // A jump pad is ignored in frame 0, so a prediction that begins on one can leave it.
            event = MOVESTOP_STOPAREA;
        } else if ((p.stopevent & MOVESTOP_JUMPPAD) != 0 && p.frame > 0 && (contents & AREABIT_JUMPPAD) != 0) {
            event = MOVESTOP_JUMPPAD;
        } else if ((p.stopevent & MOVESTOP_TELEPORTER) != 0 && (contents & AREABIT_TELEPORTER) != 0) {
            event = MOVESTOP_TELEPORTER;
        } else if ((p.stopevent & MOVESTOP_CLUSTERPORTAL) != 0 && (contents & AREABIT_CLUSTERPORTAL) != 0) {
            event = MOVESTOP_CLUSTERPORTAL;
        }
        if (event != 0) {
            stop(p, move, event, points[i], areas[i]);
            return true;
        }
    }
    return false;
}

// Climbs a step in front of a vertical plane: true and the move adjusted when there is floor within a step.
bool stepUp(prediction_t& p, const float3_t& normal, const float3_t& end, float3_t& rest) {
    // Starts a quarter unit inside the wall and traces down from phys_maxstep above, which lands
    // on top of the obstacle if it is low enough.
    const float3_t base = p.org - normal * 0.25f;
    float3_t top = base;
    top[2] += aassettings.phys_maxstep;
    const aas_sweep_t step = AAS_TraceBoundingBox(top, base, p.presencetype, p.passent);
    const aas_plane_t* floor = AAS_PlaneByNumber(step.planenum);
    // Starting in solid means the obstacle is higher than a step or there is no room above it. A
    // top that is too steep is no step either.
    if (step.startsolid != 0 || floor == nullptr || Vec3_Dot(floor->normal, kUp) <= aassettings.phys_maxsteepness) {
        return false;
    }
    // What is left of the move continues level from the step. Only the height of the origin is
    // raised; the next sweep carries the box forward.
    rest = end - step.endpos;
    rest[2] = 0.0f;
    p.fv[2] = 0.0f;
    if (p.visualize != 0 && step.endpos[2] - p.org[2] > 0.125f) {
        float3_t raised = p.org;
        raised[2] = step.endpos[2];
        AAS_DrawPersistentLine(p.org, raised, 3);
    }
    p.org[2] = step.endpos[2];
    return true;
}

// For stopped the record is already filled. For tooManySweeps the caller clears it and reports
// failure.
enum class moveOutcome_t { moved, stopped, tooManySweeps };

// Moves the box through one frame, sliding along what it hits.
moveOutcome_t moveFrame(prediction_t& p, aas_motion_forecast_t& move) {
    p.framestart = p.org;
    // Kept apart from the velocity: rest is what this frame still has to cover, while fv carries
    // over to the next frame. A slide clips both.
    float3_t rest = p.fv;
    for (std::int32_t sweeps = 0;;) {
        const float3_t end = p.org + rest;
        p.sweep = AAS_TraceBoundingBox(p.org, end, p.presencetype, p.passent);
        if (p.visualize != 0) {
            if (p.sweep.startsolid != 0) {
                BotLib_Print(BLPRINT_MESSAGE, "PredictMovement: start solid\n");
            }
            AAS_DrawPersistentLine(p.org, p.sweep.endpos, 1);
        }
        // Area stops come before the box test, so an area event on the same sweep takes
        // precedence.
        if ((p.stopevent & kAreaStops) != 0 && areaStop(p, move)) {
            return moveOutcome_t::stopped;
        }
        if (p.hitbox) {
            aas_sweep_t entry{};
            // Tests only the part of the path the world left free, so a wall in front of the box
            // hides it.
            if (AAS_SweepIntoBox(entry, p.org, p.sweep.endpos, p.presencetype, p.hitmins, p.hitmaxs) != 0) {
                p.sweep = entry;
                stop(p, move, MOVESTOP_HITBOX, entry.endpos);
                return moveOutcome_t::stopped;
            }
        }
        p.org = p.sweep.endpos;
        const aas_plane_t* plane = p.sweep.fraction < 1.0f ? AAS_PlaneByNumber(p.sweep.planenum) : nullptr;
        if (plane != nullptr) {
            const float3_t normal = plane->normal;
            const bool walkable = Vec3_Dot(normal, kUp) > aassettings.phys_maxsteepness;
            if ((p.stopevent & MOVESTOP_GROUNDINAREA) != 0 && walkable) {
                float3_t above = p.org;
                // Looks half a unit above the landing point, clear of the floor plane, to find the
                // area landed in.
                above[2] += 0.5f;
                if (AAS_PointAreaNum(&above) == p.stopareanum) {
                    stop(p, move, MOVESTOP_GROUNDINAREA, above, p.stopareanum);
                    return moveOutcome_t::stopped;
                }
            }
            // After a jump in frame 3, frames 3 to 5 do not step. Stepping clears the vertical
            // velocity and would cut the jump short at a wall.
            const bool noRecentJump = p.jumpframe < 0 || p.frame - p.jumpframe > 2;
            // Only exactly vertical planes are tried as steps; slopes are slid along.
            if (normal[2] == 0.0f && noRecentJump && stepUp(p, normal, end, rest)) {
                // the climbed step continues with the rest of the move
            } else {
                // The fall test below needs the velocity from before the clip.
                const float3_t oldfv = p.fv;
                rest = clipVelocity(rest, normal);
                p.fv = clipVelocity(p.fv, normal);
                if (walkable) {
                    p.onground = 1;
                }
                if ((p.stopevent & MOVESTOP_FALLDAMAGE) != 0 && !p.swimming) {
                    float delta = 0.0f;
                    if (oldfv[2] < 0.0f && p.fv[2] > oldfv[2]) {
                        // On the ground the lost downward speed counts; against a plane too steep
                        // to stand on, the full falling speed does.
                        delta = p.onground != 0 ? p.fv[2] - oldfv[2] : oldfv[2];
                    } else if (p.onground != 0) {
                        delta = p.fv[2] - oldfv[2];
                    }
                    const float speed = 10.0f * delta;
                    // Triggers above about 632 units per second with 0.1 second frames: a loss of
                    // 70 units per frame gives 700 and 49, which stops, while 60 gives 600 and 36,
                    // which does not.
                    if (delta != 0.0f && speed * speed * 0.0001f > 40.0f) {
                        stop(p, move, MOVESTOP_FALLDAMAGE, p.org);
                        return moveOutcome_t::stopped;
                    }
                }
            }
        }
        // Counted before the test for a finished move, so a frame needing a 21st sweep fails even
        // if that sweep runs free.
        if (++sweeps > kMaxSweepsPerFrame) {
            return moveOutcome_t::tooManySweeps;
        }
        if (!(p.sweep.fraction < 1.0f)) {
            return moveOutcome_t::moved;
        }
    }
}

// The liquid the box ended the frame in, as stop events; host contents through contents.
std::int32_t liquidEvents(const prediction_t& p, std::int32_t& contents, std::int32_t& area) {
    // Samples 22 units below the origin, low in the box, so shallow liquid is noticed.
    contents = contentsAt(lowered(p.org, 22.0f));
    std::int32_t events = 0;
    events |= (contents & kHostLava) != 0 ? MOVESTOP_LAVA : 0;
    events |= (contents & kHostSlime) != 0 ? MOVESTOP_SLIME : 0;
    events |= (contents & kHostWater) != 0 ? MOVESTOP_WATER : 0;
    area = AAS_PointAreaNum(&p.org);
    // The navigation area's own bits are added to what the host reports. Area 0 means outside any
    // area and adds nothing.
    const std::int32_t bits = area > 0 ? aasworld.areasettings[area].contents : 0;
    events |= (bits & AREABIT_LAVA) != 0 ? MOVESTOP_LAVA : 0;
    events |= (bits & AREABIT_SLIME) != 0 ? MOVESTOP_SLIME : 0;
    events |= (bits & AREABIT_WATER) != 0 ? MOVESTOP_WATER : 0;
    return events;
}

// The box is in the air over a drop deeper than a step, and no water breaks the fall.
bool overGap(const prediction_t& p) {
    const float3_t bottom = lowered(p.org, aassettings.phys_maxbarrier + 48.0f);
    // At the default phys_maxbarrier of 33 this looks 81 units down, and a drop of more than 19 +
    // 1 = 20 units counts as a gap. A start in solid does not.
    const aas_sweep_t down = AAS_TraceBoundingBox(p.org, bottom, PRESENCEKIND_CROUCH, -1);
    return down.startsolid == 0 && p.org[2] - down.endpos[2] > aassettings.phys_maxstep + 1.0f &&
           (contentsAt(bottom) & kHostWater) == 0;
}

} // namespace

// Returns 1 when the simulation ran, whether or not an event fired; the record's stopevent tells
// which, with 0 for none. Too many sweeps in one frame return 0 and a cleared record.
std::int32_t PredictMovement(aas_motion_forecast_t* move, std::int32_t passent, const float3_t& origin,
                             std::int32_t presencetype, std::int32_t onground, const float3_t& velocity,
                             const float3_t& cmdmove, std::int32_t cmdframes, std::int32_t maxframes, float frametime,
                             std::int32_t stopevent, std::int32_t stopareanum, const float3_t& hitmins,
                             const float3_t& hitmaxs, std::int32_t visualize) {
    if (move == nullptr) {
        return 0;
    }
    prediction_t p{};
    p.passent = passent;
    p.frametime = frametime > 0.0f ? frametime : 0.1f;
    p.stopevent = stopevent;
    p.stopareanum = stopareanum;
    p.hitmins = hitmins;
    p.hitmaxs = hitmaxs;
    p.hitbox = (stopevent & MOVESTOP_HITBOX) != 0;
    p.visualize = visualize;
    p.org = origin;
    // Lifted a little so that an origin resting exactly on a floor does not begin in solid.
    p.org[2] += 0.25f;
    p.fv = velocity * p.frametime;
    p.presencetype = presencetype;
    p.onground = onground;
    *move = aas_motion_forecast_t{};
    for (p.frame = 0; p.frame < maxframes; ++p.frame) {
        // Decided first, since gravity, friction and acceleration all depend on it.
        p.swimming = (contentsAt(lowered(p.org, 2.0f)) & kSwimContents) != 0;
        const float gravity = gravityOf(p);
        // At gravity 800 and 0.1 second frames this takes 8 units per frame, or 80 units per
        // second, off the vertical velocity.
        p.fv[2] -= gravity * 0.1f * p.frametime;
        applyFriction(p);
        bool crouching = false;
        // After cmdframes the box only coasts under gravity and friction.
        if (p.frame < cmdframes) {
            crouching = applyInput(p, cmdmove, gravity);
        }
        // Stands up again once the command no longer crouches, but only where the world has room
        // for the normal box.
        if (!crouching && p.presencetype == PRESENCEKIND_CROUCH &&
            (AAS_PresenceAtPoint(p.org) & PRESENCEKIND_NORMAL) != 0) {
            p.presencetype = PRESENCEKIND_NORMAL;
        }
        switch (moveFrame(p, *move)) {
        case moveOutcome_t::stopped: return 1;
        case moveOutcome_t::tooManySweeps: *move = aas_motion_forecast_t{}; return 0;
        case moveOutcome_t::moved: break;
        }
        // Skipped while rising by more than 10 units a frame, so a jump out of liquid is not
        // stopped at once.
        if (p.fv[2] <= 10.0f) {
            std::int32_t contents = 0;
            std::int32_t area = 0;
            // Several liquids can be reported together, limited to those the caller asked for.
            const std::int32_t asked = liquidEvents(p, contents, area) & stopevent;
            if (asked != 0) {
                stop(p, *move, asked, p.org, area, false);
                // Set after the stop is recorded, which does not fill this field itself.
                move->endcontents = contents;
                return 1;
            }
        }
        // Looked up afresh after the move. The result drives the tests below and the friction and
        // input of the next frame.
        p.onground = AAS_StandsOnGround(p.org, p.presencetype, passent);
        if (p.onground != 0) {
            if ((stopevent & MOVESTOP_GROUND) != 0) {
                stop(p, *move, MOVESTOP_GROUND, p.org);
                return 1;
            }
        } else if ((stopevent & MOVESTOP_LEFTGROUND) != 0) {
            // Takes precedence over the gap test, so a caller asking for both gets this event.
            stop(p, *move, MOVESTOP_LEFTGROUND, p.org);
            return 1;
        } else if ((stopevent & MOVESTOP_GAP) != 0 && overGap(p)) {
            // Reports where the frame began, the last position before the box went out over the
            // drop.
            stop(p, *move, MOVESTOP_GAP, p.framestart);
            return 1;
        }
    }
    // No event fired. With maxframes at 0 or less this is reached at once and gives the lifted
    // start position.
    stop(p, *move, 0, p.org);
    return 1;
}

std::int32_t AAS_PredictMovementNoHitBox(aas_motion_forecast_t* move, std::int32_t passent, const float3_t* origin,
                                         std::int32_t presencetype, std::int32_t onground, const float3_t* velocity,
                                         const float3_t* cmdmove, std::int32_t cmdframes, std::int32_t maxframes,
                                         float frametime, std::int32_t stopevent, std::int32_t stopareanum,
                                         std::int32_t visualize) {
    if (move == nullptr) {
        return 0;
    }
    // Clears the record on refusal, so a caller that overlooks the return value does not read
    // stale data.
    if (aasworld.loaded == 0 || origin == nullptr || velocity == nullptr || cmdmove == nullptr) {
        *move = aas_motion_forecast_t{};
        return 0;
    }
    // A module's frame count bounds the work of one call (20 sweeps a frame): past this many simulated
    // seconds no caller learns anything new, and a huge count would stall the server's frame.
    maxframes = maxframes > kMaxModuleFrames ? kMaxModuleFrames : maxframes;
    // no box is given, so the box event cannot fire
    return PredictMovement(move, passent, *origin, presencetype, onground, *velocity, *cmdmove, cmdframes, maxframes,
                           frametime, stopevent & ~MOVESTOP_HITBOX, stopareanum, VEC3_ZERO, VEC3_ZERO, visualize);
}

// Asks for the box event alone. Running out of frames also returns 1, so a hit has to be read from
// stopevent.
std::int32_t AAS_PredictMovementHitBox(aas_motion_forecast_t* move, std::int32_t passent, const float3_t& origin,
                                       std::int32_t presencetype, std::int32_t onground, const float3_t& velocity,
                                       const float3_t& cmdmove, std::int32_t cmdframes, std::int32_t maxframes,
                                       float frametime, const float3_t& hitmins, const float3_t& hitmaxs,
                                       std::int32_t visualize) {
    return PredictMovement(move, passent, origin, presencetype, onground, velocity, cmdmove, cmdframes, maxframes,
                           frametime, MOVESTOP_HITBOX, 0, hitmins, hitmaxs, visualize);
}

std::int32_t AAS_SweepIntoBox(aas_sweep_t& sweep, const float3_t& start, const float3_t& end, std::int32_t presencetype,
                              const float3_t& mins, const float3_t& maxs) {
    float3_t presenceMins;
    float3_t presenceMaxs;
    AAS_PresenceTypeBoundingBox(presencetype, &presenceMins, &presenceMaxs);
    // Grows the box by the presence box so that the moving box can be treated as a point. A target
    // from 100 to 120 and a presence from -15 to 15 give 85 to 135.
    const float3_t low = mins - presenceMaxs;
    const float3_t high = maxs - presenceMins;
    sweep.endpos = end;
    sweep.fraction = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        // Both ends beyond the same side on one axis: the line cannot touch the box. The sweep
        // then keeps the full move with fraction 1.
        if ((start[axis] < low[axis] && end[axis] < low[axis]) ||
            (start[axis] > high[axis] && end[axis] > high[axis])) {
            return 0;
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        // The side facing the start is the one entered: the low side when moving up the axis, the
        // high side when moving down.
        const float plane = end[axis] > start[axis] ? low[axis] : high[axis];
        if (start[axis] == end[axis]) {
            continue; // the line never crosses a plane of this axis
        }
        // Moving from 0 to 170 against a low side at 85 gives (0 - 85) / (0 - 170) = 0.5.
        const float f = (start[axis] - plane) / (start[axis] - end[axis]);
        const float3_t point = start + (end - start) * f;
        const int a = (axis + 1) % 3;
        const int b = (axis + 2) % 3;
        // The crossing counts only strictly inside the other two axes, so a line that merely
        // grazes an edge misses.
        if (point[a] > low[a] && point[a] < high[a] && point[b] > low[b] && point[b] < high[b]) {
            sweep.startsolid = 0;
            sweep.fraction = f;
            sweep.endpos = point;
            sweep.ent = 0;
            sweep.area = 0;
            sweep.lastarea = 0;
            sweep.planenum = 0;
            return 1;
        }
    }
    return 0;
}
