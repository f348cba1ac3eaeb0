// The collision model's own records: what a loaded BSP becomes in memory.
#pragma once

#include "world/collision.h"

#include "core/console/cvar.h"

#include <cstdint>
#include <vector>

struct cmPatchCollision_t;

// A shader record of a map; the first 64 bytes and the link right after them are what the shader table uses.
struct cmShader_t {
    char name[64];
    cmShader_t* next; // hash bucket chain of the shader table
    std::int32_t surfaceFlags;
    std::int32_t contents;
};

struct cmBrushSide_t {
    plane3_t* plane;
    std::int32_t shaderNum; // index into the owning BSP's shaders
};

struct cmNode_t {
    plane3_t* plane;
    std::int32_t children[2]; // front, back; negative c is the leaf -1 - c
};

struct cmLeaf_t {
    std::int32_t cluster;
    std::int32_t area;
    std::int32_t firstLeafBrush;
    std::int32_t numLeafBrushes;
    std::int32_t firstLeafSurface;
    std::int32_t numLeafSurfaces;
};

struct inlineModel_t {
    float3_t mins; // the file's bounds grown by 1
    float3_t maxs;
    cmLeaf_t leaf;         // the model's own brush and surface lists (head node -1)
    std::int32_t headNode; // 0 for the world's model 0 (the tree), else -1
};

struct cmBrush_t {
    std::int32_t shaderNum;
    std::int32_t contents;
    float3_t mins;
    float3_t maxs;
    cmBrushSide_t* sides;
    std::int32_t numSides;
    // The owning BSP's trace counter at the last visit. 32 bits, so that a brush is never skipped by a stamp
    // left from a trace that long ago.
    std::uint32_t visitStamp;
};

struct cmPatch_t {
    std::uint32_t visitStamp;
    std::int32_t surfaceFlags;
    std::int32_t contents;
    cmPatchCollision_t* collide;
};

struct cmArea_t {
    std::int32_t floodNum;
    std::int32_t floodStamp;
};

// One loaded BSP: the world or a sub-BSP.
struct cmWorld_t {
    char name[64]; // set by server-side loads only
    std::int32_t numShaders;
    cmShader_t* shaders; // numShaders + 1 (the last, zero, for the temporary box)
    std::int32_t numBrushSides;
    cmBrushSide_t* brushSides; // + 6
    std::int32_t numPlanes;
    plane3_t* planes; // + 12
    std::int32_t numNodes;
    cmNode_t* nodes;
    std::int32_t numLeafs;
    cmLeaf_t* leafs;
    std::int32_t numLeafBrushes;
    std::int32_t* leafBrushes; // + 1
    std::int32_t numLeafSurfaces;
    std::int32_t* leafSurfaces;
    std::int32_t numSubModels;
    inlineModel_t* cmodels;
    std::int32_t numBrushes;
    cmBrush_t* brushes; // + 1
    std::int32_t numClusters;
    std::int32_t clusterBytes;
    std::uint8_t* visibility;
    std::int32_t vised;
    std::int32_t numEntityChars;
    char* entityString; // always terminated
    std::int32_t numAreas;
    cmArea_t* areas;
    std::int32_t* areaPortals; // numAreas x numAreas reference counts
    std::int32_t numSurfaces;
    cmPatch_t** surfaces; // null where the surface is no curved patch
    std::int32_t floodValid;
    std::uint32_t checkcount;     // the trace counter
    void* terrain;                // the level's terrain (world only); none is built here yet
    std::int64_t patchPlaneTests; // plane comparisons spent building this BSP's patches (capped)
    // The newest of the zone blocks this BSP owns, chained to the older ones. They live until the BSP is released,
    // whatever the level memory does, so a listen server's client can never pull the world from under the server.
    void* blocks;
};

// Everything the collision model keeps between calls.
struct cmState_t {
    cmWorld_t cmg; // the world map
    cmWorld_t cmSubBsps[MAX_SUB_BSPS];
    std::int32_t cmSubBspCount;
    std::int32_t cmTotalInlineModels;
    // The temporary model lives in a BSP record of its own, outside every map, so that it works with no map
    // loaded and no map's arrays can shadow or outlive it.
    cmWorld_t tempWorld;
    inlineModel_t cmTempModel;
    plane3_t tempPlanes[12]; // +x, -x, +y, -y, +z, -z and their flipped twins
    cmBrushSide_t tempSides[6];
    cmBrush_t tempBrush[1];
    std::int32_t tempLeafBrush[1];
    cmShader_t tempShader[1];
    void* cmBspImage; // the kept world file image, or null
    std::int32_t cmBspImageLength;
    std::int32_t cmBspImageKeep;
    std::int32_t cmLastChecksum;
    configVar_t* cm_noAreas;
    configVar_t* cm_noCurves;
    configVar_t* cm_playerCurveClip;
    configVar_t* com_terrainPhysics;
    configVar_t* r_debugSurfaceUpdate;
};
extern cmState_t cms;

// The model of a handle and the BSP owning it; drops on a bad handle.
inlineModel_t* CM_ClipHandleToModel(cmHandle_t handle, cmWorld_t** owner);
// Loads a BSP into a record (the world or a sub-BSP).
void CM_LoadMap(const char* name, int clientSide, std::int32_t* checksum, cmWorld_t* world);
// Builds the temporary box (once; later calls only reset it).
void CM_InitTempBox();
// A zeroed block owned by the world record; freed by CM_ReleaseWorld.
void* CM_WorldAlloc(cmWorld_t* world, std::int64_t bytes);
// Renumbers the connected groups of areas.
void CM_FloodAllAreas(cmWorld_t* world);
// Registers the variables read by traces and queries (idempotent).
void CM_RegisterVariables();
// The world leaf containing the point, in the given BSP.
int CM_PointLeafnum_r(const cmWorld_t& world, const float3_t& point, int num);

// Patch collision built from a grid of control points (row after row); owned by the world.
cmPatchCollision_t* CM_GeneratePatchFacets(cmWorld_t* world, int width, int height,
                                           const std::vector<float3_t>& points);

// Forgets the last patch and facet a sweep hit (the debug drawer's).
void CM_ClearPatchDebug();

// Plane helpers shared by the loader, the temporary box and the traces.
std::uint8_t CM_PlaneTypeForNormal(const float3_t& normal);
std::uint8_t CM_SignbitsForNormal(const float3_t& normal);

// The basis of angles in degrees (pitch, yaw, roll): forward, left (the negated right) and up.
inline void CM_AnglesToBasis(const float3_t& angles, float3_t* forward, float3_t* left, float3_t* up) {
    float3_t right;
    Angles_ToBasisVectors(angles, forward, &right, up);
    *left = -right;
}

// The one trace routine: a box (or a capsule, given or made from the box) through a model placed at origin.
void CM_TraceCore(traceResult_t* result, const float3_t& start, const float3_t& end, const float3_t* mins,
                  const float3_t* maxs, cmHandle_t model, const float3_t& origin, std::int32_t contentMask, int capsule,
                  const cmCapsule_t* sphere);

// Shader table (shader texts applied to the world's shader records).
void CM_InitShaderTable();
void CM_ApplyShaderTexts();
void CM_ShutdownShaderTable();
cmShader_t* CM_FindOrAddShaderRecord(const char* name);
