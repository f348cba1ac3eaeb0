/*
 * Exercises the goal functions of the library: the goal stack, the avoided goals, the touch and
 * sight tests, the places read from map entities, and the item weights. The fixture attaches its
 * own entity text and trace services, which answer from two file-wide variables, so a test sets up
 * a map or a blocked view by assigning to them. Entity text has to be set before the map is
 * loaded, while the trace fraction takes effect at the next trace. The weight tests also look into
 * the weight cache directly, to see what the goal state has done to a configuration.
 */
#include <string>

#include "bot_files.h"
#include "botlib/aas/aas_bsp_entities.h"
#include "botlib/ai/bot_goals.h"
#include "botlib/ai/fuzzy_weights.h"
#include "botlib/botlib_random.h"
#include "botlib_fixture.h"
#include "core/memory/zone.h"
#include "grid_world.h"

namespace botlibtest {
namespace {

// The service hands out a pointer into this string, which is good until the string is next
// changed.
std::string entityText;
const char* entityString() {
    return entityText.c_str();
}
// 1 means that the trace reached its end and the goal is in sight; a smaller value means that
// something was hit on the way.
float traceFraction = 1.0f;
// Ignores the end points and the box. The trace is cleared first so that the fraction is its one
// nonzero field.
void traceService(bot_world_trace_t* trace, const float3_t*, const float3_t*, const float3_t*, const float3_t*,
                  std::int32_t, std::int32_t) {
    *trace = {};
    trace->fraction = traceFraction;
}

class BotGoalsTest : public BotLibFixture {
protected:
    // Both services need to be in the table before the library is attached, and both variables are
    // reset because they outlive a test. The goal state belongs to client 2.
    BotGoalsTest() {
        botlibServices_t services = CoreServices();
        services.SV_BotEntityString = entityString;
        services.SV_BotTrace = traceService;
        api = BotLibAttach(BOTLIB_API_VERSION, &services);
        entityText = "{ \"classname\" \"worldspawn\" }";
        traceFraction = 1.0f;
        InstallSampleBotFiles(env);
        EXPECT_EQ(api->BotLibStartUp(), 0);
        state = api->BotGoal_NewState(2);
    }
    // Loads the grid world of tests/botlib/grid_world.h with the entity text.
    void loadMap(std::string entities) {
        // Set before BotLoadMap, so that the load finds these entities and not those of the
        // constructor.
        entityText = std::move(entities);
        env.writeGameFile("maps/grid.aas", GridWorld().file());
        ASSERT_EQ(api->BotLoadMap("grid"), 0);
    }
    // The number is repeated as the x coordinate, which keeps the goals distinct in position too.
    static bot_goal_spec_t goalNumbered(std::int32_t number) {
        bot_goal_spec_t goal{};
        goal.number = number;
        goal.origin = float3_t{{static_cast<float>(number), 0.0f, 0.0f}};
        return goal;
    }

    std::int32_t state = 0;
};

// Goals 1 to 7 fill the stack. The eighth push prints the overflow and changes nothing, so 7 stays
// on top with 6 below it.
TEST_F(BotGoalsTest, TheStackHoldsSevenGoals) {
    bot_goal_spec_t goal{};
    EXPECT_EQ(api->BotGoal_Top(state, &goal), 0);
    // The API takes a pointer, and the assignment in brackets yields an object whose address can
    // be taken, which a returned temporary does not.
    api->BotGoal_Push(state, &(goal = goalNumbered(1)));
    // One goal has none below it.
    EXPECT_EQ(api->BotGoal_BelowTop(state, &goal), 0);
    for (std::int32_t n = 2; n <= 8; ++n) {
        api->BotGoal_Push(state, &(goal = goalNumbered(n)));
    }
    EXPECT_TRUE(Printed("goal heap overflow"));
    ASSERT_EQ(api->BotGoal_Top(state, &goal), 1);
    EXPECT_EQ(goal.number, 7);
    ASSERT_EQ(api->BotGoal_BelowTop(state, &goal), 1);
    EXPECT_EQ(goal.number, 6);
    api->BotGoal_Pop(state);
    api->BotGoal_Top(state, &goal);
    EXPECT_EQ(goal.number, 6);
    api->BotGoal_ClearStack(state);
    EXPECT_EQ(api->BotGoal_Top(state, &goal), 0);
    api->BotGoal_Pop(state); // an empty stack stays empty
    api->BotGoal_Push(state, &(goal = goalNumbered(9)));
    // Clearing the state empties its goal stack too; the push just before gives it something to
    // remove.
    api->BotGoal_ClearState(state);
    EXPECT_EQ(api->BotGoal_Top(state, &goal), 0);
}

TEST_F(BotGoalsTest, AvoidedGoalsCountDown) {
    api->BotStartFrame(10.0f);
    // Avoided until 10 + 10 = 20, which leaves 6 seconds at time 14.
    api->BotGoal_AvoidFor(state, 5, 10.0f);
    api->BotStartFrame(14.0f);
    EXPECT_FLOAT_EQ(api->BotGoal_AvoidTimeLeft(state, 5), 6.0f);
    // A renewal may shorten the time: 2 seconds replace the 6 that were left.
    api->BotGoal_AvoidFor(state, 5, 2.0f); // the same entry is renewed
    EXPECT_FLOAT_EQ(api->BotGoal_AvoidTimeLeft(state, 5), 2.0f);
    api->BotGoal_UnAvoid(state, 5);
    EXPECT_FLOAT_EQ(api->BotGoal_AvoidTimeLeft(state, 5), 0.0f);
    // An end in the past reads as 0 left, not as a negative time.
    api->BotGoal_AvoidFor(state, 6, -1.0f);
    EXPECT_FLOAT_EQ(api->BotGoal_AvoidTimeLeft(state, 6), 0.0f);
    // once every entry is taken and still running, a further number finds no room
    for (std::int32_t n = 100; n < 100 + MAX_AVOIDGOALS; ++n) {
        api->BotGoal_AvoidFor(state, n, 50.0f);
    }
    api->BotGoal_AvoidFor(state, 7, 50.0f);
    EXPECT_FLOAT_EQ(api->BotGoal_AvoidTimeLeft(state, 7), 0.0f);
    EXPECT_FLOAT_EQ(api->BotGoal_AvoidTimeLeft(state, 100 + MAX_AVOIDGOALS - 1), 50.0f);
    api->BotGoal_ClearAvoidList(state);
    EXPECT_FLOAT_EQ(api->BotGoal_AvoidTimeLeft(state, 100), 0.0f);
}

TEST_F(BotGoalsTest, TouchingIsTheGoalBoxGrownByTheBodyBox) {
    struct touchCase_t {
        float3_t point;
        std::int32_t expected;
    };
    // Around a goal of zero size the box reaches 15 to each side, 32 down and 24 up, with the
    // limits included. A coordinate that is not a number counts as outside.
    const touchCase_t kPoints[] = {
        {{{15.0f, 15.0f, 24.0f}}, 1},  {{{15.0f, 15.0f, 25.0f}}, 0},       {{{-15.0f, -15.0f, -32.0f}}, 1},
        {{{-15.0f, 0.0f, -33.0f}}, 0}, {{{15.1f, 0.0f, 0.0f}}, 0},         {{{0.0f, -15.1f, 0.0f}}, 0},
        {{{0.0f, 0.0f, 0.0f}}, 1},     {{{std::nanf(""), 0.0f, 0.0f}}, 0},
    };
    const bot_goal_spec_t goal{}; // a box of zero size at the origin
    for (const touchCase_t& c : kPoints) {
        EXPECT_EQ(api->BotGoal_Touches(&c.point, &goal), c.expected) << c.point[0] << " " << c.point[2];
    }
    bot_goal_spec_t box{};
    box.origin = float3_t{{100.0f, 0.0f, 0.0f}};
    box.mins = float3_t{{-10.0f, -10.0f, -10.0f}};
    box.maxs = float3_t{{10.0f, 10.0f, 10.0f}};
    // The limits add up: 100 + 10 + 15 = 125 in x and 10 + 24 = 34 in z. This point lies on both,
    // the next one just past the first.
    const float3_t inside{{125.0f, 0.0f, 34.0f}};
    const float3_t beyond{{125.1f, 0.0f, 0.0f}};
    EXPECT_EQ(api->BotGoal_Touches(&inside, &box), 1);
    EXPECT_EQ(api->BotGoal_Touches(&beyond, &box), 0);
}

// Changes one condition at a time. The answer is 1 when the goal is flagged as an item, has an
// entity number, is in sight, and its entity has had no recent update.
TEST_F(BotGoalsTest, VisibleButMissingTestsItemsInSight) {
    bot_goal_spec_t goal{};
    goal.entitynum = 5;
    const float3_t eye{{0.0f, 0.0f, 40.0f}};
    EXPECT_EQ(api->BotGoal_VisibleButMissing(0, &eye, &eye, &goal), 0); // not an item
    goal.flags = GOALFLAG_ITEM;
    api->BotStartFrame(3.0f);
    EXPECT_EQ(api->BotGoal_VisibleButMissing(0, &eye, &eye, &goal), 1); // never updated
    traceFraction = 0.5f;
    EXPECT_EQ(api->BotGoal_VisibleButMissing(0, &eye, &eye, &goal), 0); // out of sight
    traceFraction = 1.0f;
    goal.entitynum = 0;
    EXPECT_EQ(api->BotGoal_VisibleButMissing(0, &eye, &eye, &goal), 0); // no entity to miss
}

TEST_F(BotGoalsTest, AnItemIsMissingHalfASecondAfterItsLastUpdate) {
    entityText = "{ \"classname\" \"worldspawn\" }";
    env.writeGameFile("maps/grid.aas", GridWorld(true).file());
    ASSERT_EQ(api->BotLoadMap("grid"), 0);
    // A frame is run after the load before the world is expected to be ready; the entity update
    // below relies on that.
    api->BotStartFrame(1.0f);
    ASSERT_EQ(api->AAS_WorldReady(), 1);
    bot_entity_update_t update{};
    update.origin = float3_t{{32.0f, 32.0f, 8.0f}};
    update.solid = BOTSOLID_BBOX;
    // The update is stamped with time 2. At 2.4 the item is 0.4 seconds old and counts as present,
    // at 2.6 it is 0.6 seconds old and counts as missing.
    api->BotStartFrame(2.0f);
    ASSERT_EQ(api->BotUpdateEntity(9, &update), 0);
    bot_goal_spec_t goal{};
    goal.flags = GOALFLAG_ITEM;
    goal.entitynum = 9;
    const float3_t eye{{0.0f, 0.0f, 40.0f}};
    api->BotStartFrame(2.4f);
    EXPECT_EQ(api->BotGoal_VisibleButMissing(0, &eye, &eye, &goal), 0);
    api->BotStartFrame(2.6f);
    EXPECT_EQ(api->BotGoal_VisibleButMissing(0, &eye, &eye, &goal), 1);

    // the item choosers find the bot's area in this world, and still no item
    api->BotGoal_ReadItemWeights(state, "bots/kestrel_i.c");
    std::int32_t inventory[256] = {};
    Prints().clear();
    // One origin stands in the grid and the other far above it. Both must give no item, and
    // neither may lead to an out of range message.
    for (const float3_t origin : {float3_t{{32.0f, 32.0f, 8.0f}}, float3_t{{32.0f, 32.0f, 5000.0f}}}) {
        EXPECT_EQ(api->BotGoal_PickLongTermItem(state, &origin, inventory, 0), 0);
        EXPECT_EQ(api->BotGoal_PickNearbyItem(state, &origin, inventory, 0, &goal, 2.0f), 0);
    }
    EXPECT_FALSE(Printed("out of range"));
}

TEST_F(BotGoalsTest, MapLocationsAndCampSpotsComeFromTheEntities) {
    api->BotLibSetVariable("bot_developer", "1");
    // The constructor has already started the library; it is started again with the variable set,
    // before the map is loaded.
    ASSERT_EQ(api->BotLibStartUp(), 0);
    loadMap("{ \"classname\" \"worldspawn\" }\n"
            "{ \"classname\" \"target_location\" \"origin\" \"32 32 8\" \"message\" \"North Gate\" }\n"
            "{ \"classname\" \"info_camp\" \"origin\" \"96 160 8\" \"message\" \"ledge\" \"range\" \"50\" }\n"
            "{ \"classname\" \"target_location\" \"origin\" \"200 40 8\" \"message\" \"Well\" }\n"
            "{ \"classname\" \"info_camp\" \"origin\" \"224 224 8\" \"message\" \"roof\" }\n");
    EXPECT_TRUE(Printed("2 map locations"));
    EXPECT_TRUE(Printed("2 camp spots"));
    bot_goal_spec_t goal{};
    // A marker to show which fields the lookup leaves alone.
    goal.number = 44;
    // Names match without regard to case. The goal gets the area at the entity's origin and a box
    // reaching 8 units from it.
    ASSERT_EQ(api->BotGoal_MapLocationByName("north gate", &goal), 1);
    EXPECT_EQ(goal.areanum, GridWorld::areaAt(32.0f, 32.0f));
    EXPECT_FLOAT_EQ(goal.origin[0], 32.0f);
    EXPECT_FLOAT_EQ(goal.mins[2], -8.0f);
    EXPECT_FLOAT_EQ(goal.maxs[0], 8.0f);
    EXPECT_EQ(goal.number, 44); // left as the caller had it
    EXPECT_EQ(api->BotGoal_MapLocationByName("Cellar", &goal), 0);
    // camp spots in the reverse of their entity order; a negative position counts as the first
    ASSERT_EQ(api->BotGoal_CampSpotAt(-3, &goal), 1);
    EXPECT_FLOAT_EQ(goal.origin[0], 224.0f);
    ASSERT_EQ(api->BotGoal_CampSpotAt(1, &goal), 2);
    EXPECT_EQ(goal.areanum, GridWorld::areaAt(96.0f, 160.0f));
    EXPECT_EQ(api->BotGoal_CampSpotAt(2, &goal), 0);
    bot_goal_spec_t item{};
    // No level item exists under this name, which this lookup reports as -1 and not as 0.
    EXPECT_EQ(api->BotGoal_LevelItemByName(0, "item_health", &item), -1);
}

TEST_F(BotGoalsTest, CampSpotsOutsideEveryAreaAreDropped) {
    entityText = "{ \"classname\" \"info_camp\" \"origin\" \"1 2 3\" }";
    // Called by hand because no map is loaded here, and the camp spots are built from the entities
    // this reads.
    AAS_LoadBspEntities();
    api->BotGoal_BuildLevelItems(); // no navigation world: no point lies in an area
    EXPECT_TRUE(Printed("camp spot at 1.0 2.0 3.0 in solid"));
    bot_goal_spec_t goal{};
    EXPECT_EQ(api->BotGoal_CampSpotAt(0, &goal), 0);
}

TEST_F(BotGoalsTest, ItemWeightsLoadButNoItemConfigurationExists) {
    // The error is about the missing item configuration. The weights themselves are loaded, as the
    // rest of the test shows.
    EXPECT_EQ(api->BotGoal_ReadItemWeights(state, "bots/kestrel_i.c"), BOTERR_ITEMWEIGHTS);
    // the weights stay in the state: mutating them changes the cached configuration they share
    const bot_weight_config_t* weights = BotWeight_LoadFile("bots/kestrel_i.c");
    ASSERT_NE(weights, nullptr);
    const std::int32_t armor = BotWeight_FindByName(weights, "item_armor");
    // Copied out first: the pointer leads to the live configuration, which the mutation changes in
    // place.
    const float before = weights->weights[armor].firstnode->weight;
    // A fixed seed makes the mutation repeatable, so the new weight differs from the old one on
    // each run.
    BotLib_SeedRandom(2);
    api->BotGoal_MutateItemWeights(state, 1.0f);
    EXPECT_NE(weights->weights[armor].firstnode->weight, before);
    const float3_t origin{};
    std::int32_t inventory[256] = {};
    EXPECT_EQ(api->BotGoal_PickLongTermItem(state, &origin, inventory, 0), 0);
    EXPECT_EQ(api->BotGoal_PickNearbyItem(state, &origin, inventory, 0, nullptr, 1.0f), 0);

    Prints().clear();
    EXPECT_EQ(api->BotGoal_ReadItemWeights(state, "bots/absent_i.c"), BOTERR_ITEMWEIGHTS);
    // A missing file returns the same code as a successful read does here, so the printed line is
    // what tells them apart.
    EXPECT_TRUE(Printed("couldn't load weights"));
    EXPECT_EQ(api->BotGoal_ReadItemWeights(65, "bots/kestrel_i.c"), BOTERR_ITEMWEIGHTS);
    EXPECT_TRUE(Printed("goal state handle 65 out of range"));
    api->BotGoal_DropState(state + 1);
    EXPECT_TRUE(Printed("invalid goal state handle " + std::to_string(state + 1)));
    api->BotGoal_ClearState(state + 1);
    // The line end in the searched text keeps a handle such as 2 from matching the start of 20.
    EXPECT_TRUE(Printed("invalid goal state " + std::to_string(state + 1) + "\n"));
}

TEST_F(BotGoalsTest, RereadingPrivateWeightsLeaksNothing) {
    api->BotLibSetVariable("bot_reloadcharacters", "1");
    EXPECT_EQ(api->BotGoal_ReadItemWeights(state, "bots/kestrel_i.c"), BOTERR_ITEMWEIGHTS);
    // Measured after the first read, so the five that follow must each give back the weights they
    // replace for the total to stay the same.
    const std::int32_t once = Z_TagBytes(TAG_BOTLIB);
    for (int i = 0; i < 5; ++i) {
        api->BotGoal_ReadItemWeights(state, "bots/kestrel_i.c");
    }
    EXPECT_EQ(Z_TagBytes(TAG_BOTLIB), once);
    api->BotGoal_ReleaseItemWeights(state);
    // Releasing must free the private copy, which brings the total below that of one loaded set.
    EXPECT_LT(Z_TagBytes(TAG_BOTLIB), once);
}

// The first two states are the parents and the third is the child. The files differ in the first
// number of balance alone; the child's 70 is replaced by the mean of its parents, (10 + 30) / 2 =
// 20.
TEST_F(BotGoalsTest, CrossingBreedsTheChildsWeightsFromItsParents) {
    const char* kFiles[3][2] = {{"bots/a_i.c", "10"}, {"bots/b_i.c", "30"}, {"bots/c_i.c", "70"}};
    std::int32_t states[3] = {state, api->BotGoal_NewState(3), api->BotGoal_NewState(4)};
    for (int i = 0; i < 3; ++i) {
        WriteBotFile(env, kFiles[i][0],
                     std::string("weight \"w\" switch(1) { case 5: return balance(") + kFiles[i][1] +
                         ", 0, 100); default: return 1; }");
        api->BotGoal_ReadItemWeights(states[i], kFiles[i][0]);
    }
    api->BotGoal_CrossItemWeights(states[0], states[1], states[2]);
    // Returns the configuration the child's state shares, not a new read of the file, which would
    // still say 70.
    const bot_weight_config_t* child = BotWeight_LoadFile("bots/c_i.c"); // the child's, from the cache
    ASSERT_NE(child, nullptr);
    EXPECT_FLOAT_EQ(child->weights[0].firstnode->weight, 20.0f);
    api->BotGoal_CrossItemWeights(states[0], states[1], 60); // an empty state: nothing happens
    EXPECT_TRUE(Printed("invalid goal state 60"));
    const std::int32_t bare = api->BotGoal_NewState(6); // no weights: nothing happens
    api->BotGoal_CrossItemWeights(states[0], states[1], bare);
    EXPECT_FLOAT_EQ(child->weights[0].firstnode->weight, 20.0f);
}

} // namespace
} // namespace botlibtest
