/*
 * Creates footprints through a CRMFootprintManager and checks where they come to rest.
 * CreateFootprint settles positions itself: the tests read origins straight after it, with no
 * separate solving call. Expected distances follow from the radii and spacing passed in, less a
 * small tolerance for float rounding. The cases cover mutual pushing, locked footprints and lines,
 * the two sides of the diagonal y = x, and confinement around a point.
 */
#include "randommap_fixture.h"

#include "world/randommap/rm_footprint.h"

#include <cmath>
#include <random>

namespace {
// Narrower than the 0 to 4000 range the random origins are drawn from, so a request may start
// outside and has to be brought in.
constexpr float3_t MINS{{400, 400, 0}}, MAXS{{3600, 3600, 2550}};
// Stands in the confine origin's place wherever the confine radius is 0.
constexpr float3_t NOWHERE{};

float distance2d(const float3_t& a, const float3_t& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}
} // namespace

TEST_F(RandomMapTest, FootprintsPushApartAndStayInBounds) {
    CCollisionTerrain& terrain = acquireTerrain();
    CRMFootprintManager manager(terrain, MINS, MAXS);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> place(0, 4000);
    for (int i = 0; i < 8; ++i) {
        const float3_t at{{place(random), place(random), 0}};
        manager.CreateFootprint(at, 150, 0, 20, 0, NOWHERE, at, false, true, false, 0);
    }
    // Two created on one spot: the second is nudged off it and pushed away.
    manager.CreateFootprint({{2000, 2000, 0}}, 150, 0, 20, 0, NOWHERE, {{2000, 2000, 0}}, false, true, false, 0);
    manager.CreateFootprint({{2000, 2000, 0}}, 150, 0, 20, 0, NOWHERE, {{2000, 2000, 0}}, false, true, false, 0);
    ASSERT_EQ(manager.Count(), 10);
    EXPECT_EQ(manager.FootprintAt(10), nullptr);
    EXPECT_EQ(manager.FootprintAt(-1), nullptr);
    for (int i = 0; i < manager.Count(); ++i) {
        const CRMFootprint& a = *manager.FootprintAt(i);
        ASSERT_TRUE(a.active) << i;
        // The whole circle has to fit, not just its centre: with radius 150 the x range is 550 to
        // 3450, give or take 1.
        EXPECT_GE(a.origin[0], MINS[0] + 150 - 1) << i;
        EXPECT_LE(a.origin[0], MAXS[0] - 150 + 1) << i;
        EXPECT_GE(a.origin[1], MINS[1] + 150 - 1) << i;
        EXPECT_LE(a.origin[1], MAXS[1] - 150 + 1) << i;
        for (int j = 0; j < i; ++j) {
            // Two radii plus the spacing of 20 make 320 units between centres; one unit of slack
            // is allowed.
            EXPECT_GE(distance2d(a.origin, manager.FootprintAt(j)->origin), 150 + 150 + 20 - 1) << i << " " << j;
        }
    }
}

TEST_F(RandomMapTest, LockedFootprintsHoldAndLinesReserveTheirRow) {
    CCollisionTerrain& terrain = acquireTerrain();
    CRMFootprintManager manager(terrain, MINS, MAXS);
    const float3_t centre{{2000, 2000, 0}};
    // This pointer is read again after the next creation, so footprints must keep their address as
    // the manager grows.
    CRMFootprint* locked = manager.CreateFootprint(centre, 100, 0, 0, 0, NOWHERE, centre, false, true, true, 0);
    CRMFootprint* pushed =
        manager.CreateFootprint({{2050, 2000, 0}}, 100, 0, 0, 0, NOWHERE, {{2050, 2000, 0}}, false, true, false, 0);
    EXPECT_EQ(locked->origin, centre);
    // They start 50 apart and need 100 + 100. Since the locked one may not move, the new one
    // covers the whole missing distance.
    EXPECT_GE(distance2d(pushed->origin, centre), 200 - 1e-3f);

    // A line of three facing +y: its row runs along x at +-r and +-3r.
    const float3_t base{{1000, 3000, 0}};
    CRMFootprint* line = manager.CreateFootprint(base, 50, 3, 0, 0, NOWHERE, {{1000, 3200, 0}}, true, true, false, 0);
    ASSERT_EQ(manager.Count(), 2 + 1 + 4);
    EXPECT_TRUE(line->locked);
    // Three times the radius of 50.
    EXPECT_FLOAT_EQ(line->totalRadius, 150);
    EXPECT_NEAR(line->angle, 1.5707964f, 1e-5f);
    const float expected[] = {1050, 950, 1150, 850};
    for (int k = 0; k < 4; ++k) {
        // Indices 0 and 1 are the earlier pair and 2 is the line itself, so its row starts at 3,
        // the near pair before the far one.
        const CRMFootprint& member = *manager.FootprintAt(3 + k);
        EXPECT_NEAR(member.origin[0], expected[k], 1e-3f) << k;
        EXPECT_NEAR(member.origin[1], 3000, 1e-3f) << k;
        EXPECT_TRUE(member.locked && member.useLookAt && !member.flatten);
    }
}

TEST_F(RandomMapTest, SymmetricFootprintsKeepOffTheDiagonalOnTheirSide) {
    CCollisionTerrain& terrain = acquireTerrain();
    // Bounds centred on the world's origin, so that negating x and y mirrors through the centre.
    CRMFootprintManager manager(terrain, {{-2000, -2000, 0}}, {{2000, 2000, 2550}});
    // Side 1 keeps to y <= x: a point above the diagonal is mirrored through the centre.
    CRMFootprint* above =
        manager.CreateFootprint({{-1000, 500, 0}}, 100, 0, 0, 0, NOWHERE, {{-1000, 500, 0}}, false, true, false, 1);
    EXPECT_EQ(above->origin, (float3_t{{1000, -500, 0}}));
    // On the diagonal: pushed off by at least its radius.
    CRMFootprint* onLine =
        manager.CreateFootprint({{0, 0, 0}}, 100, 0, 0, 0, NOWHERE, {{0, 0, 0}}, false, true, false, 2);
    // A point's distance from the line y = x is |x - y| / sqrt(2).
    EXPECT_GT(std::fabs(onLine->origin[0] - onLine->origin[1]) / std::sqrt(2.0f), 100 - 1e-3f);
    EXPECT_GE(onLine->origin[1], onLine->origin[0]); // side 2 keeps to y >= x
    // Already on side 2, but 50 / sqrt(2), about 35 units, from the diagonal, which is less than
    // its radius of 100.
    CRMFootprint* near =
        manager.CreateFootprint({{-1500, -1450, 0}}, 100, 0, 0, 0, NOWHERE, {{-1500, -1450, 0}}, false, true, false, 2);
    EXPECT_GT((near->origin[1] - near->origin[0]) / std::sqrt(2.0f), 100 - 1e-3f);
    // A locked one that cannot move gives up its place.
    CRMFootprint* stuck =
        manager.CreateFootprint({{500, 520, 0}}, 100, 0, 0, 0, NOWHERE, {{500, 520, 0}}, false, true, true, 1);
    // At y = 520 and x = 500 it is on the wrong side for side 1. Creation still returns a
    // footprint, so callers have to look at active.
    EXPECT_FALSE(stuck->active);
}

TEST_F(RandomMapTest, ConfinedFootprintsStayNearTheirConfineOrigin) {
    CCollisionTerrain& terrain = acquireTerrain();
    CRMFootprintManager manager(terrain, MINS, MAXS);
    const float3_t anchor{{2000, 2000, 0}};
    CRMFootprint* confined =
        manager.CreateFootprint({{2600, 2000, 0}}, 100, 0, 0, 300, anchor, {{2600, 2000, 0}}, false, true, false, 0);
    // The circle must lie inside the confine radius, so its centre may be 300 - 100 = 200 away; it
    // was asked for at 600.
    EXPECT_NEAR(distance2d(confined->origin, anchor), 200, 1e-3f);
}
