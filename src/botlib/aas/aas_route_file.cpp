// The route cache file "maps/<map>.rcd": every live cache of a world, saved so that a later load of the
// same world starts with them. The file is checked against the loaded world record by record before any of
// it is used; a file that does not fit is ignored and the caches fill on demand.
#include <cstdio>
#include <cstring>

#include "botlib/aas/aas_file.h"
#include "botlib/aas/aas_route_local.h"
#include "botlib/botlib_local.h"

namespace {

// Turns the live route caches into a byte stream and back. Writing counts the caches for the
// header, then walks the same lists in the same order to put out the records, portal caches before
// cluster caches. Reading takes the whole file into memory, compares its header with one built
// from the loaded world and cuts records out through a bounded reader. The caches read wait on a
// private chain and reach AAS_LinkRouteCache only once the last record has passed. Both directions
// need the routing tables, which supply the lists and the cluster indexes.
constexpr std::int32_t kRouteCacheIdent = 0x4352454d; // "MERC"
// The reader accepts exactly this number, so a change to the record layout needs a new one.
constexpr std::int32_t kRouteCacheVersion = 2;
constexpr std::int32_t kHeaderBytes = 32;

// The file's header: all int32, little-endian.
struct route_cache_file_header_t {
    std::int32_t ident;
    std::int32_t version;
    std::int32_t numareas;
    std::int32_t numclusters;
    std::int32_t areacrc;
    std::int32_t clustercrc;
    // The first numportalcache records are read as portal caches and the following numareacache as
    // cluster caches, so the file order must match these counts.
    std::int32_t numportalcache;
    std::int32_t numareacache;
};
// Reading and writing address the fields as eight 4-byte words by fixed offsets.
static_assert(sizeof(route_cache_file_header_t) == kHeaderBytes);

// Shifts the value out low byte first, so the file does not depend on the machine's byte order:
// 258 becomes 2, 1, 0, 0.
void putInt(std::uint8_t* at, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}
// Stores the bit pattern, so the float comes back exactly.
void putFloat(std::uint8_t* at, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    putInt(at, static_cast<std::int32_t>(bits));
}
std::int32_t getInt(const std::uint8_t* at) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        // Widened to unsigned before the shift, since a byte of 0x80 or more moved up by 24 does
        // not fit a signed int.
        bits |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    }
    return static_cast<std::int32_t>(bits);
}
float getFloat(const std::uint8_t* at) {
    const auto bits = static_cast<std::uint32_t>(getInt(at));
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool routeCachePath(char (&path)[64]) {
    const int written = std::snprintf(path, sizeof(path), "maps/%s.rcd", aasworld.mapname);
    // A cut-off name counts as failure. "maps/" and ".rcd" take 9 of the 63 usable characters, so
    // map names up to 54 characters fit.
    return written > 0 && written < static_cast<int>(sizeof(path));
}

// The two cache counts stay 0: the writer adds them, and the reader does not compare them. The
// checksums run over the arrays as they lie in memory, so a changed struct layout also makes older
// files mismatch.
route_cache_file_header_t worldHeader() {
    route_cache_file_header_t header{};
    header.ident = kRouteCacheIdent;
    header.version = kRouteCacheVersion;
    header.numareas = aasworld.areas.count;
    header.numclusters = aasworld.clusters.count;
    header.areacrc = BotCrc16(reinterpret_cast<const std::uint8_t*>(aasworld.areas.data),
                              aasworld.areas.count * static_cast<std::int32_t>(sizeof(aas_area_t)));
    header.clustercrc = BotCrc16(reinterpret_cast<const std::uint8_t*>(aasworld.clusters.data),
                                 aasworld.clusters.count * static_cast<std::int32_t>(sizeof(aas_cluster_t)));
    return header;
}

// ---- writing ----

struct writer_t {
    fshandle_t handle;
    // Stays set after the first short write and turns later writes into no-ops, so the caller
    // needs to test it only once, at the end.
    bool failed = false;
    // Counts cache records only, without the file header.
    std::int32_t bytes = 0;

    void write(const void* data, std::int32_t length) {
        if (!failed && botlibGlobals.services.FS_Write(data, length, handle) != length) {
            failed = true;
        }
    }
};

// The record as the file holds it: the head, zeros where memory keeps its links, the times at 60 and the
// link bytes at 64 + 2n.
void writeRecord(writer_t& out, const aas_route_cache_t& cache) {
    // Cleared first, so every byte not set below, including the gap written after the times, goes
    // out as 0.
    std::uint8_t head[ROUTECACHE_HEAD_BYTES] = {};
    head[0] = cache.kind;
    putFloat(head + 4, cache.time);
    putInt(head + 8, cache.size);
    putInt(head + 12, cache.cluster);
    putInt(head + 16, cache.areanum);
    for (int i = 0; i < 3; ++i) {
        putFloat(head + 20 + 4 * i, cache.origin[i]);
    }
    putFloat(head + 32, cache.starttraveltime);
    putInt(head + 36, cache.travelflags);
    out.write(head, ROUTECACHE_TIMES_OFFSET);
    for (std::int32_t i = 0; i < cache.count; ++i) {
        const std::uint8_t time[2] = {static_cast<std::uint8_t>(cache.traveltimes[i]),
                                      static_cast<std::uint8_t>(cache.traveltimes[i] >> 8)};
        out.write(time, 2);
    }
    // The rest of the head follows the times, which puts the links at 64 + 2n. For 10 entries that
    // is 60 + 20 + 4 + 10 = 94 bytes, equal to cache.size.
    out.write(head + ROUTECACHE_TIMES_OFFSET, ROUTECACHE_HEAD_BYTES - ROUTECACHE_TIMES_OFFSET);
    if (cache.count > 0) {
        out.write(cache.reachabilities, cache.count);
    }
    out.bytes += cache.size;
}

// Runs once to count and once to write, so the lists must not change in between.
template <class Visit>
void forEachPortalCache(Visit visit) {
    for (std::int32_t area = 0; area < aasworld.areas.count; ++area) {
        for (const aas_route_cache_t* cache = aasrouting.portalcache[area]; cache != nullptr; cache = cache->next) {
            visit(*cache);
        }
    }
}

template <class Visit>
void forEachClusterCache(Visit visit) {
    for (std::int32_t c = 0; c < aasworld.clusters.count; ++c) {
        // clustercachefirst has one entry more than there are clusters, so the slots of the last
        // cluster also end at a next start.
        for (std::int32_t i = aasrouting.clustercachefirst[c]; i < aasrouting.clustercachefirst[c + 1]; ++i) {
            for (const aas_route_cache_t* cache = aasrouting.clustercache[i]; cache != nullptr; cache = cache->next) {
                visit(*cache);
            }
        }
    }
}

// ---- reading ----

// A bounded view of the file's bytes.
struct reader_t {
    const std::uint8_t* data;
    std::int32_t length;
    std::int32_t at = 0;

    const std::uint8_t* take(std::int32_t bytes) {
        // Compared with what is left instead of adding to at, which could overflow. With 100 bytes
        // and at 90, take(20) gives null and moves nothing, while take(10) gives the last ten.
        if (bytes < 0 || bytes > length - at) {
            return nullptr;
        }
        const std::uint8_t* start = data + at;
        at += bytes;
        return start;
    }
};

// The area behind each cluster area index, so a cache's link bytes can be checked against the links of the
// area they belong to.
std::int32_t* indexAreas() {
    // The entry behind the last cluster is the total number of slots.
    const std::int32_t heads = aasrouting.clustercachefirst[aasworld.clusters.count];
    // Asks for at least one entry, so null means only that memory ran out. The caller frees the
    // array.
    auto* areas = static_cast<std::int32_t*>(BotMem_ZoneAllocCleared((heads > 0 ? heads : 1) * 4));
    if (areas == nullptr) {
        return nullptr;
    }
    for (std::int32_t area = 1; area < aasworld.areas.count; ++area) {
        const std::int32_t cluster = aasworld.areasettings[area].cluster;
        if (cluster > 0) {
            areas[aasrouting.clustercachefirst[cluster] + aasworld.areasettings[area].clusterareanum] = area;
        } else if (cluster < 0) {
            const aas_portal_t& portal = aasworld.portals[-cluster];
            // A portal area has an index in each of its two clusters and is entered under both.
            areas[aasrouting.clustercachefirst[portal.frontcluster] + portal.clusterareanum[0]] = area;
            areas[aasrouting.clustercachefirst[portal.backcluster] + portal.clusterareanum[1]] = area;
        }
    }
    return areas;
}

// The cluster a portal cache of this goal must name.
std::int32_t portalCacheCluster(std::int32_t goal) {
    const std::int32_t cluster = aasworld.areasettings[goal].cluster;
    // Portal goals use the front cluster, as their caches are found by goal and flags alone. A
    // goal with cluster 0 gets 0 back, which the record check refuses.
    return cluster >= 0 ? cluster : aasworld.portals[-cluster].frontcluster;
}

// One record, checked against the world; null when it does not fit (nothing is kept of it).
aas_route_cache_t* AAS_ReadRouteCacheRecord(reader_t& in, std::uint8_t kind, const std::int32_t* areaOfIndex) {
    const std::uint8_t* head = in.take(ROUTECACHE_TIMES_OFFSET);
    if (head == nullptr || head[0] != kind) {
        return nullptr;
    }
    const std::int32_t size = getInt(head + 8);
    const std::int32_t cluster = getInt(head + 12);
    const std::int32_t goal = getInt(head + 16);
    // The goal must be in range before it is used to index the area settings below.
    if (goal <= 0 || goal >= aasworld.areas.count) {
        return nullptr;
    }
    std::int32_t count = 0;
    if (kind == ROUTECACHE_PORTAL) {
        if (cluster != portalCacheCluster(goal) || cluster <= 0) {
            return nullptr;
        }
        // The entry count comes from the world, not from the file; the stored size only has to
        // agree with it.
        count = aasworld.portals.count;
    } else {
        // The cluster range is tested first because the index lookup and the count below rely on a
        // valid cluster.
        if (cluster <= 0 || cluster >= aasworld.clusters.count || AAS_SourceIndexInCluster(cluster, goal) < 0) {
            return nullptr;
        }
        count = aasworld.clusters[cluster].numreachabilityareas;
    }
    if (size != ROUTECACHE_HEAD_BYTES + 3 * count) {
        return nullptr;
    }
    // The three parts are taken in file order and tested together before any of them is read.
    const std::uint8_t* times = in.take(2 * count);
    const std::uint8_t* gap = in.take(ROUTECACHE_HEAD_BYTES - ROUTECACHE_TIMES_OFFSET);
    const std::uint8_t* links = in.take(count);
    if (times == nullptr || gap == nullptr || links == nullptr) {
        return nullptr;
    }
    // Portal caches are left out, because their fill sets no link bytes.
    if (kind == ROUTECACHE_CLUSTER) {
        const std::int32_t* areas = areaOfIndex + aasrouting.clustercachefirst[cluster];
        for (std::int32_t i = 0; i < count; ++i) {
            // A time of 0 means unreachable, and then the link byte has no meaning and is not
            // checked.
            const bool used = times[2 * i] != 0 || times[2 * i + 1] != 0;
            const std::int32_t links_of_area = aasworld.areasettings[areas[i]].numreachableareas;
            // The link must be one of the area's routed links: an area with 3 links allows 0 to 2,
            // one with 200 allows 0 to 127.
            if (used && links[i] >= (links_of_area < AAS_MAX_ROUTED_REACHABILITIES ? links_of_area
                                                                                   : AAS_MAX_ROUTED_REACHABILITIES)) {
                return nullptr;
            }
        }
    }
    // Allocated only after all checks, so none of the refusals above has anything to free.
    aas_route_cache_t* cache = AAS_AllocRouteCache(count);
    if (cache == nullptr) {
        return nullptr;
    }
    cache->kind = kind;
    // Carried over as saved; the recency order comes from the order of linking, not from this
    // value.
    cache->time = getFloat(head + 4);
    cache->cluster = cluster;
    cache->areanum = goal;
    for (int i = 0; i < 3; ++i) {
        cache->origin[i] = getFloat(head + 20 + 4 * i);
    }
    cache->starttraveltime = getFloat(head + 32);
    cache->travelflags = getInt(head + 36);
    for (std::int32_t i = 0; i < count; ++i) {
        cache->traveltimes[i] = static_cast<std::uint16_t>(times[2 * i] | (times[2 * i + 1] << 8));
    }
    if (count > 0) {
        std::memcpy(cache->reachabilities, links, static_cast<std::size_t>(count));
    }
    return cache;
}

// Checks the whole file and keeps its caches only when every record fits.
bool loadRecords(reader_t& in, std::int32_t portalCaches, std::int32_t clusterCaches) {
    std::int32_t* areaOfIndex = indexAreas();
    if (areaOfIndex == nullptr || portalCaches < 0 || clusterCaches < 0) {
        BotMem_Free(areaOfIndex);
        return false;
    }
    aas_route_cache_t* loaded = nullptr; // chained through next until all are read
    bool ok = true;
    // Added in 64 bits, as two large counts from the file could overflow 32.
    const std::int64_t total = static_cast<std::int64_t>(portalCaches) + clusterCaches;
    // The counts size no allocation. One that is too high just ends the loop at the first record
    // the file cannot supply.
    for (std::int64_t i = 0; i < total && ok; ++i) {
        aas_route_cache_t* cache =
            AAS_ReadRouteCacheRecord(in, i < portalCaches ? ROUTECACHE_PORTAL : ROUTECACHE_CLUSTER, areaOfIndex);
        if (cache == nullptr) {
            ok = false;
            break;
        }
        cache->next = loaded;
        loaded = cache;
    }
    BotMem_Free(areaOfIndex);
    // link in file order: the chain runs newest read first, so reverse it
    aas_route_cache_t* ordered = nullptr;
    // Records A, B, C were chained as C, B, A; this turns them back, so the last record in the
    // file ends up as the newest.
    while (loaded != nullptr) {
        aas_route_cache_t* next = loaded->next;
        loaded->next = ordered;
        ordered = loaded;
        loaded = next;
    }
    while (ordered != nullptr) {
        // Read before linking, because AAS_LinkRouteCache overwrites next with the goal list's
        // head.
        aas_route_cache_t* next = ordered->next;
        if (ok) {
            AAS_LinkRouteCache(ordered);
        } else {
            // These caches never reached a list or the byte total, so a plain free is enough.
            BotMem_Free(ordered);
        }
        ordered = next;
    }
    return ok;
}

} // namespace

bool AAS_WriteRouteCacheFile() {
    if (aasworld.initialised == 0 || !aasrouting.ready) {
        return false;
    }
    route_cache_file_header_t header = worldHeader();
    // Counted ahead of the writing, since the header stands before the records.
    forEachPortalCache([&](const aas_route_cache_t&) { ++header.numportalcache; });
    forEachClusterCache([&](const aas_route_cache_t&) { ++header.numareacache; });
    char path[64];
    if (!routeCachePath(path)) {
        AAS_Fatal("Unable to open file: maps/%s.rcd\n", aasworld.mapname);
        return false;
    }
    writer_t out{};
    out.handle = BotFile_OpenForReplace(path);
    if (out.handle == 0) {
        AAS_Fatal("Unable to open file: %s\n", path);
        return false;
    }
    std::uint8_t head[kHeaderBytes];
    // The order is that of the header's fields, and the reader's offsets depend on it: numareas is
    // word 2, at byte 8.
    const std::int32_t words[8] = {header.ident,   header.version,    header.numareas,       header.numclusters,
                                   header.areacrc, header.clustercrc, header.numportalcache, header.numareacache};
    for (int i = 0; i < 8; ++i) {
        putInt(head + 4 * i, words[i]);
    }
    out.write(head, kHeaderBytes);
    forEachPortalCache([&](const aas_route_cache_t& cache) { writeRecord(out, cache); });
    forEachClusterCache([&](const aas_route_cache_t& cache) { writeRecord(out, cache); });
    // Closing can report a failure too, so success is declared only after it.
    if (!BotFile_CloseWritten(out.handle)) {
        out.failed = true;
    }
    if (out.failed) {
        BotLib_Print(BLPRINT_ERROR, "couldn't write %s\n", path);
        return false;
    }
    BotLib_Print(BLPRINT_MESSAGE, "\nroute cache written to %s\n", path);
    BotLib_Print(BLPRINT_MESSAGE, "written %d bytes of routing cache\n", out.bytes);
    return true;
}

std::int32_t AAS_ReadRouteCacheFile() {
    if (!aasrouting.ready) {
        return 0;
    }
    char path[64];
    if (!routeCachePath(path)) {
        return 0;
    }
    fshandle_t handle = 0;
    const std::int32_t length = botlibGlobals.services.FSH_FOpenFile(path, &handle, FSM_READ);
    if (handle == 0) {
        return 0;
    }
    // An empty file gets no buffer. It passes the read check below and is then refused for having
    // no header.
    auto* bytes = length > 0 ? static_cast<std::uint8_t*>(BotMem_ZoneAlloc(length)) : nullptr;
    const bool complete = bytes != nullptr && botlibGlobals.services.FS_ReadStreamed(bytes, length, handle) == length;
    // Closed before any result is looked at, so the returns below need not do it.
    botlibGlobals.services.FS_CloseHandle(handle);
    if (length > 0 && !complete) {
        BotLib_Print(BLPRINT_WARNING, "couldn't read %s\n", path);
        BotMem_Free(bytes);
        return 0;
    }
    reader_t in{bytes, complete ? length : 0};
    const std::uint8_t* head = in.take(kHeaderBytes);
    std::int32_t loaded = 0;
    if (head == nullptr || getInt(head) != kRouteCacheIdent) {
        // too short to hold a header, or another kind of file
        AAS_Fatal("%s is not a route cache dump\n", path);
    } else if (getInt(head + 4) != kRouteCacheVersion) {
        AAS_Fatal("route cache dump has wrong version %d, should be %d", getInt(head + 4), kRouteCacheVersion);
    } else {
        const route_cache_file_header_t world = worldHeader();
        // A file for another world is passed over without a message; only one whose header fits
        // but whose records do not gets the warning.
        const bool sameWorld = getInt(head + 8) == world.numareas && getInt(head + 12) == world.numclusters &&
                               getInt(head + 16) == world.areacrc && getInt(head + 20) == world.clustercrc;
        if (sameWorld && loadRecords(in, getInt(head + 24), getInt(head + 28))) {
            loaded = 1;
        } else if (sameWorld) {
            BotLib_Print(BLPRINT_WARNING, "%s does not fit the loaded world, ignored\n", path);
        }
    }
    // The caches hold their own copies of the times and links, so the buffer can go even after a
    // successful load.
    BotMem_Free(bytes);
    return loaded;
}
