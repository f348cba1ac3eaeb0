#include "botlib/aas/aas_world.h"
#include "route_fixture.h"

namespace botlibtest {
namespace {

using AasPortalDetectTest = RouteFixture;

// Two 2 x 2 rooms joined by a corridor of one cell: (2,0) in a 5 x 2 grid whose other corridor-row cell (2,1)
// is cut off. The corridor cell touches the west room on one plane and the east room on another.
CellWorld twoRooms() {
    CellWorld world(5, 2);
    world.addWallFaces({{world.area(2, 0), world.area(2, 1)}}, FACEFLAG_SOLID);
    auto both = [&](std::int32_t a, std::int32_t b) {
        world.addLink({a, b});
        world.addLink({b, a});
    };
    for (const int x : {0, 3}) {
        both(world.area(x, 0), world.area(x + 1, 0));
        both(world.area(x, 1), world.area(x + 1, 1));
        both(world.area(x, 0), world.area(x, 1));
        both(world.area(x + 1, 0), world.area(x + 1, 1));
    }
    both(world.area(1, 0), world.area(2, 0));
    both(world.area(2, 0), world.area(3, 0));
    return world;
}

TEST_F(AasPortalDetectTest, ACorridorBetweenRoomsBecomesAPortal) {
    CellWorld world = twoRooms();
    // the cut-off cell, walled off from the corridor, has no floor: no candidate itself
    world.settings(world.area(2, 1)).areaflags = 0;
    world.settings(world.area(2, 1)).presencetype = PRESENCEKIND_NORMAL | PRESENCEKIND_CROUCH;
    load(world);
    const aas_area_settings_t& corridor = aasworld.areasettings[world.area(2, 0)];
    EXPECT_EQ(corridor.contents & (AREABIT_CLUSTERPORTAL | AREABIT_FOUNDPORTAL | AREABIT_WASPORTAL),
              AREABIT_CLUSTERPORTAL | AREABIT_FOUNDPORTAL | AREABIT_WASPORTAL);
    ASSERT_LT(corridor.cluster, 0);
    const aas_portal_t& portal = aasworld.portals[-corridor.cluster];
    EXPECT_NE(portal.frontcluster, portal.backcluster);
    EXPECT_EQ(aasworld.areasettings[world.area(0, 0)].cluster, portal.frontcluster);
    EXPECT_EQ(aasworld.areasettings[world.area(4, 1)].cluster, portal.backcluster);
    // routes still cross it
    EXPECT_EQ(route(world.area(0, 0), world.area(4, 1)).found, 1);
    EXPECT_EQ(route(world.area(4, 1), world.area(0, 1)).found, 1);
}

// In an open room every cell touches neighbours on three or four planes: none is a candidate.
TEST_F(AasPortalDetectTest, AnOpenRoomHasNoCandidates) {
    CellWorld world(3, 3);
    world.addWallFaces();
    for (std::int32_t a = 1; a <= 9; ++a) {
        for (std::int32_t b = 1; b <= 9; ++b) {
            const int dx = world.cellX(a) - world.cellX(b);
            const int dy = world.cellY(a) - world.cellY(b);
            if (dx * dx + dy * dy == 1) {
                world.addLink({a, b});
            }
        }
    }
    // a corner touches two planes, but its two faces share the corner's edge
    load(world);
    EXPECT_TRUE(Printed("1:\r     0 possible portal areas"));
    EXPECT_EQ(aasworld.areasettings[world.area(1, 1)].contents & AREABIT_CLUSTERPORTAL, 0);
    EXPECT_EQ(aasworld.areasettings[world.area(1, 0)].contents & AREABIT_CLUSTERPORTAL, 0);
}

} // namespace
} // namespace botlibtest
