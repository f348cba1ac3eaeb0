// The routing tables built once the world is complete: travel flags, the links into every area, the time to
// cross an area between any link in and any link out, and the areas long links pass.
#include <cmath>
#include <cstring>

#include "botlib/aas/aas_route_local.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/botlib_local.h"
#include "botlib/libvar.h"

// Turns the loaded world into the lookup tables that routing reads, all held in this one object.
// AAS_InitRoutingTables clears the old state and runs the build steps in a fixed order: the lists
// of links in give the row lengths of the in-area times, and those rows give the largest crossing
// time of each portal. A step that fails makes the whole set be freed again. The lookups further
// down turn areas, links and clusters into flags, times and indexes; those that read the built
// tables test ready first.
aasRouting_t aasrouting;

namespace {

// The travel flag of every travel kind; kinds without one are invalid.
constexpr std::int32_t kTravelFlagOfKind[32] = {
    TRAVELFLAG_INVALID,  TRAVELFLAG_INVALID,  TRAVELFLAG_WALK,         TRAVELFLAG_CROUCH,        TRAVELFLAG_BARRIERJUMP,
    TRAVELFLAG_JUMP,     TRAVELFLAG_LADDER,   TRAVELFLAG_WALKOFFLEDGE, TRAVELFLAG_SWIM,          TRAVELFLAG_WATERJUMP,
    TRAVELFLAG_TELEPORT, TRAVELFLAG_ELEVATOR, TRAVELFLAG_ROCKETJUMP,   TRAVELFLAG_ALTWEAPONJUMP, TRAVELFLAG_GRAPPLE,
    TRAVELFLAG_KIND15,   TRAVELFLAG_KIND16,   TRAVELFLAG_KIND17,       TRAVELFLAG_JUMPPAD,       TRAVELFLAG_FUNCBOB,
    TRAVELFLAG_INVALID,  TRAVELFLAG_INVALID,  TRAVELFLAG_INVALID,      TRAVELFLAG_INVALID,       TRAVELFLAG_INVALID,
    TRAVELFLAG_INVALID,  TRAVELFLAG_INVALID,  TRAVELFLAG_INVALID,      TRAVELFLAG_INVALID,       TRAVELFLAG_INVALID,
    TRAVELFLAG_INVALID,  TRAVELFLAG_INVALID,
};

// A cleared zone table of count records, or null when it would not fit the memory layer's sizes.
template <class T>
T* allocTable(std::int64_t count) {
    // NOLINTNEXTLINE(bugprone-sizeof-expression): T is a pointer in the tables of cache lists, as meant
    const std::int64_t bytes = count * static_cast<std::int64_t>(sizeof(T));
    // Checked in 64 bits, before the size is narrowed to the 32-bit argument of the allocator.
    if (count < 0 || bytes > INT32_MAX - 64) {
        return nullptr;
    }
    // An empty table still asks for one byte, so callers can take null as failure alone. The
    // clearing matters too: link counts, crossed counts and the zero row are never set to zero
    // elsewhere.
    return static_cast<T*>(BotMem_ZoneAllocCleared(static_cast<std::int32_t>(bytes > 0 ? bytes : 1)));
}

// Takes the pointer by reference and nulls it, so a second free does not see the old block. After
// a build that stopped early it is also handed tables that are still null.
template <class T>
void freeTable(T*& table) {
    BotMem_Free(static_cast<void*>(table));
    table = nullptr;
}

// No range check: the caller must already know that the area number is valid.
const aas_area_settings_t& settingsOf(std::int32_t area) {
    return aasworld.areasettings[area];
}

// Links an area's routing may use: its first ones only.
std::int32_t routedLinks(std::int32_t area) {
    // The lists of links in, the time rows and the portal maximums all take their link count from
    // here. A different limit in one of them would read or write rows that were never laid out.
    const std::int32_t count = settingsOf(area).numreachableareas;
    return count < AAS_MAX_ROUTED_REACHABILITIES ? count : AAS_MAX_ROUTED_REACHABILITIES;
}

std::int32_t areaTravelFlags(const aas_area_settings_t& settings) {
    // The liquids replace air and exclude each other, water before slime before lava: an area
    // marked both water and lava counts as water only. The avoid and restriction flags below are
    // added on top.
    std::int32_t flags = TRAVELFLAG_AIR;
    if ((settings.contents & AREABIT_WATER) != 0) {
        flags = TRAVELFLAG_WATER;
    } else if ((settings.contents & AREABIT_SLIME) != 0) {
        flags = TRAVELFLAG_SLIME;
    } else if ((settings.contents & AREABIT_LAVA) != 0) {
        flags = TRAVELFLAG_LAVA;
    }
    if ((settings.contents & AREABIT_AVOID) != 0) {
        flags |= TRAVELFLAG_AVOID;
    }
    if ((settings.contents & AREABIT_RESTRICT1) != 0) {
        flags |= TRAVELFLAG_RESTRICT1;
    }
    if ((settings.contents & AREABIT_RESTRICT2) != 0) {
        flags |= TRAVELFLAG_RESTRICT2;
    }
    // This restriction comes from the area flags, the other two from the contents.
    if ((settings.areaflags & AREAFLAG_RESTRICT3) != 0) {
        flags |= TRAVELFLAG_RESTRICT3;
    }
    return flags;
}

// Every area's travel flags: its liquid or air, and the avoid and restriction flags it carries.
bool AAS_BuildAreaTravelFlagSets() {
    aasrouting.areatravelflags = allocTable<std::int32_t>(aasworld.areas.count);
    if (aasrouting.areatravelflags == nullptr) {
        return false;
    }
    for (std::int32_t area = 0; area < aasworld.areas.count; ++area) {
        aasrouting.areatravelflags[area] = areaTravelFlags(settingsOf(area));
    }
    return true;
}

bool buildTravelFlags() {
    std::memcpy(aasrouting.travelflagfortype, kTravelFlagOfKind, sizeof(kTravelFlagOfKind));
    if (!AAS_BuildAreaTravelFlagSets()) {
        return false;
    }
    aasrouting.reachtravelflags = allocTable<std::int32_t>(aasworld.reachability.count);
    if (aasrouting.reachtravelflags == nullptr) {
        return false;
    }
    // While the tables are being built ready is still false, so each flag comes from the constant
    // table, whose values equal the copy made above.
    for (std::int32_t i = 0; i < aasworld.reachability.count; ++i) {
        aasrouting.reachtravelflags[i] = AAS_TravelFlagOfType(aasworld.reachability[i].traveltype);
    }
    return true;
}

// One queue serves every cluster, so the largest decides its length: clusters with 40, 90 and 60
// reachability areas give 90 entries. The start value of 1 keeps the queue usable when no cluster
// has such an area.
bool buildUpdateQueues() {
    std::int32_t largest = 1;
    for (std::int32_t c = 1; c < aasworld.clusters.count; ++c) {
        if (aasworld.clusters[c].numreachabilityareas > largest) {
            largest = aasworld.clusters[c].numreachabilityareas;
        }
    }
    aasrouting.clusterqueue = allocTable<aas_route_update_t>(largest);
    aasrouting.portalqueue = allocTable<aas_route_update_t>(static_cast<std::int64_t>(aasworld.portals.count) + 1);
    return aasrouting.clusterqueue != nullptr && aasrouting.portalqueue != nullptr;
}

// Every area's links in, newest first: each area in order puts its routed links at the head of the target's
// list. Stored as one array of consecutive runs, filled from the back of each run.
bool buildIncomingReachabilities() {
    const std::int32_t areas = aasworld.areas.count;
    aasrouting.incomingfirst = allocTable<std::int32_t>(static_cast<std::int64_t>(areas) + 1);
    if (aasrouting.incomingfirst == nullptr) {
        return false;
    }
    std::int32_t* first = aasrouting.incomingfirst;
    std::int64_t total = 0;
    for (std::int32_t area = 1; area < areas; ++area) {
        const aas_area_settings_t& s = settingsOf(area);
        if (s.numreachableareas >= AAS_MAX_ROUTED_REACHABILITIES) {
            BotLib_Print(BLPRINT_WARNING, "area %d has more than %d reachabilities\n", area,
                         AAS_MAX_ROUTED_REACHABILITIES);
        }
        for (std::int32_t i = 0; i < routedLinks(area); ++i) {
            const std::int32_t target = aasworld.reachability[s.firstreachablearea + i].areanum;
            if (target > 0 && target < areas) {
                // Links into an area are counted one slot further on, so that the running sum
                // below turns the counts into run starts. With 2, 0 and 3 links into areas 1, 2
                // and 3 the array becomes 0, 0, 2, 2, 5, and area 3 owns entries 2 to 4. This is
                // why the table has one entry more than there are areas.
                ++first[target + 1];
                ++total;
            }
        }
    }
    for (std::int32_t area = 0; area < areas; ++area) {
        first[area + 1] += first[area];
    }
    aasrouting.incoming = allocTable<aas_incoming_reach_t>(total);
    std::int32_t* fill = allocTable<std::int32_t>(areas);
    // Only the scratch array is freed here; the incoming table is released by
    // AAS_FreeRoutingTables once the failure reaches AAS_InitRoutingTables.
    if (aasrouting.incoming == nullptr || fill == nullptr) {
        BotMem_Free(fill);
        return false;
    }
    for (std::int32_t area = 0; area < areas; ++area) {
        // Each write position starts one past the end of its run and is lowered before use. For a
        // run of entries 2 to 4 the first link found goes to 4 and the last to 2, which puts the
        // newest in front.
        fill[area] = first[area + 1];
    }
    for (std::int32_t area = 1; area < areas; ++area) {
        const aas_area_settings_t& s = settingsOf(area);
        for (std::int32_t i = 0; i < routedLinks(area); ++i) {
            const std::int32_t reachnum = s.firstreachablearea + i;
            const std::int32_t target = aasworld.reachability[reachnum].areanum;
            // Must be the same test as in the counting pass, or a run would receive more links
            // than it has room for.
            if (target > 0 && target < areas) {
                aasrouting.incoming[--fill[target]] = {reachnum, area};
            }
        }
    }
    BotMem_Free(fill);
    return true;
}

bool buildCacheTables() {
    aasrouting.clustercachefirst = allocTable<std::int32_t>(static_cast<std::int64_t>(aasworld.clusters.count) + 1);
    if (aasrouting.clustercachefirst == nullptr) {
        return false;
    }
    // Each cluster owns a slice with one list head per area. Clusters 1 and 2 with 40 and 25 areas
    // give the offsets 0, 0, 40 and a closing 65, so the slice of cluster c ends where that of c +
    // 1 starts. Cluster 0 gets no heads.
    std::int64_t heads = 0;
    for (std::int32_t c = 0; c < aasworld.clusters.count; ++c) {
        aasrouting.clustercachefirst[c] = static_cast<std::int32_t>(heads);
        heads += c > 0 ? aasworld.clusters[c].numareas : 0;
        // Keeps the offsets exact when narrowed to 32 bits, and the byte size in range with 8-byte
        // pointers.
        if (heads > INT32_MAX / 8) {
            return false;
        }
    }
    aasrouting.clustercachefirst[aasworld.clusters.count] = static_cast<std::int32_t>(heads);
    aasrouting.clustercache = allocTable<aas_route_cache_t*>(heads);
    aasrouting.numclustercacheheads = static_cast<std::int32_t>(heads);
    aasrouting.portalcache = allocTable<aas_route_cache_t*>(aasworld.areas.count);
    aasrouting.numportalcacheheads = aasworld.areas.count;
    return aasrouting.clustercache != nullptr && aasrouting.portalcache != nullptr;
}

// For every area, a row per routed link out holding the time from the end of each link in to its start.
bool buildInAreaTravelTimes() {
    const std::int32_t areas = aasworld.areas.count;
    aasrouting.timesfirst = allocTable<std::int32_t>(areas);
    aasrouting.rowlength = allocTable<std::int32_t>(areas);
    if (aasrouting.timesfirst == nullptr || aasrouting.rowlength == nullptr) {
        return false;
    }
    std::int64_t total = 0;
    std::int32_t longest = 0;
    for (std::int32_t area = 0; area < areas; ++area) {
        const std::int32_t in = aasrouting.incomingfirst[area + 1] - aasrouting.incomingfirst[area];
        // Rounds up to a multiple of four: 5 links in give a row of 8, 4 stay 4 and 0 stays 0. An
        // area with 5 links in and 3 routed links out therefore takes 24 entries.
        aasrouting.rowlength[area] = (in + 3) & ~3;
        longest = in > longest ? in : longest;
        aasrouting.timesfirst[area] = static_cast<std::int32_t>(total);
        total += static_cast<std::int64_t>(aasrouting.rowlength[area]) * (area > 0 ? routedLinks(area) : 0);
        // Tested after every area, before the next offset is narrowed to 32 bits.
        if (total > INT32_MAX / 4) {
            BotLib_Print(BLPRINT_ERROR, "too many reachabilities to route\n");
            return false;
        }
    }
    // the goal of a fill starts with this row: zeros for every link into it
    aasrouting.zerorow = static_cast<std::int32_t>(total);
    // The zero row lies behind all real rows and gets its zeros from the cleared allocation. The
    // extra 4 entries cover the padding: a longest list of 5 is padded to 8, and 9 entries are
    // there.
    aasrouting.areatimes = allocTable<std::uint16_t>(total + longest + 4);
    if (aasrouting.areatimes == nullptr) {
        return false;
    }
    for (std::int32_t area = 1; area < areas; ++area) {
        const aas_area_settings_t& s = settingsOf(area);
        const std::int32_t in = aasrouting.incomingfirst[area];
        const std::int32_t inCount = aasrouting.incomingfirst[area + 1] - in;
        for (std::int32_t j = 0; j < routedLinks(area); ++j) {
            const aas_reachability_t& out = aasworld.reachability[s.firstreachablearea + j];
            // Row j belongs to the area's j-th link out, and column k to the k-th entry in its
            // list of links in. With a first offset of 100 and a row length of 8, row 2 starts at
            // 116. Changing the order of the incoming list without rebuilding these rows would
            // pair times with the wrong links.
            std::uint16_t* row = aasrouting.areatimes + aasrouting.timesfirst[area] + j * aasrouting.rowlength[area];
            for (std::int32_t k = 0; k < inCount; ++k) {
                const aas_reachability_t& into = aasworld.reachability[aasrouting.incoming[in + k].reachnum];
                // The narrowing loses nothing, as the time is already capped at the largest 16-bit
                // value. It is also at least 1, so a zero occurs only in the padding and the zero
                // row.
                row[k] = static_cast<std::uint16_t>(AAS_InAreaTravelTime(area, into.end, out.start));
            }
        }
    }
    return true;
}

bool buildPortalMaxTravelTimes() {
    aasrouting.portalmaxtraveltimes = allocTable<std::int32_t>(aasworld.portals.count);
    if (aasrouting.portalmaxtraveltimes == nullptr) {
        return false;
    }
    // Starts at 1 because an area names its portal by a negative cluster number, which portal 0
    // could not have. A portal area with no links in or no links out keeps a maximum of 0.
    for (std::int32_t p = 1; p < aasworld.portals.count; ++p) {
        const std::int32_t area = aasworld.portals[p].areanum;
        const std::int32_t in = aasrouting.incomingfirst[area + 1] - aasrouting.incomingfirst[area];
        std::int32_t largest = 0;
        for (std::int32_t j = 0; j < routedLinks(area); ++j) {
            const std::uint16_t* row =
                aasrouting.areatimes + aasrouting.timesfirst[area] + j * aasrouting.rowlength[area];
            for (std::int32_t k = 0; k < in; ++k) {
                largest = row[k] > largest ? row[k] : largest;
            }
        }
        aasrouting.portalmaxtraveltimes[p] = largest;
    }
    return true;
}

// The stretch of a link whose areas it passes, or false for kinds that pass none.
bool crossedStretch(const aas_reachability_t& reach, float3_t& start, float3_t& end) {
    // The three cases differ in where the height changes. A barrier or water jump rises at its
    // start: from (0,0,0) to (64,0,40) the stretch is (0,0,0) to (0,0,40). A walk off a ledge
    // falls at its end: from (0,0,200) to (48,0,0) it is (48,0,200) to (48,0,0). A grapple runs
    // straight between the two.
    switch (reach.traveltype & TRAVELKIND_MASK) {
    case TRAVELKIND_BARRIERJUMP:
    case TRAVELKIND_WATERJUMP:
        start = reach.start;
        end = reach.start;
        end[2] = reach.end[2];
        return true;
    case TRAVELKIND_WALKOFFLEDGE:
        start = reach.end;
        start[2] = reach.start[2];
        end = reach.end;
        return true;
    case TRAVELKIND_GRAPPLE:
        start = reach.start;
        end = reach.end;
        return true;
    default: return false;
    }
}

bool buildCrossedAreas() {
    const std::int32_t count = aasworld.reachability.count;
    aasrouting.crossedfirst = allocTable<std::int32_t>(count);
    aasrouting.crossedcount = allocTable<std::int32_t>(count);
    if (aasrouting.crossedfirst == nullptr || aasrouting.crossedcount == nullptr) {
        return false;
    }
    float3_t start;
    float3_t end;
    // The first pass only counts the links with a stretch, to size the table. The second gives
    // each of them a block of AAS_MAX_CROSSED_AREAS entries, however few areas the trace finds.
    // Other links keep a count of 0 and so report no crossed areas.
    std::int64_t stretches = 0;
    for (std::int32_t i = 1; i < count; ++i) {
        stretches += crossedStretch(aasworld.reachability[i], start, end) ? 1 : 0;
    }
    aasrouting.crossed = allocTable<std::int32_t>(stretches * AAS_MAX_CROSSED_AREAS);
    if (aasrouting.crossed == nullptr) {
        return false;
    }
    std::int32_t next = 0;
    for (std::int32_t i = 1; i < count; ++i) {
        if (crossedStretch(aasworld.reachability[i], start, end)) {
            aasrouting.crossedfirst[i] = next;
            aasrouting.crossedcount[i] =
                AAS_TraceAreas(&start, &end, aasrouting.crossed + next, nullptr, AAS_MAX_CROSSED_AREAS);
            next += AAS_MAX_CROSSED_AREAS;
        }
    }
    return true;
}

} // namespace

bool AAS_InitRoutingTables() {
    // Comes before the loaded test, so a call without a world still clears the tables of the
    // previous one. It also resets ready, which the build steps rely on.
    AAS_FreeRoutingTables();
    if (aasworld.loaded == 0) {
        return false;
    }
    // The chain stops at the first failure, so no later step reads a table that could not be
    // allocated.
    const bool built = buildTravelFlags() && buildUpdateQueues() && buildIncomingReachabilities() &&
                       buildCacheTables() && buildInAreaTravelTimes() && buildPortalMaxTravelTimes() &&
                       buildCrossedAreas();
    if (!built) {
        BotLib_Print(BLPRINT_ERROR, "no memory for the routing tables\n");
        AAS_FreeRoutingTables();
        return false;
    }
    // The setting is in kilobytes: the default of 4096 is stored as 4194304 bytes.
    aasrouting.maxroutingcache = static_cast<std::int32_t>(BotLibVar_ValueDefault("max_routingcache", "4096")) * 1024;
    // Set last, so the lookups never use a half-built set of tables.
    aasrouting.ready = true;
    return true;
}

void AAS_FreeRoutingTables() {
    // The caches go first, while the tables that hold their list heads still exist.
    AAS_FreeAllRouteCaches();
    freeTable(aasrouting.areatravelflags);
    freeTable(aasrouting.reachtravelflags);
    freeTable(aasrouting.incomingfirst);
    freeTable(aasrouting.incoming);
    freeTable(aasrouting.timesfirst);
    freeTable(aasrouting.rowlength);
    freeTable(aasrouting.areatimes);
    freeTable(aasrouting.portalmaxtraveltimes);
    freeTable(aasrouting.crossedfirst);
    freeTable(aasrouting.crossedcount);
    freeTable(aasrouting.crossed);
    freeTable(aasrouting.clustercachefirst);
    freeTable(aasrouting.clustercache);
    freeTable(aasrouting.portalcache);
    freeTable(aasrouting.clusterqueue);
    freeTable(aasrouting.portalqueue);
    // Also resets what is not a pointer: ready, the offsets, the head counts, the fill counters
    // and the byte total.
    aasrouting = aasRouting_t{};
}

bool AAS_RoutingReady() {
    return aasrouting.ready;
}

// Distance times a factor for how the area is moved through: 0.33 normally, 1 in liquid, 1.3 where
// the normal presence does not fit. Liquid is tested first and wins over the presence. A distance
// of 101 gives 33, 101 or 131, with the fraction cut off.
std::int32_t AAS_InAreaTravelTime(std::int32_t areanum, const float3_t& start, const float3_t& end) {
    const float distance = Vec3_Length(end - start);
    const aas_area_settings_t& s = settingsOf(areanum);
    float factor = 0.33f;
    if ((s.areaflags & AREAFLAG_LIQUID) != 0) {
        factor = 1.0f;
    } else if ((s.presencetype & PRESENCEKIND_NORMAL) == 0) {
        factor = 1.3f;
    }
    const float time = distance * factor;
    // Written as a negation so that a time that is not a number also gets the maximum. It has to
    // come before the conversion, which is undefined for values an integer cannot hold.
    if (!(time < static_cast<float>(AAS_MAX_TRAVELTIME))) {
        return AAS_MAX_TRAVELTIME;
    }
    const auto truncated = static_cast<std::int32_t>(time);
    // At least 1, because a time of 0 stands for unreachable in the route caches.
    return truncated < 1 ? 1 : truncated;
}

std::int32_t AAS_TravelFlagOfType(std::int32_t traveltype) {
    const std::int32_t kind = traveltype & TRAVELKIND_MASK;
    if (kind < 0 || kind >= 32) {
        return TRAVELFLAG_INVALID;
    }
    return aasrouting.ready ? aasrouting.travelflagfortype[kind] : kTravelFlagOfKind[kind];
}

std::int32_t AAS_AreaTravelFlagSet(std::int32_t areanum) {
    if (areanum <= 0 || areanum >= aasworld.areas.count) {
        return 0;
    }
    // Once the tables are ready the stored flags answer, so a later change to an area's contents
    // does not show here until its entry is updated. Before that they are worked out from the
    // settings on each call.
    return aasrouting.ready ? aasrouting.areatravelflags[areanum] : areaTravelFlags(settingsOf(areanum));
}

// The cluster is not verified: an ordinary area gives its one index whatever is asked, and a
// portal gives its back index for any cluster but its front one. Callers must pass a cluster the
// area belongs to; AAS_SourceIndexInCluster is the variant that checks.
std::int32_t AAS_IndexInCluster(std::int32_t cluster, std::int32_t areanum) {
    const std::int32_t own = settingsOf(areanum).cluster;
    if (own >= 0) {
        return settingsOf(areanum).clusterareanum;
    }
    const aas_portal_t& portal = aasworld.portals[-own];
    return portal.clusterareanum[portal.frontcluster == cluster ? 0 : 1];
}

// A negative cluster number names a portal: -3 is portal 3. If that joins front cluster 2 and back
// cluster 5, asking for 2 gives its first index, 5 its second, and 4 gives -1. An area with
// cluster 0 belongs to none.
std::int32_t AAS_SourceIndexInCluster(std::int32_t cluster, std::int32_t areanum) {
    const std::int32_t own = settingsOf(areanum).cluster;
    if (own > 0) {
        return own == cluster ? settingsOf(areanum).clusterareanum : -1;
    }
    if (own == 0) {
        return -1;
    }
    const aas_portal_t& portal = aasworld.portals[-own];
    if (portal.frontcluster == cluster) {
        return portal.clusterareanum[0];
    }
    return portal.backcluster == cluster ? portal.clusterareanum[1] : -1;
}

// The span points into the routing tables, so it must not be kept past AAS_FreeRoutingTables.
std::span<const std::int32_t> AAS_ReachabilityCrossedAreas(std::int32_t reachnum) {
    if (!aasrouting.ready || reachnum <= 0 || reachnum >= aasworld.reachability.count) {
        return {};
    }
    return {aasrouting.crossed + aasrouting.crossedfirst[reachnum],
            static_cast<std::size_t>(aasrouting.crossedcount[reachnum])};
}

// Steps through an area's links: pass 0 to start, then the last result, until 0 comes back. With
// first link 40 and three links the calls give 40, 41, 42 and 0. It covers all of the area's
// links, including those beyond the routing limit.
std::int32_t AAS_NextAreaReachability(std::int32_t areanum, std::int32_t reachnum) {
    if (aasworld.initialised == 0) {
        return 0;
    }
    if (areanum <= 0 || areanum >= aasworld.areas.count) {
        BotLib_Print(BLPRINT_ERROR, "AAS_NextAreaReachability: areanum %d out of range\n", areanum);
        return 0;
    }
    const aas_area_settings_t& s = settingsOf(areanum);
    if (s.numreachableareas <= 0) {
        return 0; // "first" would be another area's link
    }
    if (reachnum == 0) {
        return s.firstreachablearea;
    }
    if (reachnum < s.firstreachablearea) {
        BotLib_Print(BLPRINT_FATAL, "AAS_NextAreaReachability: reachnum < settings->firstreachableara");
        return 0;
    }
    const std::int32_t next = reachnum + 1;
    return next < s.firstreachablearea + s.numreachableareas ? next : 0;
}

// Continues after reachnum, and any value of 0 or less starts at link 1. An elevator link holds
// the model number in the whole of facenum, a bobbing mover only in the low 16 bits: 0x00030007
// matches model 7.
std::int32_t AAS_NextMoverReachability(std::int32_t reachnum, std::int32_t modelnum) {
    for (std::int32_t i = reachnum <= 0 ? 1 : reachnum + 1; i < aasworld.reachability.count; ++i) {
        const aas_reachability_t& reach = aasworld.reachability[i];
        const std::int32_t kind = reach.traveltype & TRAVELKIND_MASK;
        if ((kind == TRAVELKIND_ELEVATOR && reach.facenum == modelnum) ||
            (kind == TRAVELKIND_FUNCBOB && (reach.facenum & 0xFFFF) == modelnum)) {
            return i;
        }
    }
    return 0;
}

void AAS_CopyReachability(std::int32_t reachnum, aas_reachability_t* reach) {
    if (reach == nullptr) {
        return;
    }
    // An invalid number gives a cleared record, so the caller never reads leftovers. Link 0 counts
    // as valid here and is copied like the others.
    if (aasworld.initialised == 0 || reachnum < 0 || reachnum >= aasworld.reachability.count) {
        *reach = aas_reachability_t{};
        return;
    }
    *reach = aasworld.reachability[reachnum];
}

// The figures start again from zero whenever the routing tables are freed or rebuilt.
void AAS_PrintRouteCacheStats() {
    BotLib_Print(BLPRINT_MESSAGE, "%d area cache updates\n", aasrouting.clustercachefills);
    BotLib_Print(BLPRINT_MESSAGE, "%d portal cache updates\n", aasrouting.portalcachefills);
    BotLib_Print(BLPRINT_MESSAGE, "%d bytes routing cache\n", aasrouting.cachebytes);
}
