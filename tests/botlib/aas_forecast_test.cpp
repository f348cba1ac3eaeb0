#include <vector>

#include "botlib/aas/aas_route_forecast.h"
#include "botlib/aas/aas_world.h"
#include "route_fixture.h"

namespace botlibtest {
namespace {

using AasForecastTest = RouteFixture;

// Cells 1 - 2 - 3 - 4 - 5 in a row, both ways, link times 10; cell 4 is water.
CellWorld row() {
    CellWorld world(5, 1);
    for (std::int32_t a = 1; a < 5; ++a) {
        world.addLink({a, a + 1, TRAVELKIND_WALK, 10});
        world.addLink({a + 1, a, TRAVELKIND_WALK, 10});
    }
    world.settings(4).contents = AREABIT_WATER;
    return world;
}

constexpr std::int32_t kFlags = kMazeTravelFlags | TRAVELFLAG_WATER;

aas_route_forecast_t forecast(std::int32_t from, std::int32_t goal, std::int32_t& result, std::int32_t maxareas = 0,
                              std::int32_t stops = 0, std::int32_t contents = 0, std::int32_t tfl = 0,
                              std::int32_t area = 0, std::int32_t maxtime = 0) {
    aas_route_forecast_t route{};
    route.numareas = 77;
    const float3_t origin = CellWorld(5, 1).centre(from);
    result = AAS_ForecastRoute(&route, from, &origin, goal, kFlags, maxareas, maxtime, stops, contents, tfl, area);
    return route;
}

TEST_F(AasForecastTest, WalksTheRouteLinkByLink) {
    load(row());
    std::int32_t result = 0;
    // from the goal: done at once
    aas_route_forecast_t route = forecast(3, 3, result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(route.endarea, 3);
    EXPECT_EQ(route.time, 0);
    EXPECT_EQ(route.endpos, CellWorld(5, 1).centre(3));
    EXPECT_EQ(route.numareas, 77);
    // the whole way: centre to side (10), link, across 2 and 3 (21 each), links
    route = forecast(1, 4, result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(route.stopevent, 0);
    EXPECT_EQ(route.endarea, 4);
    EXPECT_EQ(route.time, 10 + 10 + 21 + 10 + 21 + 10);
    EXPECT_EQ(route.endtravelflags, TRAVELFLAG_WALK);
    // one area allowed: the goal one link away is reached, two links away is not
    EXPECT_EQ((forecast(1, 2, result, 1), result), 1);
    route = forecast(1, 3, result, 1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(route.endarea, 2);
    EXPECT_EQ(route.endpos[0], 64.0f);
    // the time limit ends the walk as soon as it is exceeded
    route = forecast(1, 5, result, 0, 0, 0, 0, 0, 30);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(route.endarea, 3);
}

TEST_F(AasForecastTest, StopsAtWhatTheCallerAsks) {
    load(row());
    std::int32_t result = 0;
    aas_route_forecast_t route = forecast(1, 5, result, 0, ROUTESTOP_CONTENTS, AREABIT_WATER);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(route.stopevent, ROUTESTOP_CONTENTS);
    EXPECT_EQ(route.endarea, 4);
    EXPECT_EQ(route.endcontents, AREABIT_WATER);
    EXPECT_EQ(route.time, 10 + 10 + 21 + 10 + 21 + 10);
    route = forecast(1, 5, result, 0, ROUTESTOP_TRAVELFLAGS, 0, TRAVELFLAG_WATER);
    EXPECT_EQ(route.stopevent, ROUTESTOP_TRAVELFLAGS);
    EXPECT_EQ(route.endarea, 4);
    EXPECT_EQ(route.endtravelflags, TRAVELFLAG_WATER);
    route = forecast(1, 5, result, 0, ROUTESTOP_AREA, 0, 0, 3);
    EXPECT_EQ(route.stopevent, ROUTESTOP_AREA);
    EXPECT_EQ(route.endarea, 3);
    EXPECT_EQ(route.endpos[0], 128.0f); // the start of the link into it
    // no route without the water flag
    aas_route_forecast_t blocked{};
    const float3_t origin = CellWorld(5, 1).centre(1);
    EXPECT_EQ(AAS_ForecastRoute(&blocked, 1, &origin, 5, kMazeTravelFlags, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(blocked.stopevent, ROUTESTOP_NOROUTE);
    EXPECT_EQ(AAS_ForecastRoute(nullptr, 1, &origin, 5, kFlags, 0, 0, 0, 0, 0, 0), 0);
}

// A 7 x 3 room whose middle row is cut off between its ends: the way from the west end (0,1) to the east end
// (6,1) goes round above or below. Every wall face is open, so marked areas group by touching.
class AasDetourTest : public RouteFixture {
protected:
    AasDetourTest() : world(7, 3) {
        world.addWallFaces();
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 7; ++x) {
                const std::int32_t a = world.area(x, y);
                if (x + 1 < 7 && y != 1) {
                    world.addLink({a, world.area(x + 1, y)});
                    world.addLink({world.area(x + 1, y), a});
                }
                if (y + 1 < 3 && (x == 0 || x == 6)) {
                    world.addLink({a, world.area(x, y + 1)});
                    world.addLink({world.area(x, y + 1), a});
                }
            }
        }
        // the two ways round, each through a portal
        world.settings(world.area(3, 0)).contents = AREABIT_CLUSTERPORTAL;
        world.settings(world.area(3, 2)).contents = AREABIT_CLUSTERPORTAL;
    }

    std::int32_t detours(std::int32_t flags, std::int32_t max = 8, std::int32_t travelflags = kMazeTravelFlags) {
        const float3_t origin = start > 0 ? world.centre(start) : VEC3_ZERO;
        return AAS_MidRangeDetourGoals(&origin, start, nullptr, goal, travelflags, goals, max, flags);
    }

    CellWorld world;
    std::int32_t start = world.area(0, 1);
    std::int32_t goal = world.area(6, 1);
    aas_detour_goal_t goals[8] = {};
};

TEST_F(AasDetourTest, EachRegionOfCandidatesGivesTheAreaNearestItsMeanCentre) {
    load(world);
    ASSERT_LT(aasworld.areasettings[world.area(3, 0)].cluster, 0);
    const float3_t origin = world.centre(start);
    const std::int32_t direct = AAS_GoalAreaTravelTime(start, &origin, goal, kMazeTravelFlags);
    ASSERT_GT(direct, 0);
    // the candidates by their definition; here they form one region joined through the goal's column
    std::vector<std::int32_t> marked;
    float3_t mean = VEC3_ZERO;
    for (std::int32_t a = 1; a <= world.areaCount(); ++a) {
        const std::int32_t s = AAS_GoalAreaTravelTime(start, &origin, a, kMazeTravelFlags);
        const std::int32_t g = AAS_GoalAreaTravelTime(a, nullptr, goal, kMazeTravelFlags);
        if (s != 0 && g != 0 && s <= 1.1f * direct && g <= 0.8f * direct && a != world.area(3, 1)) {
            marked.push_back(a);
            mean += aasworld.areas[a].center;
        }
    }
    ASSERT_GT(marked.size(), 2u);
    mean = mean * (1.0f / static_cast<float>(marked.size()));
    std::int32_t nearest = marked[0];
    for (const std::int32_t a : marked) {
        if (Vec3_Length(aasworld.areas[a].center - mean) < Vec3_Length(aasworld.areas[nearest].center - mean)) {
            nearest = a;
        }
    }
    ASSERT_EQ(detours(DETOUR_ALLAREAS), 1);
    const aas_detour_goal_t& g = goals[0];
    EXPECT_EQ(g.areanum, nearest);
    EXPECT_EQ(g.origin, aasworld.areas[nearest].center);
    EXPECT_EQ(g.starttime, AAS_GoalAreaTravelTime(start, &origin, nearest, kMazeTravelFlags));
    EXPECT_EQ(g.goaltime, AAS_GoalAreaTravelTime(nearest, nullptr, goal, kMazeTravelFlags));
    EXPECT_EQ(g.extratime, static_cast<std::uint16_t>(g.starttime + g.goaltime - direct));
}

// Only the portals: the two ways round do not touch, so each gives its own goal.
TEST_F(AasDetourTest, SeparateRegionsGiveSeparateGoals) {
    load(world);
    ASSERT_EQ(detours(DETOUR_PORTALS), 2);
    EXPECT_EQ(goals[0].areanum, world.area(3, 0));
    EXPECT_EQ(goals[1].areanum, world.area(3, 2));
    EXPECT_EQ(detours(DETOUR_PORTALS, 1), 1);
    EXPECT_EQ(detours(DETOUR_FORMERPORTALS), 2); // clustering remembers its portals
    EXPECT_EQ(detours(DETOUR_ALLAREAS, 0), 0);
    EXPECT_EQ(detours(DETOUR_ALLAREAS, 8, TRAVELFLAG_WALK), 0); // no route at all
    start = 0;
    EXPECT_EQ(detours(DETOUR_ALLAREAS), 0);
}

} // namespace
} // namespace botlibtest
