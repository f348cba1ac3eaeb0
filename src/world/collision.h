// The collision model: the one world map, its sub-BSPs and the temporary box, and the questions asked of them
// (traces, point contents, leaves, clusters, areas).
#pragma once

#include "core/common/mathlib.h"
#include "interfaces/game_records.h"

#include <cstddef>
#include <cstdint>

// Content bits of brushes, patches and points, and the content mask of a trace.
enum contentFlags_t : std::uint32_t {
    CF_SOLID = 0x1,
    CF_LAVA = 0x2,
    CF_WATER = 0x4, // a trace whose mask has it also stops at the terrain's water level
    CF_FOG = 0x8,
    CF_PLAYERCLIP = 0x10,
    CF_MONSTERCLIP = 0x20,
    CF_BOTCLIP = 0x40,
    CF_SHOTCLIP = 0x80,
    CF_BODY = 0x100, // the temporary box model and every capsule hit
    CF_TRIGGER = 0x400,
    CF_NODROP = 0x800,
    CF_TERRAIN = 0x1000, // the brush stands for the heightmap terrain
    CF_LADDER = 0x2000,
    CF_ABSEIL = 0x4000,
    CF_OPAQUE = 0x8000,
    CF_OUTSIDE = 0x10000,
    CF_DETAIL = 0x8000000,
    CF_INSIDE = 0x10000000,
    CF_TRANS = 0x80000000,
};

// Surface bits; bits 0..4 hold a material index 0..31.
enum surfaceFlags_t : std::uint32_t {
    SFL_MATERIAL_MASK = 0x1F,
    SFL_SKY = 0x2000,
    SFL_SLICK = 0x4000,
    SFL_NODAMAGE = 0x40000,
    SFL_NOIMPACT = 0x80000,
    SFL_NOMARKS = 0x100000,
    SFL_NODRAW = 0x200000,
    SFL_NOSTEPS = 0x400000,
    SFL_NODLIGHT = 0x800000,
};

// A collision model: 0..W-1 the world's inline models (0 the world), then the sub-BSPs' models in load order;
// 510 and 511 the temporary capsule and box. Always below MAX_SUBMODELS.
using cmHandle_t = std::int32_t;

inline constexpr cmHandle_t TEMP_CAPSULE_HANDLE = 510;
inline constexpr cmHandle_t TEMP_BOX_HANDLE = 511;
inline constexpr int MAX_SUBMODELS = 512;
inline constexpr int MAX_SUB_BSPS = 32;
inline constexpr int MAX_MAP_AREAS = 256; // the server's area mask holds 32 bytes
inline constexpr int ENTITYNUM_WORLD = 1022;

// A trace's result, as every caller (and the game modules) receives it.
struct traceResult_t {
    std::int32_t allSolid;   // 1: the whole move lies inside a solid
    std::int32_t startSolid; // 1: the start lies inside a solid
    float fraction;          // part of the move done before the first hit, 0..1; 1 = no hit
    float3_t endPos;         // start + fraction x (end - start), in the caller's frame
    plane3_t plane;          // the plane that stopped the move
    std::int32_t surfaceFlags;
    std::int32_t contents;
    std::int32_t entityNum; // left 0 here; the server's world trace fills it
};
static_assert(sizeof(traceResult_t) == 56);
static_assert(offsetof(traceResult_t, fraction) == 8 && offsetof(traceResult_t, endPos) == 12 &&
              offsetof(traceResult_t, plane) == 24 && offsetof(traceResult_t, surfaceFlags) == 44 &&
              offsetof(traceResult_t, contents) == 48 && offsetof(traceResult_t, entityNum) == 52);

// A capsule: two end spheres of a radius joined by a cylinder.
struct cmCapsule_t {
    std::int32_t use;
    float radius;
    float halfHeight;
    float3_t offset; // from the centre to the upper sphere's centre (the lower is at -offset)
};
static_assert(sizeof(cmCapsule_t) == 24);

// Per-frame counters of the collision model (printed and cleared by the frame loop while com_showtrace is set).
// They run on for as long as it is not, so they are wide enough for any server's life.
struct cmTraceCounters_t {
    std::uint64_t traces;
    std::uint64_t brushSweeps;
    std::uint64_t patchSweeps;
    std::uint64_t pointLeafDescents;
};
extern cmTraceCounters_t cmCounters;
// Copies the counters (traces, brush sweeps, patch sweeps, point-leaf descents) out, each held at INT32_MAX,
// and clears them.
void CM_TakeTraceCounters(std::int32_t counters[4]);

// ---- Loading and models ----

// Loads the world map "maps/<name>.bsp" (a path) for the server (clientSide 0) or a local client (1); a client
// load of the map the server has loaded reuses it. Drops on any fault in the file.
void CM_LoadWorldMap(const char* name, int clientSide, std::int32_t* checksum);
// Loads an extra BSP (a building or brush model) once per name; returns the handle of its first model.
cmHandle_t CM_LoadSubBSP(const char* name, int clientSide);
// Frees the world, the sub-BSPs and everything they own.
void CM_ReleaseWorld();
// Frees the kept file image of the world map (unless the renderer keeps it and unconditional is 0); 1 when freed.
int CM_FreeBspDiskImage(int unconditional);
// The kept file image of the world map and its length, or null (the renderer reads it).
const void* CM_BspDiskImage(std::int32_t* length);
// Replaces the kept image with a zone block of the same file (the renderer's), or forgets it with null; the
// world frees a kept image at the next load.
void CM_ReplaceBspDiskImage(void* image);
// Sets the flag that keeps the image from being freed when memory runs short.
void CM_SetBspDiskImageKeep(std::int32_t keep);
// The model number checked against the models loaded; drops when out of range.
cmHandle_t CM_InlineModel(int number);
// The world's inline model count.
int CM_WorldModelCount();
// The model's bounds (inline models are 1 unit larger than their brushes on every side).
void CM_ModelExtents(cmHandle_t model, float3_t* mins, float3_t* maxs);
// OR of the contents of the model's brushes and patches.
std::int32_t CM_CombinedModelContents(cmHandle_t model, int subBspIndex);
// The index of the sub-BSP owning the handle; -1 for world models and handles past the last sub-BSP.
int CM_SubBspIndexOfHandle(cmHandle_t model);
// The world's entity text (terminated).
const char* CM_GetWorldEntityText();
// A loaded sub-BSP's entity text; "" for an index that names none.
const char* CM_GetSubBspEntityText(int subBspIndex);
// Shapes the temporary model as the box mins..maxs; returns TEMP_CAPSULE_HANDLE with the capsule flag, else
// TEMP_BOX_HANDLE.
cmHandle_t CM_SetupTempBox(const float3_t& mins, const float3_t& maxs, int capsule);

// ---- Traces ----

// Sweeps the box mins..maxs (null: a point) from start to end through a model; start == end is a position test.
void CM_TraceBox(traceResult_t* result, const float3_t& start, const float3_t& end, const float3_t* mins,
                 const float3_t* maxs, cmHandle_t model, std::int32_t contentMask, int capsule);
// The same against a model standing at origin, rotated by angles (degrees); the box itself is not rotated.
void CM_TraceBoxTransformed(traceResult_t* result, const float3_t& start, const float3_t& end, const float3_t* mins,
                            const float3_t* maxs, cmHandle_t model, std::int32_t contentMask, const float3_t& origin,
                            const float3_t& angles, int capsule);

// ---- Point and area queries (world only, unless said otherwise) ----

// The world leaf containing the point; 0 with no map.
int CM_LeafAtPoint(const float3_t& point);
int CM_LeafCluster(int leaf); // drops when the leaf is out of range
int CM_LeafArea(int leaf);    // drops when the leaf is out of range
// Stores up to capacity leaves touched by the box; returns the count. lastLeaf gets the last leaf met that
// has a cluster.
int CM_CollectBoxLeaves(const float3_t& mins, const float3_t& maxs, int* list, int capacity, int* lastLeaf);
// Contents of the model's brushes at the point (patches are not consulted); a point on a face is inside.
std::int32_t CM_ContentsAtPoint(const float3_t& point, cmHandle_t model);
std::int32_t CM_ContentsAtPointTransformed(const float3_t& point, cmHandle_t model, const float3_t& origin,
                                           const float3_t& angles);
// The visibility row of a cluster (one bit a cluster); the first row for an invalid cluster or without data.
const std::uint8_t* CM_ClusterVisRow(int cluster);
// Bytes per visibility row.
int CM_ClusterVisRowBytes();
int CM_NumClusters();
int CM_NumAreas();
// Opens (count + 1) or closes (count - 1) the portal between two areas; negative areas are ignored.
void CM_ChangeAreaPortalState(int area1, int area2, int open);
// 1 when the two areas are connected through open portals (always with cm_noAreas).
int CM_AreasJoined(int area1, int area2);
// ORs one bit per area connected to area into buffer; returns (areas + 7) / 8 bytes.
int CM_FillAreaMask(std::uint8_t* buffer, int area);
// 1 when the box lies on or behind one of the four planes.
int CM_BoxCulledByPlanes(const plane3_t planes[4], const float3_t& mins, const float3_t& maxs);
