#include "world_fixture.h"

#include "world/cm_local.h"

#include "core/common/common.h"

#include <numeric>
#include <random>

namespace {
// A row of rooms along x, each its own area.
mapDescription_t roomsInARow(int rooms) {
    mapDescription_t map;
    for (int i = 0; i < rooms; ++i) {
        const float x = static_cast<float>(i * 256);
        map.brushes.push_back(MB_BoxBrush({{x, -128, -16}}, {{x + 240, 128, 0}}));
        map.areas.push_back({{{x - 8, -4096, -4096}}, {{x + 248, 4096, 4096}}});
    }
    return map;
}

int find(std::vector<int>& parent, int a) {
    while (parent[a] != a) {
        a = parent[a] = parent[parent[a]];
    }
    return a;
}
} // namespace

TEST_F(WorldTest, PortalsJoinAreasLikeUnionFind) {
    const int rooms = 12;
    loadWorld(roomsInARow(rooms));
    ASSERT_EQ(CM_NumAreas(), rooms);
    std::vector<std::vector<int>> open(rooms, std::vector<int>(rooms));
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pick(0, rooms - 1);
    for (int step = 0; step < 400; ++step) {
        const int a = pick(rng), b = pick(rng);
        if (a == b) {
            continue;
        }
        if (open[a][b] > 0 && rng() % 2) {
            CM_ChangeAreaPortalState(a, b, 0);
            --open[a][b];
            --open[b][a];
        } else {
            CM_ChangeAreaPortalState(a, b, 1);
            ++open[a][b];
            ++open[b][a];
        }
        std::vector<int> parent(rooms);
        std::iota(parent.begin(), parent.end(), 0);
        for (int x = 0; x < rooms; ++x) {
            for (int y = 0; y < rooms; ++y) {
                if (open[x][y] > 0) {
                    parent[find(parent, x)] = find(parent, y);
                }
            }
        }
        for (int x = 0; x < rooms; ++x) {
            std::uint8_t mask[32] = {};
            EXPECT_EQ(CM_FillAreaMask(mask, x), (rooms + 7) / 8);
            for (int y = 0; y < rooms; ++y) {
                const bool joined = find(parent, x) == find(parent, y);
                ASSERT_EQ(CM_AreasJoined(x, y), joined ? 1 : 0) << step << " " << x << " " << y;
                ASSERT_EQ((mask[y >> 3] >> (y & 7)) & 1, joined ? 1 : 0);
            }
        }
    }
}

TEST_F(WorldTest, PortalReferenceCountsAndFloodNumbers) {
    loadWorld(roomsInARow(10));
    EXPECT_EQ(cms.cmg.areas[0].floodNum, 1);
    EXPECT_EQ(cms.cmg.areas[1].floodNum, 2);
    EXPECT_EQ(cms.cmg.areas[2].floodNum, 3);
    CM_ChangeAreaPortalState(0, 2, 1);
    EXPECT_EQ(cms.cmg.areas[2].floodNum, 1);
    EXPECT_EQ(cms.cmg.areas[1].floodNum, 2);

    CM_ChangeAreaPortalState(1, 2, 1);
    CM_ChangeAreaPortalState(1, 2, 1);
    CM_ChangeAreaPortalState(1, 2, 0);
    EXPECT_EQ(CM_AreasJoined(1, 2), 1);
    CM_ChangeAreaPortalState(1, 2, 0);
    EXPECT_EQ(CM_AreasJoined(1, 2), 0);
    EXPECT_THROW(CM_ChangeAreaPortalState(1, 2, 0), ErrorUnwind);
    EXPECT_EQ(CM_AreasJoined(0, 2), 1); // a refused close changes nothing

    EXPECT_THROW(CM_ChangeAreaPortalState(1, 10, 1), ErrorUnwind);
    EXPECT_NO_THROW(CM_ChangeAreaPortalState(-1, 3, 1));
    EXPECT_THROW(CM_AreasJoined(0, 10), ErrorUnwind);
    EXPECT_EQ(CM_AreasJoined(-1, 0), 0);
    std::uint8_t mask[4] = {};
    EXPECT_EQ(CM_FillAreaMask(mask, -1), 2);
    EXPECT_EQ(mask[0], 0xFF);
    EXPECT_EQ(mask[1], 0xFF);
    EXPECT_EQ(mask[2], 0);
    Cvar_Assign("cm_noAreas", "1");
    EXPECT_EQ(CM_AreasJoined(-1, 0), 1);
    EXPECT_EQ(CM_AreasJoined(3, 7), 1);
    Cvar_Assign("cm_noAreas", "0");
}

TEST_F(WorldTest, PointQueriesFindLeavesContentsAndBoxLeaves) {
    mapDescription_t map = roomsInARow(4);
    map.shaders.push_back({"water", 0, CF_WATER});
    map.brushes.push_back(MB_BoxBrush({{0, 0, 0}}, {{64, 64, 64}}, 1));
    map.brushes.push_back(MB_WedgeBrush({{300, -64, 0}}, {{400, 64, 100}}, {{-1, 0, 1}}, -300));
    loadWorld(map);
    // Every point's leaf is the leaf the tree reaches, and its contents are those of the brushes around it.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> x(-100, 1100), yz(-150, 150);
    for (int i = 0; i < 3000; ++i) {
        const float3_t p{{x(rng), yz(rng), yz(rng)}};
        std::int32_t expected = 0;
        for (std::size_t b = 0; b < map.brushes.size(); ++b) {
            bool inside = true;
            for (const mbPlane_t& s : map.brushes[b].sides) {
                inside = inside && Vec3_Dot(p, s.normal) <= s.dist;
            }
            if (inside) {
                expected |= map.shaders[static_cast<std::size_t>(map.brushes[b].shader)].contents;
            }
        }
        ASSERT_EQ(CM_ContentsAtPoint(p, 0), expected) << p[0] << " " << p[1] << " " << p[2];
        const int leaf = CM_LeafAtPoint(p);
        int leaves[64];
        int last = -1;
        const int count = CM_CollectBoxLeaves(p, p, leaves, 64, &last);
        ASSERT_GE(count, 1);
        EXPECT_NE(std::find(leaves, leaves + count, leaf), leaves + count);
    }
    // A point on a face is inside.
    EXPECT_EQ(CM_ContentsAtPoint({{64, 32, 32}}, 0), CF_WATER);
    // Areas: the room under each point.
    EXPECT_EQ(CM_LeafArea(CM_LeafAtPoint({{100, 0, 50}})), 0);
    EXPECT_EQ(CM_LeafArea(CM_LeafAtPoint({{600, 0, 50}})), 2);
    EXPECT_THROW(CM_LeafArea(-1), ErrorUnwind);
    EXPECT_THROW(CM_LeafCluster(cms.cmg.numLeafs), ErrorUnwind);
    // A big box reaches every leaf, and a short list holds what fits.
    int leaves[4096];
    int last = -1;
    EXPECT_EQ(CM_CollectBoxLeaves({{-9999, -9999, -9999}}, {{9999, 9999, 9999}}, leaves, 4096, &last),
              cms.cmg.numLeafs);
    EXPECT_EQ(CM_CollectBoxLeaves({{-9999, -9999, -9999}}, {{9999, 9999, 9999}}, leaves, 2, &last), 2);
}

TEST_F(WorldTest, TransformedContentsRotateThePoint) {
    mapDescription_t map;
    map.brushes.push_back(MB_BoxBrush({{-512, -512, -16}}, {{512, 512, -8}}));
    mbModel_t bar;
    bar.brushes.push_back(MB_BoxBrush({{0, -4, -4}}, {{100, 4, 4}}));
    map.models.push_back(bar);
    loadWorld(map);
    // Turned by 90 degrees of yaw the bar points along +y.
    EXPECT_EQ(CM_ContentsAtPointTransformed({{0, 50, 0}}, 1, {{0, 0, 0}}, {{0, 90, 0}}), CF_SOLID);
    EXPECT_EQ(CM_ContentsAtPointTransformed({{50, 0, 0}}, 1, {{0, 0, 0}}, {{0, 90, 0}}), 0);
    EXPECT_EQ(CM_ContentsAtPointTransformed({{60, 0, 0}}, 1, {{10, 0, 0}}, {{0, 0, 0}}), CF_SOLID);
    CM_SetupTempBox({{-8, -8, -8}}, {{8, 8, 8}}, 0);
    EXPECT_EQ(CM_ContentsAtPointTransformed({{7, 7, 0}}, TEMP_BOX_HANDLE, {{0, 0, 0}}, {{0, 45, 0}}), CF_BODY);
}

TEST(CollisionQueries, BoxCulledByPlanesCountsTouchingAsBehind) {
    plane3_t planes[4] = {};
    for (plane3_t& p : planes) {
        p.normal = {{0, 0, 1}};
        p.dist = -1000; // nothing is behind these
    }
    planes[2].normal = {{1, 0, 0}};
    planes[2].dist = 10;
    EXPECT_EQ(CM_BoxCulledByPlanes(planes, {{0, 0, 0}}, {{10, 5, 5}}), 1);
    EXPECT_EQ(CM_BoxCulledByPlanes(planes, {{0, 0, 0}}, {{10.5f, 5, 5}}), 0);
}
