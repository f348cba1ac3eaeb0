// Heightmap terrain collision: a grid of patches, each square of the grid two triangular prisms, handed to the
// traces whenever they reach a brush with CF_TERRAIN.
#pragma once

#include "world/cm_local.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCollisionTerrain;
struct cmTraceWork_t;

inline constexpr int TERRAIN_BRUSH_SIDES = 8;         // 5 of its own, a fold side and shared sides of neighbours
inline constexpr int MAX_TERRAIN_SAMPLES_SIDE = 1025; // (W + 1) and (H + 1) at most
inline constexpr int MAX_TERRAIN_SQUARES = 1 << 18;
// The prisms reach this far below the terrain's floor, so that ground at height 0 has thickness and stops
// a move (a prism as thin as its floor would let every trace through).
inline constexpr float TERRAIN_FLOOR_DEPTH = 8.0f;

// One triangular prism of a grid square, with room for all its sides and planes.
struct terrainBrush_t {
    cmBrush_t brush;
    cmBrushSide_t sides[TERRAIN_BRUSH_SIDES];
    plane3_t planes[TERRAIN_BRUSH_SIDES];
};

// A prism's side planes laid out side by side, so that a point is measured against all of them at once: two
// cache lines. The lanes past its last side hold a plane that every point lies behind, which a sweep passes by.
struct alignas(64) terrainPrismLanes_t {
    float normalX[TERRAIN_BRUSH_SIDES];
    float normalY[TERRAIN_BRUSH_SIDES];
    float normalZ[TERRAIN_BRUSH_SIDES];
    float dist[TERRAIN_BRUSH_SIDES];
};

struct terrainFlatArea_t {
    float3_t centre;
    float radius;
    std::int32_t reserved[2];
    std::uint8_t flatten;
    std::int32_t reserved2;
};

// What the terrain needs from the engine above: heights from an image (the renderer's), the synthesiser of
// random terrain and the random map generator that works on it. Without them a terrain stands on height 0
// everywhere.
struct cmTerrainServices_t {
    // Fills columns x rows bytes from the named heightmap image; 0 when no image was read.
    int (*loadHeightmap)(const char* name, std::uint8_t* grid, int columns, int rows);
    // Synthesises random terrain for the info string into the grid; 0 when there is no synthesiser.
    int (*synthesise)(CCollisionTerrain* terrain, const char* info, std::uint8_t* grid, int columns, int rows);
    // Deletes the random map generator and the synthesiser, which point into the terrain; runs just before the
    // terrain is destroyed.
    void (*releaseGenerator)();
};
extern cmTerrainServices_t cmTerrainServices;

class CTerrainPatch {
public:
    // Fills the patch whose first terxel column and row these are, its brushes in store, then builds them.
    void Init(CCollisionTerrain& terrain, int firstColumn, int firstRow, terrainBrush_t* store);
    // Builds the two triangular prisms of every square of the patch from the terrain's vertex grid.
    void BuildBrushes();

    CCollisionTerrain* owner;
    std::int32_t x0, y0; // first terxel column and row
    std::uint8_t corners[4];
    float3_t origin;
    bounds3_t bounds;
    std::int32_t numBrushes; // 2 x T x T
    terrainBrush_t* brushes;
    std::int32_t surfaceFlags;
    std::int32_t contents;
};

class CCollisionTerrain {
public:
    // Builds the terrain of a terrain definition info string; drops on a bad definition.
    explicit CCollisionTerrain(const char* info);
    // A new terrain of the definition with its number; the side flag changes nothing in the construction.
    static CCollisionTerrain* Create(const char* info, std::int32_t number, int sideFlag);

    // Rebuilds every patch's brushes from the height grid (after the heights change).
    void BuildPatches();
    // Walks the patches along the move's part inside the terrain brush and sweeps their triangles.
    void TraceThroughPatches(cmTraceWork_t& tw, traceResult_t& result, std::uint32_t stamp);
    // The fraction at which the move meets the water level, or fraction when it does not cross it.
    float WaterFraction(const float3_t& start, const float3_t& end, float fraction) const;
    // Sets point.z to the ground under it (interpolated, or the lowest of the four samples); returns the slope.
    float HeightAtPoint(float3_t& point, bool interpolate) const;
    // Flattens (and smooths around) a disc of the grid; the list takes ownership of area when addToList.
    void FlattenArea(terrainFlatArea_t* area, int height, bool addToList, bool flatten, bool smooth);

    float RandomFloat(float min, float max);
    int RandomInt(int min, int max);
    void SetSeed(std::uint32_t seed);
    // The generator's current seed, which the game state hands to clients.
    std::uint32_t Seed() const { return seed; }

    void AddFlattenedArea(terrainFlatArea_t* area);
    terrainFlatArea_t* FirstFlattenedArea();
    terrainFlatArea_t* NextFlattenedArea();

    int PatchCount() const { return patchesX * patchesY; }
    const CTerrainPatch& Patch(int i) const { return patches[static_cast<std::size_t>(i)]; }
    const float3_t& Mins() const { return mins; }
    const float3_t& Maxs() const { return maxs; }
    const float3_t& Size() const { return size; }
    float PatchDiagonal() const { return patchDiagonal; }
    float WaterLevel() const { return waterLevel; }
    bool HasWater() const { return hasWater; }
    std::int32_t WaterContents() const { return waterContents; }
    std::int32_t WaterSurfaceFlags() const { return waterSurfaceFlags; }
    int GridColumns() const { return width + 1; }
    int GridRows() const { return height + 1; }
    int Terxels() const { return terxels; }
    std::uint8_t* Heights() { return heights.data(); }
    std::uint8_t* FlattenMask() { return flattenMask.data(); }
    std::int32_t AltitudeContents(int h) const { return altitude[h].contents; }
    std::int32_t AltitudeSurfaceFlags(int h) const { return altitude[h].surfaceFlags; }

    std::int32_t refCount = 1;
    std::int32_t number = 0;

private:
    struct altitudeEntry_t {
        std::int32_t contents;
        std::int32_t surfaceFlags;
    };

    void LoadTerrainDef(const char* info);
    // Seeds the terrain's generator from the info string and hands the grid to the synthesiser.
    void CreateSynth(const char* info);
    friend class CTerrainPatch; // builds its part of the collision store from the grids
    terrainBrush_t* SquareBrushes(int x, int y);
    // Row-major indices of a height sample and of a square.
    std::size_t SampleIndex(int x, int y) const { return static_cast<std::size_t>(y) * (width + 1) + x; }
    std::size_t SquareIndex(int x, int y) const { return static_cast<std::size_t>(y) * width + x; }
    std::uint8_t HeightAt(int x, int y) const { return heights[SampleIndex(x, y)]; }
    // How far past a square's edges, along x and y, the centre of a box of these half sizes can lie and still
    // meet one of the square's prisms.
    void WalkReach(float halfX, float halfY, float reach[2]) const;
    // Sweeps a point through both prisms of a square, over the part [s0, s1] of the move within reach of it.
    void SweepPointThroughSquare(const cmTraceWork_t& tw, traceResult_t& result, int x, int y, float s0, float s1,
                                 std::uint32_t stamp);

    std::vector<std::uint8_t> heights;
    std::vector<std::uint8_t> flattenMask;
    std::int32_t width = 0, height = 0, terxels = 0; // W, H, T
    float terxelSizeX = 0, terxelSizeY = 0, heightScale = 0;
    float3_t mins{}, maxs{}, size{};
    float3_t patchSize{};
    float patchDiagonal = 0;
    float gridCell[2] = {}, gridScale[2] = {}; // terxel sizes along x and y, and 1 / size
    std::int32_t gridCount[2] = {};            // W and H
    float pointWalkReach[2] = {};              // WalkReach of a point
    float3_t diagonalNormals[2] = {};          // of even and odd squares' diagonals, toward +x
    float pointDiagonalReach = 0;              // how far past a square's diagonal a point can meet the prism behind it
    std::int32_t patchesX = 0, patchesY = 0;
    std::vector<CTerrainPatch> patches;
    std::vector<terrainBrush_t> store;
    // What a point's walk reads of a square, per square, row-major, in a table small enough to stay in the cache.
    struct square_t {
        float pointCeiling;           // the highest a point can lie and still meet either prism
        float top;                    // the top of both prisms' bounds
        std::uint32_t pointStamps[2]; // the prisms' visit stamps for points (see prismLanes)
    };
    std::vector<square_t> squares;
    std::vector<std::int32_t> squareBrushIndex; // per square, row-major: its brush A in the store
    // Per square, row-major: the top planes of its prisms, which the walk culls by.
    std::vector<std::array<plane3_t, 2>> squareTopPlanes;
    // Per square, row-major, brush A then B: what a point's sweep reads of a prism, its sides four at a time. A
    // trace sweeps prisms either all as a point or all as a box, so points keep stamps apart from the brushes'.
    std::vector<terrainPrismLanes_t> prismLanes;
    std::vector<float3_t> vertices; // only while building
    std::int32_t waterHeight = 0;
    float waterLevel = 0;
    std::int32_t waterContents = 0, waterSurfaceFlags = 0;
    bool hasWater = false;
    std::uint32_t seed = 0x89ABCDEF;
    std::vector<std::unique_ptr<terrainFlatArea_t>> flatAreas;
    std::size_t flatCursor = 0;
    altitudeEntry_t altitude[256] = {};
};

// The level's terrain, made by the first acquire (the info string of later acquires is ignored).
CCollisionTerrain* CM_AcquireTerrain(const char* info, int sideFlag);
// Drops one reference; the last destroys the terrain.
void CM_DropTerrainRef();
// The current terrain, or null.
CCollisionTerrain* CM_CurrentTerrain();
// Destroys the terrain whatever its count (world release).
void CM_DestroyTerrain();
// Calls back once per patch in array order.
void CM_ForEachTerrainPatch(CCollisionTerrain* terrain, void (*callback)(const CTerrainPatch* patch, void* user),
                            void* user);
// Sweeps the triangle brushes of one patch, ending at a brush already swept with this stamp.
// A hit on them reports the patch's surface flags.
void CM_SweepTerrainPatchBrushes(cmTraceWork_t& tw, traceResult_t& result, terrainBrush_t* brushes, int count,
                                 std::uint32_t stamp, std::int32_t surfaceFlags);
// A float read from a file or a module as an int kept to -limit..limit (not a number gives -limit), so that a stray
// value stays harmless instead of overflowing the conversion.
inline int CM_ClampedInt(float value, int limit) {
    const auto bound = static_cast<float>(limit);
    if (value >= -bound && value <= bound) {
        return static_cast<int>(value);
    }
    return value > bound ? limit : -limit;
}
// The value of a key of an info string ("" when missing).
std::string CM_InfoValue(const char* info, const char* key);
