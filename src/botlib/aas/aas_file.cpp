#include "botlib/aas/aas_file.h"

#include <array>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "botlib/botlib_local.h"
#include "botlib/libvar.h"
#include "core/strings/strings.h"

aas_world_t aasworld;

namespace {

// The version 5 header scramble: byte i is XORed with the low byte of i times this odd constant.
constexpr std::uint32_t kHeaderScrambleMultiplier = 119;

constexpr std::int32_t kRecordSizes[AAS_LUMPS] = {32, 12, 20, 8, 4, 24, 4, 48, 28, 44, 12, 20, 4, 16};

// The lump arrays of the world in file order, as untyped views.
struct lumpView {
    void** data;
    std::int32_t* count;
};

std::array<lumpView, AAS_LUMPS> worldLumps() {
    auto view = [](auto& lump) { return lumpView{reinterpret_cast<void**>(&lump.data), &lump.count}; };
    aas_world_t& w = aasworld;
    return {view(w.bboxes), view(w.vertexes),  view(w.planes),      view(w.edges),        view(w.edgeindex),
            view(w.faces),  view(w.faceindex), view(w.areas),       view(w.areasettings), view(w.reachability),
            view(w.nodes),  view(w.portals),   view(w.portalindex), view(w.clusters)};
}

bool inRange(std::int32_t value, std::int32_t count) {
    return value >= 0 && value < count;
}

// first .. first + number - 1 lies inside 0 .. count - 1 (an empty run anywhere up to count).
bool runInRange(std::int32_t first, std::int32_t number, std::int32_t count) {
    return first >= 0 && number >= 0 && first <= count && number <= count - first;
}

std::int32_t absolute(std::int32_t value) {
    return value < 0 ? -value : value;
}

// ---- checking a loaded world: every index the queries follow must land inside its table ----

bool checkGeometry(const char*& what) {
    const aas_world_t& w = aasworld;
    if (w.planes.count % 2 != 0) {
        return what = "odd plane count", false;
    }
    for (std::int32_t i = 0; i < w.planes.count; i += 2) {
        const aas_plane_t& a = w.planes[i];
        const aas_plane_t& b = w.planes[i + 1];
        if (a.normal[0] != -b.normal[0] || a.normal[1] != -b.normal[1] || a.normal[2] != -b.normal[2] ||
            a.dist != -b.dist) {
            return what = "planes not in opposite pairs", false;
        }
    }
    // The placeholder edge 0 may name vertex 0 of a world without vertexes (an optimised one keeps none); it
    // is checked only when the edge index uses it.
    auto edgeValid = [&](std::int32_t i) {
        return inRange(w.edges[i].v[0], w.vertexes.count) && inRange(w.edges[i].v[1], w.vertexes.count);
    };
    for (std::int32_t i = 1; i < w.edges.count; ++i) {
        if (!edgeValid(i)) {
            return what = "edge vertex", false;
        }
    }
    for (std::int32_t i = 0; i < w.edgeindex.count; ++i) {
        if (w.edgeindex[i] == INT32_MIN || !inRange(absolute(w.edgeindex[i]), w.edges.count) ||
            (w.edgeindex[i] == 0 && !edgeValid(0))) {
            return what = "edge index", false;
        }
    }
    // Every face lists its own edges and every area its own faces, so the runs add up to at most their
    // tables: runs that overlap could make one area or face stand for a table many times over.
    std::int64_t listed = 0;
    for (std::int32_t i = 0; i < w.faces.count; ++i) {
        const aas_face_t& f = w.faces[i];
        if (!inRange(f.planenum, w.planes.count) || !runInRange(f.firstedge, f.numedges, w.edgeindex.count) ||
            !inRange(f.frontarea, w.areas.count) || !inRange(f.backarea, w.areas.count)) {
            return what = "face", false;
        }
        listed += f.numedges;
    }
    if (listed > w.edgeindex.count) {
        return what = "faces sharing edges of the edge index", false;
    }
    for (std::int32_t i = 0; i < w.faceindex.count; ++i) {
        if (w.faceindex[i] == INT32_MIN || !inRange(absolute(w.faceindex[i]), w.faces.count)) {
            return what = "face index", false;
        }
    }
    listed = 0;
    for (std::int32_t i = 0; i < w.areas.count; ++i) {
        if (!runInRange(w.areas[i].firstface, w.areas[i].numfaces, w.faceindex.count)) {
            return what = "area faces", false;
        }
        listed += w.areas[i].numfaces;
    }
    if (listed > w.faceindex.count) {
        return what = "areas sharing faces of the face index", false;
    }
    return true;
}

bool checkReachabilities(const char*& what) {
    const aas_world_t& w = aasworld;
    if (w.areasettings.count != w.areas.count) {
        return what = "area settings count", false;
    }
    std::int64_t listed = 0;
    for (std::int32_t i = 0; i < w.areasettings.count; ++i) {
        const aas_area_settings_t& s = w.areasettings[i];
        if (!runInRange(s.firstreachablearea, s.numreachableareas, w.reachability.count)) {
            return what = "area reachabilities", false;
        }
        listed += s.numreachableareas;
    }
    if (listed > w.reachability.count) {
        return what = "areas sharing reachabilities", false;
    }
    for (std::int32_t i = 0; i < w.reachability.count; ++i) {
        const aas_reachability_t& r = w.reachability[i];
        if (!inRange(r.areanum, w.areas.count)) {
            return what = "reachability area", false;
        }
        // elevators, jump pads and bobbing platforms keep other values in the face and edge fields; walks,
        // drops and grapples keep face and edge numbers signed, as the index lists do
        const std::int32_t kind = r.traveltype & TRAVELKIND_MASK;
        if (kind != TRAVELKIND_ELEVATOR && kind != TRAVELKIND_JUMPPAD && kind != TRAVELKIND_FUNCBOB &&
            (r.facenum == INT32_MIN || r.edgenum == INT32_MIN || !inRange(absolute(r.facenum), w.faces.count) ||
             !inRange(absolute(r.edgenum), w.edges.count))) {
            return what = "reachability face or edge", false;
        }
    }
    return true;
}

// Node 1 is the root; every child is a node, an area or solid, and no node is reached twice (so the tree walk
// ends).
bool checkNodes(const char*& what) {
    const aas_world_t& w = aasworld;
    if (w.nodes.count < 2) {
        return what = "no root node", false;
    }
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(w.nodes.count), 0);
    std::vector<std::int32_t> stack{1};
    while (!stack.empty()) {
        const std::int32_t n = stack.back();
        stack.pop_back();
        if (seen[static_cast<std::size_t>(n)] != 0) {
            return what = "node reached twice", false;
        }
        seen[static_cast<std::size_t>(n)] = 1;
        const aas_node_t& node = w.nodes[n];
        if (!inRange(node.planenum, w.planes.count)) {
            return what = "node plane", false;
        }
        for (const std::int32_t child : node.children) {
            if (child > 0) {
                if (child >= w.nodes.count) {
                    return what = "node child", false;
                }
                stack.push_back(child);
            } else if (child < 0 && (child == INT32_MIN || -child >= w.areas.count)) {
                return what = "node area", false;
            }
        }
    }
    return true;
}

// The clusters as stored: routing indexes its caches by each area's place inside its cluster, so every area
// and portal side of a cluster needs a place of its own below the cluster's count, and an area and the portal
// it stands for must name each other. Places left over are harmless (no area routes through them).
bool checkClusterPlaces(const char*& what) {
    const aas_world_t& w = aasworld;
    // the first place of each cluster in one table of all of them; the counts may not exceed what can be
    // assigned (every area once, every portal twice), so the table and the route caches stay small
    const std::int64_t assignable =
        static_cast<std::int64_t>(w.areas.count) + 2 * static_cast<std::int64_t>(w.portals.count);
    std::vector<std::int64_t> first(static_cast<std::size_t>(w.clusters.count) + 1, 0);
    for (std::int32_t c = 1; c < w.clusters.count; ++c) {
        first[static_cast<std::size_t>(c) + 1] = first[static_cast<std::size_t>(c)] + w.clusters[c].numareas;
        if (first[static_cast<std::size_t>(c) + 1] > assignable) {
            return what = "cluster area count", false;
        }
    }
    std::vector<std::uint8_t> taken(static_cast<std::size_t>(first.back()), 0);
    auto take = [&](std::int32_t cluster, std::int32_t place) {
        if (cluster <= 0 || cluster >= w.clusters.count || !inRange(place, w.clusters[cluster].numareas)) {
            return false;
        }
        std::uint8_t& slot = taken[static_cast<std::size_t>(first[static_cast<std::size_t>(cluster)] + place)];
        const bool free = slot == 0;
        slot = 1;
        return free;
    };
    for (std::int32_t area = 1; area < w.areasettings.count; ++area) {
        const aas_area_settings_t& s = w.areasettings[area];
        if (s.cluster > 0 && !take(s.cluster, s.clusterareanum)) {
            return what = "area index in its cluster", false;
        }
        if (s.cluster < 0 && w.portals[-s.cluster].areanum != area) {
            return what = "portal area", false;
        }
    }
    for (std::int32_t p = 1; p < w.portals.count; ++p) {
        const aas_portal_t& portal = w.portals[p];
        if (portal.areanum <= 0 || w.areasettings[portal.areanum].cluster != -p ||
            portal.frontcluster == portal.backcluster) {
            return what = "portal area", false;
        }
        if (!take(portal.frontcluster, portal.clusterareanum[0]) ||
            !take(portal.backcluster, portal.clusterareanum[1])) {
            return what = "portal index in its cluster", false;
        }
    }
    // a cluster's portals must border it: routing takes their places inside it
    for (std::int32_t c = 1; c < w.clusters.count; ++c) {
        const aas_cluster_t& cluster = w.clusters[c];
        for (std::int32_t i = 0; i < cluster.numportals; ++i) {
            const std::int32_t p = w.portalindex[cluster.firstportal + i];
            if (p <= 0 || (w.portals[p].frontcluster != c && w.portals[p].backcluster != c)) {
                return what = "cluster portal", false;
            }
        }
    }
    return true;
}

bool checkClusters(const char*& what) {
    const aas_world_t& w = aasworld;
    for (std::int32_t i = 0; i < w.portalindex.count; ++i) {
        if (!inRange(w.portalindex[i], w.portals.count)) {
            return what = "portal index", false;
        }
    }
    for (std::int32_t i = 0; i < w.portals.count; ++i) {
        const aas_portal_t& p = w.portals[i];
        if (!inRange(p.areanum, w.areas.count) || !inRange(p.frontcluster, w.clusters.count) ||
            !inRange(p.backcluster, w.clusters.count)) {
            return what = "portal", false;
        }
    }
    for (std::int32_t i = 0; i < w.clusters.count; ++i) {
        const aas_cluster_t& c = w.clusters[i];
        if (!runInRange(c.firstportal, c.numportals, w.portalindex.count) || c.numareas < 0 ||
            c.numreachabilityareas < 0 || c.numreachabilityareas > c.numareas) {
            return what = "cluster", false;
        }
    }
    for (std::int32_t i = 0; i < w.areasettings.count; ++i) {
        const std::int32_t cluster = w.areasettings[i].cluster;
        const bool valid = cluster > 0 ? cluster < w.clusters.count
                                       : cluster == 0 || (cluster != INT32_MIN && -cluster < w.portals.count);
        if (!valid) {
            return what = "area cluster", false;
        }
    }
    return checkClusterPlaces(what);
}

bool checkWorld(const char*& what) {
    return checkGeometry(what) && checkReachabilities(what) && checkNodes(what) && checkClusters(what);
}

// ---- reading ----

struct fileReader_t {
    fshandle_t handle;
    std::int32_t fileLength;
    std::int32_t position;
};

void* AAS_ReadWorldLump(fileReader_t& file, const aas_lump_entry_t& lump, std::int32_t recordSize) {
    const botlibServices_t& services = botlibGlobals.services;
    if (lump.filelen == 0) {
        return BotMem_HunkAllocCleared(recordSize + 1);
    }
    if (lump.fileofs != file.position) {
        BotLib_Print(BLPRINT_WARNING, "AAS file not sequentially read\n");
        // Loose files answer 0, archive members their offset: both mean the seek went through.
        const std::int32_t result = services.FS_Seek(file.handle, lump.fileofs, FS_SEEK_START);
        if (result != 0 && result != lump.fileofs) {
            AAS_Fatal("can't seek to aas lump\n");
            return nullptr;
        }
        file.position = lump.fileofs;
    }
    void* block = BotMem_HunkAllocCleared(lump.filelen + 1);
    if (block == nullptr) {
        AAS_Fatal("no memory for an aas lump of %d bytes\n", lump.filelen);
        return nullptr;
    }
    if (services.FS_ReadStreamed(block, lump.filelen, file.handle) != lump.filelen) {
        AAS_Fatal("aas lump cut short\n");
        return nullptr;
    }
    file.position += lump.filelen;
    return block;
}

std::int32_t failRead(fileReader_t& file, std::int32_t code) {
    AAS_FreeWorldData();
    botlibGlobals.services.FS_CloseHandle(file.handle);
    return code;
}

// ---- writing, and the byte order of both ----

struct fileWriter_t {
    fshandle_t handle;
    std::int32_t offset; // where the next lump starts
    bool complete;       // every write so far went through whole
};

// Records the lump's place in the header, writes its records and moves the running offset past them.
void AAS_WriteWorldLump(fileWriter_t& file, aas_header_t& header, std::int32_t lump, const void* data,
                        std::int32_t length) {
    header.lumps[lump] = {file.offset, length};
    if (length > 0) {
        file.complete = file.complete && botlibGlobals.services.FS_Write(data, length, file.handle) == length;
    }
    file.offset += length;
}

// Only a big-endian host swaps.
[[maybe_unused]] void swap32(std::uint8_t* at) {
    std::swap(at[0], at[3]);
    std::swap(at[1], at[2]);
}

// The header's words between the file's little-endian order and the host's.
void swapHeaderBytes(aas_header_t& header) {
    if constexpr (std::endian::native == std::endian::big) {
        auto* bytes = reinterpret_cast<std::uint8_t*>(&header);
        for (std::size_t at = 0; at < sizeof(header); at += 4) {
            swap32(bytes + at);
        }
    }
}

} // namespace

void AAS_ScrambleHeader(std::uint8_t* header) {
    for (std::uint32_t i = 0; i < AAS_HEADER_SIZE - 8; ++i) {
        header[8 + i] ^= static_cast<std::uint8_t>(i * kHeaderScrambleMultiplier);
    }
}

void AAS_Fatal(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    BotLib_Print(BLPRINT_FATAL, "%s", text);
}

// Reverses the bytes of every field of the lumps: the file is little-endian, so only a big-endian host
// runs it, after reading and around writing.
void AAS_SwapWorldBytes() {
    if constexpr (std::endian::native == std::endian::big) {
        const auto lumps = worldLumps();
        for (std::int32_t i = 0; i < AAS_LUMPS; ++i) {
            auto* bytes = static_cast<std::uint8_t*>(*lumps[static_cast<std::size_t>(i)].data);
            const std::int32_t count = *lumps[static_cast<std::size_t>(i)].count;
            for (std::int32_t r = 0; bytes != nullptr && r < count; ++r) {
                std::uint8_t* record = bytes + static_cast<std::size_t>(r) * static_cast<std::size_t>(kRecordSizes[i]);
                // a reachability ends in a 16-bit travel time and two bytes of padding
                const std::int32_t words = i == AASLUMP_REACHABILITY ? 10 : kRecordSizes[i] / 4;
                for (std::int32_t w = 0; w < words; ++w) {
                    swap32(record + 4 * w);
                }
                if (i == AASLUMP_REACHABILITY) {
                    std::swap(record[40], record[41]);
                }
            }
        }
    }
}

void AAS_FreeWorldData() {
    // The lumps are hunk blocks: the server may already have cleared its level memory, so they are only
    // forgotten, never touched.
    for (const lumpView& lump : worldLumps()) {
        *lump.data = nullptr;
        *lump.count = 0;
    }
    aasworld.loaded = 0;
    aasworld.initialised = 0;
    aasworld.writeBack = 0;
}

std::int32_t AAS_ReadWorldFile(const char* path) {
    const botlibServices_t& services = botlibGlobals.services;
    BotLib_Print(BLPRINT_MESSAGE, "trying to load %s\n", path);
    AAS_FreeWorldData();
    fileReader_t file{};
    file.fileLength = services.FSH_FOpenFile(path, &file.handle, FSM_READ);
    if (file.handle == 0) {
        AAS_Fatal("can't open %s\n", path);
        return BOTERR_AASFILEOPEN;
    }
    std::uint8_t bytes[AAS_HEADER_SIZE] = {};
    if (services.FS_ReadStreamed(bytes, AAS_HEADER_SIZE, file.handle) != AAS_HEADER_SIZE) {
        AAS_Fatal("%s is not an AAS file\n", path);
        return failRead(file, BOTERR_AASNOTAAS);
    }
    file.position = AAS_HEADER_SIZE;
    aas_header_t header;
    std::memcpy(&header, bytes, sizeof(header));
    swapHeaderBytes(header);
    if (header.ident != AASID) {
        AAS_Fatal("%s is not an AAS file\n", path);
        return failRead(file, BOTERR_AASNOTAAS);
    }
    if (header.version == AASVERSION) {
        AAS_ScrambleHeader(bytes);
        std::memcpy(&header, bytes, sizeof(header));
        swapHeaderBytes(header);
    } else if (header.version != AASVERSION_OLD) {
        AAS_Fatal("aas file %s is version %i, not %i\n", path, header.version, AASVERSION);
        return failRead(file, BOTERR_AASVERSION);
    }
    aasworld.bspChecksum = Str_ToInt(BotLibVar_String("sv_mapChecksum"));
    if (header.bspchecksum != aasworld.bspChecksum) {
        AAS_Fatal("aas file %s is out of date\n", path);
        return failRead(file, BOTERR_AASVERSION);
    }
    const auto lumps = worldLumps();
    for (std::int32_t i = 0; i < AAS_LUMPS; ++i) {
        const aas_lump_entry_t& entry = header.lumps[i];
        // the lump's block holds one byte more than the lump
        if (entry.fileofs < 0 || entry.filelen < 0 || entry.fileofs > file.fileLength ||
            entry.filelen > file.fileLength - entry.fileofs || entry.filelen == INT32_MAX) {
            AAS_Fatal("aas lump %d lies outside %s\n", i, path);
            return failRead(file, BOTERR_AASLUMP);
        }
        void* block = AAS_ReadWorldLump(file, entry, kRecordSizes[i]);
        if (block == nullptr) {
            return failRead(file, BOTERR_AASLUMP);
        }
        *lumps[static_cast<std::size_t>(i)].data = block;
        *lumps[static_cast<std::size_t>(i)].count = entry.filelen / kRecordSizes[i];
    }
    AAS_SwapWorldBytes();
    const char* what = "";
    if (!checkWorld(what)) {
        AAS_Fatal("aas file %s is damaged: %s\n", path, what);
        return failRead(file, BOTERR_AASLUMP);
    }
    std::snprintf(aasworld.filename, sizeof(aasworld.filename), "%s", path);
    aasworld.loaded = 1;
    services.FS_CloseHandle(file.handle);
    return BOTERR_NONE;
}

bool AAS_WriteWorldFile(const char* path) {
    const botlibServices_t& services = botlibGlobals.services;
    BotLib_Print(BLPRINT_MESSAGE, "writing %s\n", path);
    aas_header_t header{};
    header.ident = AASID;
    header.version = AASVERSION;
    header.bspchecksum = aasworld.bspChecksum;
    const fshandle_t handle = BotFile_OpenForReplace(path);
    if (handle == 0) {
        BotLib_Print(BLPRINT_ERROR, "error opening %s\n", path);
        return false;
    }
    bool complete = services.FS_Write(&header, AAS_HEADER_SIZE, handle) == AAS_HEADER_SIZE;
    fileWriter_t file{handle, AAS_HEADER_SIZE, true};
    const auto lumps = worldLumps();
    AAS_SwapWorldBytes(); // to the file's order, and back after
    for (std::int32_t i = 0; i < AAS_LUMPS; ++i) {
        AAS_WriteWorldLump(file, header, i, *lumps[static_cast<std::size_t>(i)].data,
                           *lumps[static_cast<std::size_t>(i)].count * kRecordSizes[i]);
    }
    AAS_SwapWorldBytes();
    complete = complete && file.complete;
    swapHeaderBytes(header);
    std::uint8_t bytes[AAS_HEADER_SIZE];
    std::memcpy(bytes, &header, sizeof(bytes));
    AAS_ScrambleHeader(bytes);
    const std::int32_t seek = services.FS_Seek(handle, 0, FS_SEEK_START);
    complete = complete && seek == 0 && services.FS_Write(bytes, AAS_HEADER_SIZE, handle) == AAS_HEADER_SIZE;
    complete = BotFile_CloseWritten(handle) && complete;
    if (!complete) {
        BotLib_Print(BLPRINT_ERROR, "error writing %s\n", path);
    }
    return complete;
}
