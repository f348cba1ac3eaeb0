// The route queries: the travel time from an area to a goal area and the first link to take.
#include "botlib/aas/aas_route_local.h"
#include "botlib/botlib_local.h"

namespace {

// Caches are dropped, oldest first, while the host has less than this many bytes left.
constexpr std::int32_t kMinimumFreeBytes = 1048576;

const aas_area_settings_t& settingsOf(std::int32_t area) {
    return aasworld.areasettings[area];
}

// Takes a negative cluster number, which stands for a portal: -3 is portal 3. The test cluster > 0
// makes the answer false when the other area is a portal too.
bool borders(std::int32_t portalCluster, std::int32_t cluster) {
    const aas_portal_t& portal = aasworld.portals[-portalCluster];
    return cluster > 0 && (portal.frontcluster == cluster || portal.backcluster == cluster);
}

// A time of 0 means no route, which is why real times are compared only after testing for 0.
struct routeAnswer_t {
    std::int32_t time = 0;
    std::int32_t reachnum = 0;
};

// The best way out of area (index in cluster) through the cluster's portals towards the goal of the portal
// cache. exceptPortal is the start's own portal, skipped.
routeAnswer_t bestThroughPortals(std::int32_t cluster, std::int32_t areanum, std::int32_t index, const float3_t* origin,
                                 const aas_route_cache_t& portalCache, std::int32_t travelflags,
                                 std::int32_t exceptPortal) {
    routeAnswer_t best;
    const aas_cluster_t& c = aasworld.clusters[cluster];
    const aas_area_settings_t& s = settingsOf(areanum);
    // The route is split in three: from the area to a portal, across the portal, and from there to
    // the goal. Portals without a time in the portal cache cannot reach the goal and are skipped.
    for (std::int32_t i = 0; i < c.numportals; ++i) {
        const std::int32_t portalnum = aasworld.portalindex[c.firstportal + i];
        if (portalnum == exceptPortal || portalCache.traveltimes[portalnum] == 0) {
            continue;
        }
        const aas_route_cache_t* cache =
            AAS_ClusterRouteCache(cluster, aasworld.portals[portalnum].areanum, travelflags);
        // The cluster cache is indexed by position in the cluster, not by area number. A zero time
        // means that this portal cannot be reached from the area with the given travel flags.
        if (cache == nullptr || index < 0 || index >= cache->count || cache->traveltimes[index] == 0) {
            continue;
        }
        // The cache stores the link relative to the first link of the area, so the two must be
        // added to get an index into the reachability table.
        const std::int32_t reachnum = s.firstreachablearea + cache->reachabilities[index];
        // For example 120 to the portal, 30 as its largest crossing time and 400 onwards add up to
        // 550.
        std::int32_t time = AAS_AddTravelTimes(cache->traveltimes[index], aasrouting.portalmaxtraveltimes[portalnum]);
        time = AAS_AddTravelTimes(time, portalCache.traveltimes[portalnum]);
        // The walk from the origin to the start of the link is added per candidate, before the
        // comparison, so it can change which portal wins.
        if (origin != nullptr) {
            time =
                AAS_AddTravelTimes(time, AAS_InAreaTravelTime(areanum, *origin, aasworld.reachability[reachnum].start));
        }
        // On equal times the portal found first stays.
        if (best.time == 0 || time < best.time) {
            best = {time, reachnum};
        }
    }
    return best;
}

// A start in a portal area takes the portal cache's time. Its first link is the one the cluster caches give
// on the side the route leaves by: the candidate that explains the smallest time.
routeAnswer_t fromPortal(std::int32_t areanum, std::int32_t goalareanum, const aas_route_cache_t& portalCache,
                         std::int32_t travelflags) {
    const std::int32_t portalnum = -settingsOf(areanum).cluster;
    const std::int32_t time = portalCache.traveltimes[portalnum];
    if (time == 0) {
        return {};
    }
    const aas_portal_t portal = aasworld.portals[portalnum];
    routeAnswer_t best;
    for (const std::int32_t cluster : {portal.frontcluster, portal.backcluster}) {
        if (cluster <= 0) {
            continue;
        }
        const std::int32_t index = AAS_IndexInCluster(cluster, areanum);
        // The start's own portal is excluded, since a route through it would lead back to where it
        // begins. No origin is passed, so the side times serve only to compare the two sides.
        routeAnswer_t side = bestThroughPortals(cluster, areanum, index, nullptr, portalCache, travelflags, portalnum);
        if (AAS_SourceIndexInCluster(cluster, goalareanum) >= 0) { // the goal lies on this side
            const aas_route_cache_t* cache = AAS_ClusterRouteCache(cluster, goalareanum, travelflags);
            // Staying inside the cluster replaces the way through other portals when it is faster,
            // or when no such way exists.
            if (cache != nullptr && index < cache->count && cache->traveltimes[index] != 0 &&
                (side.time == 0 || cache->traveltimes[index] < side.time)) {
                side = {cache->traveltimes[index],
                        settingsOf(areanum).firstreachablearea + cache->reachabilities[index]};
            }
        }
        if (side.time != 0 && (best.time == 0 || side.time < best.time)) {
            best = side;
        }
    }
    // Without a link to take, the time from the portal cache is of no use, so the answer is no
    // route.
    if (best.reachnum == 0) {
        return {};
    }
    return {time, best.reachnum};
}

bool validArea(std::int32_t areanum) {
    // Area 0 is not a valid area; elsewhere in this code it stands for no area found.
    return areanum > 0 && areanum < aasworld.areas.count;
}

} // namespace

// Returns 1 with the time and first link when there is a route, otherwise 0 with both set to 0. It
// tries the shared cluster first and the portals second. Either output pointer may be null.
std::int32_t AAS_AreaTravelTimeToGoalArea(std::int32_t areanum, const float3_t* origin, std::int32_t goalareanum,
                                          std::int32_t travelflags, std::int32_t* traveltime, std::int32_t* reachnum) {
    std::int32_t unusedTime = 0;
    std::int32_t unusedReach = 0;
    std::int32_t& outTime = traveltime != nullptr ? *traveltime : unusedTime;
    std::int32_t& outReach = reachnum != nullptr ? *reachnum : unusedReach;
    outTime = 0;
    outReach = 0;
    if (aasworld.initialised == 0 || !aasrouting.ready) {
        return 0;
    }
    if (areanum == goalareanum) {
        // The time is 1 rather than 0 because AAS_GoalAreaTravelTime uses 0 for no route. The link
        // stays 0, as there is nothing to travel.
        outTime = 1;
        return 1;
    }
    if (!validArea(areanum)) {
        if (botlibGlobals.developer != 0) {
            BotLib_Print(BLPRINT_ERROR, "AAS_AreaTravelTimeToGoalArea: areanum %d out of range\n", areanum);
        }
        return 0;
    }
    if (!validArea(goalareanum)) {
        if (botlibGlobals.developer != 0) {
            BotLib_Print(BLPRINT_ERROR, "AAS_AreaTravelTimeToGoalArea: goalareanum %d out of range\n", goalareanum);
        }
        return 0;
    }
    // Frees memory before this query fetches any cache, so none of the pointers used below can be
    // dropped by the loop. It also ends when there is nothing left to drop.
    while (BotMem_Available() < kMinimumFreeBytes && AAS_DropOldestRouteCache() != 0) {
    }
    // A start or goal inside an avoided area would be unroutable without the flag, so it is added
    // for this query, in the local copy.
    if (((settingsOf(areanum).contents | settingsOf(goalareanum).contents) & AREABIT_AVOID) != 0) {
        travelflags |= TRAVELFLAG_AVOID;
    }
    std::int32_t startCluster = settingsOf(areanum).cluster;
    std::int32_t goalCluster = settingsOf(goalareanum).cluster;
    // A portal area belongs to both of its clusters and takes the side of the other end where
    // possible. A start in portal 3 between clusters 2 and 5, with a goal in 5, becomes a start in
    // 5. Two portal areas both stay negative and use the portal cache.
    if (startCluster < 0 && borders(startCluster, goalCluster)) {
        startCluster = goalCluster;
    }
    if (goalCluster < 0 && borders(goalCluster, startCluster)) {
        goalCluster = startCluster;
    }
    // areas no cluster took in (no links, reached by no flood) route nowhere
    if (startCluster == 0 || goalCluster == 0) {
        return 0;
    }
    if (startCluster > 0 && startCluster == goalCluster) {
        const aas_route_cache_t* cache = AAS_ClusterRouteCache(startCluster, goalareanum, travelflags);
        const std::int32_t index = AAS_IndexInCluster(startCluster, areanum);
        if (cache == nullptr || index < 0 || index >= cache->count) {
            return 0;
        }
        // A zero time does not end the query: the way may leave the cluster and come back, so it
        // goes on to the portals.
        if (cache->traveltimes[index] != 0) {
            outReach = settingsOf(areanum).firstreachablearea + cache->reachabilities[index];
            outTime = cache->traveltimes[index];
            if (origin != nullptr) {
                outTime = AAS_AddTravelTimes(
                    outTime, AAS_InAreaTravelTime(areanum, *origin, aasworld.reachability[outReach].start));
            }
            return 1;
        }
    }
    // A goal that is still a portal has no single cluster, so its front cluster is used to look up
    // the portal cache.
    const std::int32_t portalGoalCluster = goalCluster > 0 ? goalCluster : aasworld.portals[-goalCluster].frontcluster;
    const aas_route_cache_t* portalCache = AAS_PortalRouteCache(portalGoalCluster, goalareanum, travelflags);
    if (portalCache == nullptr) {
        return 0;
    }
    routeAnswer_t answer;
    // fromPortal takes no origin, so the walk inside the start area is counted only for starts in
    // a normal cluster.
    if (startCluster < 0) {
        answer = fromPortal(areanum, goalareanum, *portalCache, travelflags);
    } else {
        answer = bestThroughPortals(startCluster, areanum, AAS_IndexInCluster(startCluster, areanum), origin,
                                    *portalCache, travelflags, 0);
    }
    if (answer.time == 0) {
        return 0;
    }
    outTime = answer.time;
    outReach = answer.reachnum;
    return 1;
}

// Folds the result into one number: 0 is no route, and 1 is also the time for a start already in
// the goal area.
std::int32_t AAS_GoalAreaTravelTime(std::int32_t areanum, const float3_t* origin, std::int32_t goalareanum,
                                    std::int32_t travelflags) {
    std::int32_t time = 0;
    std::int32_t reachnum = 0;
    return AAS_AreaTravelTimeToGoalArea(areanum, origin, goalareanum, travelflags, &time, &reachnum) != 0 ? time : 0;
}

// Returns whether the area was enabled before the call. A negative value for enable changes
// nothing and so just asks for the state; 0 disables and positive values enable. An invalid area
// also gives 0.
std::int32_t AAS_EnableRoutingArea(std::int32_t areanum, std::int32_t enable) {
    if (!validArea(areanum)) {
        if (botlibGlobals.developer != 0) {
            BotLib_Print(BLPRINT_ERROR, "AAS_EnableRoutingArea: areanum %d out of range\n", areanum);
        }
        return 0;
    }
    aas_area_settings_t& s = aasworld.areasettings[areanum];
    const std::int32_t before = s.areaflags;
    if (enable > 0) {
        s.areaflags &= ~AREAFLAG_DISABLED;
    } else if (enable == 0) {
        s.areaflags |= AREAFLAG_DISABLED;
    }
    // before routing is ready there are no caches: only the flag changes
    if (s.areaflags != before && aasrouting.ready) {
        AAS_DropCachesTouchingArea(areanum);
    }
    return (before & AREAFLAG_DISABLED) == 0 ? 1 : 0;
}
