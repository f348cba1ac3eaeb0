#include <map>
#include <utility>
#include <vector>

#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_world.h"
#include "botlib_fixture.h"
#include "grid_world.h"

namespace botlibtest {
namespace {

using Cell = std::pair<int, int>;

// A grid whose cells reach each other only along the given links (both ways), with some cells marked as
// portals; the file holds no clusters.
GridWorld linkedGrid(const std::vector<std::pair<Cell, Cell>>& links, const std::vector<Cell>& portals) {
    GridWorld grid;
    std::map<std::int32_t, std::vector<std::int32_t>> targets;
    for (const auto& [a, b] : links) {
        targets[GridWorld::cellArea(a.first, a.second)].push_back(GridWorld::cellArea(b.first, b.second));
        targets[GridWorld::cellArea(b.first, b.second)].push_back(GridWorld::cellArea(a.first, a.second));
    }
    grid.add(AASLUMP_REACHABILITY, aas_reachability_t{0, 0, 0, {}, {}, TRAVELKIND_JUMPPAD, 0, 0});
    for (std::int32_t area = 1; area <= GridWorld::kCells * GridWorld::kCells; ++area) {
        aas_area_settings_t s = grid.settings(area);
        s.contents = 0;
        grid.setSettings(area, s);
    }
    std::int32_t next = 1;
    for (const auto& [area, to] : targets) {
        aas_area_settings_t s = grid.settings(area);
        s.firstreachablearea = next;
        s.numreachableareas = static_cast<std::int32_t>(to.size());
        grid.setSettings(area, s);
        for (const std::int32_t target : to) {
            grid.add(AASLUMP_REACHABILITY, aas_reachability_t{target, 0, 0, {}, {}, TRAVELKIND_JUMPPAD, 100, 0});
            ++next;
        }
    }
    for (const Cell& cell : portals) {
        aas_area_settings_t s = grid.settings(GridWorld::cellArea(cell.first, cell.second));
        s.contents = AREABIT_CLUSTERPORTAL;
        grid.setSettings(GridWorld::cellArea(cell.first, cell.second), s);
    }
    return grid;
}

class AasClusterTest : public BotLibFixture {
protected:
    AasClusterTest() { EXPECT_EQ(api->BotLibStartUp(), 0); }

    void load(const GridWorld& grid) {
        env.writeGameFile("maps/linked.aas", grid.file());
        ASSERT_EQ(api->BotLoadMap("linked"), 0);
        api->BotStartFrame(1.0f);
        ASSERT_EQ(api->AAS_WorldReady(), 1);
    }

    static const aas_area_settings_t& at(int cx, int cy) { return aasworld.areasettings[GridWorld::cellArea(cx, cy)]; }
};

// Every cell reaches its four neighbours; the portal column x = 2 splits the grid into two clusters.
TEST_F(AasClusterTest, APortalColumnSplitsTheGridAndPortalsJoinBothSides) {
    std::vector<std::pair<Cell, Cell>> links;
    std::vector<Cell> portals;
    for (int x = 0; x < GridWorld::kCells; ++x) {
        for (int y = 0; y < GridWorld::kCells; ++y) {
            if (x + 1 < GridWorld::kCells) {
                links.push_back({{x, y}, {x + 1, y}});
            }
            if (y + 1 < GridWorld::kCells) {
                links.push_back({{x, y}, {x, y + 1}});
            }
        }
        portals.push_back({2, x});
    }
    load(linkedGrid(links, portals));
    EXPECT_TRUE(Printed("1:     5 portals created"));
    EXPECT_TRUE(Printed("1:     3 clusters created"));
    EXPECT_TRUE(Printed("1:maps/linked.aas written successfully"));
    ASSERT_EQ(aasworld.clusters.count, 3);
    EXPECT_EQ(aasworld.clusters[1].numareas, 12);
    EXPECT_EQ(aasworld.clusters[1].numreachabilityareas, 12);
    EXPECT_EQ(aasworld.clusters[2].numareas, 8);
    EXPECT_EQ(aasworld.clusters[2].numportals, 4);
    for (int y = 0; y < GridWorld::kCells; ++y) {
        EXPECT_EQ(at(0, y).cluster, 1);
        EXPECT_EQ(at(3, y).cluster, 2);
        ASSERT_LT(at(2, y).cluster, 0);
        const aas_portal_t& portal = aasworld.portals[-at(2, y).cluster];
        EXPECT_EQ(portal.frontcluster, 1);
        EXPECT_EQ(portal.backcluster, 2);
        // portals are numbered after the cluster's own areas
        EXPECT_GE(portal.clusterareanum[0], 8);
        EXPECT_GE(portal.clusterareanum[1], 4);
    }
    // indices inside a cluster are distinct
    std::vector<int> seen(12, 0);
    for (int x = 0; x < 2; ++x) {
        for (int y = 0; y < GridWorld::kCells; ++y) {
            ++seen.at(static_cast<std::size_t>(at(x, y).clusterareanum));
        }
    }
    for (int y = 0; y < GridWorld::kCells; ++y) {
        ++seen.at(static_cast<std::size_t>(aasworld.portals[-at(2, y).cluster].clusterareanum[0]));
    }
    EXPECT_EQ(seen, std::vector<int>(12, 1));

    // the written file holds the clusters: loading it again does not recluster
    Prints().clear();
    ASSERT_EQ(api->BotLoadMap("linked"), 0);
    api->BotStartFrame(2.0f);
    EXPECT_EQ(api->AAS_WorldReady(), 1);
    EXPECT_FALSE(Printed("clusters created"));
    EXPECT_EQ(aasworld.clusters.count, 3);
}

// The flood is depth first in link order: a cluster lists its portals, and numbers their places, in the order
// its links first reach them. Here the middle cell reaches the portal above it before the one below.
TEST_F(AasClusterTest, PortalsFollowTheFloodsLinkOrder) {
    const Cell below{0, 1};
    const Cell above{0, 3};
    load(linkedGrid({{{0, 2}, above}, {{0, 2}, below}, {{0, 0}, below}, {above, {1, 3}}}, {below, above}));
    ASSERT_EQ(aasworld.clusters.count, 4);
    const std::int32_t middle = at(0, 2).cluster;
    const std::int32_t belowPortal = -at(below.first, below.second).cluster;
    const std::int32_t abovePortal = -at(above.first, above.second).cluster;
    ASSERT_EQ(belowPortal, 1); // portals are numbered in area order
    ASSERT_EQ(abovePortal, 2);
    const aas_cluster_t& cluster = aasworld.clusters[middle];
    ASSERT_EQ(cluster.numportals, 2);
    EXPECT_EQ(aasworld.portalindex[cluster.firstportal], abovePortal);
    EXPECT_EQ(aasworld.portalindex[cluster.firstportal + 1], belowPortal);
    EXPECT_EQ(at(0, 2).clusterareanum, 0);
    EXPECT_EQ(AAS_IndexInCluster(middle, GridWorld::cellArea(above.first, above.second)), 1);
    EXPECT_EQ(AAS_IndexInCluster(middle, GridWorld::cellArea(below.first, below.second)), 2);
}

// A portal at the hub of three arms would join three clusters: it is dropped and all becomes one cluster.
// Cells that reach nothing stay outside every cluster.
TEST_F(AasClusterTest, APortalBetweenThreeClustersIsDropped) {
    load(linkedGrid({{{1, 1}, {0, 0}}, {{1, 1}, {2, 2}}, {{1, 1}, {0, 2}}}, {{1, 1}}));
    EXPECT_TRUE(Printed("1:     1 portals created"));
    EXPECT_TRUE(Printed("1:     2 clusters created"));
    EXPECT_EQ(at(1, 1).contents & AREABIT_CLUSTERPORTAL, 0);
    for (const Cell& cell : {Cell{0, 0}, Cell{1, 1}, Cell{2, 2}, Cell{0, 2}}) {
        EXPECT_EQ(at(cell.first, cell.second).cluster, 1);
    }
    EXPECT_EQ(aasworld.clusters[1].numreachabilityareas, 4);
    EXPECT_EQ(at(3, 3).cluster, 0);
}

} // namespace
} // namespace botlibtest
