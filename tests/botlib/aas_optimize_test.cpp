#include <cstdlib>
#include <set>

#include "botlib/aas/aas_world.h"
#include "route_fixture.h"

namespace botlibtest {
namespace {

class AasOptimizeTest : public RouteFixture {
protected:
    AasOptimizeTest() { api->BotLibSetVariable("aasoptimize", "1"); }

    // A 3 x 1 row with wall faces (face 1 between cells 1 and 2, face 2 between 2 and 3) and links both ways;
    // the walk from 1 to 2 names face 1, the elevator from 3 to 2 model 7.
    static CellWorld row(std::vector<std::pair<std::int32_t, std::int32_t>> ladders) {
        CellWorld world(3, 1);
        world.addWallFaces(std::move(ladders));
        world.addLink({1, 2, TRAVELKIND_WALK, 10, 1});
        world.addLink({2, 1, TRAVELKIND_WALK, 10, 1});
        world.addLink({2, 3, TRAVELKIND_WALK, 10, 2});
        world.addLink({3, 2, TRAVELKIND_ELEVATOR, 10, 7});
        return world;
    }
};

TEST_F(AasOptimizeTest, WithoutLaddersOnlyThePlaceholdersRemain) {
    load(row({}));
    EXPECT_TRUE(Printed("1:AAS data optimized."));
    EXPECT_EQ(aasworld.faces.count, 1);
    EXPECT_EQ(aasworld.edges.count, 1);
    EXPECT_EQ(aasworld.vertexes.count, 0);
    EXPECT_EQ(aasworld.faceindex.count, 0);
    for (std::int32_t a = 1; a < aasworld.areas.count; ++a) {
        EXPECT_EQ(aasworld.areas[a].numfaces, 0);
    }
    const aas_area_settings_t& s1 = aasworld.areasettings[1];
    EXPECT_EQ(aasworld.reachability[s1.firstreachablearea].facenum, 0); // its face went
    const aas_area_settings_t& s3 = aasworld.areasettings[3];
    EXPECT_EQ(aasworld.reachability[s3.firstreachablearea].facenum, 7); // a model number, kept
    // routing over the stripped world answers as before, and the written file reads back
    EXPECT_EQ(route(1, 3).found, 1);
    Prints().clear();
    ASSERT_EQ(api->BotLoadMap("cells"), 0);
    api->BotStartFrame(++frameTime);
    EXPECT_EQ(api->AAS_WorldReady(), 1);
    EXPECT_FALSE(Printed("AAS data optimized")); // clusters came from the file: nothing to write back
    EXPECT_EQ(aasworld.faces.count, 1);
    EXPECT_EQ(route(1, 3).found, 1);
}

// The ladder between cells 2 and 3 is kept once, listed by both with their own sides, with its four edges.
// Its first vertex is stored at number 0, which the old-to-new map reads as "not stored", so the edge that
// closes the face stores it a second time: five vertexes for four corners.
TEST_F(AasOptimizeTest, ALadderSharedByTwoAreasIsKeptOnce) {
    load(row({{2, 3}}));
    ASSERT_EQ(aasworld.faces.count, 2);
    const aas_face_t& ladder = aasworld.faces[1];
    EXPECT_EQ(ladder.faceflags, FACEFLAG_LADDER);
    EXPECT_EQ(ladder.frontarea, 3);
    EXPECT_EQ(ladder.backarea, 2);
    EXPECT_EQ(ladder.numedges, 4);
    EXPECT_EQ(aasworld.edges.count, 5);
    EXPECT_EQ(aasworld.vertexes.count, 5);
    EXPECT_EQ(aasworld.vertexes[0], aasworld.vertexes[4]);
    EXPECT_EQ(aasworld.areas[1].numfaces, 0);
    ASSERT_EQ(aasworld.areas[2].numfaces, 1);
    ASSERT_EQ(aasworld.areas[3].numfaces, 1);
    EXPECT_EQ(aasworld.faceindex[aasworld.areas[2].firstface], -1);
    EXPECT_EQ(aasworld.faceindex[aasworld.areas[3].firstface], 1);
    // every edge of the face joins two corners of the wall at x = 128
    std::set<std::pair<float, float>> corners;
    for (std::int32_t i = 0; i < ladder.numedges; ++i) {
        const aas_edge_t& edge = aasworld.edges[std::abs(aasworld.edgeindex[ladder.firstedge + i])];
        for (const std::int32_t v : edge.v) {
            EXPECT_EQ(aasworld.vertexes[v][0], 128.0f);
            corners.insert({aasworld.vertexes[v][1], aasworld.vertexes[v][2]});
        }
    }
    EXPECT_EQ(corners.size(), 4u);
    // the walk from 2 to 3 crossed the ladder face: it now names the face's new number
    const aas_area_settings_t& s2 = aasworld.areasettings[2];
    EXPECT_EQ(aasworld.reachability[s2.firstreachablearea + 1].facenum, 1);
}

// The route cache saved over the optimised world matches the optimised file the next load reads.
TEST_F(AasOptimizeTest, ARouteCacheSavedAfterOptimisingIsReadBack) {
    load(row({{2, 3}}));
    const Answer before = route(1, 3);
    ASSERT_EQ(before.found, 1);
    api->BotLibSetVariable("saveroutingcache", "1");
    api->BotStartFrame(++frameTime);
    ASSERT_EQ(api->BotLoadMap("cells"), 0);
    api->BotStartFrame(++frameTime);
    EXPECT_GT(aasrouting.cachebytes, 0);
    EXPECT_EQ(route(1, 3), before);
    EXPECT_EQ(aasrouting.clustercachefills, 0);
}

} // namespace
} // namespace botlibtest
