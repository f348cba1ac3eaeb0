// Route caches: finding, making and filling them, their recency order and dropping them.
#include <cstring>

#include "botlib/aas/aas_main.h"
#include "botlib/aas/aas_route_local.h"
#include "botlib/botlib_local.h"

namespace {

// Looks up a cache by goal and exact travel-flag set and, on a miss, allocates one, fills it by
// relaxation and then links it. A linked cache sits on two lists at once: its goal's list through
// next and prev, and one list for the whole world through older and newer. The cluster fill works
// between the areas of one cluster; the portal fill fetches such cluster caches and joins their
// times across portals. Dropping walks the world-wide list, and the byte total in aasrouting
// follows each link and free.
const aas_area_settings_t& settingsOf(std::int32_t area) {
    return aasworld.areasettings[area];
}

// Gives the head slot itself, so callers can rewrite it. The slot follows from kind, cluster and
// areanum, which must therefore stay unchanged while the cache is linked. A portal goal has an
// index in each of its two clusters and so a separate cluster list on each side.
aas_route_cache_t*& listHead(const aas_route_cache_t& cache) {
    if (cache.kind == ROUTECACHE_PORTAL) {
        return aasrouting.portalcache[cache.areanum];
    }
    return aasrouting
        .clustercache[aasrouting.clustercachefirst[cache.cluster] + AAS_IndexInCluster(cache.cluster, cache.areanum)];
}

// A missing neighbour means the cache is at that end of the list, so the end pointer in aasrouting
// is rewritten instead. Taking A out of A, B, C makes B the oldest.
void unlinkRecency(aas_route_cache_t* cache) {
    (cache->older != nullptr ? cache->older->newer : aasrouting.oldest) = cache->newer;
    (cache->newer != nullptr ? cache->newer->older : aasrouting.newest) = cache->older;
    cache->older = cache->newer = nullptr;
}

// The cache must be off the recency list here: its old neighbour pointers are overwritten, not
// repaired.
void appendRecency(aas_route_cache_t* cache) {
    cache->older = aasrouting.newest;
    cache->newer = nullptr;
    (aasrouting.newest != nullptr ? aasrouting.newest->newer : aasrouting.oldest) = cache;
    aasrouting.newest = cache;
}

void touch(aas_route_cache_t* cache) {
    cache->time = AAS_CurrentTime();
    // A cache that is already the newest only needs its time stamped.
    if (aasrouting.newest != cache) {
        unlinkRecency(cache);
        appendRecency(cache);
    }
}

void freeCache(aas_route_cache_t* cache) {
    // The head is found while the cache's fields can still be read; both lists must let go of the
    // cache before its memory is released.
    aas_route_cache_t*& head = listHead(*cache);
    (cache->prev != nullptr ? cache->prev->next : head) = cache->next;
    if (cache->next != nullptr) {
        cache->next->prev = cache->prev;
    }
    unlinkRecency(cache);
    aasrouting.cachebytes -= cache->size;
    BotMem_Free(cache);
}

aas_route_cache_t* findCache(aas_route_cache_t* head, std::int32_t travelflags) {
    for (aas_route_cache_t* cache = head; cache != nullptr; cache = cache->next) {
        // The sets must be equal. A cache for walk and crouch (0x6) cannot answer a walk-only
        // query (0x2), because its times may run over crouch links.
        if (cache->travelflags == travelflags) {
            return cache;
        }
    }
    return nullptr;
}

// The result is not linked yet and all its times are 0, unreachable. The caller fills it and then
// links it.
aas_route_cache_t* newCache(std::uint8_t kind, std::int32_t count, std::int32_t cluster, std::int32_t goalareanum,
                            std::int32_t travelflags) {
    aas_route_cache_t* cache = AAS_AllocRouteCache(count);
    if (cache == nullptr) {
        return nullptr;
    }
    cache->kind = kind;
    cache->cluster = cluster;
    cache->areanum = goalareanum;
    cache->origin = aasworld.areas[goalareanum].center;
    // The goal needs a time above 0, since 0 would mark it unreachable; both fills seed the goal
    // with this value.
    cache->starttraveltime = 1.0f;
    cache->travelflags = travelflags;
    return cache;
}

// The fill's queue: first in, first out, through the entries' next indexes.
struct updateQueue_t {
    // Borrowed from aasrouting, with a separate array for each kind of fill, because a portal fill
    // runs cluster fills while its own queue is still in use.
    aas_route_update_t* entries;
    std::int32_t head = -1;
    std::int32_t tail = -1;

    void push(std::int32_t index) {
        aas_route_update_t& entry = entries[index];
        // A waiting entry keeps its place. Its fields were updated before the push, so the one
        // pending visit already sees the better time.
        if (entry.inlist != 0) {
            return;
        }
        entry.inlist = 1;
        entry.next = -1;
        (tail >= 0 ? entries[tail].next : head) = index;
        tail = index;
    }
    // Must not be called on an empty queue. The entry may be queued again once it is popped, when
    // a shorter time turns up for it.
    aas_route_update_t& pop() {
        aas_route_update_t& entry = entries[head];
        head = entry.next;
        // Without this reset the next push would hang its entry behind a popped one and leave head
        // at -1.
        if (head < 0) {
            tail = -1;
        }
        entry.inlist = 0;
        return entry;
    }
    bool empty() const { return head < 0; }
};

// Relaxes backwards from the goal over the links into each area until no time improves.
void AAS_FillClusterRouteCache(aas_route_cache_t& cache) {
    ++aasrouting.clustercachefills;
    // Holds every flag the caller does not accept: with a set of 0x2, a jump link (0x10) hits this
    // mask and is refused.
    const std::int32_t bad = ~cache.travelflags;
    const std::int32_t cluster = cache.cluster;
    const std::int32_t goalIndex = AAS_IndexInCluster(cluster, cache.areanum);
    // A goal without a usable index leaves the cache all zero, so every area counts as
    // unreachable.
    if (goalIndex < 0 || goalIndex >= cache.count) {
        return;
    }
    cache.traveltimes[goalIndex] = static_cast<std::uint16_t>(cache.starttraveltime);
    updateQueue_t queue{aasrouting.clusterqueue};
    aas_route_update_t& goal = queue.entries[goalIndex];
    goal.areanum = cache.areanum;
    goal.traveltime = static_cast<std::int32_t>(cache.starttraveltime);
    // Other entries use the row of the link they leave by; the goal is not left by a link, so it
    // takes zerorow.
    goal.timesrow = aasrouting.zerorow;
    queue.push(goalIndex);
    while (!queue.empty()) {
        const aas_route_update_t& current = queue.pop();
        const std::int32_t area = current.areanum;
        // Tested when the area is expanded, not when it gets its time. A refused area thus keeps a
        // time for routes starting in it, but no route passes through it.
        if ((settingsOf(area).areaflags & AREAFLAG_DISABLED) != 0 || (aasrouting.areatravelflags[area] & bad) != 0) {
            continue;
        }
        const std::uint16_t* inAreaTimes = aasrouting.areatimes + current.timesrow;
        const std::int32_t areaTime = current.traveltime;
        const std::int32_t first = aasrouting.incomingfirst[area];
        const std::int32_t last = aasrouting.incomingfirst[area + 1];
        for (std::int32_t k = first; k < last; ++k) {
            const aas_incoming_reach_t& in = aasrouting.incoming[k];
            if ((aasrouting.reachtravelflags[in.reachnum] & bad) != 0) {
                continue;
            }
            // Sources without an index in this cluster are skipped; joining clusters is the portal
            // fill's task.
            const std::int32_t source = AAS_SourceIndexInCluster(cluster, in.areanum);
            if (source < 0 || source >= cache.count) {
                continue;
            }
            // Link time, plus crossing the area from where that link arrives to where the route
            // leaves, plus the rest of the route. With 10, 15 and 21 the source gets 46.
            const std::int32_t time = AAS_AddTravelTimes(AAS_AddTravelTimes(areaTime, inAreaTimes[k - first]),
                                                         aasworld.reachability[in.reachnum].traveltime);
            // Only a strictly shorter time is taken. Equal times would requeue areas without gain,
            // and strict decrease is what makes the loop end.
            if (cache.traveltimes[source] != 0 && cache.traveltimes[source] <= time) {
                continue;
            }
            // The link is stored as its offset from the source area's first link, which is what
            // lets it fit into one byte.
            const std::int32_t linkIndex = in.reachnum - settingsOf(in.areanum).firstreachablearea;
            cache.traveltimes[source] = static_cast<std::uint16_t>(time);
            cache.reachabilities[source] = static_cast<std::uint8_t>(linkIndex);
            aas_route_update_t& next = queue.entries[source];
            next.areanum = in.areanum;
            next.traveltime = time;
            // Each leaving link has a row with one column per incoming link. With the area's rows
            // starting at 100, link 2 and a row length of 5, the row starts at 110.
            next.timesrow = aasrouting.timesfirst[in.areanum] + linkIndex * aasrouting.rowlength[in.areanum];
            queue.push(source);
        }
    }
}

// Relaxes over the portals from the goal's cluster outwards, one cluster cache per portal reached.
void AAS_FillPortalRouteCache(aas_route_cache_t& cache) {
    ++aasrouting.portalcachefills;
    const std::int32_t goalCluster = settingsOf(cache.areanum).cluster;
    // A negative cluster marks a portal area, and its negation is the portal number.
    if (goalCluster < 0) {
        cache.traveltimes[-goalCluster] = static_cast<std::uint16_t>(cache.starttraveltime);
    }
    updateQueue_t queue{aasrouting.portalqueue};
    // The goal uses the entry behind the last portal, so it cannot clash with a portal's own
    // entry; the queue needs portals.count + 1 entries.
    const std::int32_t startIndex = aasworld.portals.count;
    aas_route_update_t& start = queue.entries[startIndex];
    start.cluster = cache.cluster;
    start.areanum = cache.areanum;
    start.traveltime = static_cast<std::int32_t>(cache.starttraveltime);
    queue.push(startIndex);
    // A goal portal is entered from both of its clusters: the cache's cluster is its front, so the back is
    // searched from the portal's own entry.
    if (goalCluster < 0) {
        aas_route_update_t& back = queue.entries[-goalCluster];
        const aas_portal_t& portal = aasworld.portals[-goalCluster];
        back.cluster = portal.frontcluster == cache.cluster ? portal.backcluster : portal.frontcluster;
        back.areanum = cache.areanum;
        back.traveltime = start.traveltime;
        queue.push(-goalCluster);
    }
    while (!queue.empty()) {
        const aas_route_update_t current = queue.pop();
        const aas_route_cache_t* clusterCache =
            AAS_ClusterRouteCache(current.cluster, current.areanum, cache.travelflags);
        if (clusterCache == nullptr) {
            continue;
        }
        const std::int32_t ownCluster = settingsOf(current.areanum).cluster;
        // Portal areas carry a negative cluster, so 0 can stand for "not a portal". A portal is
        // not relaxed from itself.
        const std::int32_t ownPortal = ownCluster < 0 ? -ownCluster : 0;
        const aas_cluster_t& c = aasworld.clusters[current.cluster];
        for (std::int32_t i = 0; i < c.numportals; ++i) {
            const std::int32_t portalnum = aasworld.portalindex[c.firstportal + i];
            if (portalnum == ownPortal) {
                continue;
            }
            const aas_portal_t& portal = aasworld.portals[portalnum];
            // Slot 0 holds the portal's index in its front cluster, slot 1 the one in its back
            // cluster.
            const std::int32_t index = portal.clusterareanum[portal.frontcluster == current.cluster ? 0 : 1];
            if (index < 0 || index >= clusterCache->count || clusterCache->traveltimes[index] == 0) {
                continue;
            }
            const std::int32_t time = AAS_AddTravelTimes(clusterCache->traveltimes[index], current.traveltime);
            if (cache.traveltimes[portalnum] != 0 && cache.traveltimes[portalnum] <= time) {
                continue;
            }
            cache.traveltimes[portalnum] = static_cast<std::uint16_t>(time);
            aas_route_update_t& next = queue.entries[portalnum];
            // The search goes on in the cluster on the far side of the portal.
            next.cluster = portal.frontcluster == current.cluster ? portal.backcluster : portal.frontcluster;
            next.areanum = portal.areanum;
            // The cache keeps the time from the portal onwards; the queued time adds the portal's
            // own maximum for routes that come in from the other side. With 120 and 30, 120 is
            // stored and 150 is carried on.
            next.traveltime = AAS_AddTravelTimes(time, aasrouting.portalmaxtraveltimes[portalnum]);
            queue.push(portalnum);
        }
    }
}

} // namespace

aas_route_cache_t* AAS_AllocRouteCache(std::int32_t count) {
    // Keeps 3 * count plus the head within 32 bits, with 1024 bytes left for the head.
    if (count < 0 || count > (INT32_MAX - 1024) / 3) {
        return nullptr;
    }
    const std::int32_t bytes = ROUTECACHE_MEMORY_HEAD_BYTES + 3 * count;
    auto* block = static_cast<std::byte*>(BotMem_ZoneAllocCleared(bytes));
    if (block == nullptr) {
        return nullptr;
    }
    auto* cache = reinterpret_cast<aas_route_cache_t*>(block);
    // This is the record's size in the file, not that of the memory block; the file reader
    // compares against the same formula.
    cache->size = ROUTECACHE_HEAD_BYTES + 3 * count;
    cache->count = count;
    // The 2-byte times come before the link bytes so that they stay aligned. All of it is one
    // block, released by a single free.
    cache->traveltimes = reinterpret_cast<std::uint16_t*>(block + ROUTECACHE_MEMORY_HEAD_BYTES);
    cache->reachabilities = reinterpret_cast<std::uint8_t*>(cache->traveltimes + count);
    return cache;
}

// Kind, cluster and areanum must be set, as they choose the list. From here on the lists own the
// cache; duplicates are not looked for.
void AAS_LinkRouteCache(aas_route_cache_t* cache) {
    aas_route_cache_t*& head = listHead(*cache);
    cache->prev = nullptr;
    cache->next = head;
    if (head != nullptr) {
        head->prev = cache;
    }
    head = cache;
    aasrouting.cachebytes += cache->size;
    appendRecency(cache);
}

// The cluster and the goal's index in it must be valid, as they index the heads unchecked. The
// pointer stays owned by the lists and dies when the cache is dropped. Null means no memory.
aas_route_cache_t* AAS_ClusterRouteCache(std::int32_t cluster, std::int32_t goalareanum, std::int32_t travelflags) {
    const std::int32_t index = AAS_IndexInCluster(cluster, goalareanum);
    aas_route_cache_t* head = aasrouting.clustercache[aasrouting.clustercachefirst[cluster] + index];
    if (aas_route_cache_t* found = findCache(head, travelflags); found != nullptr) {
        touch(found);
        return found;
    }
    aas_route_cache_t* cache = newCache(ROUTECACHE_CLUSTER, aasworld.clusters[cluster].numreachabilityareas, cluster,
                                        goalareanum, travelflags);
    if (cache == nullptr) {
        return nullptr;
    }
    AAS_FillClusterRouteCache(*cache);
    cache->time = AAS_CurrentTime();
    AAS_LinkRouteCache(cache);
    return cache;
}

aas_route_cache_t* AAS_PortalRouteCache(std::int32_t cluster, std::int32_t goalareanum, std::int32_t travelflags) {
    // Cluster is not compared, so a goal must be asked for with the same cluster each time.
    if (aas_route_cache_t* found = findCache(aasrouting.portalcache[goalareanum], travelflags); found != nullptr) {
        touch(found);
        return found;
    }
    // One entry per portal. The portal fill writes times only; the link bytes stay 0.
    aas_route_cache_t* cache = newCache(ROUTECACHE_PORTAL, aasworld.portals.count, cluster, goalareanum, travelflags);
    if (cache == nullptr) {
        return nullptr;
    }
    AAS_FillPortalRouteCache(*cache);
    cache->time = AAS_CurrentTime();
    // Linked after the fill, which makes it newer than the cluster caches that the fill made or
    // touched.
    AAS_LinkRouteCache(cache);
    return cache;
}

// Frees at most one cache per call; 0 tells the caller that nothing more can be dropped this way.
std::int32_t AAS_DropOldestRouteCache() {
    for (aas_route_cache_t* cache = aasrouting.oldest; cache != nullptr; cache = cache->newer) {
        // the portal caches lean on the cluster caches towards portals; those go last
        if (cache->kind == ROUTECACHE_CLUSTER && (settingsOf(cache->areanum).contents & AREABIT_CLUSTERPORTAL) != 0) {
            continue;
        }
        freeCache(cache);
        return 1;
    }
    return 0;
}

void AAS_DropCachesTouchingArea(std::int32_t areanum) {
    const std::int32_t own = settingsOf(areanum).cluster;
    std::int32_t clusters[2] = {own, 0};
    // A portal area lies in two clusters: for portal 3 between clusters 2 and 5, the cluster
    // caches of both go.
    if (own < 0) {
        clusters[0] = aasworld.portals[-own].frontcluster;
        clusters[1] = aasworld.portals[-own].backcluster;
    }
    for (aas_route_cache_t* cache = aasrouting.oldest; cache != nullptr;) {
        aas_route_cache_t* newer = cache->newer;
        // Portal caches join times across clusters, so all of them go. The test for cluster > 0
        // keeps the unused second slot from matching.
        if (cache->kind == ROUTECACHE_PORTAL ||
            (cache->cluster > 0 && (cache->cluster == clusters[0] || cache->cluster == clusters[1]))) {
            freeCache(cache);
        }
        cache = newer;
    }
}

// Frees the blocks without unlinking each one and then clears all heads at once. The null tests
// let it run when the head arrays do not exist.
void AAS_FreeAllRouteCaches() {
    for (aas_route_cache_t* cache = aasrouting.oldest; cache != nullptr;) {
        aas_route_cache_t* newer = cache->newer;
        BotMem_Free(cache);
        cache = newer;
    }
    aasrouting.oldest = aasrouting.newest = nullptr;
    for (std::int32_t i = 0; aasrouting.portalcache != nullptr && i < aasrouting.numportalcacheheads; ++i) {
        aasrouting.portalcache[i] = nullptr;
    }
    for (std::int32_t i = 0; aasrouting.clustercache != nullptr && i < aasrouting.numclustercacheheads; ++i) {
        aasrouting.clustercache[i] = nullptr;
    }
    aasrouting.cachebytes = 0;
}
