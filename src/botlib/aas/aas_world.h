// The navigation world of one map: the records of the ".aas" file, the bits other parts of the library and
// the game module rely on, and the one world the library holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/common/common.h"
#include "core/common/mathlib.h"

// Area contents bits.
enum aasAreaContents_t : std::int32_t {
    // Each value is a single bit, so one contents word can carry several: 0x9 is water and a
    // cluster portal together.
    AREABIT_WATER = 0x1,
    AREABIT_LAVA = 0x2,
    AREABIT_SLIME = 0x4,
    AREABIT_CLUSTERPORTAL = 0x8,
    AREABIT_FOUNDPORTAL = 0x20,
    AREABIT_TELEPORTER = 0x40,
    AREABIT_JUMPPAD = 0x80,
    AREABIT_AVOID = 0x100,
    AREABIT_WASPORTAL = 0x200,
    AREABIT_RESTRICT1 = 0x800,
    AREABIT_RESTRICT2 = 0x1000,
};

// Area flags.
enum aasAreaFlags_t : std::int32_t {
    AREAFLAG_GROUNDED = 0x1,
    AREAFLAG_LADDER = 0x2,
    AREAFLAG_LIQUID = 0x4,
    AREAFLAG_DISABLED = 0x8,
    AREAFLAG_RESTRICT3 = 0x10,
    AREAFLAG_WEAPONJUMP = 0x2000,
};

// Face flags.
enum aasFaceFlags_t : std::int32_t {
    FACEFLAG_SOLID = 0x1,
    FACEFLAG_LADDER = 0x2,
    FACEFLAG_GROUND = 0x4,
};

// The kinds are bits: an area whose presencetype is 6 admits both normal and crouch, and sweeps
// test it with a bitwise and.
enum aas_presence_kind : std::int32_t {
    // This is not zero, so "no presence" has to be compared with the constant; 0 is what the
    // queries return without a world.
    PRESENCEKIND_NONE = 1,
    PRESENCEKIND_NORMAL = 2,
    PRESENCEKIND_CROUCH = 4,
};

// Travel kinds: the low 24 bits of a reachability's travel type word.
enum aas_travel_kind : std::int32_t {
    // These are plain numbers, not bits, so they are compared for equality after masking.
    TRAVELKIND_WALK = 2,
    TRAVELKIND_CROUCH = 3,
    TRAVELKIND_BARRIERJUMP = 4,
    TRAVELKIND_JUMP = 5,
    TRAVELKIND_LADDER = 6,
    TRAVELKIND_WALKOFFLEDGE = 7,
    TRAVELKIND_SWIM = 8,
    TRAVELKIND_WATERJUMP = 9,
    TRAVELKIND_TELEPORT = 10,
    TRAVELKIND_ELEVATOR = 11,
    TRAVELKIND_ROCKETJUMP = 12,
    TRAVELKIND_ALTWEAPONJUMP = 13,
    TRAVELKIND_GRAPPLE = 14,
    TRAVELKIND_JUMPPAD = 18,
    TRAVELKIND_FUNCBOB = 19,
};
// Splits the travel type word: 0x1000002 masked gives 2, a walk, and the bit left over is
// TRAVELBIT_NOTTEAM1.
inline constexpr std::int32_t TRAVELKIND_MASK = 0xFFFFFF;
inline constexpr std::int32_t TRAVELBIT_NOTTEAM1 = 0x1000000;
inline constexpr std::int32_t TRAVELBIT_NOTTEAM2 = 0x2000000;

struct aas_bbox_record_t {
    std::int32_t words[8];
};
// A point is in front when its dot product with normal exceeds dist. Plane n and plane n ^ 1 face
// opposite ways, which the sweep uses to turn a plane round.
struct aas_plane_t {
    float3_t normal;
    float dist;
    std::int32_t type;
};
struct aas_edge_t {
    std::int32_t v[2];
};
// firstedge and numedges select a run of edgeindex, not of edges; the signed entries there lead to
// the edges.
struct aas_face_t {
    std::int32_t planenum;
    std::int32_t faceflags;
    std::int32_t numedges;
    std::int32_t firstedge;
    std::int32_t frontarea;
    std::int32_t backarea;
};
struct aas_area_t {
    std::int32_t areanum;
    std::int32_t numfaces;
    std::int32_t firstface;
    float3_t mins;
    float3_t maxs;
    float3_t center;
};
// Runs parallel to the areas: the same area number indexes both lumps.
struct aas_area_settings_t {
    std::int32_t contents;
    std::int32_t areaflags;
    std::int32_t presencetype;
    // When negative it is minus a portal number, and the cluster and the area's number in it are
    // read from that portal.
    std::int32_t cluster;
    std::int32_t clusterareanum;
    std::int32_t numreachableareas;
    std::int32_t firstreachablearea;
};
struct aas_reachability_t {
    std::int32_t areanum;
    std::int32_t facenum;
    std::int32_t edgenum;
    float3_t start;
    float3_t end;
    std::int32_t traveltype;
    // Two bytes, padded explicitly to keep the record at 44 bytes: 40 before it, then 2 + 2.
    std::uint16_t traveltime;
    std::uint16_t padding;
};
struct aas_node_t {
    std::int32_t planenum;
    // children[0] is the side in front of the plane, children[1] the side behind it.
    std::int32_t children[2]; // > 0 node, < 0 minus an area, 0 solid
};
struct aas_portal_t {
    std::int32_t areanum;
    std::int32_t frontcluster;
    std::int32_t backcluster;
    // Entry 0 is the area's number within frontcluster.
    std::int32_t clusterareanum[2];
};
struct aas_cluster_t {
    std::int32_t numareas;
    std::int32_t numreachabilityareas;
    std::int32_t numportals;
    std::int32_t firstportal;
};

// The records mirror the file, so their sizes are fixed here; the offset checks also catch moved
// fields that leave a size unchanged.
static_assert(sizeof(aas_bbox_record_t) == 32 && sizeof(aas_plane_t) == 20 && sizeof(aas_edge_t) == 8);
static_assert(sizeof(aas_face_t) == 24 && offsetof(aas_face_t, frontarea) == 16);
static_assert(sizeof(aas_area_t) == 48 && offsetof(aas_area_t, center) == 36);
static_assert(sizeof(aas_area_settings_t) == 28 && offsetof(aas_area_settings_t, firstreachablearea) == 24);
static_assert(sizeof(aas_reachability_t) == 44 && offsetof(aas_reachability_t, traveltime) == 40);
static_assert(sizeof(aas_node_t) == 12 && sizeof(aas_portal_t) == 20 && sizeof(aas_cluster_t) == 16);

// A lump of the world: records and their count.
template <class Record>
struct aasLump {
    Record* data = nullptr;
    std::int32_t count = 0;
    // There is no bounds check, so callers compare with count first. Copying a lump copies the
    // pointer, not the records.
    Record& operator[](std::int32_t i) const { return data[i]; }
};

// The lumps in file order.
enum aasLumpIndex_t : std::int32_t {
    AASLUMP_BBOXES,
    AASLUMP_VERTEXES,
    AASLUMP_PLANES,
    AASLUMP_EDGES,
    AASLUMP_EDGEINDEX,
    AASLUMP_FACES,
    AASLUMP_FACEINDEX,
    AASLUMP_AREAS,
    AASLUMP_AREASETTINGS,
    AASLUMP_REACHABILITY,
    AASLUMP_NODES,
    AASLUMP_PORTALS,
    AASLUMP_PORTALINDEX,
    AASLUMP_CLUSTERS,
    // Not a lump but their number, 14; it has to stay last.
    AAS_LUMPS,
};

// The lumps stand in the same order as aasLumpIndex_t. loaded admits the point, line and plane
// queries, while initialised is what the reachability index waits for.
struct aas_world_t {
    std::int32_t loaded;
    std::int32_t initialised;
    std::int32_t writeBack;
    std::int32_t bspChecksum;
    float time;
    std::int32_t frameCount;
    char filename[64];
    char mapname[64];
    aasLump<aas_bbox_record_t> bboxes;
    aasLump<float3_t> vertexes;
    aasLump<aas_plane_t> planes;
    aasLump<aas_edge_t> edges;
    aasLump<std::int32_t> edgeindex;
    aasLump<aas_face_t> faces;
    aasLump<std::int32_t> faceindex;
    aasLump<aas_area_t> areas;
    aasLump<aas_area_settings_t> areasettings;
    aasLump<aas_reachability_t> reachability;
    aasLump<aas_node_t> nodes;
    aasLump<aas_portal_t> portals;
    aasLump<std::int32_t> portalindex;
    aasLump<aas_cluster_t> clusters;
};

// Pointers handed out by queries such as AAS_PlaneByNumber lead into these lumps and last only as
// long as the lump data does.
extern aas_world_t aasworld;
