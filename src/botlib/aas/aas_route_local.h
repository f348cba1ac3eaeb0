// The routing state shared by the route tables, the caches, the queries and the route cache file.
#pragma once

#include <cstdint>

#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_world.h"

// Kinds of a route cache.
enum aasRouteCacheKind_t : std::uint8_t {
    ROUTECACHE_PORTAL = 0,
    ROUTECACHE_CLUSTER = 1,
};

// Bytes of a cache's head as stored in the route cache file; the travel times follow at offset 60.
inline constexpr std::int32_t ROUTECACHE_HEAD_BYTES = 64;
inline constexpr std::int32_t ROUTECACHE_TIMES_OFFSET = 60;

// One cache: for a cluster cache the time from each reachability area of the cluster to the goal and the
// link to take; for a portal cache the time from each portal to the goal. One zone block with the times and
// link bytes behind the head.
struct aas_route_cache_t {
    std::uint8_t kind; // aasRouteCacheKind_t
    float time;        // library time of the last use, seconds
    std::int32_t size; // 64 + 3n: the record's size in the route cache file
    std::int32_t cluster;
    std::int32_t areanum; // the goal area
    float3_t origin;      // the goal area's centre
    float starttraveltime;
    std::int32_t travelflags;
    std::int32_t count;      // n
    aas_route_cache_t* prev; // in its list
    aas_route_cache_t* next;
    aas_route_cache_t* older; // in the recency list
    aas_route_cache_t* newer;
    std::uint16_t* traveltimes;   // n times, 0 = unreachable
    std::uint8_t* reachabilities; // n link indexes inside the source area
};

// The bytes a cache's head takes in memory, the same on 32- and 64-bit hosts, so that both ask the host for
// the same memory and drop caches at the same moments.
inline constexpr std::int32_t ROUTECACHE_MEMORY_HEAD_BYTES = 96;
static_assert(sizeof(aas_route_cache_t) <= ROUTECACHE_MEMORY_HEAD_BYTES);

// A link into an area: its number and its source area.
struct aas_incoming_reach_t {
    std::int32_t reachnum;
    std::int32_t areanum;
};

// One entry of a fill's first-in, first-out queue. Indexes rather than pointers, so the tables take the same
// bytes on every host.
struct aas_route_update_t {
    std::int32_t areanum;
    std::int32_t cluster;
    std::int32_t traveltime;
    std::int32_t timesrow; // offset into the in-area times: the row of the link taken out of the area
    std::int32_t next;     // queue index, -1 ends the queue
    std::int32_t inlist;
};

struct aasRouting_t {
    bool ready;
    std::int32_t travelflagfortype[32];
    std::int32_t* areatravelflags;  // per area
    std::int32_t* reachtravelflags; // per reachability: the flag of its kind
    std::int32_t* incomingfirst;    // per area + 1: the area's links in, newest first
    aas_incoming_reach_t* incoming;
    std::int32_t* timesfirst; // per area: offset of its first in-area times row
    std::int32_t* rowlength;  // per area: incoming count padded to a multiple of 4
    std::uint16_t* areatimes;
    std::int32_t zerorow;               // offset of a row of zeros as long as the longest incoming list
    std::int32_t* portalmaxtraveltimes; // per portal
    std::int32_t* crossedfirst;         // per reachability, with crossedcount
    std::int32_t* crossedcount;
    std::int32_t* crossed;
    std::int32_t* clustercachefirst;  // per cluster: offset of its list heads
    aas_route_cache_t** clustercache; // per cluster area index
    std::int32_t numclustercacheheads;
    aas_route_cache_t** portalcache; // per goal area
    std::int32_t numportalcacheheads;
    aas_route_update_t* clusterqueue; // per reachability area of the largest cluster
    aas_route_update_t* portalqueue;  // per portal, plus one for a goal that is no portal
    aas_route_cache_t* oldest;
    aas_route_cache_t* newest;
    std::int32_t clustercachefills;
    std::int32_t portalcachefills;
    std::int32_t cachebytes;
    std::int32_t maxroutingcache; // bytes; read and kept, never applied
};

extern aasRouting_t aasrouting;

// Sums of travel times stop at the largest 16-bit time.
constexpr std::int32_t AAS_AddTravelTimes(std::int32_t a, std::int32_t b) {
    const std::int32_t sum = a + b;
    return sum > AAS_MAX_TRAVELTIME ? AAS_MAX_TRAVELTIME : sum;
}

// The cluster cache for (cluster, goal area, flags), found or made and filled; marked as newest. Null when
// memory ran out.
aas_route_cache_t* AAS_ClusterRouteCache(std::int32_t cluster, std::int32_t goalareanum, std::int32_t travelflags);
// The portal cache for (goal cluster, goal area, flags), found or made and filled.
aas_route_cache_t* AAS_PortalRouteCache(std::int32_t cluster, std::int32_t goalareanum, std::int32_t travelflags);
// A new cache of n entries with its head filled, not yet listed; null without memory.
aas_route_cache_t* AAS_AllocRouteCache(std::int32_t count);
// Lists a cache at the head of the list it belongs to and appends it as newest.
void AAS_LinkRouteCache(aas_route_cache_t* cache);
// Drops the oldest cache that is not a cluster cache of a portal goal: 1, or 0 when none could go.
std::int32_t AAS_DropOldestRouteCache();
// Drops every cache that can route through the area.
void AAS_DropCachesTouchingArea(std::int32_t areanum);
// Frees every cache.
void AAS_FreeAllRouteCaches();
// The area's index in the cluster, or -1 when it lies in neither that cluster nor a portal of it.
std::int32_t AAS_SourceIndexInCluster(std::int32_t cluster, std::int32_t areanum);
