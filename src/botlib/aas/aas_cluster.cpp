#include "botlib/aas/aas_cluster.h"

#include <initializer_list>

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

bool AAS_AttachPortalToCluster(std::int32_t area, std::int32_t cluster) {
    std::int32_t portalnum = 1;
    while (portalnum < aasworld.portals.count && aasworld.portals[portalnum].areanum != area) {
        ++portalnum;
    }
    if (portalnum >= aasworld.portals.count) {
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

void joinCluster(std::int32_t area, std::int32_t cluster) {
    settingsOf(area).cluster = cluster;
    settingsOf(area).clusterareanum = aasworld.clusters[cluster].numareas++;
}

// Floods along reachabilities with an explicit stack of areas, so a hostile file cannot exhaust the call stack.
// Each area's targets go on in reverse, so they come off in link order: the areas and portals are met depth
// first in the order of each area's links, and the cluster lists its portals in that order.
bool floodClusterAreas(std::int32_t start, std::int32_t cluster, std::int32_t* pending) {
    const std::int32_t capacity = aasworld.reachability.count + 1;
    std::int32_t count = 0;
    pending[count++] = start;
    while (count > 0) {
        const std::int32_t area = pending[--count];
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
            if (!AAS_AttachPortalToCluster(area, cluster)) {
                return false;
            }
            continue;
        }
        joinCluster(area, cluster);
        const aas_area_settings_t& s = settingsOf(area);
        for (std::int32_t i = s.numreachableareas - 1; i >= 0; --i) {
            const std::int32_t target = aasworld.reachability[s.firstreachablearea + i].areanum;
            if (target == 0) {
                continue;
            }
            // areas whose reachability runs overlap could push more than the table holds
            if (count >= capacity) {
                AAS_Fatal("AAS_FloodClusterAreas_r: reachabilities shared between areas\n");
                return false;
            }
            pending[count++] = target;
        }
    }
    return true;
}

// An area that leads into the cluster joins it as a flooded area does, so the areas it leads to come too:
// otherwise a one-way link out of it could end in a cluster of its own that no route reaches.
bool AAS_FloodClusterFromReachLinks(std::int32_t cluster, std::int32_t* pending) {
    for (std::int32_t area = 1; area < aasworld.areas.count; ++area) {
        const aas_area_settings_t& s = settingsOf(area);
        if (s.cluster != 0 || isPortal(area)) {
            continue;
        }
        for (std::int32_t i = 0; i < s.numreachableareas; ++i) {
            const std::int32_t target = aasworld.reachability[s.firstreachablearea + i].areanum;
            if (target != 0 && !isPortal(target) && settingsOf(target).cluster > 0) {
                if (!floodClusterAreas(area, cluster, pending)) {
                    return false;
                }
                area = 0; // rescan from the first area
                break;
            }
        }
    }
    return true;
}

void AAS_IndexClusterAreas(std::int32_t cluster) {
    aas_cluster_t& c = aasworld.clusters[cluster];
    c.numareas = 0;
    c.numreachabilityareas = 0;
    for (const bool reachable : {true, false}) {
        for (std::int32_t area = 1; area < aasworld.areas.count; ++area) {
            if (settingsOf(area).cluster == cluster && hasReachabilities(area) == reachable) {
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

bool AAS_BuildClusters(std::int32_t* pending) {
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
        if (!floodClusterAreas(area, cluster, pending) || !AAS_FloodClusterFromReachLinks(cluster, pending)) {
            return false;
        }
        AAS_IndexClusterAreas(cluster);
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

void createPortals() {
    aasworld.portals.count = 1;
    aasworld.portalindex.count = 0;
    aasworld.clusters.count = 1;
    for (std::int32_t area = 1; area < aasworld.areas.count; ++area) {
        if (!isPortal(area)) {
            continue;
        }
        if (aasworld.portals.count >= AAS_MAX_PORTALS) {
            AAS_Fatal("AAS_MAX_PORTALS\n");
            return;
        }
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
    // The flood's stack: each area is expanded once and pushes the targets of its own reachabilities.
    auto* pending = static_cast<std::int32_t*>(
        BotMem_ZoneAlloc((aasworld.reachability.count + 1) * static_cast<std::int32_t>(sizeof(std::int32_t))));
    if (pending == nullptr) {
        AAS_Fatal("no memory for the cluster flood\n");
        return false;
    }
    // Each failed attempt that removed a portal makes progress; one that removed none would repeat unchanged.
    bool done = false;
    for (std::int32_t attempt = 0; !done; ++attempt) {
        BotLib_Print(BLPRINT_MESSAGE, "\r%6d", attempt);
        std::int32_t portalsBefore = 0;
        for (std::int32_t area = 1; area < aasworld.areas.count; ++area) {
            portalsBefore += isPortal(area) ? 1 : 0;
        }
        createPortals();
        done = AAS_BuildClusters(pending) && AAS_ValidatePortals();
        std::int32_t portalsAfter = 0;
        for (std::int32_t area = 1; area < aasworld.areas.count; ++area) {
            portalsAfter += isPortal(area) ? 1 : 0;
        }
        if (!done && portalsAfter == portalsBefore) {
            BotMem_Free(pending);
            AAS_Fatal("clustering failed without removing a portal\n");
            return false;
        }
    }
    BotMem_Free(pending);
    BotLib_Print(BLPRINT_MESSAGE, "\n");
    aasworld.writeBack = 1;
    printStatistics();
    return true;
}
