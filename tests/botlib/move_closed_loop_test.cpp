// Bots that get there: a player body moved by physics of its own (written here, apart from the library) over
// the real collision model of a built map, driven only by the input record the movement fills each frame.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/ai/bot_move.h"
#include "botlib/libvar.h"
#include "botlib_fixture.h"
#include "map_builder.h"
#include "step_world.h"
#include "world/collision.h"

namespace botlibtest {
namespace {

constexpr float kFrame = 0.05f; // seconds per bot frame
constexpr float3_t kBodyMins{{-15, -15, -24}};
constexpr float3_t kStandMaxs{{15, 15, 32}};
constexpr float3_t kCrouchMaxs{{15, 15, 8}};
constexpr float kOriginAboveFloor = 24.0f;
constexpr std::int32_t kClient = 0;
constexpr std::int32_t kBotEntity = 1;
constexpr std::int32_t kAllTravel = 0x7FFFFFFE & ~TRAVELFLAG_AVOID;
// The input record's action bits the body obeys, and the host's water contents.
constexpr std::int32_t kActionAttack = 0x1;
constexpr std::int32_t kActionJump = 0x10;
constexpr std::int32_t kActionMoveUp = 0x20;
constexpr std::int32_t kActionCrouch = 0x80;
constexpr std::int32_t kActionMoveForward = 0x200;
constexpr std::int32_t kActionDelayedJump = 0x8000;
constexpr std::int32_t kContentsWater = 0x4;
constexpr std::int32_t kBlastWeapon = 5; // the weapon whose blast lifts a body that fires it at its feet
constexpr std::int32_t kGrappleWeapon = 10;

// ---- the host: collision answers from the loaded map and its one mover ----

constexpr std::int32_t kMoverEntity = 20;

// Inline model 1 when the course has one: a platform the test lifts while a body stands on it.
struct mover_t {
    bool present = false;
    bool bobbing = false; // a lift (false) or a platform sliding to and fro along x for ever
    float height = 0.0f;  // a lift's offset from where it was built, straight up
    float top = 0.0f;
    float waited = 0.0f; // seconds the lift stood still with a body on it, or at the top
    bool rising = false;
    float along = 0.0f; // a bobbing platform's offset along x
    float phase = 0.0f; // seconds into its period
    float3_t offset() const { return {{along, 0, height}}; }
};
mover_t mover;

// The nearer of the world's and the mover's hits, with the entity a host reports.
traceResult_t traceWorld(const float3_t& start, const float3_t& end, const float3_t* mins, const float3_t* maxs,
                         std::int32_t mask, std::int32_t* ent) {
    traceResult_t tr;
    CM_TraceBox(&tr, start, end, mins, maxs, CM_InlineModel(0), mask, 0);
    *ent = tr.fraction < 1.0f || tr.startSolid != 0 ? 1022 : 1023;
    if (mover.present) {
        traceResult_t platform;
        CM_TraceBoxTransformed(&platform, start, end, mins, maxs, CM_InlineModel(1), mask, mover.offset(), VEC3_ZERO,
                               0);
        if (platform.fraction < tr.fraction || (platform.startSolid != 0 && tr.startSolid == 0)) {
            tr = platform;
            *ent = kMoverEntity;
        }
    }
    return tr;
}

void hostTrace(bot_world_trace_t* out, const float3_t* start, const float3_t* mins, const float3_t* maxs,
               const float3_t* end, std::int32_t, std::int32_t mask) {
    std::int32_t ent;
    const traceResult_t tr = traceWorld(*start, *end, mins, maxs, mask, &ent);
    *out = {};
    out->allsolid = tr.allSolid;
    out->startsolid = tr.startSolid;
    out->fraction = tr.fraction;
    out->endpos = tr.endPos;
    out->planeNormal = tr.plane.normal;
    out->planeDist = tr.plane.dist;
    out->ent = ent;
}

void hostModelBounds(std::int32_t model, const float3_t*, float3_t* mins, float3_t* maxs, float3_t* origin) {
    CM_ModelExtents(CM_InlineModel(model), mins, maxs);
    *origin = VEC3_ZERO;
}

std::int32_t hostContents(const float3_t* point) {
    return CM_ContentsAtPoint(*point, CM_InlineModel(0));
}

const char* hostEntities() {
    return CM_GetWorldEntityText();
}

// ---- the body and its physics ----

// Regions where the map itself acts on a body: jump pads launch it, teleporters move it.
// Regions where a body climbs: pressing forward there moves it along its view, up or down.
struct trigger_t {
    float3_t mins;
    float3_t maxs;
    bool teleport;
    float3_t value; // launch velocity or destination
    bool ladder = false;
};

bool insideBox(const float3_t& p, const float3_t& mins, const float3_t& maxs) {
    return p[0] >= mins[0] && p[0] <= maxs[0] && p[1] >= mins[1] && p[1] <= maxs[1] && p[2] >= mins[2] &&
           p[2] <= maxs[2];
}

struct body_t {
    float3_t origin;
    float3_t velocity{};
    bool onground = false;
    bool crouched = false;
    bool teleported = false;
    bool onmover = false;
    float waterjump = 0.0f; // seconds of a jump out of the water still to fly, pushing on over the edge
    float3_t waterjumpdir{};
    std::int32_t weapon = 0; // selected by the game module from the outcome
    bool hooked = false;     // a grapple hook holds on at hook and pulls
    float3_t hook{};
};

traceResult_t traceBody(const float3_t& start, const float3_t& end, const float3_t& maxs, std::int32_t* ent = nullptr) {
    std::int32_t hit;
    const traceResult_t tr = traceWorld(start, end, &kBodyMins, &maxs, 1, &hit);
    if (ent != nullptr) {
        *ent = hit;
    }
    return tr;
}

// The platform waits at the bottom until a body has stood on it for a moment, rises to the top, waits there
// and goes down again; a body standing on it goes along.
void runMover(body_t& b, float dt) {
    if (!mover.present) {
        return;
    }
    if (mover.bobbing) {
        // 128 units across in 3 seconds, back in 3 more
        mover.phase += dt;
        const float next = 64.0f * (1.0f - std::cos(mover.phase * 2.0f * 3.14159265f / 6.0f));
        if (b.onmover) {
            b.origin[0] += next - mover.along;
        }
        mover.along = next;
        return;
    }
    float step = 0.0f;
    if (mover.rising) {
        step = std::fmin(150.0f * dt, mover.top - mover.height);
        if (step <= 0.0f && (mover.waited += dt) > 2.0f) {
            mover.rising = false;
            mover.waited = 0.0f;
        }
    } else if (mover.height > 0.0f) {
        step = -std::fmin(150.0f * dt, mover.height);
    } else if (b.onmover && (mover.waited += dt) > 0.2f) {
        mover.rising = true;
        mover.waited = 0.0f;
    }
    mover.height += step;
    if (b.onmover) {
        b.origin[2] += step;
    }
}

// Moves along the velocity for dt, sliding along what it hits; returns the distance covered sideways.
void slideMove(body_t& b, const float3_t& maxs, float dt) {
    float remaining = dt;
    for (int bump = 0; bump < 4 && remaining > 0.0f; ++bump) {
        const float3_t end = b.origin + b.velocity * remaining;
        const traceResult_t tr = traceBody(b.origin, end, maxs);
        if (tr.allSolid != 0) {
            b.velocity = VEC3_ZERO;
            return;
        }
        b.origin = tr.endPos;
        if (tr.fraction >= 1.0f) {
            return;
        }
        remaining *= 1.0f - tr.fraction;
        const float3_t n = tr.plane.normal;
        b.velocity -= n * (Vec3_Dot(b.velocity, n) * 1.001f);
    }
}

// A slide that first climbs up to a stair step when that gets further.
void stepSlideMove(body_t& b, const float3_t& maxs, float dt) {
    body_t flat = b;
    slideMove(flat, maxs, dt);
    if (!b.onground) {
        b = flat;
        return;
    }
    body_t stepped = b;
    const traceResult_t up = traceBody(b.origin, b.origin + float3_t{{0, 0, 18}}, maxs);
    stepped.origin = up.endPos;
    slideMove(stepped, maxs, dt);
    const traceResult_t down = traceBody(stepped.origin, stepped.origin - float3_t{{0, 0, 18}}, maxs);
    stepped.origin = down.endPos;
    const auto sideways = [&b](const body_t& x) {
        return Vec3_Length(float3_t{{x.origin[0] - b.origin[0], x.origin[1] - b.origin[1], 0}});
    };
    b = down.fraction < 1.0f && down.plane.normal[2] > 0.7f && sideways(stepped) > sideways(flat) + 0.5f ? stepped
                                                                                                         : flat;
}

void groundCheck(body_t& b, const float3_t& maxs) {
    std::int32_t ent;
    const traceResult_t tr = traceBody(b.origin, b.origin - float3_t{{0, 0, 0.25f}}, maxs, &ent);
    b.onground = b.velocity[2] <= 10.0f && tr.fraction < 1.0f && tr.plane.normal[2] > 0.7f;
    b.onmover = b.onground && ent == kMoverEntity;
    if (b.onground) {
        b.origin = tr.endPos;
        b.velocity[2] = 0.0f;
    }
}

bool inWater(const float3_t& point) {
    return (CM_ContentsAtPoint(point, CM_InlineModel(0)) & kContentsWater) != 0;
}

// Swimming: no gravity, the wish direction taken in all three axes, drag; pressing forward at a wall with
// room above hops out of the water.
void swimPhysics(body_t& b, const bot_action_input_t& input, const float3_t& maxs, float dt) {
    float3_t wish = input.dir;
    float wishspeed = Vec3_Normalize(wish) > 0.0f ? std::fabs(input.speed) * 150.0f / 400.0f : 0.0f;
    float3_t forward;
    Angles_ToBasisVectors(input.viewangles, &forward, nullptr, nullptr);
    if ((input.actionflags & kActionMoveForward) != 0) {
        wish = forward;
        wishspeed = 150.0f;
    }
    if ((input.actionflags & kActionMoveUp) != 0) {
        wish[2] += 1.0f;
        Vec3_Normalize(wish);
        wishspeed = 150.0f;
    }
    b.velocity = b.velocity * std::fmax(0.0f, 1.0f - 4.0f * dt);
    const float add = wishspeed - Vec3_Dot(b.velocity, wish);
    if (add > 0.0f) {
        b.velocity += wish * std::fmin(4.0f * dt * wishspeed * 4.0f, add);
    }
    float3_t flat{{forward[0], forward[1], 0}};
    if ((input.actionflags & kActionMoveForward) != 0 && Vec3_Normalize(flat) > 0.0f) {
        const bool wall = traceBody(b.origin, b.origin + flat * 20.0f, maxs).fraction < 1.0f;
        const float3_t high = b.origin + float3_t{{0, 0, 48}};
        const bool room = traceBody(high, high + flat * 20.0f, maxs).fraction >= 1.0f;
        if (wall && room) {
            b.velocity = flat * 60.0f + float3_t{{0, 0, 330}};
            b.waterjump = 1.0f;
            b.waterjumpdir = flat;
        }
    }
    stepSlideMove(b, maxs, dt);
}

// One frame of player movement from the bot's input record.
// The grapple: fired (attack with the grapple selected) it holds on where the view meets a wall within 1,000
// units; while attack is held it pulls the body towards that point, and letting go releases it.
void runGrapple(body_t& b, const bot_action_input_t& input) {
    const bool firing = (input.actionflags & kActionAttack) != 0 && b.weapon == kGrappleWeapon;
    if (!firing) {
        b.hooked = false;
        return;
    }
    if (!b.hooked) {
        float3_t forward;
        Angles_ToBasisVectors(input.viewangles, &forward, nullptr, nullptr);
        const float3_t eye = b.origin + float3_t{{0, 0, 26}};
        traceResult_t tr;
        CM_TraceBox(&tr, eye, eye + forward * 1000.0f, nullptr, nullptr, CM_InlineModel(0), 1, 0);
        if (tr.fraction < 1.0f) {
            b.hooked = true;
            b.hook = tr.endPos;
        }
        return;
    }
    float3_t pull = b.hook - b.origin;
    b.velocity = Vec3_Normalize(pull) > 8.0f ? pull * 800.0f : VEC3_ZERO;
    b.onground = false;
}

void runPhysics(body_t& b, const bot_action_input_t& input, const std::vector<trigger_t>& triggers) {
    b.teleported = false;
    runGrapple(b, input);
    const bool wantsCrouch = (input.actionflags & kActionCrouch) != 0;
    if (wantsCrouch) {
        b.crouched = true;
    } else if (b.crouched && traceBody(b.origin, b.origin, kStandMaxs).startSolid == 0) {
        b.crouched = false; // stands up again where there is room
    }
    const float3_t maxs = b.crouched ? kCrouchMaxs : kStandMaxs;
    float3_t wishdir{{input.dir[0], input.dir[1], 0}};
    const float wishlength = Vec3_Normalize(wishdir);
    float wishspeed = wishlength > 0.0f ? std::fabs(input.speed) * 320.0f / 400.0f : 0.0f;
    if (input.speed < 0.0f) {
        wishdir = -wishdir;
    }
    float3_t forward;
    Angles_ToBasisVectors(input.viewangles, &forward, nullptr, nullptr);
    if ((input.actionflags & kActionMoveForward) != 0 && wishspeed == 0.0f) {
        wishdir = {{forward[0], forward[1], 0}};
        wishspeed = Vec3_Normalize(wishdir) > 0.0f ? 320.0f : 0.0f;
    }
    for (const trigger_t& t : triggers) {
        if (t.ladder && (input.actionflags & kActionMoveForward) != 0 && insideBox(b.origin, t.mins, t.maxs)) {
            b.velocity = forward * 200.0f; // climbing
            stepSlideMove(b, maxs, kFrame);
            groundCheck(b, maxs);
            return;
        }
    }
    if (b.crouched) {
        wishspeed = std::fmin(wishspeed, 100.0f);
    }
    if (b.onground && (input.actionflags & (kActionJump | kActionDelayedJump)) != 0) {
        b.velocity[2] = 270.0f;
        // firing the blast weapon straight down under a jump throws the body high
        if ((input.actionflags & kActionAttack) != 0 && input.weapon == kBlastWeapon && input.viewangles[0] > 85.0f) {
            b.velocity[2] += 600.0f;
        }
        b.onground = false;
    }
    constexpr int kSteps = 4;
    const float dt = kFrame / kSteps;
    for (int step = 0; step < kSteps; ++step) {
        runMover(b, dt);
        if (b.waterjump > 0.0f) {
            b.waterjump = b.onground ? 0.0f : std::fmax(0.0f, b.waterjump - dt);
            b.velocity[0] = b.waterjumpdir[0] * 60.0f;
            b.velocity[1] = b.waterjumpdir[1] * 60.0f;
        }
        if (b.waterjump <= 0.0f && inWater(b.origin - float3_t{{0, 0, 8}})) { // waist deep
            swimPhysics(b, input, maxs, dt);
            b.onground = false;
            continue;
        }
        if (b.onground) {
            const float speed = Vec3_Length(float3_t{{b.velocity[0], b.velocity[1], 0}});
            if (speed > 0.0f) {
                const float drop = std::fmax(speed, 100.0f) * 6.0f * dt;
                const float scale = std::fmax(speed - drop, 0.0f) / speed;
                b.velocity[0] *= scale;
                b.velocity[1] *= scale;
            }
        }
        const float accelerate = b.onground ? 10.0f : 1.0f;
        const float add = wishspeed - Vec3_Dot(b.velocity, wishdir);
        if (add > 0.0f) {
            b.velocity += wishdir * std::fmin(accelerate * dt * wishspeed, add);
        }
        if (!b.onground && !b.hooked) {
            b.velocity[2] -= 800.0f * dt;
        }
        stepSlideMove(b, maxs, dt);
        groundCheck(b, maxs);
        for (const trigger_t& t : triggers) {
            if (t.ladder || !insideBox(b.origin, t.mins, t.maxs)) {
                continue;
            }
            if (t.teleport) {
                b.origin = t.value;
                b.velocity = VEC3_ZERO;
                b.teleported = true;
            } else {
                b.velocity = t.value;
                b.onground = false;
            }
        }
    }
}

// ---- courses ----

// A row of rooms: the navigation cells of a StepWorld and matching brushes, floors at the cell's floor
// height less the body's origin height.
mapDescription_t buildMap(const StepWorld& world) {
    mapDescription_t map;
    const float x1 = world.width() * StepWorld::kCell;
    const float y1 = world.depth() * StepWorld::kCell;
    map.brushes.push_back(MB_BoxBrush({{-16, -16, -512}}, {{0, y1 + 16, 512}}));
    map.brushes.push_back(MB_BoxBrush({{x1, -16, -512}}, {{x1 + 16, y1 + 16, 512}}));
    map.brushes.push_back(MB_BoxBrush({{0, -16, -512}}, {{x1, 0, 512}}));
    map.brushes.push_back(MB_BoxBrush({{0, y1, -512}}, {{x1, y1 + 16, 512}}));
    for (int cy = 0; cy < world.depth(); ++cy) {
        for (int cx = 0; cx < world.width(); ++cx) {
            const StepWorld::cell_t& c = world.at(cx, cy);
            const float3_t lo{{cx * StepWorld::kCell, cy * StepWorld::kCell, -512}};
            const float3_t hi{{lo[0] + StepWorld::kCell, lo[1] + StepWorld::kCell, 512}};
            if (!c.open) {
                map.brushes.push_back(MB_BoxBrush(lo, hi));
                continue;
            }
            const float top = (c.presence & PRESENCEKIND_NORMAL) != 0 ? 32.0f : 8.0f;
            map.brushes.push_back(MB_BoxBrush(lo, {{hi[0], hi[1], c.floor - kOriginAboveFloor}}));
            map.brushes.push_back(MB_BoxBrush({{lo[0], lo[1], c.ceiling + top}}, hi));
        }
    }
    return map;
}

struct runResult_t {
    bool reached = false;
    int frames = 0;
    std::vector<std::int32_t> kinds; // travel kinds in the order the outcomes named them
    std::vector<std::int32_t> areas; // areas the body passed
    std::int32_t outcomeFlags = 0;   // all outcome flags seen
    float3_t end{};                  // where the body ended
};

class MoveClosedLoopTest : public BotLibFixture {
protected:
    MoveClosedLoopTest() { mover = {}; }
    ~MoveClosedLoopTest() override { CM_ReleaseWorld(); }

    void load(const StepWorld& world, const mapDescription_t& map) {
        std::filesystem::create_directories(env.gameFolder() / "maps");
        ASSERT_TRUE(MB_WriteBsp(map, (env.gameFolder() / "maps/course.bsp").string()));
        std::int32_t checksum = 0;
        CM_LoadWorldMap("maps/course.bsp", 0, &checksum);
        env.writeGameFile("maps/course.aas", world.file());
        botlibServices_t services = CoreServices();
        services.SV_BotTrace = hostTrace;
        services.SV_BotPointContents = hostContents;
        services.SV_BotEntityString = hostEntities;
        services.SV_BotModelBounds = hostModelBounds;
        api = BotLibAttach(BOTLIB_API_VERSION, &services);
        ASSERT_EQ(api->BotLibStartUp(), 0);
        ASSERT_EQ(api->BotLoadMap("course"), 0);
        time = 1.0f;
        api->BotStartFrame(time);
        ASSERT_EQ(api->AAS_WorldReady(), 1) << ::testing::PrintToString(Prints());
    }
    void load(const StepWorld& world) { load(world, buildMap(world)); }

    // Tells the library where the mover stands this frame.
    void updateMover() {
        if (!mover.present) {
            return;
        }
        bot_entity_update_t state{};
        state.type = 4;
        state.solid = 3;
        state.modelindex = 1;
        state.origin = mover.offset();
        CM_ModelExtents(CM_InlineModel(1), &state.mins, &state.maxs);
        api->BotUpdateEntity(kMoverEntity, &state);
    }

    // Runs a bot from start (a standing origin) to the goal for at most maxFrames frames.
    runResult_t run(float3_t start, const bot_goal_spec_t& goal, const std::vector<trigger_t>& triggers = {},
                    const std::vector<float3_t>& avoidSpots = {}, int maxFrames = 600) {
        runResult_t result;
        const std::int32_t handle = api->BotMove_NewState();
        for (const float3_t& spot : avoidSpots) {
            api->BotMove_PushAvoidSpot(handle, &spot, 40.0f, 1);
        }
        body_t body;
        body.origin = start;
        groundCheck(body, kStandMaxs);
        float3_t viewangles{};
        for (int frame = 0; frame < maxFrames; ++frame) {
            time += kFrame;
            api->BotStartFrame(time);
            updateMover();
            bot_move_setup_t setup{};
            setup.origin = body.origin;
            setup.velocity = body.velocity;
            setup.viewoffset = {{0, 0, 26}};
            setup.entitynum = kBotEntity;
            setup.client = kClient;
            setup.thinktime = kFrame;
            setup.presencetype = body.crouched ? PRESENCEKIND_CROUCH : PRESENCEKIND_NORMAL;
            setup.viewangles = viewangles;
            setup.flags = (body.onground ? MOVEFLAG_ONGROUND : 0) | (body.teleported ? MOVEFLAG_TELEPORTED : 0) |
                          (body.waterjump > 0.0f ? MOVEFLAG_WATERJUMP : 0) | (body.hooked ? MOVEFLAG_GRAPPLEPULL : 0);
            api->BotMove_SetupState(handle, &setup);
            bot_move_outcome_t outcome{};
            api->BotMove_TowardsGoal(&outcome, handle, &goal, kAllTravel);
            const std::int32_t kind = outcome.traveltype & TRAVELKIND_MASK;
            if (kind != 0 && (result.kinds.empty() || result.kinds.back() != kind)) {
                result.kinds.push_back(kind);
            }
            result.outcomeFlags |= outcome.flags;
            if ((outcome.flags & (OUTCOMEFLAG_MOVEMENTVIEW | OUTCOMEFLAG_SWIMVIEW)) != 0) {
                viewangles = outcome.ideal_viewangles;
            }
            if ((outcome.flags & OUTCOMEFLAG_MOVEMENTWEAPON) != 0) {
                body.weapon = outcome.weapon;
            }
            bot_action_input_t input;
            api->BotInput_Fetch(kClient, kFrame, &input);
            api->BotInput_Reset(kClient);
            if ((outcome.flags & OUTCOMEFLAG_VIEWSET) != 0) {
                viewangles = input.viewangles;
            }
            input.viewangles = viewangles; // the player looks where the game module turned it
            runPhysics(body, input, triggers);
            const std::int32_t area = AAS_PointAreaNum(&body.origin);
            if (area != 0 && (result.areas.empty() || result.areas.back() != area)) {
                result.areas.push_back(area);
            }
            const float3_t toGoal = goal.origin - body.origin;
            if (area == goal.areanum && body.onground && Vec3_Length(float3_t{{toGoal[0], toGoal[1], 0}}) < 16.0f) {
                result.reached = true;
                result.frames = frame + 1;
                break;
            }
        }
        result.end = body.origin;
        api->BotMove_DropState(handle);
        return result;
    }

    float time = 0.0f;
};

aas_reachability_t link(std::int32_t kind, std::int32_t to, float3_t start, float3_t end, std::uint16_t time) {
    aas_reachability_t r{};
    r.areanum = to;
    r.start = start;
    r.end = end;
    r.traveltype = kind;
    r.traveltime = time;
    return r;
}

bot_goal_spec_t goalAt(const StepWorld& world, int cx, int cy) {
    bot_goal_spec_t goal{};
    goal.areanum = world.area(cx, cy);
    goal.origin = StepWorld::centre(cx, cy, world.at(cx, cy).floor);
    return goal;
}

// A course of three rooms along x: the first two joined by the link under test, the last reached by a walk.
struct course_t {
    const char* name;
    std::int32_t kind;
    float floors[3];
    std::int32_t presence[3];
    float startx = 63.0f; // where the link starts: a wall keeps a body's origin 15 units from it
};

constexpr std::int32_t kBoth = PRESENCEKIND_NORMAL | PRESENCEKIND_CROUCH;

class CourseTest : public MoveClosedLoopTest, public ::testing::WithParamInterface<course_t> {};

TEST_P(CourseTest, BotReachesTheGoal) {
    const course_t& course = GetParam();
    StepWorld world(3, 1);
    for (int cx = 0; cx < 3; ++cx) {
        world.open(cx, 0, course.floors[cx], course.presence[cx] == PRESENCEKIND_CROUCH ? course.floors[cx] + 8 : 200,
                   0, course.presence[cx]);
    }
    const float f0 = course.floors[0];
    const float f1 = course.floors[1];
    const float f2 = course.floors[2];
    // the link under test from room 1 to room 2, then a walk on to room 3; walks back keep every room linked
    world.reach(1, link(course.kind, 2, {{course.startx, 32, f0}}, {{80, 32, f1}}, 20));
    world.reach(2, link(TRAVELKIND_WALK, 3, {{127, 32, f1}}, {{130, 32, f2}}, 10));
    world.reach(2, link(TRAVELKIND_WALK, 1, {{65, 32, f1}}, {{62, 32, f0}}, 10));
    world.reach(3, link(TRAVELKIND_WALK, 2, {{129, 32, f2}}, {{126, 32, f1}}, 10));
    load(world);
    const runResult_t result = run({{20, 32, f0 + 1}}, goalAt(world, 2, 0));
    EXPECT_TRUE(result.reached) << course.name << ": kinds " << ::testing::PrintToString(result.kinds) << ", areas "
                                << ::testing::PrintToString(result.areas) << ", end " << result.end[0] << " "
                                << result.end[2];
    ASSERT_FALSE(result.kinds.empty());
    EXPECT_EQ(result.kinds.front(), course.kind) << course.name;
}

INSTANTIATE_TEST_SUITE_P(
    TravelKinds, CourseTest,
    ::testing::Values(
        course_t{"walk up a stair", TRAVELKIND_WALK, {0, 16, 16}, {kBoth, kBoth, kBoth}},
        course_t{"crouch under a low ceiling", TRAVELKIND_CROUCH, {0, 0, 0}, {kBoth, PRESENCEKIND_CROUCH, kBoth}},
        course_t{"barrier jump", TRAVELKIND_BARRIERJUMP, {0, 30, 30}, {kBoth, kBoth, kBoth}, 48},
        course_t{"walk off a ledge", TRAVELKIND_WALKOFFLEDGE, {0, -96, -96}, {kBoth, kBoth, kBoth}}),
    [](const ::testing::TestParamInfo<course_t>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
        }
        return name;
    });

TEST_F(MoveClosedLoopTest, JumpOverAPit) {
    StepWorld world(3, 1);
    world.open(0, 0);
    world.open(1, 0, -300.0f);
    world.open(2, 0);
    world.reach(1, link(TRAVELKIND_JUMP, 3, {{49, 32, 0}}, {{144, 32, 0}}, 30));
    world.reach(2, link(TRAVELKIND_WALK, 3, {{127, 32, -300}}, {{130, 32, 0}}, 500)); // never walkable
    world.reach(3, link(TRAVELKIND_WALK, 2, {{129, 32, 0}}, {{126, 32, -300}}, 10));
    load(world);
    const runResult_t result = run({{20, 32, 1}}, goalAt(world, 2, 0));
    EXPECT_TRUE(result.reached) << ::testing::PrintToString(result.kinds) << " " << result.end[0] << " "
                                << result.end[2];
    EXPECT_EQ(result.kinds, (std::vector<std::int32_t>{TRAVELKIND_JUMP, TRAVELKIND_WALK}));
    EXPECT_EQ(result.areas, (std::vector<std::int32_t>{1, 2, 3})); // flew over the pit's area
}

TEST_F(MoveClosedLoopTest, JumpPadCarriesOverABlock) {
    StepWorld world(4, 1);
    world.open(0, 0);
    world.open(1, 0, 0.0f, 600.0f, AREABIT_JUMPPAD);
    world.open(2, 0, 150.0f, 600.0f); // too high to climb
    world.open(3, 0, 0.0f, 600.0f);
    world.reach(1, link(TRAVELKIND_WALK, 2, {{63, 32, 0}}, {{66, 32, 0}}, 10));
    world.reach(2, link(TRAVELKIND_JUMPPAD, 4, {{96, 32, 0}}, {{224, 32, 0}}, 50));
    world.reach(3, link(TRAVELKIND_WALKOFFLEDGE, 4, {{191, 32, 150}}, {{194, 32, 0}}, 10));
    world.reach(4, link(TRAVELKIND_WALK, 1, {{193, 32, 0}}, {{62, 32, 0}}, 900)); // keeps the goal linked
    load(world);
    const std::vector<trigger_t> pad = {{{{64, 0, -10}}, {{128, 64, 10}}, false, {{130, 0, 800}}}};
    const runResult_t result = run({{20, 32, 1}}, goalAt(world, 3, 0), pad);
    EXPECT_TRUE(result.reached) << ::testing::PrintToString(result.kinds) << " " << result.end[0] << " "
                                << result.end[2];
    EXPECT_NE(std::find(result.kinds.begin(), result.kinds.end(), TRAVELKIND_JUMPPAD), result.kinds.end());
}

TEST_F(MoveClosedLoopTest, TeleporterSendsTheBotPastAWall) {
    StepWorld world(4, 1);
    world.open(0, 0);
    world.open(1, 0, 0.0f, 128.0f, AREABIT_TELEPORTER);
    world.open(3, 0); // cell 2 stays solid
    world.reach(1, link(TRAVELKIND_WALK, 2, {{63, 32, 0}}, {{66, 32, 0}}, 10));
    world.reach(2, link(TRAVELKIND_TELEPORT, 3, {{96, 32, 0}}, {{224, 32, 0}}, 50));
    world.reach(3, link(TRAVELKIND_WALK, 1, {{224, 32, 0}}, {{32, 32, 0}}, 900)); // keeps the goal linked
    load(world);
    const std::vector<trigger_t> teleporter = {{{{84, 20, -10}}, {{108, 44, 10}}, true, {{224, 32, 1}}}};
    const runResult_t result = run({{20, 32, 1}}, goalAt(world, 3, 0), teleporter);
    EXPECT_TRUE(result.reached) << ::testing::PrintToString(result.kinds) << " " << result.end[0] << " "
                                << result.end[2];
    EXPECT_EQ(result.areas, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(MoveClosedLoopTest, ElevatorLiftsTheBotToTheUpperFloor) {
    StepWorld world(3, 1);
    world.open(0, 0);
    world.open(1, 0, -8.0f, 400.0f); // the shaft: the platform lies on its floor
    world.open(2, 0, 200.0f, 400.0f);
    world.reach(1, [] {
        aas_reachability_t r = link(TRAVELKIND_ELEVATOR, 3, {{60, 32, 0}}, {{136, 32, 200}}, 100);
        r.facenum = 1; // the platform's model
        return r;
    }());
    world.reach(2, link(TRAVELKIND_WALK, 1, {{65, 32, 0}}, {{62, 32, 0}}, 10));
    world.reach(3, link(TRAVELKIND_WALKOFFLEDGE, 2, {{129, 32, 200}}, {{110, 32, 0}}, 10));
    mapDescription_t map = buildMap(world);
    mbModel_t platform;
    platform.brushes.push_back(MB_BoxBrush({{64, 0, -32}}, {{128, 64, -24}}));
    map.models.push_back(platform);
    map.entityText += "{\n\"classname\" \"func_plat\"\n\"model\" \"*1\"\n}\n";
    mover.present = true;
    mover.top = 200.0f;
    load(world, map);
    const runResult_t result = run({{20, 32, 1}}, goalAt(world, 2, 0));
    EXPECT_TRUE(result.reached) << ::testing::PrintToString(result.kinds) << " " << result.end[0] << " "
                                << result.end[2] << " mover " << mover.height;
    EXPECT_EQ(result.kinds.front(), TRAVELKIND_ELEVATOR);
    EXPECT_EQ(result.areas, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_GT(result.end[2], 190.0f); // on the upper floor, which only the platform reaches
}

TEST_F(MoveClosedLoopTest, BobbingPlatformFerriesTheBotOverAPit) {
    StepWorld world(5, 1);
    world.open(0, 0);
    for (int cx = 1; cx <= 3; ++cx) {
        world.open(cx, 0, -300.0f);
    }
    world.open(4, 0);
    world.reach(1, [] {
        aas_reachability_t r = link(TRAVELKIND_FUNCBOB, 5, {{60, 32, 0}}, {{264, 32, 0}}, 200);
        r.facenum = 1 | 1 << 16;    // model 1, moving along x
        r.edgenum = 96 << 16 | 224; // its middle goes from x 96 to x 224
        return r;
    }());
    world.reach(5, link(TRAVELKIND_WALK, 1, {{256, 32, 0}}, {{60, 32, 0}}, 900)); // keeps the goal linked
    mapDescription_t map = buildMap(world);
    mbModel_t platform;
    platform.brushes.push_back(MB_BoxBrush({{64, 0, -32}}, {{128, 64, -24}}));
    map.models.push_back(platform);
    map.entityText += "{\n\"classname\" \"func_bobbing\"\n\"model\" \"*1\"\n}\n";
    mover.present = true;
    mover.bobbing = true;
    mover.phase = 3.0f; // starts on the far side: the bot has to wait for it
    load(world, map);
    const runResult_t result = run({{20, 32, 1}}, goalAt(world, 4, 0));
    EXPECT_TRUE(result.reached) << ::testing::PrintToString(result.kinds) << " " << result.end[0] << " "
                                << result.end[2];
    EXPECT_EQ(result.kinds.front(), TRAVELKIND_FUNCBOB);
    EXPECT_NE(result.outcomeFlags & OUTCOMEFLAG_WAITING, 0);
    EXPECT_GT(result.end[2], -1.0f); // never fell in
}

// A ledge too high for any jump, reached by a weapon jump of the given kind with the weapon of the variable.
class WeaponJumpTest : public MoveClosedLoopTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(WeaponJumpTest, BlastsUpToAHighLedge) {
    const std::int32_t kind = GetParam();
    StepWorld world(3, 1);
    world.open(0, 0, 0.0f, 600.0f);
    world.open(1, 0, 0.0f, 600.0f);
    world.open(2, 0, 200.0f, 600.0f);
    world.reach(1, link(TRAVELKIND_WALK, 2, {{63, 32, 0}}, {{66, 32, 0}}, 10));
    world.reach(2, link(kind, 3, {{100, 32, 0}}, {{150, 32, 200}}, 100));
    world.reach(3, link(TRAVELKIND_WALKOFFLEDGE, 2, {{129, 32, 200}}, {{110, 32, 0}}, 10));
    BotLibVar_Set(kind == TRAVELKIND_ROCKETJUMP ? "move_rocketjumpweapon" : "move_altjumpweapon", "5");
    load(world);
    const runResult_t result = run({{20, 32, 1}}, goalAt(world, 2, 0));
    EXPECT_TRUE(result.reached) << ::testing::PrintToString(result.kinds) << " " << result.end[0] << " "
                                << result.end[2];
    ASSERT_GE(result.kinds.size(), 2u);
    EXPECT_EQ(result.kinds[1], kind);
    EXPECT_NE(result.outcomeFlags & OUTCOMEFLAG_MOVEMENTWEAPON, 0);
    EXPECT_GT(result.end[2], 190.0f); // up on the ledge
}

INSTANTIATE_TEST_SUITE_P(Kinds, WeaponJumpTest, ::testing::Values(TRAVELKIND_ROCKETJUMP, TRAVELKIND_ALTWEAPONJUMP));

TEST_F(MoveClosedLoopTest, GrapplePullsTheBotOntoAHighLedge) {
    StepWorld world(3, 1);
    world.open(0, 0, 0.0f, 600.0f);
    world.open(1, 0, 0.0f, 600.0f);
    world.open(2, 0, 200.0f, 600.0f);
    // from the first room to a point high on the far wall, in sight over the ledge's edge
    world.reach(1, link(TRAVELKIND_GRAPPLE, 3, {{40, 32, 0}}, {{191, 32, 400}}, 100));
    world.reach(2, link(TRAVELKIND_WALK, 1, {{65, 32, 0}}, {{62, 32, 0}}, 10));
    world.reach(3, link(TRAVELKIND_WALKOFFLEDGE, 2, {{129, 32, 200}}, {{110, 32, 0}}, 10));
    BotLibVar_Set("move_grappleweapon", "10");
    load(world);
    const runResult_t result = run({{20, 32, 1}}, goalAt(world, 2, 0));
    EXPECT_TRUE(result.reached) << ::testing::PrintToString(result.kinds) << " " << result.end[0] << " "
                                << result.end[2];
    ASSERT_FALSE(result.kinds.empty());
    EXPECT_EQ(result.kinds.front(), TRAVELKIND_GRAPPLE);
    EXPECT_GT(result.end[2], 190.0f);
}

TEST_F(MoveClosedLoopTest, LadderClimbsToAHighFloor) {
    StepWorld world(3, 1);
    world.open(0, 0, 0.0f, 600.0f);
    world.open(1, 0, 0.0f, 600.0f);
    world.open(2, 0, 300.0f, 600.0f);
    world.reach(1, link(TRAVELKIND_WALK, 2, {{63, 32, 0}}, {{66, 32, 0}}, 10));
    // up the wall of the high floor, from its foot to its top
    world.reach(2, link(TRAVELKIND_LADDER, 3, {{112, 32, 0}}, {{140, 32, 300}}, 100));
    world.reach(3, link(TRAVELKIND_WALKOFFLEDGE, 2, {{129, 32, 300}}, {{110, 32, 0}}, 10));
    load(world);
    const std::vector<trigger_t> ladder = {{{{100, 16, -10}}, {{140, 48, 330}}, false, {}, true}};
    const runResult_t result = run({{20, 32, 1}}, goalAt(world, 2, 0), ladder);
    EXPECT_TRUE(result.reached) << ::testing::PrintToString(result.kinds) << " " << result.end[0] << " "
                                << result.end[2];
    ASSERT_GE(result.kinds.size(), 2u);
    EXPECT_EQ(result.kinds[1], TRAVELKIND_LADDER);
    EXPECT_GT(result.end[2], 290.0f);
}

TEST_F(MoveClosedLoopTest, SwimAcrossAPoolAndJumpOut) {
    StepWorld world(4, 1);
    world.open(0, 0);
    world.open(1, 0, -100.0f, 200.0f, AREABIT_WATER);
    world.open(2, 0, -100.0f, 200.0f, AREABIT_WATER);
    world.open(3, 0);
    world.reach(1, link(TRAVELKIND_WALKOFFLEDGE, 2, {{63, 32, 0}}, {{80, 32, -60}}, 20));
    world.reach(2, link(TRAVELKIND_SWIM, 3, {{128, 32, -50}}, {{132, 32, -50}}, 20));
    world.reach(3, link(TRAVELKIND_WATERJUMP, 4, {{180, 32, -30}}, {{200, 32, 0}}, 40));
    world.reach(4, link(TRAVELKIND_WALK, 3, {{193, 32, 0}}, {{180, 32, -30}}, 900)); // keeps the goal linked
    mapDescription_t map = buildMap(world);
    map.shaders.push_back(mbShader_t{"textures/common/water", 0, kContentsWater});
    // water up to 16 units under the dry floors, from wall to wall
    map.brushes.push_back(MB_BoxBrush({{64, 0, -124}}, {{192, 64, -40}}, 1));
    load(world, map);
    const runResult_t result = run({{20, 32, 1}}, goalAt(world, 3, 0));
    EXPECT_TRUE(result.reached) << ::testing::PrintToString(result.kinds) << " " << result.end[0] << " "
                                << result.end[2];
    EXPECT_EQ(result.kinds, (std::vector<std::int32_t>{TRAVELKIND_WALKOFFLEDGE, TRAVELKIND_SWIM, TRAVELKIND_WATERJUMP,
                                                       TRAVELKIND_WALK}));
}

// A 3 x 3 floor, every room linked to its four neighbours by walks through the middle of the shared side.
StepWorld openFloor() {
    StepWorld world(3, 3);
    for (int cy = 0; cy < 3; ++cy) {
        for (int cx = 0; cx < 3; ++cx) {
            world.open(cx, cy);
        }
    }
    constexpr int kSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int cy = 0; cy < 3; ++cy) {
        for (int cx = 0; cx < 3; ++cx) {
            for (const auto& d : kSteps) {
                const int nx = cx + d[0];
                const int ny = cy + d[1];
                if (nx < 0 || nx > 2 || ny < 0 || ny > 2) {
                    continue;
                }
                const float3_t side = (StepWorld::centre(cx, cy, 0) + StepWorld::centre(nx, ny, 0)) * 0.5f;
                const float3_t into{{side[0] + d[0] * 4.0f, side[1] + d[1] * 4.0f, 0}};
                world.reach(world.area(cx, cy), link(TRAVELKIND_WALK, world.area(nx, ny), side, into, 20));
            }
        }
    }
    return world;
}

TEST_F(MoveClosedLoopTest, AnAvoidSpotForcesTheDetour) {
    const StepWorld world = openFloor();
    load(world);
    const float3_t start = StepWorld::centre(0, 1, 1);
    const bot_goal_spec_t goal = goalAt(world, 2, 1);
    const std::int32_t middle = world.area(1, 1);

    const runResult_t direct = run(start, goal);
    ASSERT_TRUE(direct.reached);
    EXPECT_NE(std::find(direct.areas.begin(), direct.areas.end(), middle), direct.areas.end());
    EXPECT_EQ(direct.outcomeFlags & OUTCOMEFLAG_AVOIDSPOT, 0);

    const runResult_t detour = run(start, goal, {}, {StepWorld::centre(1, 1, 0)});
    EXPECT_TRUE(detour.reached);
    EXPECT_EQ(std::find(detour.areas.begin(), detour.areas.end(), middle), detour.areas.end())
        << ::testing::PrintToString(detour.areas);
    EXPECT_NE(detour.outcomeFlags & OUTCOMEFLAG_AVOIDSPOT, 0);
    EXPECT_GT(detour.frames, direct.frames);
}

} // namespace
} // namespace botlibtest
