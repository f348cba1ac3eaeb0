// Bots that get there: a player body moved by physics of its own (written here, apart from the library) over
// the real collision model of a built map, driven only by the input record the movement fills each frame.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/ai/bot_move.h"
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

// ---- the host: collision answers from the loaded map ----

void hostTrace(bot_world_trace_t* out, const float3_t* start, const float3_t* mins, const float3_t* maxs,
               const float3_t* end, std::int32_t, std::int32_t mask) {
    traceResult_t tr;
    CM_TraceBox(&tr, *start, *end, mins, maxs, CM_InlineModel(0), mask, 0);
    *out = {};
    out->allsolid = tr.allSolid;
    out->startsolid = tr.startSolid;
    out->fraction = tr.fraction;
    out->endpos = tr.endPos;
    out->planeNormal = tr.plane.normal;
    out->planeDist = tr.plane.dist;
    out->ent = tr.fraction < 1.0f || tr.startSolid != 0 ? 1022 : 1023;
}

std::int32_t hostContents(const float3_t* point) {
    return CM_ContentsAtPoint(*point, CM_InlineModel(0));
}

const char* hostEntities() {
    return CM_GetWorldEntityText();
}

// ---- the body and its physics ----

// Regions where the map itself acts on a body: jump pads launch it, teleporters move it.
struct trigger_t {
    float3_t mins;
    float3_t maxs;
    bool teleport;
    float3_t value; // launch velocity or destination
};

struct body_t {
    float3_t origin;
    float3_t velocity{};
    bool onground = false;
    bool crouched = false;
    bool teleported = false;
};

traceResult_t traceBody(const float3_t& start, const float3_t& end, const float3_t& maxs) {
    traceResult_t tr;
    CM_TraceBox(&tr, start, end, &kBodyMins, &maxs, CM_InlineModel(0), 1, 0);
    return tr;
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
    const traceResult_t tr = traceBody(b.origin, b.origin - float3_t{{0, 0, 0.25f}}, maxs);
    b.onground = b.velocity[2] <= 10.0f && tr.fraction < 1.0f && tr.plane.normal[2] > 0.7f;
    if (b.onground) {
        b.origin = tr.endPos;
        b.velocity[2] = 0.0f;
    }
}

// One frame of player movement from the bot's input record.
void runPhysics(body_t& b, const bot_action_input_t& input, const std::vector<trigger_t>& triggers) {
    b.teleported = false;
    const bool wantsCrouch = (input.actionflags & 0x80) != 0;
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
    if (b.crouched) {
        wishspeed = std::fmin(wishspeed, 100.0f);
    }
    if (b.onground && (input.actionflags & (0x10 | 0x8000)) != 0) {
        b.velocity[2] = 270.0f;
        b.onground = false;
    }
    constexpr int kSteps = 4;
    const float dt = kFrame / kSteps;
    for (int step = 0; step < kSteps; ++step) {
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
        if (!b.onground) {
            b.velocity[2] -= 800.0f * dt;
        }
        stepSlideMove(b, maxs, dt);
        groundCheck(b, maxs);
        for (const trigger_t& t : triggers) {
            const bool inside = b.origin[0] >= t.mins[0] && b.origin[0] <= t.maxs[0] && b.origin[1] >= t.mins[1] &&
                                b.origin[1] <= t.maxs[1] && b.origin[2] >= t.mins[2] && b.origin[2] <= t.maxs[2];
            if (!inside) {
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
    ~MoveClosedLoopTest() override { CM_ReleaseWorld(); }

    void load(const StepWorld& world) {
        std::filesystem::create_directories(env.gameFolder() / "maps");
        ASSERT_TRUE(MB_WriteBsp(buildMap(world), (env.gameFolder() / "maps/course.bsp").string()));
        std::int32_t checksum = 0;
        CM_LoadWorldMap("maps/course.bsp", 0, &checksum);
        env.writeGameFile("maps/course.aas", world.file());
        botlibServices_t services = CoreServices();
        services.SV_BotTrace = hostTrace;
        services.SV_BotPointContents = hostContents;
        services.SV_BotEntityString = hostEntities;
        api = BotLibAttach(BOTLIB_API_VERSION, &services);
        ASSERT_EQ(api->BotLibStartUp(), 0);
        ASSERT_EQ(api->BotLoadMap("course"), 0);
        time = 1.0f;
        api->BotStartFrame(time);
        ASSERT_EQ(api->AAS_WorldReady(), 1) << ::testing::PrintToString(Prints());
    }

    // Runs a bot from start (a standing origin) to the goal for at most maxFrames frames.
    runResult_t run(float3_t start, const bot_goal_t& goal, const std::vector<trigger_t>& triggers = {},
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
            bot_move_setup_t setup{};
            setup.origin = body.origin;
            setup.velocity = body.velocity;
            setup.viewoffset = {{0, 0, 26}};
            setup.entitynum = kBotEntity;
            setup.client = kClient;
            setup.thinktime = kFrame;
            setup.presencetype = body.crouched ? PRESENCEKIND_CROUCH : PRESENCEKIND_NORMAL;
            setup.viewangles = viewangles;
            setup.flags = (body.onground ? MOVEFLAG_ONGROUND : 0) | (body.teleported ? MOVEFLAG_TELEPORTED : 0);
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
            bot_action_input_t input;
            api->BotInput_Fetch(kClient, kFrame, &input);
            api->BotInput_Reset(kClient);
            if ((outcome.flags & OUTCOMEFLAG_VIEWSET) != 0) {
                viewangles = input.viewangles;
            }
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

bot_goal_t goalAt(const StepWorld& world, int cx, int cy) {
    bot_goal_t goal{};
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
    const bot_goal_t goal = goalAt(world, 2, 1);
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
