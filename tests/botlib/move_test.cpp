// The movement's states, its shared geometry and the travel steps, over box rooms with reachabilities set
// directly and a host whose traces the test decides.
#include <cmath>
#include <string>

#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/ai/bot_move_local.h"
#include "botlib/libvar.h"
#include "botlib_fixture.h"
#include "step_world.h"

namespace botlibtest {
namespace {

// What the host answers: traces run free unless an entity lies under the traced box, inline models have
// fixed bounds, and the entity text is the test's.
struct hostWorld_t {
    std::int32_t entityUnderfoot = 1023; // entity a downward trace of at most 3 units lands on
    std::string entities;
    float waterLevel = -1e9f; // points below it are in water
};
// The callbacks handed to the library are plain functions without a test object, so what they
// answer lives in this one shared variable. MoveTest resets it for each test, which then changes
// the fields it needs.
hostWorld_t host;

// Every trace runs free to its end unless it goes straight down by at most 3 units and an entity
// has been set underfoot. The box and the last two arguments are ignored. From z 0.5 to z -2.5 the
// drop is 3 units and reports the entity; to z -3.5 it is 4 units and runs free.
void hostTrace(bot_world_trace_t* trace, const float3_t* start, const float3_t*, const float3_t*, const float3_t* end,
               std::int32_t, std::int32_t) {
    *trace = {};
    trace->fraction = 1.0f;
    trace->endpos = *end;
    trace->ent = 1023;
    const float3_t d = *end - *start;
    // 1023 stands for no entity here, so the default host never shortens a trace. The sideways
    // parts are compared with exactly 0, which holds because a vertical trace subtracts equal
    // coordinates.
    if (host.entityUnderfoot != 1023 && d[0] == 0.0f && d[1] == 0.0f && d[2] < 0.0f && d[2] >= -3.0f) {
        trace->fraction = 0.5f;
        trace->ent = host.entityUnderfoot;
    }
}

// The comparison is strict: with the level at 10 a point at z 0.5 is wet and one at z 10 is dry.
// The default of -1e9 keeps ordinary map points dry.
std::int32_t hostContents(const float3_t* point) {
    return (*point)[2] < host.waterLevel ? 0x4 : 0; // water
}

// The pointer belongs to host.entities and stays valid until that string is changed, so a test
// sets its text before loading the map.
const char* hostEntities() {
    return host.entities.c_str();
}

// Every inline model is a 64 x 64 platform 8 units thick around its origin.
void hostModelBounds(std::int32_t, const float3_t*, float3_t* mins, float3_t* maxs, float3_t* origin) {
    *mins = {{-32, -32, -8}};
    *maxs = {{32, 32, 0}};
    *origin = VEC3_ZERO;
}

// Action bits of the input record.
constexpr std::int32_t kActionAttack = 0x1;
constexpr std::int32_t kActionJump = 0x10;
constexpr std::int32_t kActionBit19 = 0x80000;

// standingBot ties the movement state to this client and fetch reads the same client's input, so a
// step's commands end up where the test looks for them.
constexpr std::int32_t kClient = 3;
// It differs from entities 9 and 11, which tests use for movers and a crate, so the bot never
// counts as the thing it stands on.
constexpr std::int32_t kBotEntity = 5;

// A test calls load first, then makes bots with standingBot, runs a step or an api call on the
// handle, and reads the resulting commands with fetch. The fields of a state can be read and
// preset through state.
class MoveTest : public BotLibFixture {
protected:
    MoveTest() { host = {}; }

    // The order matters: the services must be attached before start-up, the navigation file must
    // be written before the map is loaded by name, and a frame is started before the world is
    // asked whether it is ready. That frame sets the time to 10 seconds, from which the avoid
    // times in later tests are counted.
    void load(const StepWorld& world) {
        botlibServices_t services = CoreServices();
        services.SV_BotTrace = hostTrace;
        services.SV_BotEntityString = hostEntities;
        services.SV_BotModelBounds = hostModelBounds;
        services.SV_BotPointContents = hostContents;
        api = BotLibAttach(BOTLIB_API_VERSION, &services);
        ASSERT_EQ(api->BotLibStartUp(), 0);
        env.writeGameFile("maps/rooms.aas", world.file());
        ASSERT_EQ(api->BotLoadMap("rooms"), 0) << ::testing::PrintToString(Prints());
        api->BotStartFrame(10.0f);
        ASSERT_EQ(api->AAS_WorldReady(), 1) << ::testing::PrintToString(Prints());
    }

    // A fresh state for the bot standing at origin.
    std::int32_t standingBot(const float3_t& origin, std::int32_t flags = MOVEFLAG_ONGROUND) {
        // Each call takes a new handle, so two bots in one test share no flags, link or avoid
        // times. Passing flags of 0 gives a bot that is not on the ground, as the swimming and
        // platform tests need.
        const std::int32_t handle = api->BotMove_NewState();
        bot_move_setup_t setup{};
        setup.origin = origin;
        setup.entitynum = kBotEntity;
        setup.client = kClient;
        setup.thinktime = 0.1f;
        setup.presencetype = PRESENCEKIND_NORMAL;
        setup.flags = flags;
        api->BotMove_SetupState(handle, &setup);
        return handle;
    }

    // The input is reset after it is read. Without that, a jump or walk bit from one step would
    // still be set when the next step of the same client is checked.
    bot_action_input_t fetch() {
        bot_action_input_t input;
        api->BotInput_Fetch(kClient, 0.1f, &input);
        api->BotInput_Reset(kClient);
        return input;
    }

    // Gives the live state, not a copy, so a test can plant a link or a view angle and see what
    // the library writes back. The handle must be in use, since the pointer is dereferenced
    // unchecked.
    bot_motion_state_t& state(std::int32_t handle) { return *BotMove_StateOf(handle); }
};

// Fields not named here stay zero from the initializer. Callers that need another kind of link
// change the travel type afterwards, as teleporterRooms does.
aas_reachability_t walkLink(std::int32_t to, float3_t start, float3_t end) {
    aas_reachability_t r{};
    r.areanum = to;
    r.start = start;
    r.end = end;
    r.traveltype = TRAVELKIND_WALK;
    r.traveltime = 1;
    return r;
}

// Two rooms side by side on one floor, walks linking them both ways (reachabilities 1 and 2).
StepWorld twoRooms() {
    // Rooms are 64 units wide, so area 1 spans x 0 to 64 and area 2 spans 64 to 128. Both links
    // start on the shared boundary and end 8 units inside the room they lead to, at x 72 and x 56.
    StepWorld world(2, 1);
    world.open(0, 0);
    world.open(1, 0);
    world.reach(1, walkLink(2, {{64, 32, 0}}, {{72, 32, 0}}));
    world.reach(2, walkLink(1, {{64, 32, 0}}, {{56, 32, 0}}));
    return world;
}

// There are 64 states, numbered from 1, and 0 means that none is left. Calls taking a handle tell
// two errors apart: a number outside 1 to 64, and a number in range whose state is not in use.
TEST_F(MoveTest, HandlesAreHandedOutLowestFirstAndCheckedOnEveryCall) {
    load(twoRooms());
    std::int32_t handles[64];
    for (std::int32_t i = 0; i < 64; ++i) {
        handles[i] = api->BotMove_NewState();
        EXPECT_EQ(handles[i], i + 1);
    }
    EXPECT_EQ(api->BotMove_NewState(), 0);
    // Dropping 7 leaves one gap in a full table, so the next request must return 7 and not a
    // number past the end.
    api->BotMove_DropState(7);
    EXPECT_EQ(api->BotMove_NewState(), 7);

    Prints().clear();
    api->BotMove_ClearState(0);
    EXPECT_TRUE(Printed("4:move state handle 0 out of range"));
    const float3_t dir{{1, 0, 0}};
    EXPECT_EQ(api->BotMove_AlongDirection(65, &dir, 400, 0), 0);
    EXPECT_TRUE(Printed("4:move state handle 65 out of range"));
    // Handle 12 is within range but no longer in use, which takes it past the range check and into
    // the second one.
    api->BotMove_DropState(12);
    bot_move_outcome_t outcome{};
    bot_goal_spec_t goal{};
    api->BotMove_TowardsGoal(&outcome, 12, &goal, TRAVELFLAG_WALK);
    EXPECT_TRUE(Printed("4:invalid move state 12"));
    EXPECT_EQ(outcome.failure, 0); // nothing was judged
}

// The record decides its own bits both ways: a bit it holds is set and one it lacks is cleared.
// Bits outside its five keep what the state had, so a setup does not end a swim or a grapple pull
// under way.
TEST_F(MoveTest, SetupTakesOnlyItsFiveFlagBits) {
    load(twoRooms());
    const std::int32_t handle = api->BotMove_NewState();
    state(handle).moveflags = MOVEFLAG_SWIMMING | MOVEFLAG_WALK | MOVEFLAG_ACTIVEGRAPPLE;
    bot_move_setup_t setup{};
    setup.flags = MOVEFLAG_BARRIERJUMP | MOVEFLAG_ONGROUND | MOVEFLAG_TELEPORTED;
    api->BotMove_SetupState(handle, &setup);
    // barrier jump is the state's own; walk cleared by the record; swimming and grapple kept
    EXPECT_EQ(state(handle).moveflags,
              MOVEFLAG_SWIMMING | MOVEFLAG_ACTIVEGRAPPLE | MOVEFLAG_ONGROUND | MOVEFLAG_TELEPORTED);
}

// Thirty-three spots are pushed with x from 0 to 32. Index 31 still holds x 31, so the spot with x
// 32 was dropped and did not replace an older one.
TEST_F(MoveTest, AvoidSpotsKeepTheFirst32AndTypeZeroEmptiesThem) {
    load(twoRooms());
    const std::int32_t handle = api->BotMove_NewState();
    for (std::int32_t i = 0; i < 33; ++i) {
        const float3_t spot{{static_cast<float>(i), 0, 0}};
        api->BotMove_PushAvoidSpot(handle, &spot, 10.0f, 1);
    }
    EXPECT_EQ(state(handle).numavoidspots, 32);
    EXPECT_EQ(state(handle).avoidspots[31].origin[0], 31.0f);
    // A spot of type 0 is a request to empty the list, so its origin is not needed and may be
    // null.
    api->BotMove_PushAvoidSpot(handle, nullptr, 0.0f, 0);
    EXPECT_EQ(state(handle).numavoidspots, 0);
}

// The first call sets the time to 0 and lowers the tries from 3 to 2. A time of 0 marks the try as
// already taken back, so repeating the call cannot lower the count again. Clearing everything also
// forgets which reachability it was.
TEST_F(MoveTest, ClearLastAvoidReachTakesBackOneTry) {
    load(twoRooms());
    const std::int32_t handle = api->BotMove_NewState();
    state(handle).avoidreach = 4;
    state(handle).avoidreachtime = 16.0f;
    state(handle).avoidreachtries = 3;
    api->BotMove_ClearLastAvoidReach(handle);
    EXPECT_EQ(state(handle).avoidreachtime, 0.0f);
    EXPECT_EQ(state(handle).avoidreachtries, 2);
    api->BotMove_ClearLastAvoidReach(handle); // time already 0: nothing more
    EXPECT_EQ(state(handle).avoidreachtries, 2);
    api->BotMove_ClearAvoidReach(handle);
    EXPECT_EQ(state(handle).avoidreach, 0);
    EXPECT_EQ(state(handle).avoidreachtries, 0);
}

// Class names match in either case, and the number after the star is the index. 255 is the highest
// index accepted; 256 and -1 are reported and store nothing, and looking up an index outside the
// table answers MOVERKIND_OTHER.
TEST_F(MoveTest, MoverKindsComeFromClassAndModelKeys) {
    host.entities = "{ \"classname\" \"worldspawn\" }"
                    "{ \"classname\" \"FUNC_PLAT\" \"model\" \"*2\" }"
                    "{ \"classname\" \"func_bobbing\" \"model\" \"*12\" }"
                    "{ \"classname\" \"func_door\" \"model\" \"*255\" }"
                    "{ \"classname\" \"func_static\" \"model\" \"*256\" }"
                    "{ \"classname\" \"func_plat\" \"model\" \"*-1\" }"
                    "{ \"classname\" \"func_static\" \"model\" \"\" }";
    load(twoRooms());
    EXPECT_EQ(BotMove_MoverKindOfModel(2), MOVERKIND_FUNC_PLAT);
    EXPECT_EQ(BotMove_MoverKindOfModel(12), MOVERKIND_FUNC_BOB);
    EXPECT_EQ(BotMove_MoverKindOfModel(255), MOVERKIND_FUNC_DOOR);
    EXPECT_EQ(BotMove_MoverKindOfModel(0), MOVERKIND_FUNC_STATIC);
    EXPECT_EQ(BotMove_MoverKindOfModel(-1), MOVERKIND_OTHER);
    EXPECT_EQ(BotMove_MoverKindOfModel(256), MOVERKIND_OTHER);
    EXPECT_TRUE(Printed("1:entity func_static model number out of range"));
    EXPECT_TRUE(Printed("1:entity func_plat model number out of range"));
}

// A difference beyond half a turn is brought back by 360: 10 - 350 is -340 and becomes 20, while
// 270 - 0 becomes -90. Exactly 180 and -180 stay as they are, so the sign of a half turn follows
// the order of the arguments.
TEST_F(MoveTest, AngleDiffFoldsIntoHalfATurn) {
    struct row_t {
        float a, b, diff;
    };
    constexpr row_t kRows[] = {
        {10, 350, 20}, {350, 10, -20}, {90, 0, 90}, {0, 90, -90}, {180, 0, 180}, {0, 180, -180}, {270, 0, -90},
    };
    for (const row_t& r : kRows) {
        EXPECT_EQ(BotMove_AngleDiff(r.a, r.b), r.diff) << r.a << " - " << r.b;
    }
}

TEST_F(MoveTest, DistanceFromSegmentMatchesDenseSampling) {
    load(twoRooms());
    // a brute-force oracle: the nearest of many points along the segment
    auto sampled = [](const float3_t& p, const float3_t& a, const float3_t& b) {
        // The start value only has to be larger than any squared distance met here, so that the
        // first sample replaces it.
        float best = 1e30f;
        for (int i = 0; i <= 20000; ++i) {
            const float3_t q = a + (b - a) * (static_cast<float>(i) / 20000.0f);
            best = std::fmin(best, Vec3_LengthSquared(p - q));
        }
        return best;
    };
    const float3_t a{{0, 0, 0}};
    const float3_t b{{100, 50, 20}};
    // The points cover each case of the projection. The first is the middle of the segment, at
    // distance 0. {-30, 5, 0} projects before a, so a is nearest, at 900 + 25 = 925 squared. {160,
    // 70, 30} projects past b, at 3600 + 400 + 100 = 4100. The other three fall beside the
    // segment.
    const float3_t points[] = {{{50, 25, 10}},  {{50, 80, 0}}, {{-30, 5, 0}},
                               {{160, 70, 30}}, {{100, 0, 0}}, {{0, 50, 20}}};
    for (const float3_t& p : points) {
        const float expected = sampled(p, a, b);
        // The fixed 0.05 serves points on or near the segment, where a relative tolerance would
        // shrink to nothing. The relative part serves far ones: at 925 the allowance is 0.05 +
        // 0.925.
        EXPECT_NEAR(BotMove_DistanceFromLineSquared(p, a, b), expected, 0.05f + expected * 1e-3f);
    }
}

TEST_F(MoveTest, AirControlAimsFromWhereTheFallCrossesTheGoalHeight) {
    load(twoRooms());
    // steps of 0.1 s under gravity 800: heights 100 - 4 n (n + 1); the fifth step crosses 0 halfway, at x 45
    float3_t dir;
    float speed = 0.0f;
    // After four steps the height is 100 - 4 x 4 x 5 = 20 and after five it is -20, with x going
    // from 40 to 50. The crossing is therefore at x 45, and the goal at 80 lies 35 units further
    // on.
    EXPECT_EQ(BotMove_AirControl({{0, 0, 100}}, {{100, 0, 0}}, {{80, 0, 0}}, dir, speed), 1);
    EXPECT_NEAR(dir[0], 1.0f, 1e-5f);
    EXPECT_NEAR(speed, 13.0f * 32.0f, 1e-3f); // 35 units left, counted as at most 32
    // The same fall crosses at x 45 again. The goal at 50 is 5 units on, below the limit of 32, so
    // the speed follows the distance.
    EXPECT_EQ(BotMove_AirControl({{0, 0, 100}}, {{100, 0, 0}}, {{50, 0, 0}}, dir, speed), 1);
    EXPECT_NEAR(speed, 13.0f * 5.0f, 1e-3f);
    // a goal deeper than five seconds of fall (100 - 4 x 50 x 51): no control
    EXPECT_EQ(BotMove_AirControl({{0, 0, 100}}, {{100, 0, 0}}, {{80, 0, -10200}}, dir, speed), 0);
    // The outputs are written even when there is no control, as full speed and no direction. A
    // caller has to look at the return value before using them.
    EXPECT_EQ(speed, 400.0f);
    EXPECT_EQ(dir, VEC3_ZERO);
}

// The last row is a kind without a time of its own. It gets 8 seconds and a message, so an unknown
// link still has a finite time.
TEST_F(MoveTest, ReachabilityTimeByKind) {
    load(twoRooms());
    struct row_t {
        std::int32_t kind;
        float seconds;
    };
    constexpr row_t kRows[] = {
        {TRAVELKIND_WALK, 5},    {TRAVELKIND_TELEPORT, 5},  {TRAVELKIND_LADDER, 6},   {TRAVELKIND_ROCKETJUMP, 6},
        {TRAVELKIND_GRAPPLE, 8}, {TRAVELKIND_ELEVATOR, 10}, {TRAVELKIND_FUNCBOB, 10}, {16, 8}};
    for (const row_t& r : kRows) {
        aas_reachability_t reach{};
        reach.traveltype = r.kind;
        EXPECT_EQ(BotMove_ReachabilityTime(reach), r.seconds) << r.kind;
    }
    EXPECT_TRUE(Printed("3:travel type 16 not implemented yet"));
}

TEST_F(MoveTest, WalkingSlowlySetsBit19AndRunningSlowsBeforeAGap) {
    StepWorld world(4, 1);
    world.open(0, 0);
    world.open(1, 0);
    world.open(2, 0, -200.0f); // a pit beyond the second room
    world.open(3, 0);
    world.reach(1, walkLink(2, {{64, 32, 0}}, {{72, 32, 0}}));
    load(world);
    aas_reachability_t reach{};
    reach.areanum = 2;
    reach.start = {{64, 32, 0}};
    reach.end = {{72, 32, 0}};
    reach.traveltype = TRAVELKIND_WALK;

    // The walk flag on the state halves the 400 of a run to 200 and sets bit 19. The bot and the
    // link's start share y 32, so the direction is exactly along x.
    const std::int32_t walker = standingBot({{20, 32, 0.5f}}, MOVEFLAG_ONGROUND | MOVEFLAG_WALK);
    BotMove_GroundStep(TRAVELKIND_WALK)(state(walker), reach);
    bot_action_input_t input = fetch();
    EXPECT_EQ(input.speed, 200.0f);
    EXPECT_NE(input.actionflags & kActionBit19, 0);
    EXPECT_EQ(input.dir[0], 1.0f);

    // running at x = 60: the pit begins at x = 128, found by the probe 72 units ahead
    const std::int32_t runner = standingBot({{60, 32, 0.5f}});
    BotMove_GroundStep(TRAVELKIND_WALK)(state(runner), reach);
    input = fetch();
    // The pit is seen from 60 + 72 = 132, which is past its edge at 128. The speed is then 400 -
    // (360 - 144) = 184, so a nearer gap means a slower approach. Bit 19 stays clear, because this
    // slowing is not the walk flag.
    EXPECT_EQ(input.speed, 400.0f - (360.0f - 2.0f * 72.0f));
    EXPECT_EQ(input.actionflags & kActionBit19, 0);
}

// One bot stands 64 - 56 = 8 units from the barrier and jumps in place at speed 0. The other is 40
// units away and only approaches.
TEST_F(MoveTest, BarrierJumpStepJumpsOnlyOnceAtTheBarrier) {
    load(twoRooms());
    aas_reachability_t reach{};
    reach.areanum = 2;
    reach.start = {{64, 32, 0}};
    reach.end = {{80, 32, 30}};
    reach.traveltype = TRAVELKIND_BARRIERJUMP;
    const std::int32_t close = standingBot({{56, 32, 0.5f}});
    BotMove_GroundStep(TRAVELKIND_BARRIERJUMP)(state(close), reach);
    bot_action_input_t input = fetch();
    EXPECT_NE(input.actionflags & kActionJump, 0);
    EXPECT_EQ(input.speed, 0.0f);

    const std::int32_t far = standingBot({{24, 32, 0.5f}});
    BotMove_GroundStep(TRAVELKIND_BARRIERJUMP)(state(far), reach);
    input = fetch();
    EXPECT_EQ(input.actionflags & kActionJump, 0);
    // Here that is 6 x 40 = 240. From 60 units outward the speed would stay at 360.
    EXPECT_EQ(input.speed, 240.0f); // 6 units a second per unit, at most 60 units out
}

TEST_F(MoveTest, WeaponJumpFiresOnlyLookingStraightDownAlongTheWay) {
    load(twoRooms());
    BotLibVar_Set("move_altjumpweapon", "7");
    // load has already set the movement up, so setup runs again after the variable is changed for
    // weapon 7 to take effect.
    BotMove_SetupMap();
    aas_reachability_t reach{};
    reach.areanum = 2;
    reach.start = {{32, 32, 0}};
    reach.end = {{96, 32, 100}};
    reach.traveltype = TRAVELKIND_ALTWEAPONJUMP;
    const std::int32_t handle = standingBot({{30, 32, 0.5f}});
    // The step records the jump by this number: jumpreach stays 0 while the bot is still aiming
    // and becomes 1 once it fires.
    state(handle).lastreachnum = 1;

    // The view angles still come from the zeroed setup record, so the bot looks level. The step
    // therefore asks for the weapon and the view, a pitch of 90 being straight down, and holds the
    // jump back.
    const bot_move_outcome_t aiming = BotMove_GroundStep(TRAVELKIND_ALTWEAPONJUMP)(state(handle), reach);
    bot_action_input_t input = fetch();
    EXPECT_EQ(input.actionflags & (kActionJump | kActionAttack), 0); // neither jump nor attack yet
    EXPECT_EQ(aiming.weapon, 7);
    EXPECT_EQ(input.weapon, 7);
    EXPECT_EQ(aiming.flags, OUTCOMEFLAG_VIEWSET | OUTCOMEFLAG_MOVEMENTWEAPON);
    EXPECT_EQ(aiming.ideal_viewangles[0], 90.0f);
    EXPECT_EQ(state(handle).jumpreach, 0);

    // Feeding the wanted angles back as the bot's view stands for the turn made between two
    // frames. The second step then presses jump and attack together.
    state(handle).viewangles = aiming.ideal_viewangles;
    BotMove_GroundStep(TRAVELKIND_ALTWEAPONJUMP)(state(handle), reach);
    input = fetch();
    EXPECT_EQ(input.actionflags & (kActionJump | kActionAttack), kActionJump | kActionAttack);
    EXPECT_EQ(state(handle).jumpreach, 1);
}

// An elevator of model 3 whose platform waits 100 units up.
class ElevatorTest : public MoveTest {
protected:
    // load comes first because it sets api, through which the mover is then reported. The link
    // finds its platform by model: facenum 3 matches the mover's modelindex 3. The platform is at
    // z 100 while the link starts at z 0, so it counts as raised.
    void SetUp() override {
        load(twoRooms());
        bot_entity_update_t mover{};
        mover.type = 4;
        mover.solid = 3;
        mover.modelindex = 3;
        mover.origin = {{96, 32, 100}};
        mover.mins = {{-32, -32, -8}};
        mover.maxs = {{32, 32, 0}};
        ASSERT_EQ(api->BotUpdateEntity(9, &mover), 0);
        reach.areanum = 2;
        reach.facenum = 3;
        reach.start = {{64, 32, 0}};
        reach.end = {{96, 32, 200}};
        reach.traveltype = TRAVELKIND_ELEVATOR;
    }
    aas_reachability_t reach{};
};

TEST_F(ElevatorTest, BesideARaisedElevatorTheBotWaits) {
    const std::int32_t handle = standingBot({{20, 32, 0.5f}});
    const bot_move_outcome_t outcome = BotMove_GroundStep(TRAVELKIND_ELEVATOR)(state(handle), reach);
    EXPECT_EQ(outcome.type, OUTCOMETYPE_ELEVATORUP);
    EXPECT_NE(outcome.flags & OUTCOMEFLAG_WAITING, 0);
    // From x 20 the start at x 64 is still 44 units off, so waiting does not mean standing still
    // here.
    EXPECT_GT(fetch().speed, 5.0f); // walks up to the start meanwhile
}

// Updating entity 9 again moves the fixture's platform from z 100 to z -20, below the link's start
// at z 0. The step then reports no elevator type and no waiting, and heads east for the platform.
TEST_F(ElevatorTest, ADownElevatorIsBoarded) {
    bot_entity_update_t mover{};
    mover.type = 4;
    mover.solid = 3;
    mover.modelindex = 3;
    mover.origin = {{96, 32, -20}};
    ASSERT_EQ(api->BotUpdateEntity(9, &mover), 0);
    const std::int32_t handle = standingBot({{20, 32, 0.5f}});
    const bot_move_outcome_t outcome = BotMove_GroundStep(TRAVELKIND_ELEVATOR)(state(handle), reach);
    EXPECT_EQ(outcome.type, 0);
    EXPECT_EQ(outcome.flags & OUTCOMEFLAG_WAITING, 0);
    EXPECT_GT(outcome.movedir[0], 0.9f);
}

TEST_F(MoveTest, FinishingFuncBobNearThePathEndHeadsForTheReachabilityEnd) {
    load(twoRooms());
    bot_entity_update_t mover{};
    mover.type = 4;
    mover.solid = 3;
    mover.modelindex = 6;
    mover.origin = {{0, 0, 150}}; // the model's middle is its origin: at the path end
    ASSERT_EQ(api->BotUpdateEntity(9, &mover), 0);
    aas_reachability_t reach{};
    reach.areanum = 2;
    reach.facenum = 6;               // z axis: no spawn flags
    // One number packs both ends of the platform's path: the start in the upper 16 bits and the
    // end in the lower 16.
    reach.edgenum = (0 << 16) | 150; // from 0 up to 150
    reach.start = {{32, 32, 0}};
    reach.end = {{96, 32, 160}};
    reach.traveltype = TRAVELKIND_FUNCBOB;
    // With flags of 0 the bot is off the ground, which is when the air step takes over from the
    // ground step. It hovers 4 units above the platform's origin at z 150, and the link's end lies
    // 56 units east.
    const std::int32_t handle = standingBot({{40, 32, 154}}, 0);
    const bot_move_outcome_t outcome = BotMove_AirStep(TRAVELKIND_FUNCBOB)(state(handle), reach);
    EXPECT_GT(outcome.movedir[0], 0.9f);
    EXPECT_GT(fetch().speed, 5.0f);
}

// The bot at x 20 is already in area 1, the goal's area, so no link is needed and the one planted
// in the state is stale. It must be cleared, or the next call could go on following it. The goal's
// height of 10 is left out of the direction.
TEST_F(MoveTest, InTheGoalAreaTheBotWalksToTheGoalAndForgetsItsLink) {
    load(twoRooms());
    const std::int32_t handle = standingBot({{20, 32, 0.5f}});
    state(handle).lastreachnum = 1;
    state(handle).lastareanum = 2;
    bot_goal_spec_t goal{};
    goal.origin = {{50, 32, 10}};
    goal.areanum = 1;
    bot_move_outcome_t outcome{};
    api->BotMove_TowardsGoal(&outcome, handle, &goal, TRAVELFLAG_WALK);
    EXPECT_EQ(outcome.failure, 0);
    EXPECT_EQ(outcome.traveltype, TRAVELKIND_WALK);
    EXPECT_EQ(outcome.movedir[2], 0.0f);
    EXPECT_EQ(state(handle).lastreachnum, 0);
    EXPECT_EQ(state(handle).lastareanum, 0);
    EXPECT_EQ(state(handle).lastgoalareanum, 1);
    EXPECT_EQ(fetch().speed, 120.0f); // 4 units a second per unit of the 30 left
}

// Link 1 is the only way from area 1 to area 2, so refusing it leaves no route. Five choices pass
// because the count is checked before it is raised: the fifth sees 4 and the sixth sees 5, which
// is more than four. The avoid time runs from 10 to 16 seconds, so at 17 the link is free again.
TEST_F(MoveTest, AReachabilityChosenTooOftenIsPassedOver) {
    load(twoRooms());
    const std::int32_t handle = standingBot({{20, 32, 0.5f}});
    bot_goal_spec_t goal{};
    goal.areanum = 2;
    goal.origin = {{96, 32, 0}};
    bot_move_outcome_t outcome{};
    for (std::int32_t tries = 1; tries <= 5; ++tries) {
        // While the state still has a link it would be followed without a new choice, and the
        // count would not rise.
        state(handle).lastreachnum = 0; // choose afresh, within the 6 seconds
        api->BotMove_TowardsGoal(&outcome, handle, &goal, TRAVELFLAG_WALK | TRAVELFLAG_AIR);
        EXPECT_EQ(outcome.failure, 0);
        EXPECT_EQ(state(handle).lastreachnum, 1);
        EXPECT_EQ(state(handle).avoidreachtries, tries);
    }
    state(handle).lastreachnum = 0;
    api->BotMove_TowardsGoal(&outcome, handle, &goal, TRAVELFLAG_WALK | TRAVELFLAG_AIR);
    EXPECT_EQ(outcome.failure, 1); // the only way out was tried more than four times
    // once its time has passed it may be taken again, its count restarted
    api->BotStartFrame(17.0f);
    api->BotMove_TowardsGoal(&outcome, handle, &goal, TRAVELFLAG_WALK | TRAVELFLAG_AIR);
    EXPECT_EQ(outcome.failure, 0);
    EXPECT_EQ(state(handle).avoidreachtries, 1);
}

TEST_F(MoveTest, BadGoalsAndSolidGroundFail) {
    load(twoRooms());
    const std::int32_t handle = standingBot({{20, 32, 0.5f}});
    bot_move_outcome_t outcome{};
    api->BotMove_TowardsGoal(&outcome, handle, nullptr, TRAVELFLAG_WALK);
    EXPECT_EQ(outcome.failure, 1);
    // The map has areas 1 and 2. Area 3 is the first number past the end, 0 and -1 lie below the
    // first, and the huge value checks that the number is not used as an index before its range is
    // tested.
    for (const std::int32_t area : {-1, 0, 3, 1 << 30}) {
        bot_goal_spec_t goal{};
        goal.areanum = area;
        // Cleared on each pass, so a failure left by the area before cannot make this one pass.
        outcome = {};
        api->BotMove_TowardsGoal(&outcome, handle, &goal, TRAVELFLAG_WALK);
        EXPECT_EQ(outcome.failure, 1) << area;
    }
    // Fifty units below the floor there is no area to route from, which is reported as blocked
    // with a type of its own, unlike a bad goal.
    const std::int32_t buried = standingBot({{20, 32, -50}});
    bot_goal_spec_t goal{};
    goal.areanum = 2;
    api->BotMove_TowardsGoal(&outcome, buried, &goal, TRAVELFLAG_WALK);
    EXPECT_EQ(outcome.failure, 1);
    EXPECT_EQ(outcome.blocked, 1);
    EXPECT_EQ(outcome.type, OUTCOMETYPE_INSOLIDAREA);
}

TEST_F(MoveTest, StandingOnAnEntityWithoutMoverKindBlocks) {
    load(twoRooms());
    bot_entity_update_t crate{};
    crate.type = 1;
    crate.solid = 2;
    crate.modelindex = 40;
    crate.origin = {{20, 32, -10}};
    ASSERT_EQ(api->BotUpdateEntity(11, &crate), 0);
    // The short downward trace under the bot now lands on the crate. Its model 40 has no mover
    // kind, so it is taken for an obstacle and not for a platform to ride.
    host.entityUnderfoot = 11;
    const std::int32_t handle = standingBot({{20, 32, 0.5f}});
    bot_goal_spec_t goal{};
    goal.areanum = 2;
    bot_move_outcome_t outcome{};
    api->BotMove_TowardsGoal(&outcome, handle, &goal, TRAVELFLAG_WALK);
    EXPECT_EQ(outcome.blocked, 1);
    EXPECT_EQ(outcome.blockentity, 11);
    EXPECT_EQ(outcome.flags, OUTCOMEFLAG_ONTOPOFOBSTACLE);
}

TEST_F(MoveTest, FuzzyAreaPrefersANeighbourWithLinksFoundBySideProbes) {
    StepWorld world(2, 1);
    world.open(0, 0);
    world.open(1, 0);
    // The only link leaves room 2, so room 1 has nothing to route by. From x 32 room 2 is 32 units
    // away and is not found; from x 60, 8 units sideways reaches x 68, past the boundary at 64.
    world.reach(2, walkLink(1, {{64, 32, 0}}, {{56, 32, 0}}));
    load(world);
    // room 1 has no links; the point's area is returned only when nothing better lies near
    EXPECT_EQ(BotMove_FuzzyPointArea({{32, 32, 1}}), 1);
    // 8 units sideways of the boundary the sideways probes find room 2
    EXPECT_EQ(BotMove_FuzzyPointArea({{60, 32, 1}}), 2);
}

TEST_F(MoveTest, AlongDirectionSwimsWithoutPredictionAndRefusesADeadlyDrop) {
    StepWorld world(3, 1);
    world.open(0, 0);
    world.open(1, 0, -2000.0f); // a shaft far deeper than a fall a body survives
    world.open(2, 0);
    world.reach(1, walkLink(2, {{64, 32, 0}}, {{72, 32, 0}}));
    world.reach(3, walkLink(2, {{128, 32, 0}}, {{120, 32, 0}}));
    load(world);
    // The vector has length 5 on purpose: a direction of any length is accepted and comes back
    // scaled to 0.6 and 0.8.
    const float3_t east{{3, 4, 0}};

    // walking east from the shaft's edge: the gap test turns the walk into a jump, which lands too hard
    const std::int32_t walker = standingBot({{50, 32, 0.5f}});
    EXPECT_EQ(api->BotMove_AlongDirection(walker, &east, 400.0f, MOVETYPE_WALK), 0);
    bot_action_input_t input = fetch();
    // A refused move leaves no command behind, neither speed nor the jump that was tried in the
    // prediction.
    EXPECT_EQ(input.speed, 0.0f);
    EXPECT_EQ(input.actionflags, 0);
    // walking west, away from it, is safe
    const float3_t west{{-1, 0, 0}};
    EXPECT_EQ(api->BotMove_AlongDirection(walker, &west, 400.0f, MOVETYPE_WALK), 1);
    EXPECT_EQ(fetch().dir[0], -1.0f);

    // The level lies above the bot's height of 0.5, so the next bot is in water. It is sent the
    // same way that was refused on foot, and goes at the full 300 although a walk was asked for.
    host.waterLevel = 10.0f;
    const std::int32_t swimmer = standingBot({{50, 32, 0.5f}}, 0);
    EXPECT_EQ(api->BotMove_AlongDirection(swimmer, &east, 300.0f, MOVETYPE_WALK), 1);
    input = fetch();
    EXPECT_FLOAT_EQ(input.dir[0], 0.6f);
    EXPECT_FLOAT_EQ(input.dir[1], 0.8f);
    EXPECT_EQ(input.speed, 300.0f);
}

// Four rooms: a walk from the first to the second, a teleporter from there to the fourth.
StepWorld teleporterRooms() {
    // No link leads from area 2 to area 3 or from area 3 to area 4, so the teleporter is the one
    // way into area 4. The walks back from 4 to 3 and from 3 to 2 give those areas a link too.
    StepWorld world(4, 1);
    world.open(0, 0);
    world.open(1, 0);
    world.open(2, 0);
    world.open(3, 0);
    world.reach(1, walkLink(2, {{64, 32, 0}}, {{72, 32, 0}}));
    aas_reachability_t teleport = walkLink(4, {{96, 32, 0}}, {{224, 32, 0}});
    teleport.traveltype = TRAVELKIND_TELEPORT;
    world.reach(2, teleport);
    world.reach(3, walkLink(2, {{128, 32, 0}}, {{120, 32, 0}}));
    world.reach(4, walkLink(3, {{192, 32, 0}}, {{184, 32, 0}}));
    return world;
}

TEST_F(MoveTest, LookTargetStopsAtATeleporterAndForecastsTheFirstVisiblePoint) {
    load(teleporterRooms());
    const std::int32_t handle = standingBot({{20, 32, 0.5f}});
    bot_goal_spec_t goal{};
    goal.areanum = 4;
    goal.origin = {{230, 32, 0}};
    bot_move_outcome_t outcome{};
    // Looking ahead starts from the link the state is following, so a move towards the goal must
    // choose link 1 first.
    api->BotMove_TowardsGoal(&outcome, handle, &goal, TRAVELFLAG_WALK | TRAVELFLAG_TELEPORT | TRAVELFLAG_AIR);
    ASSERT_EQ(state(handle).lastreachnum, 1);
    float3_t target{};
    EXPECT_EQ(api->BotMove_LookTarget(handle, &goal, TRAVELFLAG_WALK | TRAVELFLAG_TELEPORT | TRAVELFLAG_AIR, 1000.0f,
                                      &target),
              1);
    EXPECT_EQ(target, (float3_t{{96, 32, 0}})); // the teleporter's start, not beyond
    // a short look-ahead ends on the way to the first link
    EXPECT_EQ(
        api->BotMove_LookTarget(handle, &goal, TRAVELFLAG_WALK | TRAVELFLAG_TELEPORT | TRAVELFLAG_AIR, 10.0f, &target),
        1);
    // Ten units from x 20 towards the link's start at x 64 is x 30, so the point lies on the way
    // and not at a link's end.
    EXPECT_NEAR(target[0], 30.0f, 1e-3f);

    // the host's traces run free, so the first link's start is already in sight of the goal
    const float3_t from{{20, 32, 0.5f}};
    EXPECT_EQ(api->BotMove_ForecastVisiblePos(&from, 1, &goal, TRAVELFLAG_WALK | TRAVELFLAG_TELEPORT | TRAVELFLAG_AIR,
                                              &target),
              1);
    EXPECT_EQ(target, (float3_t{{64, 32, 0}}));
    const float3_t there{{230, 32, 0.5f}};
    // Starting in the goal's own area there is no link to look along, so no point is found. An
    // area of -3, or a goal area of 77 on a map of four, gives the same answer.
    EXPECT_EQ(api->BotMove_ForecastVisiblePos(&there, 4, &goal, TRAVELFLAG_WALK, &target), 0); // already there
    EXPECT_EQ(api->BotMove_ForecastVisiblePos(&from, -3, &goal, TRAVELFLAG_WALK, &target), 0);
    goal.areanum = 77;
    EXPECT_EQ(api->BotMove_ForecastVisiblePos(&from, 1, &goal, TRAVELFLAG_WALK, &target), 0);
}

} // namespace
} // namespace botlibtest
