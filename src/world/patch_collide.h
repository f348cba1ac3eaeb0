// Curved-patch collision: a patch's control grid refined into flat facets, each with border and bevel planes.
#pragma once

#include "world/cm_local.h"

#include <cstdint>

inline constexpr int MAX_GRID_SIZE = 129;
inline constexpr int MAX_PATCH_PLANES = 2048;
inline constexpr int MAX_FACETS = 1024;
// Plane comparisons that building one map's patches may spend: a few hundred thousand a patch at most for
// honest shapes, and about half a second of work.
inline constexpr std::int64_t MAX_MAP_PATCH_PLANE_TESTS = std::int64_t{1} << 28;
// 4 edges + 6 axial bevels + 16 edge bevels, and room for the back plane after them.
inline constexpr int MAX_FACET_BORDERS = 27;

struct cmPatchPlane_t {
    float3_t normal;
    float dist;
    std::int32_t signbits;
};
static_assert(sizeof(cmPatchPlane_t) == 20);

struct cmFacet_t {
    std::int32_t surfacePlane;
    std::int32_t numBorders;
    std::int32_t borderPlanes[MAX_FACET_BORDERS];
    std::int32_t borderInward[MAX_FACET_BORDERS]; // 1: the plane's normal points into the facet
    std::int32_t borderNoAdjust[MAX_FACET_BORDERS];
};

struct cmPatchCollision_t {
    float3_t bounds[2]; // grown by 1 on every side
    std::int32_t numPlanes;
    cmPatchPlane_t* planes;
    std::int32_t numFacets;
    cmFacet_t* facets; // null when there are none
};

// The last patch and facet that a sweep hit (for the debug drawer), or null.
const cmPatchCollision_t* CM_DebugLastPatch();

// The square of the first facet border found cutting its square (shown by the debug drawer); set once a run.
struct patchDebugBlock_t {
    bool set;
    float3_t points[4];
};
inline patchDebugBlock_t patchDebugBlock = {};

// Draws a polygon of the debug drawer: colour, point count, points.
using debugPolygonDraw_t = void (*)(int colour, int numPoints, const float* points);

// Where the server's bot debug drawing takes over (r_debugSurface other than 1); the default draws nothing.
struct cmDebugServices_t {
    void (*botDebugDraw)(debugPolygonDraw_t draw, int debugSurface);
};
extern cmDebugServices_t cmDebugServices;

// Draws the facets of the last patch a sweep hit, pushed out for a player-sized box, and the debug block.
void CM_DebugDrawPatchCollision(debugPolygonDraw_t draw);
