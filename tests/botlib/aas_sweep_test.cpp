#include <cmath>
#include <vector>

#include "botlib/aas/aas_entity.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/aas/aas_sweep.h"
#include "botlib_fixture.h"
#include "grid_world.h"

namespace botlibtest {
namespace {

// Every cell admits standing and crouching bots, except cell (2, 0), which only a crouching bot enters.
GridWorld lowCeilingGrid() {
    GridWorld grid(true);
    // Area numbers start at 1, so the loop includes the last cell's number.
    for (std::int32_t area = 1; area <= GridWorld::kCells * GridWorld::kCells; ++area) {
        // The settings are edited in a local copy, so they take effect only through setSettings
        // below.
        aas_area_settings_t s = grid.settings(area);
        s.presencetype =
            area == GridWorld::cellArea(2, 0) ? PRESENCEKIND_CROUCH : PRESENCEKIND_NORMAL | PRESENCEKIND_CROUCH;
        grid.setSettings(area, s);
    }
    return grid;
}

// The host's entity trace: entity 9 blocks every sweep halfway.
std::vector<std::int32_t> tracedEntities;
void halfwayEntityTrace(bot_world_trace_t* trace, const float3_t* start, const float3_t*, const float3_t*,
                        const float3_t* end, std::int32_t entnum, std::int32_t mask) {
    tracedEntities.push_back(entnum);
    *trace = {};
    // Both the entity number and the mask must match; a sweep passing any other mask would run
    // through entity 9 with fraction 1.
    trace->fraction = entnum == 9 && mask == 0x11 ? 0.5f : 1.0f;
    trace->endpos = *start + (*end - *start) * trace->fraction;
}

class AasSweepTest : public BotLibFixture {
protected:
    AasSweepTest() {
        botlibServices_t services = CoreServices();
        // The callback has to be in the table before the table is handed to BotLibAttach.
        services.SV_BotEntityTrace = halfwayEntityTrace;
        api = BotLibAttach(BOTLIB_API_VERSION, &services);
        tracedEntities.clear();
        EXPECT_EQ(api->BotLibStartUp(), 0);
        env.writeGameFile("maps/grid.aas", lowCeilingGrid().file());
        EXPECT_EQ(api->BotLoadMap("grid"), 0);
        // A loaded map answers queries only after a frame has run, so the tests would otherwise
        // start with a world that is not ready.
        api->BotStartFrame(1.0f);
    }
};

TEST_F(AasSweepTest, StandingSweepStopsAtTheLowCeilingFacingItsStart) {
    const float3_t start{{32, 32, 24}};
    const float3_t end{{224, 32, 24}};
    const aas_sweep_t standing = AAS_TraceBoundingBox(start, end, PRESENCEKIND_NORMAL, -1);
    EXPECT_EQ(standing.startsolid, 0);
    EXPECT_EQ(standing.area, GridWorld::cellArea(2, 0));
    EXPECT_EQ(standing.lastarea, GridWorld::cellArea(1, 0));
    // the split lies 0.125 short of the plane x = 128, and the stop another 0.125 back
    EXPECT_NEAR(standing.endpos[0], 127.75f, 1e-3f);
    // The fraction is measured to the split at 127.875, not to the backed-off end point: 95.875 /
    // 192 is about 0.4993, while endpos is 127.75. Recomputing the end point from the fraction
    // therefore gives a slightly different place.
    EXPECT_NEAR(standing.fraction, (127.875f - 32.0f) / 192.0f, 1e-5f);
    const aas_plane_t* plane = AAS_PlaneByNumber(standing.planenum);
    ASSERT_NE(plane, nullptr);
    // The plane x = 128 is returned as its flipped twin, so normal and distance are both negated.
    EXPECT_EQ(plane->normal[0], -1.0f);
    EXPECT_EQ(plane->dist, -128.0f);

    const aas_sweep_t crouching = AAS_TraceBoundingBox(start, end, PRESENCEKIND_CROUCH, -1);
    EXPECT_EQ(crouching.fraction, 1.0f);
    EXPECT_EQ(crouching.endpos[0], 224.0f);
    // With nothing in the way there is no blocking area, and lastarea names the cell holding the
    // end point (224 / 64 gives column 3).
    EXPECT_EQ(crouching.area, 0);
    EXPECT_EQ(crouching.lastarea, GridWorld::cellArea(3, 0));

    // starting inside the low cell: start solid, no way at all
    const float3_t inside{{150, 32, 24}};
    const aas_sweep_t stuck = AAS_TraceBoundingBox(inside, end, PRESENCEKIND_NORMAL, -1);
    EXPECT_EQ(stuck.startsolid, 1);
    EXPECT_EQ(stuck.fraction, 0.0f);
    EXPECT_EQ(stuck.endpos[0], 150.0f);
}

TEST_F(AasSweepTest, SweepsHitEntitiesLinkedInCrossedAreas) {
    bot_entity_update_t state{};
    state.solid = 2;
    state.origin = float3_t{{96, 96, 24}};
    state.maxs = float3_t{{8, 8, 8}};
    ASSERT_EQ(api->BotUpdateEntity(9, &state), 0);
    const float3_t start{{10, 96, 24}};
    const float3_t end{{110, 96, 24}};
    const aas_sweep_t hit = AAS_TraceBoundingBox(start, end, PRESENCEKIND_NORMAL, 0);
    EXPECT_EQ(hit.ent, 9);
    EXPECT_NEAR(hit.fraction, 0.5f, 1e-6f);
    // The stop comes from the callback's fraction, 10 + 100 x 0.5 = 60, and not from the entity's
    // box, which begins at x = 96.
    EXPECT_EQ(hit.endpos[0], 60.0f);
    EXPECT_EQ(hit.area, 0);
    // the entity to ignore, or a negative one, lets the sweep through
    EXPECT_EQ(AAS_TraceBoundingBox(start, end, PRESENCEKIND_NORMAL, 9).fraction, 1.0f);
    // The earlier sweeps have filled the list; emptying it lets the check below prove that -1
    // never reaches the host's trace.
    tracedEntities.clear();
    EXPECT_EQ(AAS_TraceBoundingBox(start, end, PRESENCEKIND_NORMAL, -1).fraction, 1.0f);
    EXPECT_TRUE(tracedEntities.empty());
}

TEST_F(AasSweepTest, PresenceAndGeometryQueries) {
    const float3_t low{{150, 32, 24}};
    EXPECT_EQ(AAS_PresenceAtPoint(low), PRESENCEKIND_CROUCH);
    EXPECT_EQ(AAS_AreaPresenceType(GridWorld::cellArea(0, 0)), PRESENCEKIND_NORMAL | PRESENCEKIND_CROUCH);
    EXPECT_EQ(AAS_AreaPresenceType(99), 0);
    EXPECT_TRUE(Printed("3:AAS_AreaPresenceType: invalid area number"));
    EXPECT_EQ(AAS_PlaneByNumber(-1), nullptr);
    const float3_t foot = AAS_ProjectPointOnLine(float3_t{{3, 5, 7}}, float3_t{{0, 0, 0}}, float3_t{{10, 0, 0}});
    EXPECT_EQ(foot[0], 3.0f);
    EXPECT_EQ(foot[1], 0.0f);
    float3_t mins{};
    float3_t maxs{};
    // An unknown presence type is reported, yet the box is still filled in.
    api->AAS_PresenceTypeBoundingBox(7, &mins, &maxs);
    EXPECT_EQ(maxs[2], 8.0f);
    EXPECT_TRUE(Printed("4:AAS_PresenceTypeBoundingBox: unknown presence type"));
}

// Two clusters of three and two reachability areas, and a portal whose front is the second cluster.
TEST_F(AasSweepTest, ReachabilityAreaIndexCountsLowerClustersFirst) {
    GridWorld grid;
    grid.add(AASLUMP_REACHABILITY, aas_reachability_t{0, 0, 0, {}, {}, TRAVELKIND_JUMPPAD, 0, 0});
    // one link of its own for each of the three areas below
    for (int i = 0; i < 3; ++i) {
        grid.add(AASLUMP_REACHABILITY, aas_reachability_t{2, 0, 0, {}, {}, TRAVELKIND_JUMPPAD, 10, 0});
    }
    grid.add(AASLUMP_CLUSTERS, aas_cluster_t{});
    grid.add(AASLUMP_CLUSTERS, aas_cluster_t{8, 3, 0, 0});
    grid.add(AASLUMP_CLUSTERS, aas_cluster_t{8, 2, 0, 0});
    grid.add(AASLUMP_PORTALS, aas_portal_t{});
    grid.add(AASLUMP_PORTALS, aas_portal_t{GridWorld::cellArea(3, 3), 2, 1, {1, 1}});
    // Link 0 is the placeholder added first, so real links are handed out from 1.
    std::int32_t nextLink = 1;
    auto reachable = [&](int cx, int cy, std::int32_t cluster, std::int32_t index) {
        aas_area_settings_t s = grid.settings(GridWorld::cellArea(cx, cy));
        s.cluster = cluster;
        s.clusterareanum = index;
        s.numreachableareas = 1;
        s.firstreachablearea = nextLink++;
        grid.setSettings(GridWorld::cellArea(cx, cy), s);
    };
    reachable(0, 0, 1, 2);
    reachable(2, 2, 2, 0);
    // A negative cluster is a portal number: -1 selects portal 1, whose own index within its front
    // cluster is then used.
    reachable(3, 3, -1, 0);
    env.writeGameFile("maps/clusters.aas", grid.file());
    ASSERT_EQ(api->BotLoadMap("clusters"), 0);
    EXPECT_EQ(api->AAS_ReachAreaIndexAtPoint(nullptr), 0); // not ready yet
    api->BotStartFrame(2.0f);
    ASSERT_EQ(api->AAS_WorldReady(), 1);
    // Without a point the answer is the total over the clusters, 3 + 2 = 5.
    EXPECT_EQ(api->AAS_ReachAreaIndexAtPoint(nullptr), 5);
    const struct {
        float x, y;
        std::int32_t index;
    } cases[] = {{32, 32, 2}, {160, 160, 3}, {224, 224, 4}, {96, 32, 0}};
    for (const auto& c : cases) {
        const float3_t point{{c.x, c.y, 10}};
        EXPECT_EQ(api->AAS_ReachAreaIndexAtPoint(&point), c.index) << c.x << " " << c.y;
    }
}

} // namespace
} // namespace botlibtest
