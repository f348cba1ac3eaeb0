#include <cstdio>

#include "botlib/aas/aas_world.h"
#include "route_fixture.h"
#include "route_oracle.h"

namespace botlibtest {
namespace {

using AasRouteTest = RouteFixture;

std::int32_t lowMemory() {
    return 0;
}

// Every pair of areas of a maze: what routing finds reachable equals a breadth-first search (an area
// without links of its own is neither a start nor a goal), no time is below the least time over the links,
// the first link leaves the start, and following first links arrives.
void checkAllPairs(const CellWorld& world, bool withOrigin) {
    const RouteOracle oracle(world);
    for (std::int32_t goal = 1; goal <= world.areaCount(); ++goal) {
        const std::vector<std::int64_t> fromArcs = oracle.leastFromArcs(goal);
        for (std::int32_t start = 1; start <= world.areaCount(); ++start) {
            const std::vector<bool> reach = oracle.reachableFrom(start);
            const float3_t origin = world.centre(start);
            const float3_t* point = withOrigin ? &origin : nullptr;
            std::int32_t time = 0;
            std::int32_t reachnum = 0;
            const std::int32_t found =
                AAS_AreaTravelTimeToGoalArea(start, point, goal, kMazeTravelFlags, &time, &reachnum);
            const bool expected = start == goal || (reach[static_cast<std::size_t>(goal)] && oracle.hasLinks(goal) &&
                                                    oracle.hasLinks(start));
            ASSERT_EQ(found != 0, expected) << start << " -> " << goal;
            if (found == 0 || start == goal) {
                continue;
            }
            // a portal start's time leaves out the way from the origin, so the bound leaves it out too
            ASSERT_GE(time, oracle.leastTime(start, nullptr, fromArcs)) << start << " -> " << goal;
            const aas_area_settings_t& s = aasworld.areasettings[start];
            ASSERT_GE(reachnum, s.firstreachablearea);
            ASSERT_LT(reachnum, s.firstreachablearea + s.numreachableareas);
            std::int32_t at = start;
            for (std::int32_t steps = 0; at != goal; ++steps) {
                ASSERT_LT(steps, world.areaCount()) << "route from " << start << " to " << goal << " loops";
                std::int32_t next = 0;
                ASSERT_EQ(AAS_AreaTravelTimeToGoalArea(at, nullptr, goal, kMazeTravelFlags, &time, &next), 1);
                at = aasworld.reachability[next].areanum;
            }
        }
    }
}

TEST_F(AasRouteTest, RandomMazesWithOneWayDropsAgreeWithSearchAndNeverBeatTheLeastTime) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const CellWorld world = RandomMaze(seed, 6, 5);
        load(world);
        checkAllPairs(world, seed % 2 == 0);
    }
}

// A column of portal cells splits each maze into clusters; routes across them pass the portal caches, also
// to and from the portals themselves, and over drops that lead one way through a portal.
TEST_F(AasRouteTest, MazesSplitByPortalsRouteAcrossClusters) {
    int split = 0;
    for (std::uint32_t seed = 40; seed <= 55; ++seed) {
        SCOPED_TRACE(seed);
        CellWorld world = RandomMaze(seed, 7, 5);
        for (int y = 0; y < 5; ++y) {
            world.settings(world.area(3, y)).contents = AREABIT_CLUSTERPORTAL;
        }
        load(world);
        split += aasworld.clusters.count > 2 ? 1 : 0;
        checkAllPairs(world, seed % 2 == 1);
    }
    EXPECT_GE(split, 8); // portals that do not separate two clusters are dropped
}

// With the host reporting no free memory every query first drops every cache it may: the answers must not
// change, and only the cluster caches of portal goals survive.
TEST_F(AasRouteTest, AnswersStayTheSameUnderCacheEviction) {
    CellWorld world = RandomMaze(7, 6, 6);
    for (int y = 0; y < 6; ++y) {
        world.settings(world.area(2, y)).contents = AREABIT_CLUSTERPORTAL;
    }
    load(world);
    std::vector<Answer> relaxed;
    for (std::int32_t a = 1; a <= world.areaCount(); ++a) {
        for (std::int32_t g = 1; g <= world.areaCount(); ++g) {
            relaxed.push_back(route(a, g));
        }
    }
    botlibGlobals.services.SV_BotMemoryLeft = lowMemory;
    std::size_t i = 0;
    for (std::int32_t a = 1; a <= world.areaCount(); ++a) {
        for (std::int32_t g = 1; g <= world.areaCount(); ++g) {
            ASSERT_EQ(route(a, g), relaxed[i++]) << a << " -> " << g;
        }
    }
    route(1, 2);
    for (const aas_route_cache_t* cache = aasrouting.oldest; cache != nullptr; cache = cache->newer) {
        if (cache == aasrouting.newest) {
            break; // made by the last query itself
        }
        EXPECT_EQ(cache->kind, ROUTECACHE_CLUSTER);
        EXPECT_NE(aasworld.areasettings[cache->areanum].contents & AREABIT_CLUSTERPORTAL, 0);
    }
}

// A line of cells 1 - 2 - 3 - 4, both ways, with the link times given.
CellWorld line(std::uint16_t time = 10) {
    CellWorld world(4, 1);
    for (std::int32_t a = 1; a < 4; ++a) {
        world.addLink({a, a + 1, TRAVELKIND_WALK, time});
        world.addLink({a + 1, a, TRAVELKIND_WALK, time});
    }
    return world;
}

TEST_F(AasRouteTest, ARouteToItselfTouchesNoCache) {
    load(line());
    EXPECT_EQ(route(2, 2), (Answer{1, 1, 0}));
    EXPECT_EQ(aasrouting.oldest, nullptr);
    EXPECT_EQ(aasrouting.clustercachefills, 0);
}

TEST_F(AasRouteTest, KnownTimesOnALine) {
    load(line());
    // from cell 1: the link into 2 (10), crossing 2 side to side (64 x 0.33 = 21), the link into 3 (10), + 1
    EXPECT_EQ(route(1, 3), (Answer{1, 42, aasworld.areasettings[1].firstreachablearea}));
    const float3_t origin = CellWorld(4, 1).centre(1);
    // from the centre of cell 1 to its side: 32 x 0.33 = 10 more
    EXPECT_EQ(route(1, 3, &origin).time, 52);
}

TEST_F(AasRouteTest, DisablingAnAreaCutsRoutesThroughItUntilEnabled) {
    load(line());
    EXPECT_EQ(route(1, 4).found, 1);
    EXPECT_EQ(AAS_EnableRoutingArea(3, 0), 1);
    EXPECT_EQ(route(1, 4).found, 0);
    EXPECT_EQ(route(1, 2).found, 1);
    EXPECT_EQ(AAS_EnableRoutingArea(3, -1), 0); // only asks
    EXPECT_EQ(AAS_EnableRoutingArea(3, 1), 0);
    EXPECT_EQ(route(1, 4).found, 1);
    EXPECT_EQ(AAS_EnableRoutingArea(0, 1), 0);
    EXPECT_EQ(AAS_EnableRoutingArea(5, 1), 0);
}

// While a world's links are still being computed it is loaded but not ready: switching an area only sets
// its flag, and no route is answered. Without any world nothing is touched.
TEST_F(AasRouteTest, BeforeTheWorldIsReadyOnlyTheFlagChanges) {
    EXPECT_EQ(AAS_EnableRoutingArea(1, 0), 0);
    const CellWorld world(3, 1);
    env.writeGameFile("maps/bare.aas", world.file());
    api->BotLibSetVariable("forcereachability", "1"); // a step per area: not done in one frame
    ASSERT_EQ(api->BotLoadMap("bare"), 0);
    api->BotLibSetVariable("forcereachability", "0");
    api->BotStartFrame(++frameTime);
    ASSERT_EQ(api->AAS_WorldReady(), 0);
    EXPECT_EQ(AAS_EnableRoutingArea(2, 0), 1);
    EXPECT_NE(aasworld.areasettings[2].areaflags & AREAFLAG_DISABLED, 0);
    EXPECT_EQ(AAS_EnableRoutingArea(2, 1), 0);
    EXPECT_EQ(route(1, 3).found, 0);
    EXPECT_EQ(route(1, 1).found, 0);
}

TEST_F(AasRouteTest, OtherTravelFlagsMakeTheirOwnCacheAndRefuseOtherKinds) {
    CellWorld world = line();
    world.addLink({1, 4, TRAVELKIND_WALKOFFLEDGE, 5});
    load(world);
    const Answer walking = route(1, 4, nullptr, TRAVELFLAG_WALK | TRAVELFLAG_AIR);
    const Answer dropping = route(1, 4);
    EXPECT_EQ(walking.found, 1);
    EXPECT_EQ(dropping, (Answer{1, 6, aasworld.areasettings[1].firstreachablearea + 1}));
    EXPECT_LT(dropping.time, walking.time);
    EXPECT_EQ(aasrouting.clustercachefills, 2);
    // without the air flag no standing area may be entered
    EXPECT_EQ(route(1, 4, nullptr, TRAVELFLAG_WALK).found, 0);
}

TEST_F(AasRouteTest, LinksPastTheHundredAndTwentyEighthAreNeverRouted) {
    CellWorld world(2, 2);
    for (int i = 0; i < 128; ++i) {
        world.addLink({1, 2, TRAVELKIND_WALK, 10});
    }
    world.addLink({1, 3, TRAVELKIND_WALK, 10});
    world.addLink({3, 1, TRAVELKIND_WALK, 10});
    world.addLink({2, 1, TRAVELKIND_WALK, 10});
    load(world);
    EXPECT_TRUE(Printed("2:area 1 has more than 128 reachabilities"));
    EXPECT_EQ(route(1, 2).found, 1);
    EXPECT_EQ(route(1, 3).found, 0);
    EXPECT_EQ(route(3, 2).found, 1);
}

// An area with no links of its own is no goal, whether a flood took it into a cluster (5, entered from 4)
// or left it in none (6, which nothing enters); nor is it a start.
TEST_F(AasRouteTest, AnAreaWithoutLinksIsNoGoalAndNoStart) {
    CellWorld world(6, 1);
    const CellWorld base = line();
    for (const CellWorld::Link& link : base.links()) {
        world.addLink(link);
    }
    world.addLink({4, 5, TRAVELKIND_WALK, 10});
    load(world);
    EXPECT_EQ(aasworld.areasettings[5].cluster, 1);
    EXPECT_EQ(aasworld.areasettings[6].cluster, 0);
    for (const std::int32_t dead : {5, 6}) {
        EXPECT_EQ(route(1, dead).found, 0) << dead;
        EXPECT_EQ(route(dead, 1).found, 0) << dead;
    }
}

TEST_F(AasRouteTest, ReachabilityLookups) {
    CellWorld world = line();
    world.addLink({2, 3, TRAVELKIND_ELEVATOR, 10});
    world.addLink({3, 2, TRAVELKIND_FUNCBOB, 10});
    load(world);
    const aas_area_settings_t& s2 = aasworld.areasettings[2];
    EXPECT_EQ(AAS_NextAreaReachability(2, 0), s2.firstreachablearea);
    EXPECT_EQ(AAS_NextAreaReachability(2, s2.firstreachablearea), s2.firstreachablearea + 1);
    EXPECT_EQ(AAS_NextAreaReachability(2, s2.firstreachablearea + s2.numreachableareas - 1), 0);
    EXPECT_EQ(AAS_NextAreaReachability(2, s2.firstreachablearea - 1), 0);
    EXPECT_TRUE(Printed("4:AAS_NextAreaReachability: reachnum < settings->firstreachableara"));
    EXPECT_EQ(AAS_NextAreaReachability(99, 0), 0);
    // the elevator's face field holds model 0 here, the bobbing platform's low 16 bits too
    const std::int32_t elevator = AAS_NextMoverReachability(0, 0);
    EXPECT_EQ(aasworld.reachability[elevator].traveltype, TRAVELKIND_ELEVATOR);
    const std::int32_t platform = AAS_NextMoverReachability(elevator, 0);
    EXPECT_EQ(aasworld.reachability[platform].traveltype, TRAVELKIND_FUNCBOB);
    EXPECT_EQ(AAS_NextMoverReachability(platform, 0), 0);
    EXPECT_EQ(AAS_NextMoverReachability(0, 7), 0);
    aas_reachability_t copy{};
    AAS_CopyReachability(elevator, &copy);
    EXPECT_EQ(copy.areanum, 3);
    AAS_CopyReachability(aasworld.reachability.count, &copy);
    EXPECT_EQ(copy.areanum, 0);
    EXPECT_EQ(AAS_TravelFlagOfType(TRAVELKIND_FUNCBOB | TRAVELBIT_NOTTEAM1), TRAVELFLAG_FUNCBOB);
    EXPECT_EQ(AAS_TravelFlagOfType(25), TRAVELFLAG_INVALID);
    EXPECT_EQ(AAS_TravelFlagOfType(-1), TRAVELFLAG_INVALID);
}

TEST_F(AasRouteTest, AreasWithoutLinksGiveNoNextReachability) {
    CellWorld world(2, 1);
    world.addLink({1, 2, TRAVELKIND_WALK, 10});
    world.addLink({2, 1, TRAVELKIND_WALK, 10});
    CellWorld bigger(3, 1);
    for (const CellWorld::Link& link : world.links()) {
        bigger.addLink(link);
    }
    load(bigger);
    EXPECT_EQ(AAS_NextAreaReachability(3, 0), 0);
}

TEST_F(AasRouteTest, AreaTravelFlagsFollowContents) {
    CellWorld world = line();
    world.settings(1).contents = AREABIT_WATER | AREABIT_AVOID;
    world.settings(2).contents = AREABIT_LAVA | AREABIT_RESTRICT2;
    world.settings(3).areaflags |= AREAFLAG_RESTRICT3;
    load(world);
    EXPECT_EQ(AAS_AreaTravelFlagSet(1), TRAVELFLAG_WATER | TRAVELFLAG_AVOID);
    EXPECT_EQ(AAS_AreaTravelFlagSet(2), TRAVELFLAG_LAVA | TRAVELFLAG_RESTRICT2);
    EXPECT_EQ(AAS_AreaTravelFlagSet(3), TRAVELFLAG_AIR | TRAVELFLAG_RESTRICT3);
    EXPECT_EQ(AAS_AreaTravelFlagSet(0), 0);
    // an avoid area at either end lets the route accept avoid areas
    EXPECT_EQ(route(4, 1, nullptr,
                    TRAVELFLAG_WALK | TRAVELFLAG_AIR | TRAVELFLAG_WATER | TRAVELFLAG_LAVA | TRAVELFLAG_RESTRICT2 |
                        TRAVELFLAG_RESTRICT3)
                  .found,
              1);
}

// Link times add up to at most the largest 16-bit time instead of wrapping round to a short time.
TEST_F(AasRouteTest, LongRoutesSaturate) {
    load(line(40000));
    EXPECT_EQ(route(1, 4).time, AAS_MAX_TRAVELTIME);
}

TEST_F(AasRouteTest, StatisticsAndTheDeveloperReport) {
    load(line());
    botlibGlobals.developer = 1; // as "bot_developer" would at start-up, without opening the log
    route(1, 4);
    Prints().clear();
    api->BotLibSetVariable("showcacheupdates", "1");
    api->BotStartFrame(++frameTime);
    EXPECT_TRUE(Printed("1:1 area cache updates"));
    EXPECT_TRUE(Printed("1:0 portal cache updates"));
    EXPECT_TRUE(Printed("1:" + std::to_string(64 + 3 * 4) + " bytes routing cache"));
}

} // namespace
} // namespace botlibtest
