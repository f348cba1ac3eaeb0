/*
 * Reads a small instance file through CRMInstanceLibrary, creates instances from it by name and
 * places them on a ramped terrain. An instance needs a footprint before PrepareSite or
 * PlaceInWorld; filters, side and mirroring are also set before placing, because they end up in
 * the spawned entity's text. Results are observed through hooks that record spawn text and answer
 * traces, and through the symbols that placement adds to the shared generator. Group and random
 * definitions create their members from the same library.
 */
#include "randommap_fixture.h"

#include "core/common/common.h"
#include "world/randommap/rm_footprint.h"
#include "world/randommap/rm_generator.h"
#include "world/randommap/rm_instance.h"
#include "world/randommap/rm_instance_library.h"

#include <string>
#include <vector>

namespace {
// Several entries are odd on purpose: gate is defined under two classes, hut has multiplier 0
// inside pick, ghosts names an undefined instance, loop contains itself, and horde asks for a huge
// minimum with a negative maximum.
constexpr const char* INSTANCES = "instances\n{\n"
                                  "npc\n{\nname gate\n}\n"
                                  "bsp\n{\nname gate\nfile models/gate\nflatten 200\nspacing 120\nbaseangle 90\n"
                                  "automap_symbol Objective\nobjective_message Take the gate\n}\n"
                                  "bsp\n{\nname hut\nfile models/hut\nsurfacesprites YES\nlockorigin yes\n}\n"
                                  "bsp\n{\nname tower\nfile models/tower\nautomap_symbol 9\n}\n"
                                  "void\n{\nname clearing\nspacing 50\nflatten 80\n}\n"
                                  "random\n{\nname pick\ninstance\n{\nname gate\nmultiplier 2\n}\n"
                                  "instance\n{\nname hut\nmultiplier 0\n}\n}\n"
                                  "random\n{\nname empty\n}\n"
                                  "group\n{\nname camp\nconfine 300\nautomap_symbol wall\n"
                                  "huts\n{\nname hut\nmincount 2\nmaxcount 2\n}\n"
                                  "ghosts\n{\nname nothing\n}\n}\n"
                                  "group\n{\nname loop\nself\n{\nname loop\n}\n}\n"
                                  "group\n{\nname horde\nmany\n{\nname hut\nmincount 2147483647\nmaxcount -3\n}\n}\n"
                                  "}\n";

std::vector<std::string> spawned;
// The hit that answerTrace reports whatever line is traced. SetUp does not clear it, so a test
// that relies on it sets it first.
traceResult_t traceAnswer{};

void recordSpawn(const char* text) {
    spawned.emplace_back(text);
}
void answerTrace(traceResult_t* result, const float3_t&, const float3_t&, std::int32_t) {
    *result = traceAnswer;
}

std::string printed;
void keepPrint(const char* text) {
    printed += text;
}

class InstanceTest : public RandomMapTest {
protected:
    // The order matters: the file must exist before Open reads it, and the terrain must exist
    // before the manager and the library, which are built on it. TearDown lets go of them before
    // the terrain is destroyed.
    void SetUp() override {
        RandomMapTest::SetUp();
        rmServerServices.spawnEntity = recordSpawn;
        rmServerServices.trace = answerTrace;
        spawned.clear();
        printed.clear();
        env->writeGameFile("ext_data/velmora/test.instance", INSTANCES);
        terrain = &acquireTerrain();
        // A ramp, so that heights differ from sample to sample.
        const int columns = terrain->GridColumns();
        for (int y = 0; y < terrain->GridRows(); ++y) {
            for (int x = 0; x < columns; ++x) {
                // One column adds 1 and one row adds 2, wrapping at 200 so that the value fits a
                // byte.
                terrain->Heights()[y * columns + x] = static_cast<std::uint8_t>((x + 2 * y) % 200);
            }
        }
        // Uses the terrain's full bounds, so footprints near its edges are allowed here.
        manager = std::make_unique<CRMFootprintManager>(*terrain, terrain->Mins(), terrain->Maxs());
        library = std::make_unique<CRMInstanceLibrary>(*terrain, 40.0f);
        ASSERT_TRUE(library->Open("test"));
    }
    void TearDown() override {
        library.reset();
        manager.reset();
        RMG_ReleaseTerrain();
        RandomMapTest::TearDown();
    }

    // The default z of 2500 lies just below the terrain's top at 2550; tests pass 9000 to get a
    // footprint above it. Side is 0 and the footprint is unlocked, so an isolated one stays where
    // it is put.
    CRMFootprint* footprintAt(float x, float y, float z = 2500) {
        return manager->CreateFootprint({{x, y, z}}, 10, 0, 0, 0, {{x, y, z}}, {{x, y, z}}, false, true, false, 0);
    }
    float groundAt(float x, float y, bool interpolate) const {
        float3_t point{{x, y, 0}};
        // HeightAtPoint writes its answer into the point's third component.
        terrain->HeightAtPoint(point, interpolate);
        return point[2];
    }

    CCollisionTerrain* terrain = nullptr;
    std::unique_ptr<CRMFootprintManager> manager;
    std::unique_ptr<CRMInstanceLibrary> library;
};
} // namespace

TEST_F(InstanceTest, LibraryCreatesByNamePassingOverOtherClasses) {
    // Names are matched without regard to case; the file spells it in lower case.
    std::unique_ptr<CRMInstance> gate = library->Create("GATE");
    auto* bsp = dynamic_cast<CRMBSPInstance*>(gate.get());
    ASSERT_NE(bsp, nullptr); // the npc definition of that name comes first and is skipped
    EXPECT_STREQ(bsp->ModelFile(), "models/gate");
    EXPECT_FLOAT_EQ(bsp->SpacingRadius(), 120);
    EXPECT_FLOAT_EQ(bsp->FlattenRadius(), 200);
    // The file gives 90 degrees and the instance holds radians.
    EXPECT_NEAR(bsp->BaseAngle(), 3.1415927f / 2, 1e-6f); // no variance: no random offset
    EXPECT_EQ(bsp->SymbolKind(), AUTOMAP_OBJECTIVE);
    EXPECT_EQ(bsp->ObjectiveMessage(), "Take the gate");
    EXPECT_FALSE(bsp->WantsSurfaceSprites());
    EXPECT_FALSE(bsp->IsOriginLocked());
    EXPECT_EQ(bsp->DisplayColour(), 0xFF0000FFu);

    std::unique_ptr<CRMInstance> hut = library->Create("hut");
    EXPECT_TRUE(hut->WantsSurfaceSprites() && hut->IsOriginLocked());
    // The definition of hut has no spacing or automap_symbol line, so this and the next check show
    // the defaults.
    EXPECT_FLOAT_EQ(hut->SpacingRadius(), 100);
    EXPECT_EQ(hut->SymbolKind(), AUTOMAP_BUILDING);
    // A number is accepted in place of a symbol name and kept as it is.
    EXPECT_EQ(library->Create("tower")->SymbolKind(), 9);

    std::unique_ptr<CRMInstance> clearing = library->Create("clearing");
    EXPECT_NE(dynamic_cast<CRMVoidInstance*>(clearing.get()), nullptr);
    EXPECT_FLOAT_EQ(clearing->SpacingRadius(), 50);
    EXPECT_FLOAT_EQ(clearing->FlattenRadius(), 80);

    EXPECT_EQ(library->Create("nothing"), nullptr);
    library->Release();
    // Release forgets the definitions, so a name that worked before now yields null.
    EXPECT_EQ(library->Create("gate"), nullptr);
}

TEST_F(InstanceTest, MissingFileNamesTheFallbackPath) {
    char buffer[1024];
    {
        PrintCaptureScope capture(buffer, sizeof(buffer), keepPrint);
        EXPECT_FALSE(library->Open("absent"));
    }
    // Looked for after the block, once the capture scope has closed and its text has been handed
    // to keepPrint.
    EXPECT_NE(printed.find("CM_Terrain: Could not open instance file 'ext_data/velmora/absent.instance'"),
              std::string::npos);
}

TEST_F(InstanceTest, RandomInstancePicksByMultiplierAndTakesTheMembersLook) {
    for (std::uint32_t seed = 1; seed < 20; ++seed) {
        // The pick is made during Create from the terrain's random state, so each seed gives a
        // fresh draw. With hut at multiplier 0, gate must come out for all 19 seeds.
        terrain->SetSeed(seed);
        std::unique_ptr<CRMInstance> pick = library->Create("pick");
        auto* random = dynamic_cast<CRMRandomInstance*>(pick.get());
        ASSERT_NE(random, nullptr);
        ASSERT_NE(dynamic_cast<CRMBSPInstance*>(random->Member()), nullptr);
        EXPECT_STREQ(static_cast<CRMBSPInstance*>(random->Member())->ModelFile(), "models/gate") << seed;
        // The wrapper reports its member's symbol, message and flatten radius, so callers need not
        // look inside it.
        EXPECT_EQ(random->SymbolKind(), AUTOMAP_OBJECTIVE);
        EXPECT_EQ(random->ObjectiveMessage(), "Take the gate");
        EXPECT_FLOAT_EQ(random->FlattenRadius(), 200);
    }
    char buffer[1024];
    {
        PrintCaptureScope capture(buffer, sizeof(buffer), keepPrint);
        // Without members there is nothing to wrap, so creation gives null and a warning, not an
        // empty instance.
        EXPECT_EQ(library->Create("empty"), nullptr);
    }
    EXPECT_NE(printed.find("WARNING: No sub instances specified for random instance 'empty'"), std::string::npos);
}

TEST_F(InstanceTest, GroupMembersStandOnTheirOwnFootprintsAndAreAllPlaced) {
    std::unique_ptr<CRMInstance> camp = library->Create("camp");
    auto* group = dynamic_cast<CRMGroupInstance*>(camp.get());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->MemberCount(), 2);           // the unknown member is skipped
    EXPECT_EQ(group->SymbolKind(), AUTOMAP_NONE); // a group has no wall symbol
    EXPECT_FLOAT_EQ(group->SpacingRadius(), 0);

    CRMFootprint* site = footprintAt(3000, 1000); // on side 1 of the diagonal
    // Set by hand after creation, so the manager's handling of sides is not applied to the site
    // itself.
    site->side = 1;
    group->AssignFootprint(*manager, site);
    // The group's site is switched off once the members have footprints of their own; left active,
    // it would go on claiming room.
    EXPECT_FALSE(site->active);
    for (int i = 0; i < 2; ++i) {
        const CRMFootprint* own = group->Member(i).Footprint();
        ASSERT_NE(own, nullptr);
        EXPECT_NE(own, site);
        EXPECT_TRUE(own->active);
        EXPECT_TRUE(own->locked); // huts lock their origin
        EXPECT_EQ(own->side, 1);
    }
    // Filter and side are given to the group alone; the checks after placing show that they reach
    // the members.
    group->AssignFilter("team_blue");
    group->SetSide(1);
    EXPECT_TRUE(group->PlaceInWorld(*terrain, true));
    // One entity for each hut, and none for the group.
    ASSERT_EQ(spawned.size(), 2u);
    EXPECT_NE(spawned[0].find("\"bspmodel\"    \"models/hut\""), std::string::npos);
    EXPECT_NE(spawned[1].find("\"filter\"      \"team_blue\""), std::string::npos);
    EXPECT_EQ(group->Member(1).Side(), 1);
}

TEST_F(InstanceTest, DefinitionThatContainsItselfIsRefused) {
    std::unique_ptr<CRMInstance> loop = library->Create("loop");
    const auto* group = dynamic_cast<const CRMGroupInstance*>(loop.get());
    ASSERT_NE(group, nullptr);
    // The reference to itself is dropped like an unknown member: the group is still created, but
    // empty.
    EXPECT_EQ(group->MemberCount(), 0);

    // Counts from the file are bounded, and so is what one library creates.
    std::unique_ptr<CRMInstance> horde = library->Create("horde");
    EXPECT_TRUE(library->Exhausted());
    // The limit counts groups as well as members. loop and horde take one place each, which leaves
    // the rest for huts.
    EXPECT_EQ(static_cast<const CRMGroupInstance&>(*horde).MemberCount(), MAX_LIBRARY_INSTANCES - 2);
    // Once exhausted, the library refuses even a valid name, so callers must expect null.
    EXPECT_EQ(library->Create("hut"), nullptr);
}

TEST_F(InstanceTest, FlattenedSiteMarksTheMaskWithHeightAndNoSprites) {
    std::unique_ptr<CRMInstance> gate = library->Create("gate");
    // gate has a flatten radius of 200, which is what gives PrepareSite an area to mark.
    gate->AssignFootprint(*manager, footprintAt(2048, 2048));
    EXPECT_TRUE(gate->PrepareSite(*terrain, true));
    const int columns = terrain->GridColumns();
    // Grid points are one more than squares: with 64 squares this is point 32, and 32 x 64 units =
    // 2048, right under the footprint.
    const int centre = (columns - 1) / 2;
    EXPECT_EQ(terrain->FlattenMask()[centre * columns + centre], 194);
}

TEST_F(InstanceTest, PlacementHeightDependsOnWhereTheFootprintStands) {
    // Below the top: the interpolated ground.
    std::unique_ptr<CRMInstance> hut = library->Create("hut");
    hut->AssignFootprint(*manager, footprintAt(1024, 1024));
    ASSERT_TRUE(hut->PlaceInWorld(*terrain, true));
    // Placing adds its symbol at the end of the generator's list, so the last entry tells the
    // height that was used. The footprint's own z of 2500 is replaced by the ground's.
    EXPECT_EQ(RMG_Generator().SymbolAt(RMG_Generator().SymbolCount() - 1).point[2], groundAt(1024, 1024, true));

    // Above the top and flattened: 5 units over the lowest sample.
    std::unique_ptr<CRMInstance> gate = library->Create("gate");
    gate->AssignFootprint(*manager, footprintAt(2048, 3072, 9000));
    ASSERT_TRUE(gate->PlaceInWorld(*terrain, true));
    EXPECT_EQ(RMG_Generator().SymbolAt(RMG_Generator().SymbolCount() - 1).point[2], groundAt(2048, 3072, false) + 5);

    // Above the top and not flattened: the world trace decides, 16 units into what it hits.
    std::unique_ptr<CRMInstance> tower = library->Create("tower");
    tower->AssignFootprint(*manager, footprintAt(3072, 1024, 9000));
    traceAnswer = {};
    // A fraction below 1 means the trace hit something.
    traceAnswer.fraction = 0.5f;
    traceAnswer.endPos = {{3072, 1024, 700}};
    traceAnswer.contents = CF_SOLID;
    // Hitting something solid is not enough: the contents must be terrain, or the placement fails.
    EXPECT_FALSE(tower->PlaceInWorld(*terrain, true)); // not terrain
    traceAnswer.contents = CF_TERRAIN;
    // The answer is now acceptable, so the false server argument alone makes this fail.
    EXPECT_FALSE(tower->PlaceInWorld(*terrain, false)); // no trace off the server
    // Hut and gate have already spawned entities, so the tower is checked as one more than this
    // count.
    const std::size_t before = spawned.size();
    ASSERT_TRUE(tower->PlaceInWorld(*terrain, true));
    ASSERT_EQ(spawned.size(), before + 1);
    // 700 - 16 = 684.
    EXPECT_NE(spawned.back().find("\"origin\"      \"3072.000000 1024.000000 684.000000\""), std::string::npos);
    EXPECT_EQ(RMG_Generator().SymbolAt(RMG_Generator().SymbolCount() - 1).kind, 9);

    // An inactive footprint places nothing.
    CRMFootprint* idle = footprintAt(500, 500);
    // Switched off after creation, as a group does with its own site.
    idle->active = 0;
    hut->AssignFootprint(*manager, idle);
    EXPECT_FALSE(hut->PlaceInWorld(*terrain, true));
    EXPECT_EQ(spawned.size(), before + 1);
}

TEST_F(InstanceTest, MirroredPlacementTurnsBlueToRedAndFacesBack) {
    std::unique_ptr<CRMInstance> gate = library->Create("gate");
    gate->AssignFootprint(*manager, footprintAt(1024, 512));
    gate->AssignFilter("team_blue_gate");
    gate->AssignTeamFilter("blue");
    gate->AssignMirror(1);
    ASSERT_TRUE(gate->PlaceInWorld(*terrain, true));
    // The whole filter is replaced, not just the colour inside it: the _gate ending is gone.
    EXPECT_STREQ(gate->Filter(), "team_red");
    EXPECT_STREQ(gate->TeamFilter(), "red");
    // SetSide was never called; mirrored placement itself leaves the instance on side 2.
    EXPECT_EQ(gate->Side(), 2);
    ASSERT_EQ(spawned.size(), 1u);
    const std::string& text = spawned[0];
    // Mirrored through the centre of 0..4096, and turned: 90 degrees of base angle plus 180.
    const float yaw = Angle_Wrap360(manager->FootprintAt(0)->angle * 180.0f / 3.1415927f + 270.0f);
    char angles[64];
    // Formatted with the same %f as the entity text, since the comparison is between strings.
    Com_sprintf(angles, sizeof(angles), "\"angles\"      \"0 %f 0\"", static_cast<double>(yaw));
    EXPECT_NE(text.find(angles), std::string::npos) << text;
    // 4096 - 1024 = 3072 and 4096 - 512 = 3584. The match stops before z, which depends on the
    // ground.
    EXPECT_NE(text.find("\"origin\"      \"3072.000000 3584.000000"), std::string::npos) << text;
    // Key order, tabs and padding are part of the match, so a change to the entity text's layout
    // shows up here.
    EXPECT_NE(text.find("\"filter\"      \"team_red\"\n\"teamfilter\"  \"red\"\n\"spacing\"\t \"120\"\n"
                        "\"flatten\"\t \"200\""),
              std::string::npos)
        << text;
}
