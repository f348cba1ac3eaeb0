/*
 * Takes mission text through the random map generator to spawned entities and checks the plan made
 * on the way. Tests write small mission and instance files, select them through console variables,
 * prepare a mission on a seeded terrain, then read the plan or build it. The server's spawn and
 * trace services are replaced by plain functions, so entity text and prints come back through
 * variables at namespace scope. A terrain is released from the generator before it is destroyed,
 * and a test that wants another one does both in between.
 */
#include "randommap_fixture.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "world/randommap/automap.h"
#include "world/randommap/rm_generator.h"
#include "world/randommap/rm_instance.h"
#include "world/randommap/rm_mission_plan.h"

#include <string>
#include <vector>

namespace {
// The missions below refer to these entries by name; a mission entry with any other name finds
// nothing here, which the test of bounded counts relies on.
constexpr const char* INSTANCES = "instances\n{\n"
                                  "bsp\n{\nname hut\nfile models/hut\nspacing 60\n}\n"
                                  "bsp\n{\nname gate\nfile models/gate\nspacing 40\n}\n"
                                  "bsp\n{\nname tower\nfile models/tower\nspacing 40\n}\n"
                                  "}\n";

// "base" gives the grid, paths and a hut at the start; "easy" inherits it and adds a random choice.
constexpr const char* MISSION = "mission\n{\n"
                                "description Hold the ford\n"
                                "padding 20\n"
                                "base\n{\n"
                                "nodes\n{\nx_cells 3\ny_cells 3\nstart\n{\nmax_depth 8\nmax_paths 8\n}\n}\n"
                                "paths\n{\ndepth .2\n}\n"
                                "health 80\n"
                                "instances\n{\n"
                                "hut\n{\nfilter team_blue_hut\nteamfilter blue\norigin\n{\nnode start\n}\n"
                                "defenses\n{\ninstance gate\nmincount 1\nmaxcount 1\n}\n"
                                "defenses\n{\n}\n"
                                "instanceonpath\n{\ninstance tower\n}\n"
                                "}\n}\n}\n"
                                "easy\n{\ninherit base\ntimelimit 15\narmor 25\n"
                                "instances\n{\n"
                                "random_choice\n{\nrandom_weight 3\ntower\n{\nnodrop 1\n}\n}\n"
                                "random_choice\n{\nrandom_weight 1\ngate\n{\n}\n}\n"
                                "}\n}\n"
                                "loop\n{\ninherit loop\n}\n"
                                "}\n";

std::vector<std::string> spawned;
void recordSpawn(const char* text) {
    spawned.emplace_back(text);
}

// The world is the terrain alone: a trace down stops on its ground.
void traceToGround(traceResult_t* result, const float3_t& start, const float3_t&, std::int32_t) {
    *result = {};
    // A fraction below 1 reports a hit. The end point begins as the start of the trace and
    // HeightAtPoint then adjusts it, so the end that the caller asked for is not read.
    result->fraction = 0.5f;
    result->contents = CF_TERRAIN;
    result->endPos = start;
    RMG_Generator().Terrain()->HeightAtPoint(result->endPos, true);
}

// Text is appended and prepare() does not clear it, so a test that looks for the message of one
// particular run empties it first.
std::string printed;
void keepPrint(const char* text) {
    printed += text;
}

class MissionTest : public RandomMapTest {
protected:
    // The base fixture goes first, so nothing in its own SetUp can overwrite the services and
    // variables set here.
    void SetUp() override {
        RandomMapTest::SetUp();
        cmTerrainServices.synthesise = RMG_CreateSynth;
        rmServerServices.spawnEntity = recordSpawn;
        rmServerServices.trace = traceToGround;
        spawned.clear();
        printed.clear();
        env->writeGameFile("ext_data/rmg/test.instance", INSTANCES);
        Cvar_Assign("dedicated", "1");
        Cvar_Assign("rmg_instances", "test");
        Cvar_Assign("rmg_course", "base");
    }
    void TearDown() override {
        RMG_ReleaseTerrain();
        RandomMapTest::TearDown();
    }

    // Prepares the mission on a fresh terrain of that seed; the prints go to `printed`.
    bool prepare(const std::string& seed = "7") {
        CCollisionTerrain& terrain = acquireTerrain(seed);
        CRMGenerator& generator = RMG_Generator();
        generator.AttachTerrain(&terrain);
        char buffer[2048];
        // The scope object lives until the function returns, so it covers the whole preparation
        // and nothing after it.
        PrintCaptureScope capture(buffer, sizeof(buffer), keepPrint);
        return generator.PrepareMission(true);
    }
    // The generator was given a pointer to the terrain by AttachTerrain, so it has to let go
    // before the terrain is destroyed.
    void nextTerrain() {
        RMG_ReleaseTerrain();
        CM_DestroyTerrain();
    }
};
} // namespace

TEST_F(MissionTest, MissionFileComesFromTheDefaultNamesAndIsChecked) {
    // Each step repairs what made the one before it fail: no mission file, then a file whose root
    // is "course" instead of "mission", then a good mission whose instance file does not exist.
    EXPECT_FALSE(prepare());
    EXPECT_NE(printed.find("ERROR: Failed to open mission file 'ctf_small'"), std::string::npos) << printed;
    nextTerrain();

    env->writeGameFile("ext_data/velmora/ctf_small.mission", "course\n{\n}\n");
    printed.clear();
    EXPECT_FALSE(prepare());
    EXPECT_NE(printed.find("ERROR: 'ctf_small' is not a valid mission file"), std::string::npos) << printed;
    nextTerrain();

    env->writeGameFile("ext_data/velmora/ctf_small.mission", MISSION);
    Cvar_Assign("rmg_instances", "absent");
    printed.clear();
    EXPECT_FALSE(prepare());
    EXPECT_NE(printed.find("ERROR: Could not open instance file 'absent'"), std::string::npos) << printed;
    nextTerrain();

    // A course that inherits itself fails instead of recursing for ever; a missing course loads nothing.
    Cvar_Assign("rmg_instances", "test");
    Cvar_Assign("rmg_course", "loop");
    EXPECT_FALSE(prepare());
    nextTerrain();
    Cvar_Assign("rmg_course", "nowhere");
    // An unknown course is no error: preparation succeeds with an empty plan, and the description,
    // which stands outside the courses, is still read.
    EXPECT_TRUE(prepare());
    EXPECT_EQ(RMG_Generator().Plan()->InstanceCount(), 0);
    EXPECT_EQ(RMG_Generator().Plan()->Description(), "Hold the ford");
}

TEST_F(MissionTest, CourseReadsItsInstancesAndThoseOnThePathsOfTheirNode) {
    env->writeGameFile("ext_data/rmg/ctf_small.mission", MISSION);
    ASSERT_TRUE(prepare());
    CRMMissionPlan& plan = *RMG_Generator().Plan();
    EXPECT_FLOAT_EQ(Cvar_NumberOf("mi_health"), 80);
    ASSERT_NE(plan.RouteGrid().FindCell("start"), nullptr);
    int paths = 0;
    // A slot holds the index of the path leaving in that direction, or a negative number where
    // there is none.
    for (const std::int32_t path : plan.RouteGrid().FindCell("start")->paths) {
        paths += path >= 0 ? 1 : 0;
    }
    ASSERT_GT(paths, 0);
    // The hut, then one gate per path out of its node; the empty defenses entry stops the towers.
    ASSERT_EQ(plan.InstanceCount(), 1 + paths);
    // With three paths out of the node the plan holds four instances: the hut at 0 and the gates
    // at 1 to 3.
    const CRMInstance& hut = plan.InstanceAt(0);
    EXPECT_STREQ(hut.Filter(), "team_blue_hut");
    EXPECT_EQ(hut.Side(), 1);
    EXPECT_GE(hut.FlattenHeight(), 40);
    EXPECT_LE(hut.FlattenHeight(), 80);
    for (int i = 1; i < plan.InstanceCount(); ++i) {
        EXPECT_STREQ(static_cast<const CRMBSPInstance&>(plan.InstanceAt(i)).ModelFile(), "models/gate");
        // The gate's own entry names no team; "blue" comes from the teamfilter of the hut it
        // defends.
        EXPECT_STREQ(plan.InstanceAt(i).TeamFilter(), "blue");
        EXPECT_FALSE(plan.InstanceAt(i).Footprint()->useLookAt);
    }

    RMG_Generator().BuildMission(true);
    EXPECT_FALSE(spawned.empty());
    for (const std::string& text : spawned) {
        EXPECT_NE(text.find("\"classname\"   \"misc_bsp\""), std::string::npos);
    }
    int areas = 0;
    // NextFlattenedArea() takes no argument, so the terrain itself remembers how far the walk has
    // come.
    for (terrainFlatArea_t* area = RMG_Generator().Terrain()->FirstFlattenedArea(); area != nullptr;
         area = RMG_Generator().Terrain()->NextFlattenedArea()) {
        ++areas;
    }
    EXPECT_GT(areas, 0);
}

// The game module, handed an entity of the plan, may ask for the random map again: that build is refused, so
// the plan being spawned is not freed under it.
TEST_F(MissionTest, ABuildAskedForWhileThePlanSpawnsIsRefused) {
    env->writeGameFile("ext_data/rmg/ctf_small.mission", MISSION);
    ASSERT_TRUE(prepare());
    // The refused preparation returns false, so the nested BuildMission is not reached. If it were
    // let through, that build would spawn entities and come back here again.
    rmServerServices.spawnEntity = [](const char* text) {
        spawned.emplace_back(text);
        CRMGenerator& generator = RMG_Generator();
        if (generator.PrepareMission(true)) {
            generator.BuildMission(true);
        }
    };
    char buffer[4096];
    {
        PrintCaptureScope capture(buffer, sizeof(buffer), keepPrint);
        EXPECT_TRUE(RMG_Generator().BuildMission(true));
    }
    // The refused requests must neither cut the outer build short nor add entities to it.
    EXPECT_EQ(static_cast<int>(spawned.size()), RMG_Generator().Plan()->InstanceCount()) << "each once";
    EXPECT_NE(printed.find("CRMGenerator::PrepareMission refused: called back from inside the random map's build"),
              std::string::npos)
        << printed;
    // Once the build is over, a new one runs.
    rmServerServices.spawnEntity = recordSpawn;
    EXPECT_TRUE(RMG_Generator().PrepareMission(true));
}

TEST_F(MissionTest, InheritedCourseAddsToItsParentAndChoosesByWeight) {
    env->writeGameFile("ext_data/rmg/ctf_small.mission", MISSION);
    Cvar_Assign("rmg_course", "easy");
    int towers = 0;
    constexpr int RUNS = 40;
    for (int seed = 1; seed <= RUNS; ++seed) {
        ASSERT_TRUE(prepare(std::to_string(seed)));
        const CRMMissionPlan& plan = *RMG_Generator().Plan();
        EXPECT_EQ(plan.TimeLimit(), 15);
        // What the parent course places comes first and the child's own choice last, so the last
        // instance is the tower or gate that was drawn.
        const auto& last = static_cast<const CRMBSPInstance&>(plan.InstanceAt(plan.InstanceCount() - 1));
        towers += std::string(last.ModelFile()) == "models/tower" ? 1 : 0;
        nextTerrain();
    }
    EXPECT_FLOAT_EQ(Cvar_NumberOf("mi_armor"), 25);
    // Weights 3 and 1: about three runs in four take the tower.
    EXPECT_GT(towers, RUNS / 2);
    // Thirty of the 40 runs are expected to take the tower; 21 to 39 pass, and 40 would mean that
    // the gate is never chosen.
    EXPECT_LT(towers, RUNS);
}

TEST_F(MissionTest, SymmetricMissionPlacesEveryInstanceTwiceMirrored) {
    std::string mission = MISSION;
    // Placed before the first "padding", the key lands at the top level of the mission, outside
    // any course.
    mission.insert(mission.find("padding"), "symmetric 1\n");
    env->writeGameFile("ext_data/rmg/ctf_small.mission", mission);
    ASSERT_TRUE(prepare());
    CRMMissionPlan& plan = *RMG_Generator().Plan();
    EXPECT_NE(plan.Symmetric(), 0);
    RMG_Generator().BuildMission(true);
    int placed = 0;
    for (int i = 0; i < plan.InstanceCount(); ++i) {
        // Only instances with an active footprint are spawned, so two active ones must give four
        // spawn calls, whatever the length of the plan.
        placed += plan.InstanceAt(i).Footprint()->active != 0 ? 1 : 0;
    }
    ASSERT_GT(placed, 0);
    EXPECT_EQ(static_cast<int>(spawned.size()), 2 * placed);
    // The mirrored hut turns red.
    EXPECT_STREQ(plan.InstanceAt(0).Filter(), "team_red");
}

// Counts on a node's paths come from the file: a missing instance named two billion times ends at once instead
// of being looked up for each count, and the instances after it are still placed.
TEST_F(MissionTest, CountsOnPathsAreBounded) {
    // Equal minimum and maximum leave no room for a small random count. Unlike the empty defenses
    // entry in MISSION, the first entry here does name an instance, so reading goes on to the gate
    // entry after it.
    const std::string mission = "mission\n{\nbase\n{\n"
                                "nodes\n{\nx_cells 3\ny_cells 3\nstart\n{\nmax_depth 8\nmax_paths 8\n}\n}\n"
                                "paths\n{\ndepth .2\n}\n"
                                "instances\n{\n"
                                "hut\n{\norigin\n{\nnode start\n}\n"
                                "defenses\n{\ninstance nothing\nmincount 2147483647\nmaxcount 2147483647\n}\n"
                                "defenses\n{\ninstance gate\nmincount 1\nmaxcount 1\n}\n"
                                "}\n}\n}\n}\n";
    env->writeGameFile("ext_data/rmg/ctf_small.mission", mission);
    ASSERT_TRUE(prepare());
    const int placed = RMG_Generator().Plan()->InstanceCount();
    // The hut alone makes one instance, so a larger number needs at least one gate from the second
    // entry.
    EXPECT_GT(placed, 1) << "the gates were placed";
    EXPECT_LE(placed, MAX_LIBRARY_INSTANCES);
}
