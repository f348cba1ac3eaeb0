#include "botlib/aas/aas_cluster.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

#include "botlib/aas/aas_file.h"
#include "botlib/aas/aas_portal_detect.h"
#include "botlib/aas/aas_world.h"
#include "botlib/botlib_local.h"
#include "botlib/libvar.h"

namespace {

// The tables of the last run, owned here.
struct clusterTables_t {
    aas_portal_t* portals = nullptr;
    std::int32_t* portalindex = nullptr;
    aas_cluster_t* clusters = nullptr;
};

clusterTables_t owned;

aas_area_settings_t& settingsOf(std::int32_t area) {
    return aasworld.areasettings[area];
}
bool isPortal(std::int32_t area) {
    return (settingsOf(area).contents & AREABIT_CLUSTERPORTAL) != 0;
}
bool hasReachabilities(std::int32_t area) {
    return settingsOf(area).numreachableareas > 0;
}

// What one clustering run keeps beside the world: the flood's stack, the areas the cluster being built has
// taken, the links into each area, and each area's portal. With them every attempt costs time in proportion
// to the areas and links, where rescanning every area for every joined area would cost their square.
struct floodWork_t {
    std::vector<std::int32_t> pending;         // the flood's stack of areas
    std::vector<std::int32_t> joined;          // areas of the cluster being built, in joining order
    std::vector<std::int32_t> incomingFirst;   // per area (and one more): first entry of its links in
    std::vector<std::int32_t> incomingSources; // the areas those links come from
    std::vector<std::int32_t> portalOfArea;    // per area: its portal in this attempt, 0 for none
    std::vector<std::int32_t> candidates;      // min-heap of areas that may lead into the cluster
};

// The source area of every link, grouped by target. The areas' link runs are disjoint (the loader and the
// reachability computation see to it), so there are at most as many as the world has reachabilities.
void buildIncomingLinks(floodWork_t& work) {
    const std::int32_t areas = aasworld.areas.count;
    work.incomingFirst.assign(static_cast<std::size_t>(areas) + 1, 0);
    auto forEachLink = [&](auto visit) {
        for (std::int32_t area = 1; area < areas; ++area) {
            const aas_area_settings_t& s = settingsOf(area);
            for (std::int32_t i = 0; i < s.numreachableareas; ++i) {
                const std::int32_t target = aasworld.reachability[s.firstreachablearea + i].areanum;
                if (target > 0) {
                    visit(area, target);
                }
            }
        }
    };
    forEachLink([&](std::int32_t, std::int32_t target) { ++work.incomingFirst[static_cast<std::size_t>(target)]; });
    std::int32_t total = 0;
    for (std::int32_t area = 0; area <= areas; ++area) {
        const std::int32_t count = work.incomingFirst[static_cast<std::size_t>(area)];
        work.incomingFirst[static_cast<std::size_t>(area)] = total;
        total += count;
    }
    work.incomingSources.assign(static_cast<std::size_t>(total), 0);
    std::vector<std::int32_t> fill(work.incomingFirst.begin(), work.incomingFirst.end() - 1);
    forEachLink([&](std::int32_t source, std::int32_t target) {
        work.incomingSources[static_cast<std::size_t>(fill[static_cast<std::size_t>(target)]++)] = source;
    });
}

bool AAS_AttachPortalToCluster(std::int32_t area, std::int32_t cluster, const floodWork_t& work) {
    const std::int32_t portalnum = work.portalOfArea[static_cast<std::size_t>(area)];
    if (portalnum == 0) {
        AAS_Fatal("no portal of area %d\n", area);
        return true;
    }
    aas_portal_t& portal = aasworld.portals[portalnum];
    if (portal.frontcluster == cluster || portal.backcluster == cluster) {
        return true;
    }
    if (portal.frontcluster == 0) {
        portal.frontcluster = cluster;
    } else if (portal.backcluster == 0) {
        portal.backcluster = cluster;
    } else {
        settingsOf(area).contents &= ~AREABIT_CLUSTERPORTAL;
        BotLog_Write("portal area %d is seperating more than two clusters\r\n", area);
        return false;
    }
    if (aasworld.portalindex.count >= AAS_MAX_PORTALINDEXSIZE) {
        AAS_Fatal("AAS_MAX_PORTALINDEXSIZE\n");
        return true;
    }
    aas_cluster_t& c = aasworld.clusters[cluster];
    settingsOf(area).cluster = -portalnum;
    aasworld.portalindex[c.firstportal + c.numportals] = portalnum;
    ++aasworld.portalindex.count;
    ++c.numportals;
    return true;
}

void joinCluster(std::int32_t area, std::int32_t cluster, floodWork_t& work) {
    settingsOf(area).cluster = cluster;
    settingsOf(area).clusterareanum = aasworld.clusters[cluster].numareas++;
    work.joined.push_back(area);
}

// Floods along reachabilities with an explicit stack of areas, so a hostile file cannot exhaust the call stack.
// Each area's targets go on in reverse, so they come off in link order: the areas and portals are met depth
// first in the order of each area's links, and the cluster lists its portals in that order.
bool floodClusterAreas(std::int32_t start, std::int32_t cluster, floodWork_t& work) {
    const std::size_t capacity = static_cast<std::size_t>(aasworld.reachability.count) + 1;
    std::vector<std::int32_t>& pending = work.pending;
    pending.clear();
    pending.push_back(start);
    while (!pending.empty()) {
        const std::int32_t area = pending.back();
        pending.pop_back();
        if (area <= 0 || area >= aasworld.areas.count) {
            AAS_Fatal("AAS_FloodClusterAreas_r: areanum out of range\n");
            return false;
        }
        const std::int32_t current = settingsOf(area).cluster;
        if (current > 0) {
            if (current != cluster) {
                AAS_Fatal("cluster %d touched cluster %d at area %d\n", cluster, current, area);
                return false;
            }
            continue;
        }
        if (isPortal(area)) {
            if (!AAS_AttachPortalToCluster(area, cluster, work)) {
                return false;
            }
            continue;
        }
        joinCluster(area, cluster, work);
        const aas_area_settings_t& s = settingsOf(area);
        for (std::int32_t i = s.numreachableareas - 1; i >= 0; --i) {
            const std::int32_t target = aasworld.reachability[s.firstreachablearea + i].areanum;
            if (target == 0) {
                continue;
            }
            // areas whose reachability runs overlap could push more than the table holds
            if (pending.size() >= capacity) {
                AAS_Fatal("AAS_FloodClusterAreas_r: reachabilities shared between areas\n");
                return false;
            }
            pending.push_back(target);
        }
    }
    return true;
}

// An area that leads into the cluster joins it as a flooded area does, so the areas it leads to come too:
// otherwise a one-way link out of it could end in a cluster of its own that no route reaches. The lowest
// numbered such area goes first. Earlier clusters were completed the same way, so only an area the cluster
// has just taken can make another one lead into it: the links into each joined area give the candidates.
bool AAS_FloodClusterFromReachLinks(std::int32_t cluster, floodWork_t& work) {
    std::vector<std::int32_t>& heap = work.candidates;
    heap.clear();
    std::size_t queued = 0; // joined areas whose links in are on the heap
    for (;;) {
        for (; queued < work.joined.size(); ++queued) {
            const auto target = static_cast<std::size_t>(work.joined[queued]);
            for (std::int32_t i = work.incomingFirst[target]; i < work.incomingFirst[target + 1]; ++i) {
                const std::int32_t source = work.incomingSources[static_cast<std::size_t>(i)];
                if (settingsOf(source).cluster == 0 && !isPortal(source)) {
                    heap.push_back(source);
                    std::push_heap(heap.begin(), heap.end(), std::greater<>());
                }
            }
        }
        if (heap.empty()) {
            return true;
        }
        std::pop_heap(heap.begin(), heap.end(), std::greater<>());
        const std::int32_t area = heap.back();
        heap.pop_back();
        if (settingsOf(area).cluster == 0 && !floodClusterAreas(area, cluster, work)) {
            return false;
        }
    }
}

// Numbers the cluster's places: its areas with links, its portals with links, then those without, each in
// increasing order (portals in the cluster's own order), so the places below the reachability-area count
// are exactly the areas a route can leave from.
void AAS_IndexClusterAreas(std::int32_t cluster, floodWork_t& work) {
    aas_cluster_t& c = aasworld.clusters[cluster];
    c.numareas = 0;
    c.numreachabilityareas = 0;
    std::sort(work.joined.begin(), work.joined.end());
    for (const bool reachable : {true, false}) {
        for (const std::int32_t area : work.joined) {
            if (hasReachabilities(area) == reachable) {
                settingsOf(area).clusterareanum = c.numareas++;
                c.numreachabilityareas += reachable ? 1 : 0;
            }
        }
        for (std::int32_t i = 0; i < c.numportals; ++i) {
            aas_portal_t& portal = aasworld.portals[aasworld.portalindex[c.firstportal + i]];
            if (hasReachabilities(portal.areanum) == reachable) {
                portal.clusterareanum[portal.frontcluster == cluster ? 0 : 1] = c.numareas++;
                c.numreachabilityareas += reachable ? 1 : 0;
            }
        }
    }
}

bool AAS_BuildClusters(floodWork_t& work) {
    for (std::int32_t area = 1; area < aasworld.areas.count; ++area) {
        settingsOf(area).cluster = 0;
    }
    for (std::int32_t area = 1; area < aasworld.areas.count; ++area) {
        if (settingsOf(area).cluster != 0 || !hasReachabilities(area) || isPortal(area)) {
            continue;
        }
        if (aasworld.clusters.count >= AAS_MAX_CLUSTERS) {
            AAS_Fatal("AAS_MAX_CLUSTERS\n");
            return false;
        }
        const std::int32_t cluster = aasworld.clusters.count;
        aasworld.clusters[cluster] = {0, 0, 0, aasworld.portalindex.count};
        work.joined.clear();
        if (!floodClusterAreas(area, cluster, work) || !AAS_FloodClusterFromReachLinks(cluster, work)) {
            return false;
        }
        AAS_IndexClusterAreas(cluster, work);
        ++aasworld.clusters.count;
    }
    return true;
}

bool AAS_ValidatePortals() {
    for (std::int32_t i = 1; i < aasworld.portals.count; ++i) {
        const aas_portal_t& portal = aasworld.portals[i];
        if (portal.frontcluster == 0) {
            settingsOf(portal.areanum).contents &= ~AREABIT_CLUSTERPORTAL;
            BotLog_Write("portal area %d has no front cluster\r\n", portal.areanum);
            return false;
        }
        if (portal.backcluster == 0) {
            settingsOf(portal.areanum).contents &= ~AREABIT_CLUSTERPORTAL;
            BotLog_Write("portal area %d has no back cluster\r\n", portal.areanum);
            return false;
        }
    }
    return true;
}

void createPortals(floodWork_t& work) {
    aasworld.portals.count = 1;
    aasworld.portalindex.count = 0;
    aasworld.clusters.count = 1;
    work.portalOfArea.assign(static_cast<std::size_t>(aasworld.areas.count), 0);
    for (std::int32_t area = 1; area < aasworld.areas.count; ++area) {
        if (!isPortal(area)) {
            continue;
        }
        if (aasworld.portals.count >= AAS_MAX_PORTALS) {
            AAS_Fatal("AAS_MAX_PORTALS\n");
            return;
        }
        work.portalOfArea[static_cast<std::size_t>(area)] = aasworld.portals.count;
        aasworld.portals[aasworld.portals.count++] = {area, 0, 0, {0, 0}};
    }
}

bool replaceTables() {
    AAS_FreeClusterTables();
    owned.portals = static_cast<aas_portal_t*>(
        BotMem_ZoneAllocCleared(AAS_MAX_PORTALS * static_cast<std::int32_t>(sizeof(aas_portal_t))));
    owned.portalindex = static_cast<std::int32_t*>(
        BotMem_ZoneAllocCleared(AAS_MAX_PORTALINDEXSIZE * static_cast<std::int32_t>(sizeof(std::int32_t))));
    owned.clusters = static_cast<aas_cluster_t*>(
        BotMem_ZoneAllocCleared(AAS_MAX_CLUSTERS * static_cast<std::int32_t>(sizeof(aas_cluster_t))));
    if (owned.portals == nullptr || owned.portalindex == nullptr || owned.clusters == nullptr) {
        AAS_FreeClusterTables();
        return false;
    }
    aasworld.portals = {owned.portals, 1};
    aasworld.portalindex = {owned.portalindex, 0};
    aasworld.clusters = {owned.clusters, 1};
    return true;
}

void printStatistics() {
    for (std::int32_t i = 1; i < aasworld.portals.count; ++i) {
        BotLog_Write("portal %d: area %d\r\n", i, aasworld.portals[i].areanum);
    }
    BotLib_Print(BLPRINT_MESSAGE, "%6d portals created\n", aasworld.portals.count);
    BotLib_Print(BLPRINT_MESSAGE, "%6d clusters created\n", aasworld.clusters.count);
    std::int64_t areas = 0;
    std::int64_t squares = 0;
    for (std::int32_t i = 1; i < aasworld.clusters.count; ++i) {
        const std::int64_t r = aasworld.clusters[i].numreachabilityareas;
        BotLib_Print(BLPRINT_MESSAGE, "cluster %d has %d reachability areas\n", i,
                     aasworld.clusters[i].numreachabilityareas);
        areas += r;
        squares += r * r;
    }
    BotLib_Print(BLPRINT_MESSAGE, "%6i total reachability areas\n", static_cast<int>(areas));
    BotLib_Print(BLPRINT_MESSAGE, "%6i AAS memory/CPU usage (the lower the better)\n",
                 static_cast<int>(3 * (squares + aasworld.portals.count * areas)));
}

} // namespace

void AAS_FreeClusterTables() {
    // the world may still point at these tables: the caller replaces or forgets them
    BotMem_Free(owned.portals);
    BotMem_Free(owned.portalindex);
    BotMem_Free(owned.clusters);
    owned = {};
}

bool AAS_ComputeClusters() {
    if (aasworld.loaded == 0) {
        return false;
    }
    const bool forced = BotLibVar_Value("forceclustering") != 0.0f || BotLibVar_Value("forcereachability") != 0.0f;
    if (aasworld.clusters.count >= 1 && !forced) {
        return true;
    }
    std::int32_t forcedPortals = 0;
    for (std::int32_t area = 1; area < aasworld.areas.count; ++area) {
        aas_area_settings_t& s = settingsOf(area);
        if ((s.contents & AREABIT_WASPORTAL) != 0) {
            s.contents |= AREABIT_CLUSTERPORTAL;
        }
        if (isPortal(area)) {
            BotLog_Write("area %d is a forced portal area\r\n", area);
            ++forcedPortals;
        }
    }
    BotLib_Print(BLPRINT_MESSAGE, "%6d forced portal areas\n", forcedPortals);
    for (std::int32_t area = 1; area < aasworld.areas.count; ++area) {
        settingsOf(area).cluster = 0;
    }
    std::int32_t possiblePortals = 0;
    for (std::int32_t area = 1; area < aasworld.areas.count; ++area) {
        possiblePortals += AAS_DetectPortalGroup(area);
    }
    BotLib_Print(BLPRINT_MESSAGE, "\r%6d possible portal areas\n", possiblePortals);
    for (std::int32_t area = 1; area < aasworld.areas.count; ++area) {
        if (isPortal(area)) {
            settingsOf(area).contents |= AREABIT_WASPORTAL;
        }
    }
    if (!replaceTables()) {
        AAS_Fatal("no memory for the cluster tables\n");
        return false;
    }
    BotLib_Print(BLPRINT_MESSAGE, "\r%6d removed portal areas", 0);
    floodWork_t work;
    buildIncomingLinks(work);
    // Each failed attempt that removed a portal makes progress; one that removed none would repeat unchanged.
    bool done = false;
    for (std::int32_t attempt = 0; !done; ++attempt) {
        BotLib_Print(BLPRINT_MESSAGE, "\r%6d", attempt);
        std::int32_t portalsBefore = 0;
        for (std::int32_t area = 1; area < aasworld.areas.count; ++area) {
            portalsBefore += isPortal(area) ? 1 : 0;
        }
        createPortals(work);
        done = AAS_BuildClusters(work) && AAS_ValidatePortals();
        std::int32_t portalsAfter = 0;
        for (std::int32_t area = 1; area < aasworld.areas.count; ++area) {
            portalsAfter += isPortal(area) ? 1 : 0;
        }
        if (!done && portalsAfter == portalsBefore) {
            AAS_Fatal("clustering failed without removing a portal\n");
            return false;
        }
    }
    BotLib_Print(BLPRINT_MESSAGE, "\n");
    aasworld.writeBack = 1;
    printStatistics();
    return true;
}
